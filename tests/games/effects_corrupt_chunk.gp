# A FEDS entry offset that points outside the chunk fails the load with the chunk named; nothing
# is read from there.
# expect: Corrupt game data, chunk FEDS: entry 0 at offset 16 lies outside the chunk
# expect-debug: Failed to load the game
# exit: 1
header GEN8
end
chunk FEDS
  u32 1
  u32 1
  u32 16
end
