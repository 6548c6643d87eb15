# A path record that points outside the file fails the load with the chunk named; nothing is read
# outside the file.
# expect: Corrupt game data, chunk PATH: a path record at offset 4000000 (20 bytes) lies outside the file
# no-other: Corrupt
# expect-debug: Failed to load the game
# exit: 1
header GEN8
end
chunk PATH
  u32 1
  u32 4000000
end
