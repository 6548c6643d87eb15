# A persistent instance placed in the first room is carried to the second and back: the first room
# is built again without its placement, so the instance keeps its id and its create event runs
# once (the count it starts at 1 and the first room's start raises reads 3 on the second visit, not 2). A room_goto in a create event switches right after; one in a
# room-end event is dropped. game_end in the second visit's step ends the run.
# expect: p create
# expect: c create
# expect: c room start
# expect: 2
# expect: Entering main loop.
# expect: d create
# expect: d room end
# expect: c create
# expect: c room start
# expect: 3
# expect: ###game_end###0
# no-other: create|room start|room end|^[0-9]+$
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0 1
end
codes 17
  entry "p_create" p_create
  entry "c_create" c_create
  entry "c_room_start" c_room_start
  entry "c_step" c_step
  entry "d_create" d_create
  entry "d_room_end" d_room_end
end
variables 17
  globals 2
  instances 2
end
functions 17
end
objects 17
  object "obj_p" persistent true
  event create code 0
  object "obj_c"
  event create code 1
  event other 4 code 2
  event step code 3
  object "obj_d"
  event create code 4
  event other 5 code 5
end
rooms 17
  room "rm_a"
  instance 0 0 0 100001
  instance 1 0 0 100002
  room "rm_b"
  instance 2 0 0 100003
end
strings
asm p_create
  pushi.e 1
  pop.v.i global.pc
  pushi.e 0
  pop.v.i global.visits
  push.s "p create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm c_create
  push.s "c create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm c_room_start
  pushg.v pc
  pushi.e 1
  add.i.v
  pop.v.v global.pc
  push.s "c room start"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v pc
  call.i show_debug_message 1
  popz.v
end
asm c_step
  pushg.v visits
  pushi.e 1
  add.i.v
  pop.v.v global.visits
  pushg.v visits
  pushi.e 2
  set.i.v ge
  bf again
  call.i game_end 0
  popz.v
  b done
again:
  call.i room_goto_next 0
  popz.v
done:
  exit.i
end
asm d_create
  push.s "d create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i room_goto 1
  popz.v
end
asm d_room_end
  push.s "d room end"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
end
