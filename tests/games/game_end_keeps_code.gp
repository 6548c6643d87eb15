# game_end without an argument keeps the exit code stored before: the room code calls game_end(3)
# and then game_end(), and the process exits with 3 (both calls report 3).
# expect: ###game_end###3
# expect: ###game_end###3
# no-other: ^###game_end###
# exit: 3
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
end
functions 17
end
rooms 17
  room "rm_only" code 0
end
strings
asm room_code
  pushi.e 3
  conv.i.v
  call.i game_end 1
  popz.v
  call.i game_end 0
  popz.v
end
