# A density set from a collision event, during the world's update, that Box2D's float sums cannot
# hold: the crate's second fixture, a circle of radius 1000 pixels centred 1000 pixels to its
# right (100 m at 0.1 m per pixel), would weigh 3e36 kg at density 1e32, and its inertia about the
# body's origin passes the float range. The check refuses it before the library (the player used
# to abort there): the debug console names the library's condition, the fixture keeps density 1
# and the game goes on to its end.
# expect: bound
# expect: Entering main loop.
# expect: hit
# expect: 1
# expect: ###game_end###0
# expect-debug: physics check failed: m_I > 0.0f
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "crate_hit" crate_hit
  entry "ground_hit" ground_hit
end
variables 17
  globals 1
  instances 0
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  object "obj_ground" physics true
  event collision "obj_crate" code 2
  object "obj_crate" physics true
  event collision "obj_ground" code 1
end
rooms 17
  room "rm_mass" speed 60
  instance 0 0 0 100001
  instance 1 200 200 100002
  instance 2 200 200 100003
end
strings
asm ctl_create
  push.d 0.1
  conv.d.v
  call.i physics_world_create 1
  popz.v
; the ground: a static box 400 m wide around everything
  call.i physics_fixture_create 0
  pop.v.v global.ff
  pushi.e 2000
  conv.i.v
  pushi.e 2000
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_box_shape 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind 2
  popz.v
; the crate: a 2 m box, then the far circle, both of density 1
  call.i physics_fixture_create 0
  pop.v.v global.ff
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_box_shape 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_density 2
  popz.v
  pushi.e 2
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind 2
  popz.v
  pushi.e 1000
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_circle_shape 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1000
  conv.i.v
  pushi.e 2
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind_ext 4
  popz.v
  push.s "bound"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm crate_hit
  push.s "hit"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1e32
  conv.d.v
  pushi.e 1
  conv.i.v
  call.i physics_set_density 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i physics_get_density 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm ground_hit
  pushi.e 0
  conv.i.v
  popz.v
end
