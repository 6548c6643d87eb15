# Surfaces through the frame loop: the draw event fills a surface red in its top half and blue in
# its bottom half and draws it at (10, 10) into the room; the GUI event reads the back buffer: red
# at (12, 11), blue at (12, 16). Then seventeen nested surface_set_target calls on one surface
# succeed (no more than eight of them change the target) and the eighteenth ends the game with
# the stack-full error that begins with a capital S.
# expect: 255
# expect: 16711680
# expect: 17
# expect: Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().
# exit: 1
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
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_painter"
  event draw code 0
  event draw 64 code 1
end
rooms 17
  room "rm" width 64 height 48 colour 0
  instance 0 0 0 100001
end
strings
asm draw
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  push.v self.s
  call.i draw_surface 3
  popz.v
end
asm gui
  pushi.e 11
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 16
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 17
  conv.i.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
end
