# A windowed run (the offscreen driver) whose step builds primitives vertex by vertex and reads
# pixels back. A triangle fan of 1,500 vertices keeps 1,001: the triangle closed by the 1,001st
# vertex is drawn, the one the 1,002nd would close is not. Colour vertices draw in their own
# colour; a texture of -1 draws untextured; the number 500, which names no texture, raises
# "Illegal texture supplied.", which ends the game.
# expect: 65280
# expect: 0
# expect: 255
# expect: 65280
# expect: Illegal texture supplied.
# exit: 1
# no-other: ^-?[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_drawer"
  event step code 0
end
rooms 17
  room "rm_draw"
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 6
  conv.i.v
  call.i draw_primitive_begin 1
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_vertex 2
  popz.v
  pushi.e 0
  pop.v.i self.i
  loop1:
  push.v self.i
  pushi.e 998
  conv.i.v
  set.v.v lt
  bf done1
  pushi.e 100
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_vertex 2
  popz.v
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b loop1
  done1:
  pushi.e 100
  conv.i.v
  pushi.e 160
  conv.i.v
  call.i draw_vertex 2
  popz.v
  pushi.e 160
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_vertex 2
  popz.v
  pushi.e 0
  pop.v.i self.i
  loop2:
  push.v self.i
  pushi.e 499
  conv.i.v
  set.v.v lt
  bf done2
  pushi.e 100
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i draw_vertex 2
  popz.v
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b loop2
  done2:
  call.i draw_primitive_end 0
  popz.v
  pushi.e 110
  conv.i.v
  pushi.e 110
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 105
  conv.i.v
  pushi.e 80
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  call.i draw_primitive_begin 1
  popz.v
  push.d 1.0
  conv.d.v
  pushi.e 255
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 200
  conv.i.v
  call.i draw_vertex_colour 4
  popz.v
  push.d 1.0
  conv.d.v
  pushi.e 255
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 260
  conv.i.v
  call.i draw_vertex_colour 4
  popz.v
  push.d 1.0
  conv.d.v
  pushi.e 255
  conv.i.v
  pushi.e 260
  conv.i.v
  pushi.e 200
  conv.i.v
  call.i draw_vertex_colour 4
  popz.v
  call.i draw_primitive_end 0
  popz.v
  pushi.e 210
  conv.i.v
  pushi.e 210
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_primitive_begin_texture 2
  popz.v
  pushi.e 200
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_vertex 2
  popz.v
  pushi.e 200
  conv.i.v
  pushi.e 360
  conv.i.v
  call.i draw_vertex 2
  popz.v
  pushi.e 260
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_vertex 2
  popz.v
  call.i draw_primitive_end 0
  popz.v
  pushi.e 210
  conv.i.v
  pushi.e 310
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 500
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_primitive_begin_texture 2
  popz.v
  call.i game_end 0
  popz.v
end
