# A room with physics, from the data file alone: the room's world (scale 0.1 m per pixel, gravity
# stored as 0.7 and 10.9 and kept as 0 and 10) and the objects' physics settings. A ball (a
# circle of radius 8, density 1) falls from y 100 onto a static box whose top is at y 200; the
# ball's collision event with the box prints the frame, the ball's x (still 100: the truncated
# gravity has no x part), its rounded y (resting on the box) and the contact's point count, and
# ends the game; the box's own event for the same contact runs first (its fixture is the pair's
# first).
# expect: Entering main loop.
# expect: [ "box hit by ball",83 ]
# expect: [ "ball lands",83,100,192,1 ]
# expect: ###game_end###0
# no-other: lands|hit by
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_any" size 16 16 collision box
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "ball_hit" ball_hit
  entry "box_hit" box_hit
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
  object "obj_box" sprite 0 physics true shape 1 density 0 point 0 0 point 200 0 point 200 20 point 0 20
  event collision "obj_ball" code 3
  object "obj_ball" sprite 0 physics true shape 0 density 1 point 0 0 point 8 0
  event collision "obj_box" code 2
end
rooms 17
  room "rm_physics" speed 60 physics true gravityx 0.7 gravityy 10.9 pixelstometres 0.1
  instance 0 0 0 100001
  instance 1 0 200 100002
  instance 2 100 100 100003
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 600
  conv.i.v
  set.v.v ge
  bf going
  pushi.e 3
  conv.i.v
  call.i game_end 1
  popz.v
going:
end
asm ball_hit
  pushi.e 0
  pop.v.i self.p
  push.s "ball lands"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.y
  call.i round 1
  pushi.e 3
  pop.v.v self.p[]
  push.v self.phy_collision_points
  pushi.e 4
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm box_hit
  pushi.e 0
  pop.v.i self.p
  push.s "box hit by ball"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
