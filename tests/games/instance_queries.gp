# The instance queries in a running game. Two plain boxes (x 0 and 40, ids 100001 and 100002), a
# solid wall box at x 80 and the controller at (200, 200), all 16 pixels; obj_empty has no
# instances. place_free passes the plain box and stops at the wall, place_empty and place_meeting
# see any instance of their target; instance_place never moves the caller (an object without
# instances finds nothing); a not-self point on the caller's own pixel and a not-self query on its
# own id find nothing while instance_position finds it; a rectangle finds the same instance for
# every corner order; nearest and furthest keep the first of equal distances, an id target finds
# nothing; the counts of an object, of all and of an object without instances.
# expect: [ 1,0,0,1,1,0 ]
# expect: [ -4,200,200,100002,200,200 ]
# expect: [ -4,100004,100004,-4 ]
# expect: [ 100002,100002,100002,100002 ]
# expect: [ 100003,100002,-4 ]
# expect: [ 100001,100001,-4,2,4,0 ]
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
  entry "ctl" ctl
end
variables 17
  globals 0
  instances 1
end
functions 17
end
objects 17
  object "obj_box" sprite 0
  object "obj_wall" sprite 0 solid true
  object "obj_ctl" sprite 0
  event create code 0
  object "obj_empty"
end
rooms 17
  room "rm_queries"
  instance 0 0 0 100001
  instance 0 40 0 100002
  instance 1 80 0 100003
  instance 2 200 200 100004
end
strings
asm ctl
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  call.i place_meeting 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  call.i place_meeting 3
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  call.i place_empty 3
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  call.i place_empty 2
  push.d 0
  conv.d.v
  push.d 70
  conv.d.v
  call.i place_free 2
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  call.i place_free 2
  call.i "@@NewTXLArray@@" 6
  call.i show_debug_message 1
  popz.v
  push.v self.y
  push.v self.x
  push.d -3
  conv.d.v
  push.d 0
  conv.d.v
  push.d 35
  conv.d.v
  call.i instance_place 3
  push.v self.y
  push.v self.x
  push.d 3
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i instance_place 3
  call.i "@@NewTXLArray@@" 6
  call.i show_debug_message 1
  popz.v
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.d 100004
  conv.d.v
  push.d 220
  conv.d.v
  push.d 220
  conv.d.v
  push.d 190
  conv.d.v
  push.d 190
  conv.d.v
  call.i collision_rectangle 7
  push.d -3
  conv.d.v
  push.d 205
  conv.d.v
  push.d 205
  conv.d.v
  call.i instance_position 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 205
  conv.d.v
  push.d 205
  conv.d.v
  call.i collision_point 5
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 205
  conv.d.v
  push.d 205
  conv.d.v
  call.i collision_point 5
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 0
  conv.d.v
  push.d 50
  conv.d.v
  push.d 10
  conv.d.v
  push.d 35
  conv.d.v
  call.i collision_rectangle 7
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 10
  conv.d.v
  push.d 35
  conv.d.v
  push.d 0
  conv.d.v
  push.d 50
  conv.d.v
  call.i collision_rectangle 7
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 10
  conv.d.v
  push.d 50
  conv.d.v
  push.d 0
  conv.d.v
  push.d 35
  conv.d.v
  call.i collision_rectangle 7
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 0
  conv.d.v
  push.d 35
  conv.d.v
  push.d 10
  conv.d.v
  push.d 50
  conv.d.v
  call.i collision_rectangle 7
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 15
  conv.d.v
  push.d 79
  conv.d.v
  push.d 0
  conv.d.v
  push.d 60
  conv.d.v
  call.i collision_ellipse 7
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 4
  conv.d.v
  push.d 8
  conv.d.v
  push.d 48
  conv.d.v
  call.i collision_circle 6
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  push.d 8
  conv.d.v
  push.d 100
  conv.d.v
  push.d 8
  conv.d.v
  push.d 0
  conv.d.v
  call.i collision_line 7
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  push.d 3
  conv.d.v
  call.i instance_number 1
  push.d -3
  conv.d.v
  call.i instance_number 1
  push.d 0
  conv.d.v
  call.i instance_number 1
  push.d 100002
  conv.d.v
  push.d 0
  conv.d.v
  push.d 20
  conv.d.v
  call.i instance_nearest 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 20
  conv.d.v
  call.i instance_furthest 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 20
  conv.d.v
  call.i instance_nearest 3
  call.i "@@NewTXLArray@@" 6
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
