# A curve channel whose points run past the end of the "ACRV" chunk fails the load with the chunk
# named; no point is read beyond it. (The chunk comes first, so its body starts at offset 16.)
# expect: Corrupt game data, chunk ACRV: curve 0: the points of a channel at offset 56 (2400 bytes) lies outside the chunk
# no-other: Corrupt
# expect-debug: Failed to load the game
# exit: 1
chunk ACRV
  u32 1 1 28
  u32 0 0 1
  u32 0 0 16 100
  f32 0 1 0 0 0 0
end
header GEN8
end
