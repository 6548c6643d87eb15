# A triangle strip of 40,000 vertices built in a running game and drawn into a surface: cells one
# pixel wide and two tall, 337 across and 59 down, 2 pixels in from the surface's left and top
# edges, each cell two triangles of the strip (the upper-left one holds the upper pixel's centre,
# the lower-right one the lower pixel's), a row joined to the next by two repeated vertices. The
# buffer is larger than one reservation, so it is drawn in chunks whose seams fall in cell rows
# 24 and 48 (pixel rows 50, 51, 98 and 99); every pixel of those rows inside the strip is lit,
# and the margin above it stays dark.
# expect: 40000
# lit pixels in row 1, dark pixels in rows 50, 51, 98 and 99:
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# no-other: ^[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "draw" draw
end
variables 17
  globals 6
end
functions 17
end
objects 17
  object "obj_strip"
  event draw code 0
end
rooms 17
  room "rm" width 64 height 48 colour 0
  instance 0 0 0 100001
end
strings
asm draw
  call.i vertex_format_begin 0
  popz.v
  call.i vertex_format_add_position_3d 0
  popz.v
  call.i vertex_format_add_colour 0
  popz.v
  call.i vertex_format_add_texcoord 0
  popz.v
  call.i vertex_format_end 0
  pop.v.v global.f
  call.i vertex_create_buffer 0
  pop.v.v global.t
  pushg.v f
  pushg.v t
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.row
rows:
  pushg.v row
  pushi.e 59
  conv.i.v
  set.v.v lt
  bf built
  pushg.v row
  pushi.e 0
  conv.i.v
  set.v.v gt
  bf first
  pushi.e 0
  conv.i.v
  pushg.v row
  pushi.e 2
  conv.i.v
  mul.v.v
  pushi.e 2
  conv.i.v
  add.v.v
  pushi.e 339
  conv.i.v
  pushg.v t
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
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
  pushg.v row
  pushi.e 2
  conv.i.v
  mul.v.v
  pushi.e 2
  conv.i.v
  add.v.v
  pushi.e 2
  conv.i.v
  pushg.v t
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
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
first:
  pushi.e 0
  conv.i.v
  pop.v.v global.col
cols:
  pushg.v col
  pushi.e 337
  conv.i.v
  set.v.v le
  bf nextrow
  pushi.e 0
  conv.i.v
  pushg.v row
  pushi.e 2
  conv.i.v
  mul.v.v
  pushi.e 2
  conv.i.v
  add.v.v
  pushg.v col
  pushi.e 2
  conv.i.v
  add.v.v
  pushg.v t
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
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
  pushg.v row
  pushi.e 2
  conv.i.v
  mul.v.v
  pushi.e 4
  conv.i.v
  add.v.v
  pushg.v col
  pushi.e 2
  conv.i.v
  add.v.v
  pushg.v t
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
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
  pushg.v col
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.col
  b cols
nextrow:
  pushg.v row
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.row
  b rows
built:
  pushg.v t
  call.i vertex_end 1
  popz.v
  pushg.v t
  call.i vertex_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 122
  conv.i.v
  pushi.e 341
  conv.i.v
  call.i surface_create 2
  pop.v.v global.s
  pushg.v s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v t
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.n
  pushi.e 0
  conv.i.v
  pop.v.v global.col
scan0:
  pushg.v col
  pushi.e 341
  conv.i.v
  set.v.v lt
  bf done0
  pushi.e 1
  conv.i.v
  pushg.v col
  pushg.v s
  call.i surface_getpixel 3
  pushi.e 0
  conv.i.v
  set.v.v ne
  bf skip0
  pushg.v n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.n
skip0:
  pushg.v col
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.col
  b scan0
done0:
  pushg.v n
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.n
  pushi.e 0
  conv.i.v
  pop.v.v global.col
scan1:
  pushg.v col
  pushi.e 341
  conv.i.v
  set.v.v lt
  bf done1
  pushi.e 50
  conv.i.v
  pushg.v col
  pushg.v s
  call.i surface_getpixel 3
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf skip1
  pushg.v col
  pushi.e 2
  conv.i.v
  set.v.v ge
  bf skip1
  pushg.v col
  pushi.e 338
  conv.i.v
  set.v.v le
  bf skip1
  pushg.v n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.n
skip1:
  pushg.v col
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.col
  b scan1
done1:
  pushg.v n
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.n
  pushi.e 0
  conv.i.v
  pop.v.v global.col
scan2:
  pushg.v col
  pushi.e 341
  conv.i.v
  set.v.v lt
  bf done2
  pushi.e 51
  conv.i.v
  pushg.v col
  pushg.v s
  call.i surface_getpixel 3
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf skip2
  pushg.v col
  pushi.e 2
  conv.i.v
  set.v.v ge
  bf skip2
  pushg.v col
  pushi.e 338
  conv.i.v
  set.v.v le
  bf skip2
  pushg.v n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.n
skip2:
  pushg.v col
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.col
  b scan2
done2:
  pushg.v n
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.n
  pushi.e 0
  conv.i.v
  pop.v.v global.col
scan3:
  pushg.v col
  pushi.e 341
  conv.i.v
  set.v.v lt
  bf done3
  pushi.e 98
  conv.i.v
  pushg.v col
  pushg.v s
  call.i surface_getpixel 3
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf skip3
  pushg.v col
  pushi.e 2
  conv.i.v
  set.v.v ge
  bf skip3
  pushg.v col
  pushi.e 338
  conv.i.v
  set.v.v le
  bf skip3
  pushg.v n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.n
skip3:
  pushg.v col
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.col
  b scan3
done3:
  pushg.v n
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.n
  pushi.e 0
  conv.i.v
  pop.v.v global.col
scan4:
  pushg.v col
  pushi.e 341
  conv.i.v
  set.v.v lt
  bf done4
  pushi.e 99
  conv.i.v
  pushg.v col
  pushg.v s
  call.i surface_getpixel 3
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf skip4
  pushg.v col
  pushi.e 2
  conv.i.v
  set.v.v ge
  bf skip4
  pushg.v col
  pushi.e 338
  conv.i.v
  set.v.v le
  bf skip4
  pushg.v n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.n
skip4:
  pushg.v col
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.col
  b scan4
done4:
  pushg.v n
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
