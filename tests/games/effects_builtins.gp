# The effect and texture-group builtins of a newer-format game. fx_create of a name nobody
# describes and no shader serves gives -1; "_filter_inv" is described in FEDS (its second
# parameter item is no object: reported and skipped) and served by the shader of its target name.
# fx_set_parameter with four values stores an array, with one the value, under an undeclared name
# nothing; the parameter object prints as its class and, changed, sets the parameters back with
# fx_set_parameters; a layer holds the instance until cleared; a number is no FX object, even for
# a missing layer. A prefetched group is ready until one of its textures is flushed (the log line
# names its group at level 1); an unknown group is reported and not ready, and lists nothing; a
# loose texture is logged only from level 2.
# expect: -1
# expect: _filter_inv
# expect: 4
# expect: 1
# expect: 0.25
# expect: 7
# expect: -1
# expect: [[EffectParameterObject]]
# expect: 9
# expect: 2
# expect: _filter_inv
# expect: -1
# expect: 1
# expect: 1
# expect: Texture flushed - Group: "grp", Texture ID: 1, Width: 2, Height 1
# expect: 0
# expect: 0
# expect: 0
# expect: 1
# expect: Texture unpacked - Group: None, Texture ID: 2, Width: 1, Height 1
# expect: layer_set_fx() - second parameter should be an FX object
# expect-debug: Malformed parameter in filter/effect _filter_inv
# expect-debug: texture_is_ready(): Texture group unknown not found
# no-other: Texture flushed - Group: None
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
groups 1
  group "grp" pages 0 sprites 0
end
pages
  page 0 0 2 1 0 0 2 1 2 1 0
end
textures new
  texture 0 0 raw 2 1 0 0xFF0000FF 0xFF00FF00
  texture 0 0 raw 1 1 0 0xFF0000FF
end
effects
  effect "_filter_inv" "{\"type\":\"filter\",\"parameters\":[{\"name\":\"g_Tint\",\"type\":\"float\",\"elements\":4,\"defaults\":[1,1,1,1]},5,{\"name\":\"g_On\",\"type\":\"bool\",\"elements\":1,\"default\":true}]}"
end
codes 17
  entry "create" create
  entry "err" err
end
variables 17
  instances 5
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
  object "obj_a"
  event create code 0
  object "obj_err"
  event create code 1
end
rooms 17
  room "rm" width 64 height 48
  layer "things" 5 0 100001 100002
  instance 0 0 0 100001
  instance 1 0 0 100002
end
strings
asm create
  push.s "nothing_here"
  conv.s.v
  call.i fx_create 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "_filter_inv"
  conv.s.v
  call.i fx_create 1
  pop.v.v self.fx
  push.v self.fx
  call.i fx_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "g_Tint"
  conv.s.v
  push.v self.fx
  call.i fx_get_parameter 2
  call.i array_length 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "g_On"
  conv.s.v
  push.v self.fx
  call.i fx_get_parameter 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  push.d 0.0
  conv.d.v
  push.d 0.25
  conv.d.v
  push.d 0.5
  conv.d.v
  push.s "g_Tint"
  conv.s.v
  push.v self.fx
  call.i fx_set_parameter 6
  popz.v
  pushi.e 1
  conv.i.v
  push.s "g_Tint"
  conv.s.v
  push.v self.fx
  call.i fx_get_parameter 2
  call.i array_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  push.s "g_On"
  conv.s.v
  push.v self.fx
  call.i fx_set_parameter 3
  popz.v
  push.s "g_On"
  conv.s.v
  push.v self.fx
  call.i fx_get_parameter 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  push.s "nope"
  conv.s.v
  push.v self.fx
  call.i fx_set_parameter 3
  popz.v
  push.s "nope"
  conv.s.v
  push.v self.fx
  call.i fx_get_parameter 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.fx
  call.i fx_get_parameters 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.fx
  call.i fx_get_parameters 1
  pop.v.v self.p
  pushi.e 9
  conv.i.v
  push.s "g_On"
  conv.s.v
  push.v self.p
  call.i variable_struct_set 3
  popz.v
  push.v self.p
  push.v self.fx
  call.i fx_set_parameters 2
  popz.v
  push.s "g_On"
  conv.s.v
  push.v self.fx
  call.i fx_get_parameter 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.fx
  call.i fx_get_parameter_names 1
  call.i array_length 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.fx
  push.s "things"
  conv.s.v
  call.i layer_set_fx 2
  popz.v
  push.s "THINGS"
  conv.s.v
  call.i layer_get_fx 1
  call.i fx_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "things"
  conv.s.v
  call.i layer_clear_fx 1
  popz.v
  push.s "things"
  conv.s.v
  call.i layer_get_fx 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.s "grp"
  conv.s.v
  call.i texturegroup_get_textures 1
  call.i array_get 2
  pop.v.v self.t
  push.v self.t
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "grp"
  conv.s.v
  call.i texture_prefetch 1
  popz.v
  push.s "grp"
  conv.s.v
  call.i texture_is_ready 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i texture_debug_messages 1
  popz.v
  push.v self.t
  call.i texture_flush 1
  popz.v
  push.s "grp"
  conv.s.v
  call.i texture_is_ready 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "unknown"
  conv.s.v
  call.i texture_is_ready 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "unknown"
  conv.s.v
  call.i texturegroup_get_sprites 1
  call.i array_length 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "grp"
  conv.s.v
  call.i texturegroup_get_sprites 1
  call.i array_length 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e -7
  conv.i.v
  call.i texture_prefetch 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i texture_debug_messages 1
  popz.v
  push.v self.t
  pushi.e 1
  add.i.v
  call.i texture_prefetch 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i texture_debug_messages 1
  popz.v
  push.v self.t
  pushi.e 1
  add.i.v
  call.i texture_flush 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i texture_debug_messages 1
  popz.v
  push.v self.t
  pushi.e 1
  add.i.v
  call.i texture_prefetch 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i texture_debug_messages 1
  popz.v
end
asm err
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 5
  conv.i.v
  push.s "missing"
  conv.s.v
  call.i layer_set_fx 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
