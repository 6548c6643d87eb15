# An older-format game reads no embedded sequence: its extended sprite record ends with the mask
# count where a newer game keeps the speed, the speed type and the sequence offset, so the words
# after it (here an offset far outside the file) are never followed, and the game runs. The sprite
# has no frames and no sequence speed. (sprite_sequence_corrupt.gp reads the same record in a newer
# game.) The chunk comes first, so its body starts at offset 16 and the record at 24.
# expect: 1
# expect: 0
# expect: ###game_end###0
# no-other: ^ERROR
# no-other: Corrupt
# exit: 0
# run-for: 10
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
  major 1
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
end
rooms 17
  room "rm_old"
  instance 0 0 0 100001
end
strings
asm ctl_create
  pushi.e 0
  conv.i.v
  call.i sprite_exists 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_number 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
