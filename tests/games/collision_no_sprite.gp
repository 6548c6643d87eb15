# Two instances at the same place whose objects have collision events for each other, but no
# sprite: an instance without a sprite (or mask) has a one-point box and never collides. Either
# collision event would end the game with exit code 2; instead the first object's step ends it
# with 0 in the third frame. (collision_sprites.gp shows pairs with sprites colliding.)
# expect: a create
# expect: b create
# expect: Entering main loop.
# expect: a step
# expect: a step
# expect: a step
# expect: ###game_end###0
# no-other: ^[ab] [a-z]
# no-other: ^###game_end###
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "a_create" a_create
  entry "b_create" b_create
  entry "a_step" a_step
  entry "hit" hit
end
variables 17
  globals 1
end
functions 17
end
objects 17
  object "obj_a"
  event create code 0
  event step code 2
  event collision "obj_b" code 3
  object "obj_b"
  event create code 1
  event collision "obj_a" code 3
end
rooms 17
  room "rm_overlap"
  instance 0 50 50 100001
  instance 1 50 50 100002
end
strings
asm a_create
  pushi.e 0
  pop.v.i global.steps
  push.s "a create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm b_create
  push.s "b create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm a_step
  push.s "a step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 3
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm hit
  push.s "collision"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i game_end 1
  popz.v
end
