# The alpha test compares as bytes: a pixel whose alpha is the reference or below is discarded,
# one above it is kept, for references 0, 127, 200 and 254. Each case clears a surface to
# transparent black, draws a white rectangle without blending at alpha byte ref - 1, ref or
# ref + 1 (draw_set_alpha of (byte + 0.5) / 255) and reads a pixel back: 0 where the draw was
# discarded, the white at that alpha (0xAAFFFFFF) where it was kept.
# expect: ref 0 alpha 0: 0
# expect: ref 0 alpha 1: 33554431
# expect: ref 127 alpha 126: 0
# expect: ref 127 alpha 127: 0
# expect: ref 127 alpha 128: 2164260863
# expect: ref 200 alpha 199: 0
# expect: ref 200 alpha 200: 0
# expect: ref 200 alpha 201: 3388997631
# expect: ref 254 alpha 253: 0
# expect: ref 254 alpha 254: 0
# expect: ref 254 alpha 255: 4294967295
# expect: ###game_end###0
# no-other: ^ref|^ERROR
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
  instances 1
end
functions 17
end
objects 17
  object "obj_alpha"
  event draw code 0
end
rooms 17
  room "rm_alpha" width 64 height 48 colour 0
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
  push.i 16777215
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.00196078431372549
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 0 alpha 0: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.0058823529411764705
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 0 alpha 1: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 127
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.49607843137254903
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 127 alpha 126: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 127
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.5
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 127 alpha 127: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 127
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.503921568627451
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 127 alpha 128: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 200
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.7823529411764706
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 200 alpha 199: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 200
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.7862745098039216
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 200 alpha 200: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 200
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.7901960784313725
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 200 alpha 201: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 254
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.9941176470588236
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 254 alpha 253: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 254
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.9980392156862745
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 254 alpha 254: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 254
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 1.0019607843137255
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ref 254 alpha 255: "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_free 1
  popz.v
  call.i game_end 0
  popz.v
end
