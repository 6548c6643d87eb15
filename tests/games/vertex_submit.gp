# Vertex buffers drawn in a running game, read back with draw_getpixel. A red triangle list drawn
# through the batch (its texture argument 12345 names no texture and no page entry: untextured);
# a yellow triangle fan of four vertices, unfrozen, draws both triangles; a blue triangle list
# frozen draws from its GPU buffer, and as a fan it is refused. A format of position alone is
# refused without a shader and draws green with sh_green (position only) set. vertex_submit of a
# buffer that was never ended is refused. A white triangle given texture 1 (the data file's green
# page; texture 0 is the player's own white one) samples green; given the number 12345, which
# names no texture, it is untextured: white.
# expect: 255
# expect: 65535
# expect: 65535
# expect: vertex_submit: Primitive type error.
# expect: 16711680
# expect: 0
# expect: vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and colour)
# expect: 65280
# expect: vertex_submit: Must finish with vertex_end() before submitting.
# expect: 65280
# expect: 16777215
# no-other: raised nothing
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 160 120
  rooms 0
end
codes 17
  entry "c0" c0
  entry "c1" c1
  entry "c2" c2
  entry "c3" c3
  entry "c4" c4
  entry "c5" c5
  entry "c6" c6
end
variables 17
  globals 8
  instances 1
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 4 4 0 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00
end
sprites newer
  sprite "spr_green" size 4 4 pages 0
end
shaders
  shader "sh_green" type 1
  attribute "in_Position"
  vs cbuffer "$Globals" 0 320
  vs uniform "qv_Matrices" 0 0 320 5 4 4 5
  vs attribute POSITION 0
  vs input POSITION 0 0 xyz
  vs output SV_Position 0 0
  vs code mov r0.xyz, v0.xyz
  vs code mov r0.w, l(1.0)
  vs code dp4 o0.x, r0, cb0[16]
  vs code dp4 o0.y, r0, cb0[17]
  vs code dp4 o0.z, r0, cb0[18]
  vs code dp4 o0.w, r0, cb0[19]
  vs code ret
  ps input SV_Position 0 0
  ps output SV_Target 0 0
  ps code mov o0, l(0.0, 1.0, 0.0, 1.0)
  ps code ret
end
objects 17
  object "obj_c0"
  event create code 0
  object "obj_c1"
  event create code 1
  object "obj_c2"
  event create code 2
  object "obj_c3"
  event create code 3
  object "obj_c4"
  event create code 4
  object "obj_c5"
  event create code 5
  object "obj_c6"
  event create code 6
end
rooms 17
  room "rm"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
  instance 5 0 0 100006
  instance 6 0 0 100007
end
strings
asm c0
  call.i vertex_format_begin 0
  popz.v
  call.i vertex_format_add_position_3d 0
  popz.v
  call.i vertex_format_add_colour 0
  popz.v
  call.i vertex_format_add_texcoord 0
  popz.v
  call.i vertex_format_end 0
  pop.v.v global.f24
  call.i vertex_format_begin 0
  popz.v
  call.i vertex_format_add_position_3d 0
  popz.v
  call.i vertex_format_end 0
  pop.v.v global.fp
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.t
  pushg.v f24
  pushg.v t
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v t
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 255
  conv.i.v
  pushg.v t
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v t
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushg.v t
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 255
  conv.i.v
  pushg.v t
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v t
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v t
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 255
  conv.i.v
  pushg.v t
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v t
  call.i vertex_texcoord 3
  popz.v
  pushg.v t
  call.i vertex_end 1
  popz.v
  pushi.e 12345
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v t
  call.i vertex_submit 3
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.fan
  pushg.v f24
  pushg.v fan
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 50
  conv.i.v
  pushg.v fan
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 65535
  conv.i.v
  pushg.v fan
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fan
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 90
  conv.i.v
  pushg.v fan
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 65535
  conv.i.v
  pushg.v fan
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fan
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 90
  conv.i.v
  pushg.v fan
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 65535
  conv.i.v
  pushg.v fan
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fan
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 50
  conv.i.v
  pushg.v fan
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 65535
  conv.i.v
  pushg.v fan
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fan
  call.i vertex_texcoord 3
  popz.v
  pushg.v fan
  call.i vertex_end 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 6
  conv.i.v
  pushg.v fan
  call.i vertex_submit 3
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 85
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 35
  conv.i.v
  pushi.e 55
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.fz
  pushg.v f24
  pushg.v fz
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  pushg.v fz
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16711680
  conv.i.v
  pushg.v fz
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fz
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 140
  conv.i.v
  pushg.v fz
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16711680
  conv.i.v
  pushg.v fz
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fz
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 100
  conv.i.v
  pushg.v fz
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16711680
  conv.i.v
  pushg.v fz
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fz
  call.i vertex_texcoord 3
  popz.v
  pushg.v fz
  call.i vertex_end 1
  popz.v
  pushg.v fz
  call.i vertex_freeze 1
  popz.v
end
asm c1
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
  pushi.e -1
  conv.i.v
  pushi.e 6
  conv.i.v
  pushg.v fz
  call.i vertex_submit 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c1 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c2
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v fz
  call.i vertex_submit 3
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 105
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.pb
  pushg.v fp
  pushg.v pb
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 50
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v pb
  call.i vertex_position_3d 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 50
  conv.i.v
  pushi.e 40
  conv.i.v
  pushg.v pb
  call.i vertex_position_3d 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v pb
  call.i vertex_position_3d 4
  popz.v
  pushg.v pb
  call.i vertex_end 1
  popz.v
  pushi.e 55
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
asm c3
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
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v pb
  call.i vertex_submit 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c3 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c4
  pushi.e 0
  conv.i.v
  call.i shader_set 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v pb
  call.i vertex_submit 3
  popz.v
  call.i shader_reset 0
  popz.v
  pushi.e 55
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.nb
end
asm c5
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
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v nb
  call.i vertex_submit 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c5 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c6
  call.i vertex_create_buffer 0
  pop.v.v global.tx
  pushg.v f24
  pushg.v tx
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v tx
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushg.v tx
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v tx
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushg.v tx
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushg.v tx
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  push.d 0.5
  conv.d.v
  pushg.v tx
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v tx
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushg.v tx
  call.i vertex_colour 3
  popz.v
  push.d 0.5
  conv.d.v
  pushi.e 0
  conv.i.v
  pushg.v tx
  call.i vertex_texcoord 3
  popz.v
  pushg.v tx
  call.i vertex_end 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v tx
  call.i vertex_submit 3
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 12345
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v tx
  call.i vertex_submit 3
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
