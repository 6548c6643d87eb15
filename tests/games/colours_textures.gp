# Colour, texture and screen builtins. make_colour_rgb does not mask (300, 0, 0 gives 300);
# make_colour_hsv(255, 255, 255) is pure red (hue 255 is 360 degrees); pure green has hue 85;
# merge_colour of black and white at 0.5 rounds 127.5 up to 0x808080 and at 2 keeps the low byte
# of 510 (0xFEFEFE); a texture id gets the whole-texture coordinates and width 1. A global texture
# scale of 8 is taken. screen_save_part of x -10, width 20 writes the 10 pixels from x 0, one lying
# wholly left of the screen writes nothing. A scale of 3 raises its error, ending the game.
# expect: 300
# expect: 255
# expect: 85
# expect: 18
# expect: 8421504
# expect: 16711422
# expect: [ 0,0,1,1,0,0,1,1 ]
# expect: 1
# expect: texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)
# exit: 1
# exists: data-home/part.png
# absent: data-home/none.png
# no-other: ^\[ |^[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_drawer"
  event step code 0
end
rooms 17
  room "rm_draw"
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i make_colour_rgb 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 255
  conv.i.v
  pushi.e 255
  conv.i.v
  pushi.e 255
  conv.i.v
  call.i make_colour_hsv 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.i 65280
  conv.i.v
  call.i colour_get_hue 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.i 1193046
  conv.i.v
  call.i colour_get_blue 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  push.i 16777215
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i merge_colour 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 2.0
  conv.d.v
  push.i 16777215
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i merge_colour 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  call.i texture_get_uvs 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  call.i texture_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  call.i texture_global_scale 1
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e -10
  conv.i.v
  push.s "part.png"
  conv.s.v
  call.i screen_save_part 5
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e -50
  conv.i.v
  push.s "none.png"
  conv.s.v
  call.i screen_save_part 5
  popz.v
  pushi.e 3
  conv.i.v
  call.i texture_global_scale 1
  popz.v
  call.i game_end 0
  popz.v
end
