# A physics scene built by scripts alone: the room has no world of its own; the controller's
# create event makes one (scale 0.1 m per pixel, gravity 10 down), binds a static box fixture
# (half extents 100 x 10 pixels) to the floor at y 200 and a dynamic one (8 x 8, density 1) to the
# crate at y 100, and deletes both definitions (the bodies keep their fixtures). The crate falls
# onto the floor: each side's first collision event prints the frame (the floor's runs first, its
# fixture being the pair's first); every event of the pair is counted. At frame 150 the crate
# rests with its bottom on the floor's top (y 182), 62 events counted. Beside them a bob (a circle
# of radius 5, density 1) hangs from a static pivot at (300, 50) by a revolute joint (id 1),
# starting level 60 pixels to the right: at frame 60 it has swung down and in, still 60 pixels
# from the pivot.
# expect: [ "bound",0,0 ]
# expect: Entering main loop.
# expect: [ "swing",342,93,60,1 ]
# expect: [ "floor hit by crate",77 ]
# expect: [ "crate lands",77 ]
# expect: [ "rest",182,62 ]
# expect: ###game_end###0
# no-other: ^\[
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "crate_hit" crate_hit
  entry "floor_hit" floor_hit
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  object "obj_floor" physics true
  event collision "obj_crate" code 3
  object "obj_crate" physics true
  event collision "obj_floor" code 2
  object "obj_pivot"
  object "obj_bob"
end
rooms 17
  room "rm_builtins" speed 60
  instance 0 0 0 100001
  instance 1 100 200 100002
  instance 2 100 100 100003
  instance 3 300 50 100004
  instance 4 360 50 100005
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.hits
  push.d 0.1
  conv.d.v
  call.i physics_world_create 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i physics_world_gravity 2
  popz.v
; the floor
  call.i physics_fixture_create 0
  pop.v.v global.ff
  pushi.e 10
  conv.i.v
  pushi.e 100
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_box_shape 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind 2
  pop.v.v global.floorid
  pushg.v ff
  call.i physics_fixture_delete 1
  popz.v
; the crate
  call.i physics_fixture_create 0
  pop.v.v global.ff
  pushi.e 8
  conv.i.v
  pushi.e 8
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
  pop.v.v global.crateid
  pushg.v ff
  call.i physics_fixture_delete 1
  popz.v
; the pendulum
  call.i physics_fixture_create 0
  pop.v.v global.ff
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_box_shape 3
  popz.v
  pushi.e 3
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind 2
  popz.v
  pushi.e 5
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_circle_shape 2
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_density 2
  popz.v
  pushi.e 4
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind 2
  popz.v
  pushg.v ff
  call.i physics_fixture_delete 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 50
  conv.i.v
  pushi.e 300
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i physics_joint_revolute_create 11
  pop.v.v global.joint
  pushi.e 0
  pop.v.i self.p
  push.s "bound"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v floorid
  pushi.e 1
  pop.v.v self.p[]
  pushg.v crateid
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 60
  conv.i.v
  set.v.v eq
  bf notswing
  pushi.e 0
  pop.v.i self.p
  push.s "swing"
  pushi.e 0
  pop.v.s self.p[]
  push.v 4.x
  call.i round 1
  pushi.e 1
  pop.v.v self.p[]
  push.v 4.y
  call.i round 1
  pushi.e 2
  pop.v.v self.p[]
  push.v 4.y
  pushi.e 50
  sub.i.v
  push.v 4.x
  pushi.e 300
  sub.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i point_distance 4
  call.i round 1
  pushi.e 3
  pop.v.v self.p[]
  pushg.v joint
  pushi.e 4
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
notswing:
  pushg.v frame
  pushi.e 150
  conv.i.v
  set.v.v eq
  bf going
  pushi.e 0
  pop.v.i self.p
  push.s "rest"
  pushi.e 0
  pop.v.s self.p[]
  push.v 2.y
  call.i round 1
  pushi.e 1
  pop.v.v self.p[]
  pushg.v hits
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
going:
end
asm crate_hit
  pushg.v hits
  pushi.e 1
  add.i.v
  pop.v.v global.hits
  pushg.v hits
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf seen
  pushi.e 0
  pop.v.i self.p
  push.s "crate lands"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
seen:
end
asm floor_hit
  pushg.v hits
  pushi.e 1
  add.i.v
  pop.v.v global.hits
  pushg.v hits
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf seen
  pushi.e 0
  pop.v.i self.p
  push.s "floor hit by crate"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
seen:
end
