# An older-format game (its views go straight to the 2D view, no cameras) with its one view
# over the square room turned by view_angle[0] = 90. The room is blue; a red bar runs down its
# left edge (x 0 to 7) and a green square sits in its top-right corner. Turned this way the
# room's left edge lies along the window's bottom and its top-right corner at the window's
# top-left (turned the other way they would be at the top and the bottom-right).
# Read at the window's top-left, top middle, top-right, left middle, right middle, bottom-left,
# bottom middle and bottom-right:
# expect: 65280
# expect: 16711680
# expect: 16711680
# expect: 16711680
# expect: 16711680
# expect: 255
# expect: 255
# expect: 255
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 1
  window 64 64
  rooms 0
end
codes 17
  entry "create" create
  entry "draw" draw
  entry "gui" gui
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_marker"
  event create code 0
  event draw code 1
  event draw 64 code 2
end
rooms 17
  room "rm" width 64 height 64 colour 16711680 flags 1
  view 1 0 0 64 64 0 0 64 64 0 0 -1 -1 -1
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 90         ; view_angle[0] = 90
  pushi.e 0
  pop.v.i builtin.view_angle[]
end
asm draw
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 63
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 63
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 56
  conv.i.v
  call.i draw_rectangle 5
  popz.v
end
asm gui
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 61
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 32
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 32
  conv.i.v
  pushi.e 61
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 61
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 61
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 61
  conv.i.v
  pushi.e 61
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
