# Views through cameras in a newer-format game: the room is 1280 wide, view 0 (640 wide, borders
# 32, no speed limit) follows the player at x 1000 and view 1 follows it with speed 0. In the
# first frame's GUI event view 0's camera is at x 1000 + 32 - 640 = 392 and view 1's has not
# moved; the projection read back is the one Apply sends (second column negated: row 1 column 1
# is -2 / 480). A camera made by camera_create_view with four arguments has target -1 and speed
# -1; destroying the active camera leaves none. view_get_camera of index 9 reads view 0: camera 3
# (the default camera took id 0 at load, the stored views' cameras 1 and 2, and the room's live
# copy made its own copies, 3 and 4, when it was entered).
# expect: 392
# expect: 0
# expect: -0.00
# expect: -2
# expect: -1
# expect: -1
# expect: -1
# expect: 3
# no-other: ^-?[0-9.]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 640 480
  rooms 0
end
codes 17
  entry "gui" gui
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_player"
  event draw 64 code 0
end
rooms 17
  room "rm" width 1280 height 480 flags 1
  view 1 0 0 640 480 0 0 640 480 32 32 -1 -1 0
  view 1 0 0 640 480 0 0 320 240 32 32 0 0 0
  instance 0 1000 100 100001
end
strings
asm gui
  pushi.e 0
  conv.i.v
  call.i view_get_camera 1
  call.i camera_get_view_x 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i view_get_camera 1
  call.i camera_get_view_x 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i view_get_camera 1
  call.i camera_get_proj_mat 1
  pop.v.v self.p
  pushi.e 5
  conv.i.v
  push.v self.p
  call.i array_get 2
  pop.v.v self.q
  push.v self.q
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.q
  pushi.e 480
  conv.i.v
  mul.v.v
  call.i round 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i camera_create_view 4
  pop.v.v self.c
  push.v self.c
  call.i camera_get_view_target 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.c
  call.i camera_get_view_speed_x 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.c
  call.i camera_apply 1
  popz.v
  call.i camera_get_active 0
  call.i camera_destroy 1
  popz.v
  call.i camera_get_active 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  call.i view_get_camera 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
