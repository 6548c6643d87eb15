# The frame loop draws a 64 x 48 room of colour 0x0000FF (red) into the application surface and
# puts the surface onto the back buffer of a 128 x 48 window with the aspect ratio kept: the
# picture is pillarboxed, 64 pixels wide from x 32, the bars the window colour (black). The GUI
# event reads the back buffer: (10, 10) bar, (40, 10) red with alpha 255, (100, 10) bar. The
# application surface exists and is 64 x 48.
# expect: 4278190080
# expect: 4278190335
# expect: 4278190080
# expect: 1
# expect: 64
# expect: 48
# no-other: ^-?[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 128 48
  info 16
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
  object "obj_reader"
  event draw 64 code 0
end
rooms 17
  room "rm" width 64 height 48 colour 255
  instance 0 0 0 100001
end
strings
asm gui
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel_ext 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i draw_getpixel_ext 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_getpixel_ext 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushb.v application_surface
  call.i surface_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushb.v application_surface
  call.i surface_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushb.v application_surface
  call.i surface_get_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
