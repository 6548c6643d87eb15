# The built-in uniforms and the parameters of a filter's pass on a 640 x 360 target. The filter
# "_filter_u" (described in FEDS: a 3-element float parameter with defaults 0.2, 0.4, 0.6 and a bool
# true) writes red = qv_pSurfaceDimensions.x / 3200, green = qv_pSurfaceTexelSize.y * 72 + qv_vTime
# and blue = g_Vec.z * g_Flag (the bool arrives as the integer 1): 0.2, 0.2 and 0.6 everywhere,
# read back in the GUI event of the first frame, when the filter's clock still reads 0.
# expect: 10040115
# expect: 10040115
# no-other: ^[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 640 360
  rooms 0
end
effects
  effect "_filter_u" "{\"name\":\"_filter_u\",\"type\":\"filter\",\"parameters\":[{\"name\":\"g_Vec\",\"type\":\"float\",\"elements\":3,\"defaults\":[0.2,0.4,0.6]},{\"name\":\"g_Flag\",\"type\":\"bool\",\"elements\":1,\"default\":true}]}"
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
  shader "_filter_u_shader" type 1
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
  ps cbuffer "$Globals" 0 80
  ps uniform "qv_pSurfaceDimensions" 0 0 8 3 2 1 0
  ps uniform "qv_pSurfaceTexelSize" 0 16 8 3 2 1 0
  ps uniform "qv_vTime" 0 32 4 3 1 1 0
  ps uniform "g_Vec" 0 48 12 3 3 1 0
  ps uniform "g_Flag" 0 64 4 2 1 1 0
  ps sampler "qv_BaseTexture" 0
  ps input SV_Position 0 0
  ps input COLOR 0 1
  ps input TEXCOORD 0 2 xy
  ps output SV_Target 0 0
  ps code mul r0.x, cb0[0].x, l(0.0003125)
  ps code mad r0.y, cb0[1].y, l(72.0), cb0[2].x
  ps code itof r1.x, cb0[4].x
  ps code mul r0.z, cb0[3].z, r1.x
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
  layer "filter_u" 6 -100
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
