# "splash.png" beside the game is shown before the first room: an 8 x 8 image of four coloured
# quarters (red, blue over green, white) stretched over the 64 x 64 window. Its last frame is still
# on the screen when the first step reads the screen: each quarter's centre has that quarter's
# colour (the quad's vertices are read in the batch's layout: texture coordinate, colour, position).
# expect: 255
# expect: 16711680
# expect: 65280
# expect: 16777215
# expect: ###game_end###0
# no-other: ^-?[0-9]+$
# file: images/splash_quadrants.png splash.png
# run-for: 30
header GEN8
  version 17
  major 2
  window 64 64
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
  object "obj_reader"
  event step code 0
end
rooms 17
  room "rm" width 64 height 64
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 16
  conv.i.v
  pushi.e 48
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 48
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 48
  conv.i.v
  pushi.e 48
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
