# The camera and view builtins in a running game (start-up only). The cameras take the first
# function ids (camera_create is 0, view_set_surface_id 46, and after them the other families);
# camera_create refuses an argument; camera_create_view of four numbers has angle 0, target -1,
# speeds -1 and borders 0 and is built at once (its view matrix looks at the rectangle's centre);
# getters of a missing camera answer -1; a matrix of 15 items is refused; the projection read
# back is flipped vertically (row 1 column 1 of a 2-high view is -1), and setting it back flips
# it once more; view setters round (visible 0.4 is 0, 0.6 is 1; port x 10.6 is 11) and an index
# outside 0..7 reads view 0.
# expect: camera_create
# expect: view_set_surface_id
# expect: camera_create() - doesn't take any arguments
# expect: 0
# expect: -1
# expect: -1
# expect: -1
# expect: 0
# expect: 0
# expect: -11
# expect: -21
# expect: -1
# expect: -1
# expect: -1
# expect: camera_set_view_mat() - must be 16 entries in array
# expect: camera_set_proj_mat() - must be 16 entries in array
# expect: -1
# expect: 1
# expect: 1
# expect: 0
# expect: 1
# expect: 11
# expect: 11
# no-other: raised nothing
# no-other: ^ERROR
header GEN8
  version 17
  major 2
  window 160 120
  rooms 0
end
codes 17
  entry "c0" c0
  entry "c1" c1
  entry "c2" c2
  entry "c3" c3
  entry "c4" c4
  entry "c5" c5
end
variables 17
  globals 2
  instances 1
end
functions 17
end
objects 17
  object "obj_c0"
  event create code 0
  object "obj_c1"
  event create code 1
  object "obj_c2"
  event create code 2
  object "obj_c3"
  event create code 3
  object "obj_c4"
  event create code 4
  object "obj_c5"
  event create code 5
end
rooms 17
  room "rm"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
  instance 5 0 0 100006
end
strings
asm c0
  pushi.e 0
  conv.i.v
  call.i script_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 46
  conv.i.v
  call.i script_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
asm c1
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i camera_create 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c1 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c2
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i camera_create_view 4
  pop.v.v global.c
  pushg.v c
  call.i camera_get_view_angle 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i camera_get_view_target 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i camera_get_view_speed_x 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i camera_get_view_speed_y 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i camera_get_view_border_x 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i camera_get_view_border_y 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 12
  conv.i.v
  pushg.v c
  call.i camera_get_view_mat 1
  call.i array_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 13
  conv.i.v
  pushg.v c
  call.i camera_get_view_mat 1
  call.i array_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i camera_get_view_x 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i camera_get_view_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i camera_get_view_target 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
asm c3
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i array_create 2
  pushg.v c
  call.i camera_set_view_mat 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c3 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c4
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 17
  conv.i.v
  call.i array_create 2
  pushg.v c
  call.i camera_set_proj_mat 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c4 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c5
  pushg.v c
  call.i camera_get_proj_mat 1
  pop.v.v global.p
  pushi.e 5
  conv.i.v
  pushg.v p
  call.i array_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v p
  pushg.v c
  call.i camera_set_proj_mat 2
  popz.v
  pushi.e 5
  conv.i.v
  pushg.v c
  call.i camera_get_proj_mat 1
  call.i array_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushg.v p
  call.i array_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 0.4
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i view_set_visible 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i view_get_visible 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 0.6
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i view_set_visible 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i view_get_visible 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 10.6
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i view_set_xport 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i view_get_xport 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  call.i view_get_xport 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
