# Game shaders in a windowed run (the offscreen driver), read back with draw_getpixel. The shader
# sh_tint (type 1: its matrices arrive transposed, and its vertex program places every vertex
# with the fifth of the built-in matrices qv_Matrices) multiplies what it samples by the uniform
# tint, set with shader_set_uniform_f to (1, 0.6, 0, 1): a white sprite drawn at (10, 10) reads
# back orange (0x0099FF) where it lies, so the built-in matrices reached the committed shader. A
# triangle drawn meanwhile has no texture coordinate for the shader's TEXCOORD input: its layout
# fails, it draws nothing and the debug output says why. After shader_reset the sprite is white
# again. sh_bad's pixel program is no program the translator accepts: shader_is_compiled answers
# 0 and the game goes on; sh_error carries only the compiler's text. The builtins' errors are each
# caught by a try block of their own, the incompatible pixel program's among them; committing
# sh_error outside a try block ends the game with the shader compilation report.
# expect: Illegal shader handle
# expect: Illegal shader index 99
# expect: Illegal shader handle
# expect: Illegal argument type
# expect: Illegal array count
# expect: vertex_format_end(): Can't end format, you haven't started one yet.
# expect: Pixel shader not compatible with this device
# expect: 39423
# expect: 0
# expect: 16777215
# expect: 1
# expect: 0
# expect: 0
# expect: -1
# expect: sh_error
# expect: 16777216
# expect: FATAL ERROR in Vertex Shader compilation
# expect: ShaderName: sh_error
# expect: error X3004: undeclared identifier 'colour'
# expect-debug: Could not generate input layout (is there a mismatch between your shader and vertex format?)
# expect-debug: Draw failed due to invalid input layout
# no-other: not reached|raised nothing
# exit: 1
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "step" step
  entry "err_set_handle" err_set_handle
  entry "err_get_name" err_get_name
  entry "err_is_compiled" err_is_compiled
  entry "err_array_type" err_array_type
  entry "err_array_count" err_array_count
  entry "err_format_end" err_format_end
  entry "err_bad_pixel" err_bad_pixel
end
variables 17
  instances 8
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 4 4 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF
end
sprites newer
  sprite "spr_white" size 4 4 pages 0
end
shaders
  shader "sh_tint" type 1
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
  ps cbuffer "$Globals" 0 16
  ps uniform "tint" 0 0 16 3 4 1 0
  ps sampler "qv_BaseTexture" 0
  ps input SV_Position 0 0
  ps input COLOR 0 1
  ps input TEXCOORD 0 2 xy
  ps output SV_Target 0 0
  ps code sample r0, v2.xyxx, t0, s0
  ps code mul r0, r0, v1
  ps code mul o0, r0, cb0[0]
  ps code ret
  shader "sh_bad" type 1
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
  ps bytecode hex 4458424300000000
  shader "sh_error"
  vs error "error X3004: undeclared identifier 'colour'"
end
objects 17
  object "obj_drawer"
  event step code 0
  object "obj_err_set_handle"
  event create code 1
  object "obj_err_get_name"
  event create code 2
  object "obj_err_is_compiled"
  event create code 3
  object "obj_err_array_type"
  event create code 4
  object "obj_err_array_count"
  event create code 5
  object "obj_err_format_end"
  event create code 6
  object "obj_err_bad_pixel"
  event create code 7
end
rooms 17
  room "rm_shaders"
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
  instance 5 0 0 100006
  instance 6 0 0 100007
  instance 7 0 0 100008
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i shader_set 1
  popz.v
  push.s "tint"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i shader_get_uniform 2
  pop.v.v self.u
  push.d 1.0
  conv.d.v
  push.d 0.0
  conv.d.v
  push.d 0.6
  conv.d.v
  push.d 1.0
  conv.d.v
  push.v self.u
  call.i shader_set_uniform_f 5
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_triangle 7
  popz.v
  pushi.e 0
  conv.i.v
  call.i shader_reset 1
  popz.v
  pushi.e 12
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 32
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 50
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite 4
  popz.v
  pushi.e 52
  conv.i.v
  pushi.e 52
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i shader_is_compiled 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i shader_is_compiled 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i shader_is_compiled 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i shader_current 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i shader_get_name 1
  call.i show_debug_message 1
  popz.v
  call.i vertex_format_begin 0
  popz.v
  call.i vertex_format_add_position 0
  popz.v
  call.i vertex_format_add_colour 0
  popz.v
  call.i vertex_format_end 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i shader_set 1
  popz.v
  push.s "not reached"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end

asm err_set_handle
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
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e -2
  conv.i.v
  call.i shader_set 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_set_handle raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_get_name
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
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 99
  conv.i.v
  call.i shader_get_name 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_get_name raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_is_compiled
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
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 3
  conv.i.v
  call.i shader_is_compiled 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_is_compiled raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_array_type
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
  pushi.e 0
  conv.i.v
  call.i shader_set_uniform_f_array 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_array_type raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_array_count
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
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i array_create 1
  pushi.e 0
  conv.i.v
  call.i shader_set_uniform_f_array 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_array_count raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_format_end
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
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  call.i vertex_format_end 0
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_format_end raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_bad_pixel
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
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i shader_set 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_bad_pixel raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
