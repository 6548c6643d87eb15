# A filter's sampler options reach the sampler it binds. spr_two is 2 x 1, red then black. The
# filter "_filter_o" writes to red what g_Rep (options "repeat") holds at u = x / 32 and to
# green what g_Fil (options "filter") holds at u = x / 64, both at v 0.5 (x the pixel's centre).
# At x 40 g_Rep is read past the texture's right edge (u 1.27): repeated it is red again
# (clamped it would be black); at x 8 it is red either way. g_Fil at x 24 (u 0.38) and x 32
# (u 0.51) lies between the texel centres: filtered it blends the two (a point sample reads
# red, then black).
# g_Rep at x 8 and x 40:
# expect: 255
# expect: 255
# g_Fil at x 24 and x 32:
# expect: 187
# expect: 124
# no-other: ^[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 16
  rooms 0
end
effects
  effect "_filter_o" "{\"name\":\"_filter_o\",\"type\":\"filter\",\"parameters\":[{\"name\":\"g_Rep\",\"type\":\"sampler\",\"elements\":1,\"default\":\"spr_two\",\"options\":\"repeat\"},{\"name\":\"g_Fil\",\"type\":\"sampler\",\"elements\":1,\"default\":\"spr_two\",\"options\":\"filter\"}]}"
end
pages
  page 0 0 2 1 0 0 2 1 2 1 0
end
textures new
  texture 0 0 raw 2 1 0 0xFF0000FF 0xFF000000
end
sprites newer
  sprite "spr_two" size 2 1 pages 0
end
codes 17
  entry "gui" gui
end
variables 17
  instances 1
end
functions 17
end
shaders
  shader "_filter_o_shader" type 1
  attribute "in_Position"
  attribute "in_Colour"
  attribute "in_TextureCoord"
  vs cbuffer "$Globals" 0 320
  vs uniform "qv_Matrices" 0 0 320 5 4 4 5
  vs attribute POSITION 0
  vs attribute COLOR 0
  vs attribute TEXCOORD 0
  vs input POSITION 0 0 xyz
  vs input COLOR 0 1
  vs input TEXCOORD 0 2 xy
  vs output SV_Position 0 0
  vs output COLOR 0 1
  vs output TEXCOORD 0 2 xy
  vs code mov r0.xyz, v0.xyz
  vs code mov r0.w, l(1.0)
  vs code dp4 o0.x, r0, cb0[16]
  vs code dp4 o0.y, r0, cb0[17]
  vs code dp4 o0.z, r0, cb0[18]
  vs code dp4 o0.w, r0, cb0[19]
  vs code mov o1, v1
  vs code mov o2.xy, v2.xyxx
  vs code ret
  ps sampler "qv_BaseTexture" 0
  ps sampler "g_Rep" 1
  ps sampler "g_Fil" 2
  ps input SV_Position 0 0
  ps input COLOR 0 1
  ps input TEXCOORD 0 2 xy
  ps output SV_Target 0 0
  ps code mul r3.x, v0.x, l(0.03125)
  ps code mov r3.y, l(0.5)
  ps code sample r1, r3.xyxx, t1, s1
  ps code mul r4.x, v0.x, l(0.015625)
  ps code mov r4.y, l(0.5)
  ps code sample r2, r4.xyxx, t2, s2
  ps code mov r0.x, r1.x
  ps code mov r0.y, r2.x
  ps code mov r0.z, l(0.0)
  ps code mov r0.w, l(1.0)
  ps code mov o0, r0
  ps code ret
end
objects 17
  object "obj_reader"
  event draw 64 code 0
end
rooms 17
  room "rm" width 64 height 16 colour 0
  layer "things" 5 0 100001
  layer "filter_o" 6 -100
  instance 0 0 0 100001
end
strings
asm gui
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 24
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_green 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_green 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
