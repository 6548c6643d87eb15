# A background layer element with stretch set: its 2 x 2 sprite (red, green over blue, white) is
# scaled to the 640 x 480 room (scales 320 and 240), whatever the sprite's origin (1, 1): each
# quarter of the room holds one texel's colour, split at (320, 240).
# expect: 255
# expect: 65280
# expect: 16711680
# expect: 16777215
# expect: 255
# expect: 16777215
# no-other: ^-?[0-9]+$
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
pages
  page 0 0 2 2 0 0 2 2 2 2 0
end
textures new
  texture 0 0 raw 2 2 0 0xFF0000FF 0xFF00FF00 0xFFFF0000 0xFFFFFFFF
end
sprites newer
  sprite "spr_quad" size 2 2 origin 1 1 pages 0
end
objects 17
  object "obj_reader"
  event draw 64 code 0
end
rooms 17
  room "rm" width 640 height 480 colour 0
  bglayer "back" 1 100 0 0 0 1 4294967295
  instance 0 40 40 100001
end
strings
asm gui
  pushi.e 100
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 500
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 400
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 400
  conv.i.v
  pushi.e 500
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 239
  conv.i.v
  pushi.e 319
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 240
  conv.i.v
  pushi.e 320
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
