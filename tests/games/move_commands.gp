# The move commands in a running game. A column of solid 16-pixel boxes at x 116 (y 60 to 155), a
# solid corner at (400, 400) and the mover. Contact steps: 3.5 allows four, 0 a thousand in open
# space; from inside a solid a contact move stays, an outside move steps out, and from a free
# place an outside move stays. Heading straight at the column, an advanced bounce finds the first
# free headings at -90 and +90 and turns to 180; a simple bounce into the corner reverses both
# speeds. move_towards_point with speed 0 keeps the heading, move_snap rounds ties to even and
# leaves a zero grid alone. Last, a move called by a constructor (a struct as self) is an error.
# expect: [ 4 ]
# expect: [ 1004 ]
# expect: [ 120 ]
# expect: [ 132 ]
# expect: [ 132 ]
# expect: [ 180,16 ]
# expect: [ -4,-2 ]
# expect: [ 45,0,0 ]
# expect: [ 32,0 ]
# expect: [ 24.50,16 ]
# expect: current self is not an instance
# exit: 1
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "mover" mover
  entry "txl_Script_shape" shape
end
scripts
  script "txl_Script_shape" code 1 constructor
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
  room "rm_moves"
  instance 0 116 60 100001
  instance 0 116 76 100002
  instance 0 116 92 100003
  instance 0 116 108 100004
  instance 0 116 124 100005
  instance 0 116 140 100006
  instance 0 416 384 100007
  instance 0 416 400 100008
  instance 0 416 416 100009
  instance 0 384 416 100010
  instance 0 400 416 100011
  instance 1 0 300 100012
end
strings
asm mover
  push.d 0
  pop.v.d self.x
  push.d 300
  pop.v.d self.y
  push.d 3.5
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
  push.d 0
  conv.d.v
  call.i move_contact_solid 2
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 120
  pop.v.d self.x
  push.d 100
  pop.v.d self.y
  push.d 50
  conv.d.v
  push.d 180
  conv.d.v
  call.i move_contact_solid 2
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  push.d 100
  conv.d.v
  push.d 0
  conv.d.v
  call.i move_outside_solid 2
  popz.v
  push.v self.x
  call.i "@@NewTXLArray@@" 1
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
  push.d 100
  pop.v.d self.x
  push.d 100
  pop.v.d self.y
  push.d 16
  conv.d.v
  push.d 0
  conv.d.v
  call.i motion_set 2
  popz.v
  push.d 1
  conv.d.v
  call.i move_bounce_solid 1
  popz.v
  push.v self.speed
  push.v self.direction
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  push.d 400
  pop.v.d self.x
  push.d 400
  pop.v.d self.y
  push.d 4
  pop.v.d self.hspeed
  push.d 2
  pop.v.d self.vspeed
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
  pop.v.d self.x
  push.d 300
  pop.v.d self.y
  push.d 0
  conv.d.v
  push.d 290
  conv.d.v
  push.d 10
  conv.d.v
  call.i move_towards_point 3
  popz.v
  push.v self.hspeed
  push.v self.speed
  push.v self.direction
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  push.d 24
  pop.v.d self.x
  push.d 8
  pop.v.d self.y
  push.d 16
  conv.d.v
  push.d 16
  conv.d.v
  call.i move_snap 2
  popz.v
  push.v self.y
  push.v self.x
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  push.d 24.5
  pop.v.d self.x
  push.d 13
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
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 1
  popz.v
  call.i game_end 0
  popz.v
end
asm shape
  push.d 16
  conv.d.v
  push.d 16
  conv.d.v
  call.i move_snap 2
  popz.v
  exit.i
end
