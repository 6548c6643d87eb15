# A sampler parameter of a filter binds frame 0 of the sprite it names, with the sprite's size in
# its Dimensions and TexelSize uniforms: the filter "_filter_s" samples g_Tex (spr_red, 4 x 4) and
# writes red = (the sample's red - its green) * 0.2 (0 for the white a stage holds unbound), green = g_TexDimensions.x * 0.05 and blue =
# g_TexTexelSize.y * 0.8, each 0.2. A sampler naming no sprite stores -1.
# expect: -1
# expect: 3355443
# expect: 3355443
# no-other: ^[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 640 360
  rooms 0
end
effects
  effect "_filter_s" "{\"name\":\"_filter_s\",\"type\":\"filter\",\"parameters\":[{\"name\":\"g_Tex\",\"type\":\"sampler\",\"elements\":1,\"default\":\"spr_red\",\"options\":\"repeat\"},{\"name\":\"g_None\",\"type\":\"sampler\",\"elements\":1,\"default\":\"spr_missing\"}]}"
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 4 4 0 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF
end
sprites newer
  sprite "spr_red" size 4 4 pages 0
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
shaders
  shader "_filter_s_shader" type 1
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
  ps cbuffer "$Globals" 0 32
  ps uniform "g_TexDimensions" 0 0 8 3 2 1 0
  ps uniform "g_TexTexelSize" 0 16 8 3 2 1 0
  ps sampler "qv_BaseTexture" 0
  ps sampler "g_Tex" 1
  ps input SV_Position 0 0
  ps input COLOR 0 1
  ps input TEXCOORD 0 2 xy
  ps output SV_Target 0 0
  ps code sample r1, v2.xyxx, t1, s1
  ps code add r2.x, r1.x, -r1.y
  ps code mul r0.x, r2.x, l(0.2)
  ps code mul r0.y, cb0[0].x, l(0.05)
  ps code mul r0.z, cb0[1].y, l(0.8)
  ps code mov r0.w, l(1.0)
  ps code mov o0, r0
  ps code ret
end
objects 17
  object "obj_drawer"
  event draw 0 code 0
  event draw 64 code 1
end
rooms 17
  room "rm" width 640 height 360 colour 0
  layer "things" 5 0 100001
  layer "filter_s" 6 -100
  instance 0 0 0 100001
end
strings
asm draw
  pushi.e 0
  conv.i.v
  pushi.e 180
  conv.i.v
  pushi.e 640
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
end
asm gui
  push.s "g_None"
  conv.s.v
  push.s "filter_s"
  conv.s.v
  call.i layer_get_fx 1
  call.i fx_get_parameter 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 300
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
