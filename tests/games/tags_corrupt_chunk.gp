# A tagged-asset record that points past the end of the file fails the load with the chunk named;
# nothing is read outside the file.
# expect: Corrupt game data, chunk TAGS: a record field at offset 4294967040 (4 bytes) lies outside the file
# no-other: Corrupt
# expect-debug: Failed to load the game
# exit: 1
header GEN8
end
chunk TAGS
  u32 1
  u32 0
  u32 1
  u32 0xFFFFFF00
end
