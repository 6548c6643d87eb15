# draw_texture_flush answers 0 and drops the GPU copies of textures: a sprite made from a surface
# and drawn before the flush draws the same after it, uploaded again from its own pixels (the
# texture stage no longer takes the dropped copy for bound). Surfaces keep their pixels, which
# live only on the GPU, and a surface that is the target when the flush comes stays the target.
# expect: 255
# expect: 0
# expect: 255
# expect: 255
# expect: 0
# expect: 255
# expect: ###game_end###0
# no-other: ^ERROR|^-?[0-9]+$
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
  instances 3
end
functions 17
end
objects 17
  object "obj_drawer"
  event draw code 0
end
rooms 17
  room "rm" width 64 height 48 colour 0
  instance 0 0 0 100001
end
strings
asm draw
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v self.t
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i sprite_create_from_surface 9
  pop.v.v self.spr
  push.v self.t
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.spr
  call.i draw_sprite 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i draw_texture_flush 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.t
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.spr
  call.i draw_sprite 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.t
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i draw_texture_flush 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.spr
  call.i draw_sprite 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
