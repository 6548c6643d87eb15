# After game_end a room request only prints the exiting message and keeps the end request: the
# room's creation code (after the create event that ended the game) asks for two rooms, an
# existing one and a missing one, and neither takes effect nor raises.
# expect: ###game_end###0
# expect-debug: Unable to change room when exiting the game
# expect-debug: Unable to change room when exiting the game
# expect-debug: Unable to change room when exiting the game
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
  entry "inst_create" inst_create
end
variables 17
end
functions 17
end
objects 17
  object "obj_a"
  event create code 1
end
rooms 17
  room "rm_first" code 0
  instance 0 0 0 100001
end
strings
asm inst_create
  call.i game_end 0
  popz.v
  pushi.e 0
  conv.i.v
  call.i room_goto 1
  popz.v
end
asm room_code
  call.i room_restart 0
  popz.v
  pushi.e 7
  conv.i.v
  call.i room_goto 1
  popz.v
end
