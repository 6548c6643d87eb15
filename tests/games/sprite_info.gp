# Sprite information in a running game. The data file's sprite has four 4 x 4 frames side by side
# on a 16 x 4 page. With image_index 3.9 an image index of -1 takes frame 3, for the coordinates
# and for the texture (whose coordinates are that frame's); 5 wraps to frame 1. sprite_get_info
# of a bitmap sprite has 20 keys, among them one frame struct per page entry (the third at x 8).
# A sprite added from a file draws each frame whole from its own texture: its coordinates cover
# the texture and its frames are described from the frames themselves (position 0, 0, the
# frame's size, the frame's texture). A missing sprite has no description.
# file: images/digits.png digits.png
# expect: [ 0.75,0,1,1,0,0,1,1 ]
# expect: [ 0.75,0,1,1,0,0,1,1 ]
# expect: [ 0.25,0,0.50,1,0,0,1,1 ]
# expect: 20
# expect: 8
# expect: [ 0,0,1,1,0,0,1,1 ]
# expect: 10
# expect: 2
# expect: 0
# expect: 1
# expect: undefined
# no-other: ^ERROR
# no-other: ^-?[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  globals 1
  instances 1
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
  page 4 0 4 4 0 0 4 4 4 4 0
  page 8 0 4 4 0 0 4 4 4 4 0
  page 12 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 16 4 0 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000
end
sprites newer
  sprite "spr_four" size 4 4 frames 4 pages 0 1 2 3
end
objects 17
  object "obj_info" sprite 0
  event step code 0
end
rooms 17
  room "rm_info"
  instance 0 0 0 100001
end
strings
asm step
  push.d 3.9
  conv.d.v
  pop.v.v self.image_index
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_uvs 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_texture 2
  call.i texture_get_uvs 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_uvs 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_info 1
  call.i variable_struct_names_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  pushi.e 2
  conv.i.v
  push.s "frames"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_info 1
  call.i variable_struct_get 2
  call.i array_get 2
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  push.s "digits.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.r
  pushi.e 0
  conv.i.v
  push.v global.r
  call.i sprite_get_uvs 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "frames"
  conv.s.v
  push.v global.r
  call.i sprite_get_info 1
  call.i variable_struct_get 2
  call.i array_length 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "w"
  conv.s.v
  pushi.e 9
  conv.i.v
  push.s "frames"
  conv.s.v
  push.v global.r
  call.i sprite_get_info 1
  call.i variable_struct_get 2
  call.i array_get 2
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  pushi.e 9
  conv.i.v
  push.s "frames"
  conv.s.v
  push.v global.r
  call.i sprite_get_info 1
  call.i variable_struct_get 2
  call.i array_get 2
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "texture"
  conv.s.v
  pushi.e 9
  conv.i.v
  push.s "frames"
  conv.s.v
  push.v global.r
  call.i sprite_get_info 1
  call.i variable_struct_get 2
  call.i array_get 2
  call.i variable_struct_get 2
  pushi.e 9
  conv.i.v
  push.v global.r
  call.i sprite_get_texture 2
  set.v.v eq
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_info 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
