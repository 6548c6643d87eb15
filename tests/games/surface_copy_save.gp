# Surface copies and saves. Surface 2 is blue; copying the 4 x 4 top left of the red surface 1 to
# (2, 2) makes (3, 3) red and leaves (1, 1) and (6, 6) blue; copying the whole of surface 1 to
# (6, 6) clips at the edge and makes (7, 7) red (a copy replaces pixels, it does not blend). The
# texture of a surface is a pointer value. surface_save writes the whole surface, surface_save_part
# a rectangle reaching outside it (the outside is zero), and a part of width 0 writes nothing.
# Copying from a surface that does not exist ends the game with its error.
# expect: 255
# expect: 16711680
# expect: 16711680
# expect: 255
# expect: 1
# expect: Trying to use non-existing surface.
# exists: data-home/whole.png
# exists: data-home/part.png
# absent: data-home/none.png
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
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_copier"
  event draw code 0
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
  pop.v.v self.s1
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s2
  push.v self.s1
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.v self.s2
  call.i surface_set_target 1
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s1
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.s2
  call.i surface_copy_part 8
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s2
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s2
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 6
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.s2
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s1
  pushi.e 6
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.s2
  call.i surface_copy 4
  popz.v
  pushi.e 7
  conv.i.v
  pushi.e 7
  conv.i.v
  push.v self.s2
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s1
  call.i surface_get_texture 1
  call.i is_ptr 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "whole.png"
  conv.s.v
  push.v self.s2
  call.i surface_save 2
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e -2
  conv.i.v
  pushi.e -2
  conv.i.v
  push.s "part.png"
  conv.s.v
  push.v self.s2
  call.i surface_save_part 6
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "none.png"
  conv.s.v
  push.v self.s2
  call.i surface_save_part 6
  popz.v
  pushi.e 99
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s2
  call.i surface_copy 4
  popz.v
end
