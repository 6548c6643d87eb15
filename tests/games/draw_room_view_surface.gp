# A view whose surface id names a surface draws the room into that surface (its viewport the
# whole surface) instead of into its port: the instance's blue square at room (0, 0) is read from
# the surface at (4, 4) with surface_getpixel, and the room's red at (20, 4).
# expect: 16711680
# expect: 255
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
  pushi.e 48
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s
  push.v self.s
  pushi.e 0
  conv.i.v
  call.i view_set_surface_id 2
  popz.v
end
asm gui
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 20
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
