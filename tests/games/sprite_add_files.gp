# sprite_add in a "GEN8" game with the six-argument form. A 256 x 64 image added with 3 frames
# becomes "__newsprite<index>" of three 85 x 64 frames (the last column of the image is dropped);
# with 0 frames it is one 256 x 64 frame; a GIF of three images gives three frames whatever the
# count asked. A file in neither area answers -1 and takes no index: the next add gets the next
# one. The second frame of the strip draws green in its whole width (x 0 to 84) and the third
# image of the GIF blue.
# file: images/wide256.png wide256.png
# file: images/three.gif three.gif
# expect: 0
# expect: __newsprite0
# expect: 3
# expect: 85
# expect: 64
# expect: 1
# expect: 256
# expect: 64
# expect: 3
# expect: 4
# expect: -1
# expect: 0
# expect: 3
# expect: 65280
# expect: 0
# expect: 16711680
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 128 96
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  globals 4
  instances 0
end
functions 17
end
objects 17
  object "obj_files"
  event step code 0
end
rooms 17
  room "rm_files"
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  push.s "wide256.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.s
  push.v global.s
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.s
  call.i sprite_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.s
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.s
  call.i sprite_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.s
  call.i sprite_get_height 1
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
  pushi.e 0
  conv.i.v
  push.s "wide256.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.w
  push.v global.w
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.w
  call.i sprite_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.w
  call.i sprite_get_height 1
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
  pushi.e 1
  conv.i.v
  push.s "three.gif"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.g
  push.v global.g
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.g
  call.i sprite_get_width 1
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
  pushi.e 1
  conv.i.v
  push.s "missing.png"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.g
  pushi.e 1
  conv.i.v
  add.v.v
  call.i sprite_exists 1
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
  pushi.e 1
  conv.i.v
  push.s "three.gif"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v global.s
  call.i draw_sprite 4
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 84
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 85
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v global.g
  call.i draw_sprite 4
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
