# A room whose creation code prints and ends the game with an exit code: the code runs once the
# room starts, before the main loop; game_end records the code and prints it.
# expect: ###game_end###3
# expect: Entering main loop.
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
  room "rm_first" code 0
end
strings
asm room_code
  push.s "room code"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  call.i game_end 1
  popz.v
end
