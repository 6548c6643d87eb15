# Vertex buffers in a running game (start-up only). Sizes: vertex_create_buffer_ext(0) holds 256
# bytes, (100000) 100000; after buffer 1 is deleted the next buffer takes id 1 again. From a binary
# buffer of 100 used bytes and the 24-byte format (3d position, colour, texture coordinate): 4
# vertices in 256 bytes. The _ext form over the 8-byte buffer 1..8 from offset 6 for two 4-byte
# vertices: a wrap buffer gives 7 8 1 2 | 3 4 5 6, a fixed one 7 8 0 0 | 0 0 0 0; a negative count
# is refused. Checked writers on the 20-byte format (position, colour, texture coordinate): colour
# first warns once and the vertex still lands whole (bytes read back through a binary buffer;
# colour c_red at alpha 0.5 is 0x7F0000FF); a second position in one vertex is refused, and so is
# vertex_end after half a vertex, which leaves the buffer writing (the vertex is then finished
# and ends); vertex_freeze while writing is refused. After txl_release_mode(1) the writers store
# values in call order (colour at 0, position at 4) and a vertex counts at every third value; a
# bad id is skipped without an error. buffer_copy_from_vertex_buffer copies that vertex into a
# grow buffer at offset 4.
# expect: 256
# expect: 100000
# expect: 2
# expect: 1
# expect: 4
# expect: 256
# expect: 33622023
# expect: 100992003
# expect: 2055
# expect: 0
# expect: vertex_create_buffer_from_buffer_ext: could not create vertex buffer
# expect: warning - vertex_colour - vertex buffer is being filled out of order, should be filled in same order as format declaration
# expect: 1
# expect: 1.50
# expect: 2.50
# expect: 2130706687
# expect: 0.25
# expect: 0.75
# expect: VERTEX BUILDER: element already written, must write the whole vertex first
# expect: Must finish writing vertex before end.
# expect: 2
# expect: vertex_freeze: must end the vertex builder first
# expect: 1
# expect: 1
# expect: 4278190335
# expect: 3
# expect: 4
# expect: 4278190335
# expect: 4
# expect: fast writers done
# no-other: raised nothing|^warning
# no-other: ^ERROR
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
  entry "c7" c7
end
variables 17
  globals 15
  instances 1
end
functions 17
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
  object "obj_c7"
  event create code 7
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
  instance 7 0 0 100008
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
  call.i vertex_format_add_position 0
  popz.v
  call.i vertex_format_add_colour 0
  popz.v
  call.i vertex_format_add_texcoord 0
  popz.v
  call.i vertex_format_end 0
  pop.v.v global.f20
  call.i vertex_format_begin 0
  popz.v
  call.i vertex_format_add_colour 0
  popz.v
  call.i vertex_format_end 0
  pop.v.v global.f4
  pushi.e 0
  conv.i.v
  call.i vertex_create_buffer_ext 1
  call.i vertex_get_buffer_size 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.i 100000
  conv.i.v
  call.i vertex_create_buffer_ext 1
  pop.v.v global.a
  pushg.v a
  call.i vertex_get_buffer_size 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i vertex_create_buffer 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v a
  call.i vertex_delete_buffer 1
  popz.v
  call.i vertex_create_buffer 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.bb
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 99
  conv.i.v
  pushg.v bb
  call.i buffer_poke 4
  popz.v
  pushg.v f24
  pushg.v bb
  call.i vertex_create_buffer_from_buffer 2
  pop.v.v global.v
  pushg.v v
  call.i vertex_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v v
  call.i vertex_get_buffer_size 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.w
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.x
  push.i 67305985
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v w
  call.i buffer_poke 4
  popz.v
  push.i 134678021
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v w
  call.i buffer_poke 4
  popz.v
  push.i 67305985
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v x
  call.i buffer_poke 4
  popz.v
  push.i 134678021
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v x
  call.i buffer_poke 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 6
  conv.i.v
  pushg.v f4
  pushg.v w
  call.i vertex_create_buffer_from_buffer_ext 4
  call.i buffer_create_from_vertex_buffer 3
  pop.v.v global.ww
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v ww
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v ww
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 6
  conv.i.v
  pushg.v f4
  pushg.v x
  call.i vertex_create_buffer_from_buffer_ext 4
  call.i buffer_create_from_vertex_buffer 3
  pop.v.v global.xx
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v xx
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v xx
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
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
  pushi.e 0
  conv.i.v
  pushg.v f4
  pushg.v x
  call.i vertex_create_buffer_from_buffer_ext 4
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
  call.i vertex_create_buffer 0
  pop.v.v global.vb
  pushg.v f20
  pushg.v vb
  call.i vertex_begin 2
  popz.v
  push.d 0.5
  conv.d.v
  pushi.e 255
  conv.i.v
  pushg.v vb
  call.i vertex_colour 3
  popz.v
  push.d 2.5
  conv.d.v
  push.d 1.5
  conv.d.v
  pushg.v vb
  call.i vertex_position 3
  popz.v
  push.d 0.75
  conv.d.v
  push.d 0.25
  conv.d.v
  pushg.v vb
  call.i vertex_texcoord 3
  popz.v
  pushg.v vb
  call.i vertex_end 1
  popz.v
  pushg.v vb
  call.i vertex_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v vb
  call.i buffer_create_from_vertex_buffer 3
  pop.v.v global.nb
  pushi.e 8
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v nb
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v nb
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 8
  conv.i.v
  pushg.v nb
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 12
  conv.i.v
  pushg.v nb
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v nb
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v f20
  pushg.v vb
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v vb
  call.i vertex_position 3
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v vb
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v vb
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v vb
  call.i vertex_position 3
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
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v vb
  call.i vertex_position 3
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
  pushg.v vb
  call.i vertex_end 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c4 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c5
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v vb
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v vb
  call.i vertex_texcoord 3
  popz.v
  pushg.v vb
  call.i vertex_end 1
  popz.v
  pushg.v vb
  call.i vertex_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v f20
  pushg.v vb
  call.i vertex_begin 2
  popz.v
end
asm c6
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
  pushg.v vb
  call.i vertex_freeze 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "c6 raised nothing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm c7
  pushg.v vb
  call.i vertex_end 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i txl_release_mode 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.fb
  pushg.v f20
  pushg.v fb
  call.i vertex_begin 2
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 255
  conv.i.v
  pushg.v fb
  call.i vertex_colour 3
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 3
  conv.i.v
  pushg.v fb
  call.i vertex_position 3
  popz.v
  pushi.e 6
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v fb
  call.i vertex_texcoord 3
  popz.v
  pushg.v fb
  call.i vertex_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 7
  conv.i.v
  pushg.v fb
  call.i vertex_position 3
  popz.v
  pushg.v fb
  call.i vertex_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 99
  conv.i.v
  call.i vertex_position 3
  popz.v
  pushg.v fb
  call.i vertex_end 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i txl_release_mode 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fb
  call.i buffer_create_from_vertex_buffer 3
  pop.v.v global.fw
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fw
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v fw
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  pushg.v fw
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.g
  pushi.e 4
  conv.i.v
  pushg.v g
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v fb
  call.i buffer_copy_from_vertex_buffer 5
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v g
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 12
  conv.i.v
  pushg.v g
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "fast writers done"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
