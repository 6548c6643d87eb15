# The motion builtins in a running game: a mover and a solid wall of 16-pixel boxes (the wall at
# x 100), moves to contact with step limits (2.5 rounds to 2, -1 means up to 1000), the place tests
# at and one past the contact, moving out of the wall, a bounce off it, wrapping around the
# 640-pixel room, snapping one axis, adding motion and a random move onto a 32-pixel grid.
# expect: [ 2 ]
# expect: [ 84 ]
# expect: [ 0,1,1,0,0,0,1,1 ]
# expect: [ 84 ]
# expect: [ 84 ]
# expect: [ -4,0 ]
# expect: [ 639 ]
# expect: [ 1 ]
# expect: [ 641 ]
# expect: [ 7,16 ]
# expect: [ 2,-2,2.83,45 ]
# expect: [ 6,8,10 ]
# expect: [ 1 ]
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "mover" mover
end
variables 17
  globals 0
  instances 1
end
functions 17
end
objects 17
  object "obj_wall" sprite 0 solid true
  object "obj_mover" sprite 0
  event create code 0
end
rooms 17
  room "rm_motion"
  instance 0 100 0 100001
  instance 1 0 0 100002
end
strings
asm mover
  push.d 2.5
  conv.d.v
  push.d 0
  conv.d.v
  call.i move_contact_solid 2
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d -1
  conv.d.v
  push.d 0
  conv.d.v
  call.i move_contact_solid 2
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 0
  conv.d.v
  call.i distance_to_object 1
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.d 85
  conv.d.v
  call.i place_empty 3
  push.d 0
  conv.d.v
  push.d 85
  conv.d.v
  call.i place_empty 2
  push.d -4
  conv.d.v
  push.d 0
  conv.d.v
  push.d 85
  conv.d.v
  call.i place_meeting 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 84
  conv.d.v
  call.i place_meeting 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 85
  conv.d.v
  call.i place_meeting 3
  push.d 0
  conv.d.v
  push.d 84
  conv.d.v
  call.i place_free 2
  push.d 0
  conv.d.v
  push.d 85
  conv.d.v
  call.i place_free 2
  call.i "@@NewTXLArray@@" 8
  call.i show_debug_message 1
  popz.v
  push.d 10
  conv.d.v
  push.d 180
  conv.d.v
  call.i move_outside_solid 2
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 95
  pop.v.d self.x
  push.d -1
  conv.d.v
  push.d 180
  conv.d.v
  call.i move_outside_solid 2
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 4
  pop.v.d self.hspeed
  push.d 0
  conv.d.v
  call.i move_bounce_solid 1
  popz.v
  push.v self.vspeed
  push.v self.hspeed
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  push.d 0
  pop.v.d self.hspeed
  push.d -1
  pop.v.d self.x
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  call.i move_wrap 3
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 641
  pop.v.d self.x
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  call.i move_wrap 3
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 641
  pop.v.d self.x
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  call.i move_wrap 3
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 7
  pop.v.d self.x
  push.d 21
  pop.v.d self.y
  push.d 16
  conv.d.v
  push.d 0
  conv.d.v
  call.i move_snap 2
  popz.v
  push.v self.y
  push.v self.x
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  push.d 2
  conv.d.v
  push.d 90
  conv.d.v
  call.i motion_set 2
  popz.v
  push.d 2
  conv.d.v
  push.d 0
  conv.d.v
  call.i motion_add 2
  popz.v
  push.v self.direction
  push.v self.speed
  push.v self.vspeed
  push.v self.hspeed
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  push.d 10
  pop.v.d self.x
  push.d 20
  pop.v.d self.y
  push.d 10
  conv.d.v
  push.d 24
  conv.d.v
  push.d 13
  conv.d.v
  call.i move_towards_point 3
  popz.v
  push.v self.speed
  push.v self.vspeed
  push.v self.hspeed
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  push.d 0
  pop.v.d self.speed
  push.d 32
  conv.d.v
  push.d 32
  conv.d.v
  call.i move_random 2
  popz.v
  push.d 32
  conv.d.v
  push.d 32
  conv.d.v
  call.i place_snapped 2
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
