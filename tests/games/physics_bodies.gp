# Instance bodies through the phy_ variables, in a persistent room with a world (scale 0.1 m per
# pixel, no gravity): a static box (20 x 20 pixels) and a dynamic ball (radius 8 pixels, density
# 1: mass 0.64 pi = 2.011). In frame 2 the controller sets the box's phy_rotation to 90 and its
# phy_linear_velocity_x to 60 pixels per second: the static box turns kinematic; after the next
# step's write-back its image_angle is -90, and 60 steps later it has moved 60 pixels. In frame 4
# the ball is moved to x 250 and given dampings, bullet and fixed rotation, all read back in frame
# 5. Then the ball is deactivated and the game goes to another room and back: the ball kept its
# body while the room was away, and the room's start rebuilds it from the object once, where the
# instance is (its mass is still 2.011, not twice that).
# expect: Entering main loop.
# expect: [ "set",1,2011 ]
# expect: [ "rotated",-90,90 ]
# expect: [ "ball",250,0.50,0.25,1,1 ]
# expect: [ "moved",160,1 ]
# expect: [ "back",2011,250 ]
# expect: ###game_end###0
# no-other: ^\[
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
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl" persistent true
  event create code 0
  event step begin code 1
  object "obj_box" sprite 0 physics true shape 1 density 0 point 0 0 point 20 0 point 20 20 point 0 20
  object "obj_ball" sprite 0 physics true shape 0 density 1 point 0 0 point 8 0
end
rooms 17
  room "rm_bodies" speed 60 persistent true physics true gravityx 0 gravityy 0 pixelstometres 0.1
  instance 0 0 0 100001
  instance 1 100 100 100002
  instance 2 300 100 100003
  room "rm_away" speed 60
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
; frame 2: turn and push the box
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf not2
  pushi.e 90
  pop.v.i 1.phy_rotation
  pushi.e 60
  pop.v.i 1.phy_linear_velocity_x
  pushi.e 0
  pop.v.i self.p
  push.s "set"
  pushi.e 0
  pop.v.s self.p[]
  push.v 1.phy_kinematic
  pushi.e 1
  pop.v.v self.p[]
  push.v 2.phy_mass
  pushi.e 1000
  mul.i.v
  call.i round 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
not2:
; frame 3: the write-back turned the instance
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf not3
  pushi.e 0
  pop.v.i self.p
  push.s "rotated"
  pushi.e 0
  pop.v.s self.p[]
  push.v 1.image_angle
  call.i round 1
  pushi.e 1
  pop.v.v self.p[]
  push.v 1.phy_rotation
  call.i round 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
not3:
; frame 4: the ball's other settings through the variables
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf not4
  pushi.e 250
  pop.v.i 2.phy_position_x
  push.d 0.5
  pop.v.d 2.phy_linear_damping
  push.d 0.25
  pop.v.d 2.phy_angular_damping
  pushi.e 1
  pop.v.i 2.phy_bullet
  pushi.e 1
  pop.v.i 2.phy_fixed_rotation
not4:
  pushg.v frame
  pushi.e 5
  conv.i.v
  set.v.v eq
  bf not5
  pushi.e 0
  pop.v.i self.p
  push.s "ball"
  pushi.e 0
  pop.v.s self.p[]
  push.v 2.x
  call.i round 1
  pushi.e 1
  pop.v.v self.p[]
  push.v 2.phy_linear_damping
  pushi.e 2
  pop.v.v self.p[]
  push.v 2.phy_angular_damping
  pushi.e 3
  pop.v.v self.p[]
  push.v 2.phy_bullet
  pushi.e 4
  pop.v.v self.p[]
  push.v 2.phy_fixed_rotation
  pushi.e 5
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
not5:
; frame 62: 60 steps at 60 pixels per second; then away with the ball deactivated
  pushg.v frame
  pushi.e 62
  conv.i.v
  set.v.v eq
  bf not62
  pushi.e 0
  pop.v.i self.p
  push.s "moved"
  pushi.e 0
  pop.v.s self.p[]
  push.v 1.x
  call.i round 1
  pushi.e 1
  pop.v.v self.p[]
  push.v 1.phy_kinematic
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i instance_deactivate_object 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
not62:
  pushg.v frame
  pushi.e 64
  conv.i.v
  set.v.v eq
  bf not64
  pushi.e 0
  conv.i.v
  call.i room_goto 1
  popz.v
not64:
  pushg.v frame
  pushi.e 66
  conv.i.v
  set.v.v eq
  bf not66
  pushi.e 2
  conv.i.v
  call.i instance_activate_object 1
  popz.v
not66:
; frame 67: the ball's body, built once more from its object
  pushg.v frame
  pushi.e 67
  conv.i.v
  set.v.v eq
  bf not67
  pushi.e 0
  pop.v.i self.p
  push.s "back"
  pushi.e 0
  pop.v.s self.p[]
  push.v 2.phy_mass
  pushi.e 1000
  mul.i.v
  call.i round 1
  pushi.e 1
  pop.v.v self.p[]
  push.v 2.phy_position_x
  call.i round 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not67:
end
