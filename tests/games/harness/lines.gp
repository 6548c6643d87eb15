# The game of the harness's own test (HarnessTest.cmake adds the directives of each case): its
# room code prints "10", "a [b", "c;d]" and "e" and ends the game.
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
  push.s "10"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "a [b"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "c;d]"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "e"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
