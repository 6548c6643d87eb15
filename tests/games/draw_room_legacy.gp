# An older-format room: a legacy background slot tiles the whole room with its 2 x 2 image (red,
# green over blue, white) behind everything, and a legacy tile cuts the image's right column
# (green over white) to (10, 10); the pixel right of the tile is the background's again.
# expect: 255
# expect: 65280
# expect: 16711680
# expect: 16777215
# expect: 65280
# expect: 16777215
# expect: 65280
# no-other: ^-?[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 1
  window 64 48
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
pages
  page 0 0 2 2 0 0 2 2 2 2 0
end
textures old
  texture 0 0 raw 2 2 0 0xFF0000FF 0xFF00FF00 0xFFFF0000 0xFFFFFFFF
end
backgrounds older
  background "bg_quad" pageindex 0
end
objects 17
  object "obj_reader"
  event draw 64 code 0
end
rooms 17
  room "rm" width 64 height 48 colour 0
  background 1 0 0 0 0 1 1 0 0 0
  tile 10 10 0 1 0 1 2 0 10000001
  instance 0 40 40 100001
end
strings
asm gui
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 11
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 11
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
