# A font record that lies outside the file fails the load with the chunk named; nothing is read
# outside the file.
# expect: Corrupt game data, chunk FONT: font record outside the file
# no-other: Corrupt
# expect-debug: Failed to load the game
# exit: 1
header GEN8
end
chunk FONT
  u32 2
  u32 0
  u32 4000000
end
