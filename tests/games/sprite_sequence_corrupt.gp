# A newer-format sprite record whose embedded sequence offset points outside the sprite chunk
# fails the load with the sprite and the sequence named; nothing is read outside. (The same record
# in an older game: sprite_sequence_older.gp.) The chunk comes first, so its body starts at offset
# 16 and the record at 24; the sequence offset 100000 names a record at 100004.
# expect: Corrupt game data, chunk SPRT: sprite 0 ("spr_old"): embedded sequence: the sequence record at offset 100004 (36 bytes) lies outside the chunk
# no-other: Corrupt
# expect-debug: Failed to load the game
# exit: 1
chunk SPRT
  u32 1 24
  string "spr_old"
  i32 4 4 0 3 3 0
  u32 1 0 1
  i32 0 0 0 0
  i32 -1
  i32 2 0
  u32 0 0 100000
  u32 0 0
end
header GEN8
  version 17
  major 2
end
strings
