# The collision queries in a running game: three 16-pixel boxes at x 0, 40 and 80 (ids 100001 to
# 100003) and a controller without a sprite. List forms append after what the list held, nearest
# the reference point first (the rectangle's centre, the line's start) and count only what they
# add; single forms give the first hit or -4, never the caller for target -1; position_meeting
# tests whole pixels for all but the exact point for an instance; an invalid list is an error.
# expect: [ 2,3,7,100003,100002 ]
# expect: [ 3,100003,100002,100001 ]
# expect: [ 100002,-4,-4,100002,-4,-4,100002,100003,-4 ]
# expect: [ 1,0,1,1,0 ]
# expect: [ -4,0,0,6 ]
# expect: [ -4,2 ]
# expect: Data structure with index does not exist.
# exit: 1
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
  object "obj_ctl"
  event create code 0
end
rooms 17
  room "rm_collision"
  instance 0 0 0 100001
  instance 0 40 0 100002
  instance 0 80 0 100003
  instance 1 200 200 100004
end
strings
asm ctl
  call.i ds_list_create 0
  pop.v.v self.l
  push.d 7
  conv.d.v
  push.v self.l
  call.i ds_list_add 2
  popz.v
  push.d 1
  conv.d.v
  push.v self.l
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 100
  conv.d.v
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  call.i collision_rectangle_list 9
  pop.v.v self.n
  push.d 2
  conv.d.v
  push.v self.l
  call.i ds_list_find_value 2
  push.d 1
  conv.d.v
  push.v self.l
  call.i ds_list_find_value 2
  push.d 0
  conv.d.v
  push.v self.l
  call.i ds_list_find_value 2
  push.v self.l
  call.i ds_list_size 1
  push.v self.n
  call.i "@@NewTXLArray@@" 5
  call.i show_debug_message 1
  popz.v
  push.d 1
  conv.d.v
  push.v self.l
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 100
  conv.d.v
  call.i collision_line_list 9
  pop.v.v self.n
  push.d 5
  conv.d.v
  push.v self.l
  call.i ds_list_find_value 2
  push.d 4
  conv.d.v
  push.v self.l
  call.i ds_list_find_value 2
  push.d 3
  conv.d.v
  push.v self.l
  call.i ds_list_find_value 2
  push.v self.n
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  push.d -3
  conv.d.v
  push.d 1
  conv.d.v
  push.d 120
  conv.d.v
  call.i instance_position 3
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  push.d 81
  conv.d.v
  call.i instance_position 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 100002
  conv.d.v
  push.d 10
  conv.d.v
  push.d 100
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i collision_rectangle 7
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 30
  conv.d.v
  push.d 100
  conv.d.v
  push.d 30
  conv.d.v
  push.d 0
  conv.d.v
  call.i collision_line 7
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 10
  conv.d.v
  push.d 79
  conv.d.v
  push.d 0
  conv.d.v
  push.d 56
  conv.d.v
  call.i collision_ellipse 7
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 5
  conv.d.v
  push.d 8
  conv.d.v
  push.d 60
  conv.d.v
  call.i collision_circle 6
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -1
  conv.d.v
  push.d 5
  conv.d.v
  push.d 45
  conv.d.v
  call.i collision_point 5
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 20
  conv.d.v
  call.i collision_point 5
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 45
  conv.d.v
  call.i collision_point 5
  call.i "@@NewTXLArray@@" 9
  call.i show_debug_message 1
  popz.v
  push.d 100001
  conv.d.v
  push.d 5
  conv.d.v
  push.d -0.5
  conv.d.v
  call.i position_meeting 3
  push.d -3
  conv.d.v
  push.d 5
  conv.d.v
  push.d -0.5
  conv.d.v
  call.i position_meeting 3
  push.d -3
  conv.d.v
  push.d 5
  conv.d.v
  push.d 15.9
  conv.d.v
  call.i position_meeting 3
  push.d 5
  conv.d.v
  push.d 5
  conv.d.v
  call.i position_empty 2
  push.d 5
  conv.d.v
  push.d 20
  conv.d.v
  call.i position_empty 2
  call.i "@@NewTXLArray@@" 5
  call.i show_debug_message 1
  popz.v
  push.d 38
  pop.v.d self.x
  push.d 0
  pop.v.d self.y
  push.d 1
  conv.d.v
  push.v self.l
  push.d -3
  conv.d.v
  push.d 0
  conv.d.v
  push.d 38
  conv.d.v
  call.i instance_place_list 5
  pop.v.v self.n
  push.v self.l
  call.i ds_list_size 1
  push.v self.n
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 38
  conv.d.v
  call.i place_meeting 3
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 38
  conv.d.v
  call.i instance_place 3
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  push.d 5
  conv.d.v
  push.d 85
  conv.d.v
  call.i position_destroy 2
  popz.v
  push.d 0
  conv.d.v
  call.i instance_number 1
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 85
  conv.d.v
  call.i instance_position 3
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  push.d 0
  conv.d.v
  push.d 99
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -3
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i collision_rectangle_list 9
  popz.v
end
