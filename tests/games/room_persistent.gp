# Returning to a persistent room keeps its non-persistent instance with its state: the instance's
# create event does not run again and the count it keeps goes on from 1 to 2; the persistent
# instance carried out and back is not created again either, and the room's creation code runs
# on the first entry only.
# expect: p create
# expect: c create
# expect: a creation
# expect: c room start
# expect: 1
# expect: Entering main loop.
# expect: d create
# expect: d room end
# expect: c room start
# expect: 2
# expect: ###game_end###0
# no-other: create|creation|room start|room end|^[0-9]+$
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
  entry "a_creation" a_creation
end
variables 17
  globals 2
  instances 3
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
  room "rm_a" persistent true code 6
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
  pushi.e 0
  pop.v.i self.k
  push.s "c create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm c_room_start
  push.v self.k
  pushi.e 1
  add.i.v
  pop.v.v self.k
  push.s "c room start"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.k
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
asm a_creation
  push.s "a creation"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
