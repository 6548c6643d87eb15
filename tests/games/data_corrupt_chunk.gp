# A chunk whose counts reach past its end fails the load with the chunk named; nothing is read
# outside the file.
# expect: Corrupt game data, chunk LANG: 1000 languages of 1000 entries do not fit in the chunk
# no-other: Corrupt
# expect-debug: Failed to load the game
# exit: 1
header GEN8
end
chunk LANG
  u32 0 1000 1000
  u32 0
end
