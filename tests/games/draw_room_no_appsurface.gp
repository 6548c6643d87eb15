# With the application surface turned off (in the instance's create event) the room is drawn
# straight into the back buffer: the GUI event reads the room's colour (green) at (5, 5) in a
# window the size of the room, and no application surface exists.
# expect: 65280
# expect: 0
# no-other: ^-?[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
  entry "gui" gui
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_reader"
  event create code 0
  event draw 64 code 1
end
rooms 17
  room "rm" width 64 height 48 colour 65280
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  call.i application_surface_enable 1
  popz.v
end
asm gui
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushb.v application_surface
  call.i surface_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
