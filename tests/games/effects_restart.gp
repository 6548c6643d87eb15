# game_restart keeps the layer filters working: the filter that the layer "filter_inv" got at run
# start is used again after every restart (the game's end keeps its description and the effects'
# hidden instance; only a new load of the data file replaces them). Each pass reads the inverted
# picture back and makes a list (lists outlive a restart, so its handle counts the passes); the
# first restarts the game and the second ends it.
# expect: 0
# expect: 16777215
# expect: 0
# expect: 16777215
# expect: ###game_end###0
# run-for: 60
header GEN8
  version 17
  major 2
  window 640 360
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
shaders
  shader "_filter_inv_shader" type 1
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
  ps input SV_Position 0 0
  ps input COLOR 0 1
  ps input TEXCOORD 0 2 xy
  ps output SV_Target 0 0
  ps code sample r0, v2.xyxx, t0, s0
  ps code add o0.xyz, -r0.xyzx, l(1.0, 1.0, 1.0, 0.0)
  ps code mov o0.w, l(1.0)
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
  layer "filter_inv" 6 -100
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
  call.i ds_list_create 0
  pushi.e 1
  conv.i.v
  set.v.v lt
  bf last
  call.i game_restart 0
  popz.v
  b done
last:
  call.i game_end 0
  popz.v
done:
end
