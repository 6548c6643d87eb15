# A game with one room: the instance's create event, its creation code, the room's creation code,
# game start, room start and the step run in that order; game_end in the step ends the run with
# its exit code and a room-end event.
# expect: precreate
# expect: create
# expect: instance code
# expect: game start
# expect: room code
# expect: room start
# expect: **********************************.
# expect: Entering main loop.
# expect: **********************************.
# expect: step
# expect: ###game_end###0
# expect: room end
# no-other: ^[a-z]
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
  entry "room_code" room_code
  entry "inst_code" inst_code
  entry "precreate" precreate
  entry "game_start" game_start
  entry "room_start" room_start
  entry "room_end" room_end
end
variables 17
end
functions 17
end
objects 17
  object "obj_a"
  event precreate code 4
  event create code 0
  event step code 1
  event other 2 code 5
  event other 4 code 6
  event other 5 code 7
end
rooms 17
  room "rm_first" code 2
  instance 0 10 10 100001 code 3
end
strings
asm create
  push.s "create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm step
  push.s "step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm room_code
  push.s "room code"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm inst_code
  push.s "instance code"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm precreate
  push.s "precreate"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm game_start
  push.s "game start"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm room_start
  push.s "room start"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm room_end
  push.s "room end"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
