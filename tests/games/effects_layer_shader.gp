# A layer's effect runs around the layer's shader (shd_plain, shader 0) however the layer's
# instances are drawn: its layer_begin before the shader is set, its layer_end after it is reset,
# so that the effect's pass runs under no layer shader. Each line gives the shader current when
# it ran, the first frame's lines shown: the draw-begin event of the layer's one instance that has
# it, the layer's elements, the draw-end event of its two instances that have it; no other draw
# event has an instance to run, and without layer scripts passes over no layer.
# expect: layer_begin -1
# expect: draw begin 0
# expect: layer_end -1
# expect: layer_begin -1
# expect: draw 0
# expect: layer_end -1
# expect: layer_begin -1
# expect: draw end 0
# expect: draw end 0
# expect: layer_end -1
# no-other: ^(layer_|begin script|end script|draw)
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
  entry "draw_begin" draw_begin
  entry "draw" draw
  entry "draw_end" draw_end
  entry "scr_begin" scr_begin
  entry "scr_end" scr_end
  entry "txl_Script__effect_w" ctor
  entry "txl_Script_fx_begin" fx_begin
  entry "txl_Script_fx_end" fx_end
  entry "step" step
end
scripts
  script "txl_Script__effect_w" code 6 constructor
  script "txl_Script_fx_begin" code 7
  script "txl_Script_fx_end" code 8
  script "scr_begin" code 4
  script "scr_end" code 5
end
variables 17
  globals 1
  instances 2
end
functions 17
end
shaders
  shader "shd_plain" type 1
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
  object "obj_one"
  event create code 0
  event step code 9
  event draw 72 code 1
  event draw 0 code 2
  object "obj_two"
  event draw 73 code 3
end
rooms 17
  room "rm" width 64 height 48
  layer "effect_w" 5 0 100001 100002 100003
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 1 0 0 100003
end
strings
asm create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i layer_shader 2
  popz.v
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 2
  set.i.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
asm draw_begin
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf quiet
  push.s "draw begin "
  conv.s.v
  call.i shader_current 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
quiet:
end
asm draw
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf quiet
  push.s "draw "
  conv.s.v
  call.i shader_current 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
quiet:
end
asm draw_end
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf quiet
  push.s "draw end "
  conv.s.v
  call.i shader_current 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
quiet:
end
asm scr_begin
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf quiet
  push.s "begin script "
  conv.s.v
  call.i shader_current 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
quiet:
end
asm scr_end
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf quiet
  push.s "end script "
  conv.s.v
  call.i shader_current 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
quiet:
end
asm ctor
  push.i 100001
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.layer_begin
  push.i 100002
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.layer_end
  exit.i
end
asm fx_begin
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf quiet
  push.s "layer_begin "
  conv.s.v
  call.i shader_current 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
quiet:
  exit.i
end
asm fx_end
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf quiet
  push.s "layer_end "
  conv.s.v
  call.i shader_current 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
quiet:
  exit.i
end
