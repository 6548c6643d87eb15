# A persistent instance carried into the next room collides there without moving. obj_p (with a
# collision event for obj_w) is placed in the first room and goes to the second in its create
# event; there an obj_w lies on the spot where obj_p arrives. Neither moves: the carried box must
# reach the spatial index on arrival, so the first collision pass of the second room runs obj_p's
# event. The controller ends the game after three steps without one (exit code 3).
# expect: p create
# expect: Entering main loop.
# expect: p meets w
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0 1
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "p_create" p_create
  entry "p_hit" p_hit
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 1
end
functions 17
end
objects 17
  object "obj_p" sprite 0 persistent true
  event create code 0
  event collision "obj_w" code 1
  object "obj_w" sprite 0
  object "obj_ctl"
  event create code 2
  event step code 3
end
rooms 17
  room "rm_a"
  instance 0 40 40 100001
  room "rm_b"
  instance 1 44 44 100002
  instance 2 0 0 100003
end
strings
asm p_create
  push.s "p create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
end
asm p_hit
  push.s "p meets w"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 3
  set.i.v ge
  bf done
  push.s "no collision in three steps"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  call.i game_end 1
  popz.v
done:
end
