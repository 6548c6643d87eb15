# Two views of a newer-format room show the same left half of it side by side: the instance's
# draw event puts a blue square at room (0, 0), which appears at window (4, 4) through view 0
# and at (36, 4) through view 1 (port x 32); between them the room's red. The draw event runs
# once per view.
# expect: 16711680
# expect: 16711680
# expect: 255
# expect: 2
# no-other: ^-?[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "draw" draw
  entry "gui" gui
  entry "create" create
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_square"
  event draw code 0
  event draw 64 code 1
  event create code 2
end
rooms 17
  room "rm" width 64 height 48 colour 255 flags 1
  view 1 0 0 32 48 0 0 32 48 0 0 -1 -1 -1
  view 1 0 0 32 48 32 0 32 48 0 0 -1 -1 -1
  instance 0 0 0 100001
end
strings
asm draw
  push.i 16711680
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.v self.n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v self.n
end
asm create
  pushi.e 0
  conv.i.v
  pop.v.v self.n
end
asm gui
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 36
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.n
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
