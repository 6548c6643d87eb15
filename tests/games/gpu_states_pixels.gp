# GPU states reach the picture: each case draws into a surface and reads its pixels back. Red
# drawn over blue with additive blending is magenta; with colour writes [1, 0, 0, 1] white over a
# green clear changes only red; alpha-test reference 128 keeps alpha 129 and drops alpha 128;
# linear fog from 0 to 1 in red turns a blue quad red (it lies beyond the fog's end); with z-test
# and "less" a farther green quad drawn second stays hidden behind the red one. A 2 x 1 black and
# white texture stretched to 8 x 1 reads only black and white with filtering off and a ramp with
# it on; drawn with u from 0 to 2, repeat off clamps the second half to white, repeat on repeats.
# additive blending, colour writes, alpha test (129, 128), fog, z-test:
# expect: 16711935
# expect: 65535
# expect: 16777215
# expect: 0
# expect: 255
# expect: 255
# the texture's two pixels:
# expect: 0
# expect: 16777215
# stretched, filtering off:
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 255
# expect: 255
# expect: 255
# expect: 255
# filtering on:
# expect: 0
# expect: 0
# expect: 32
# expect: 96
# expect: 159
# expect: 223
# expect: 255
# expect: 255
# u from 0 to 2, repeat off:
# expect: 0
# expect: 0
# expect: 255
# expect: 255
# expect: 255
# expect: 255
# expect: 255
# expect: 255
# repeat on:
# expect: 0
# expect: 0
# expect: 255
# expect: 255
# expect: 0
# expect: 0
# expect: 255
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
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.a
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v self.b
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_colourwriteenable 4
  popz.v
  push.i 16777215
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_colourwriteenable 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 128
  conv.i.v
  call.i gpu_set_alphatestref 1
  popz.v
  push.d 0.5078431372549019
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.d 0.503921568627451
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_alphatestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendenable 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 12
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 255
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_fog 4
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_fog 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  call.i matrix_build_identity 0
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.a
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.i 16777215
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e -4
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.a
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.a
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.b
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_texfilter 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.a
  call.i draw_surface_stretched 5
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.b
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_texfilter 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.a
  call.i draw_surface_stretched 5
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_texfilter 1
  popz.v
  push.v self.b
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_texrepeat 1
  popz.v
  push.v self.a
  call.i surface_get_texture 1
  pushi.e 5
  conv.i.v
  call.i draw_primitive_begin_texture 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  call.i draw_primitive_end 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.b
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_texrepeat 1
  popz.v
  push.v self.a
  call.i surface_get_texture 1
  pushi.e 5
  conv.i.v
  call.i draw_primitive_begin_texture 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_vertex_texture 4
  popz.v
  call.i draw_primitive_end 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  push.v self.b
  call.i surface_getpixel 3
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
