# Vector sprites drawn by the drawing builtins and read back with draw_getpixel. A sprite of the
# data file has a mask (clip depth 3) over its left half: the red (depth 2) and green (depth 3)
# bars show only inside it, the blue bar (depth 4) ends the mask first and shows whole, and the
# mask itself writes no colour; with the anti-aliasing fringe switched on the mask still clips at
# its edge (x 10 stays black). A ".kqs" file added with sprite_add is the next sprite, 16 x 16 from
# its timeline, and draws its green square where it is placed; a file whose triangle names a
# vertex it does not have is refused (-1) and says why. An opaque fill drawn in white at alpha 1
# has channels and alpha of 255 x 255 / 256 = 254, blended over black: 253. A file of data
# version 7 draws a gradient fill from its gradient texture (red to red: between its two records
# each channel is 127 + 127, so 254 again, 253 on black) and a bitmap fill from the one blue pixel
# of its direct-colour bitmap, whole (textured fills take the draw colour unscaled).
# expect: 253
# expect: 0
# expect: 0
# expect: 64768
# expect: 0
# expect: 16580608
# expect: 16580608
# expect: 0
# expect: 1
# expect: 16
# expect: 16
# expect: 64768
# expect: 0
# expect: -1
# expect: 253
# expect: 16711680
# expect-debug: Vector sprite file bad.kqs cannot be read: a triangle names 5 of 4 vertices
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 128 96
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  globals 1
  instances 0
end
functions 17
end
vector "vs_masked"
  shape 1
  subshape
  fill solid 0xFFFFFFFF
  mesh 0 -1
  vertices 0 0 200 0 200 640 0 640
  triangles 0 1 2 0 2 3
  edges 3 0 1 2
  fringe -1 0 1 0 1 0 -1 0
  shape 2
  subshape
  fill solid 0xFF0000FF
  mesh 0 -1
  vertices 0 0 400 0 400 160 0 160
  triangles 0 1 2 0 2 3
  edges 3 0 1 2
  fringe -1 0 1 0 1 0 -1 0
  shape 3
  subshape
  fill solid 0xFF00FF00
  mesh 0 -1
  vertices 0 200 400 200 400 360 0 360
  triangles 0 1 2 0 2 3
  edges 3 0 1 2
  fringe -1 0 1 0 1 0 -1 0
  shape 4
  subshape
  fill solid 0xFFFF0000
  mesh 0 -1
  vertices 0 400 400 400 400 560 0 560
  triangles 0 1 2 0 2 3
  edges 3 0 1 2
  fringe -1 0 1 0 1 0 -1 0
  timeline 0 640 0 640
  frame
  object 0 1 clip 3
  object 1 2
  object 2 3
  object 3 4
end
vector "vs_file"
  shape 1
  subshape
  fill solid 0xFF00FF00
  mesh 0 -1
  vertices 0 0 320 0 320 320 0 320
  triangles 0 1 2 0 2 3
  timeline 0 320 0 320
  frame
  object 0 1
end
vector "vs_bad"
  shape 1
  subshape
  fill solid 0xFF00FF00
  mesh 0 -1
  vertices 0 0 320 0 320 320 0 320
  triangles 0 1 2 0 2 5
  timeline 0 320 0 320
  frame
  object 0 1
end
vector "vs_fills"
  version 7
  bitmap 9 6 1 1
  image FF0000FF
  shape 1
  subshape
  fill gradient linear stop 0 0xFF0000FF stop 255 0xFF0000FF
  fill bitmap 0 9
  mesh 0 -1
  vertices 0 0 160 0 160 160 0 160
  triangles 0 1 2 0 2 3
  mesh 1 -1
  vertices 160 0 320 0 320 160 160 160
  triangles 0 1 2 0 2 3
  timeline 0 320 0 160
  frame
  object 1 1
end
kqs "shape.kqs" "vs_file"
kqs "fills.kqs" "vs_fills"
kqs "bad.kqs" "vs_bad"
sprites newer
  sprite "spr_masked" size 32 32 vector "vs_masked"
end
objects 17
  object "obj_vector"
  event step code 0
end
rooms 17
  room "rm_vector"
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_enable_swf_aa 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite 4
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 14
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 14
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 24
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 24
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 30
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "shape.kqs"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.f
  push.v global.f
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.f
  call.i sprite_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.f
  call.i sprite_get_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 40
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.f
  call.i draw_sprite 4
  popz.v
  pushi.e 45
  conv.i.v
  pushi.e 45
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 45
  conv.i.v
  pushi.e 57
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "bad.kqs"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "fills.kqs"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.f
  pushi.e 10
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.f
  call.i draw_sprite 4
  popz.v
  pushi.e 12
  conv.i.v
  pushi.e 62
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 12
  conv.i.v
  pushi.e 70
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
