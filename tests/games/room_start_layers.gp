# In a newer-format game a persistent room keeps its layers: its end takes the instances that stay
# in it off their layers (keeping their layer ids) and releases the elements, and its next start
# puts every instance that is on no layer back onto the layer its layer id names. obj_q lies on the
# layer "things" (id 5) of the persistent first room; the persistent controller goes to the second
# room and back, and obj_q's room start reads layer 5 on both visits.
# expect: create: on layer 5
# expect: room start: on layer 5
# expect: room start: on layer 5
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0 1
end
codes 17
  entry "q_create" q_create
  entry "q_room_start" q_room_start
  entry "c_create" c_create
  entry "c_step" c_step
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_q"
  event create code 0
  event other 4 code 1
  object "obj_c" persistent true
  event create code 2
  event step code 3
end
rooms 17
  room "rm_a" persistent true layerformat 2
  instance 0 0 0 100001
  instance 1 0 0 100002
  layer "things" 5 0 100001 100002
  room "rm_b" layerformat 2
  layer "stage" 6 0
end
strings
asm c_create
  pushi.e 0
  pop.v.i global.visits
end
asm q_create
  push.v self.layer
  pushi.e 5
  set.i.v eq
  bf bad
  push.s "create: on layer 5"
  b say
bad:
  push.s "create: not on layer 5"
say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm q_room_start
  push.v self.layer
  pushi.e 5
  set.i.v eq
  bf bad
  push.s "room start: on layer 5"
  b say
bad:
  push.s "room start: not on layer 5"
say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm c_step
  pushg.v visits
  pushi.e 1
  add.i.v
  pop.v.v global.visits
  pushg.v visits
  pushi.e 1
  set.i.v eq
  bf second
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
  b done
second:
  pushg.v visits
  pushi.e 2
  set.i.v eq
  bf last
  pushi.e 0
  conv.i.v
  call.i room_goto 1
  popz.v
  b done
last:
  call.i game_end 0
  popz.v
done:
end
