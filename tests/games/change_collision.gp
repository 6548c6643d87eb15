# An instance that changes object is handed to the spatial index at once: obj_x (no sprite, no
# collision events) lies on an obj_w and changes into obj_p (a sprite and a collision event for
# obj_w) in its first step. Neither moves, and the first collision pass runs obj_p's event. The
# controller ends the game after three steps without one (exit code 3).
# expect: Entering main loop.
# expect: changed instance meets w
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "x_step" x_step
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
  object "obj_x"
  event step code 0
  object "obj_p" sprite 0
  event collision "obj_w" code 1
  object "obj_w" sprite 0
  object "obj_ctl"
  event create code 2
  event step code 3
end
rooms 17
  room "rm_change"
  instance 0 40 40 100001
  instance 2 44 44 100002
  instance 3 0 0 100003
end
strings
asm x_step
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i instance_change 2
  popz.v
end
asm p_hit
  push.s "changed instance meets w"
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
