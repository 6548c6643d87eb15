# Vector sprites whose display objects are placed with their own matrices, read back with
# draw_getpixel (red channel: an opaque white fill over black reads 253). The shape is a 400 x 200
# twips rectangle (20 x 10 pixels). Each frame places it once: frame 0 moved 200 twips right,
# frame 1 turned a quarter (x' = 400 - y, y' = x), frame 2 scaled (x by 2, y by a half). The
# object's matrix comes first, then the sprite's: drawn at scale 2, frame 0 covers x 20..59 (its
# 200 twips are 10 pixels, doubled), frame 1 at (0, 40) covers x 20..39 and y 40..79, frame 2 at
# (80, 0) covers x 80..159 and y 0..9. Frame 0 drawn turned by 90 at (140, 90) at scale 1 lies
# above its position: x 140..149, y 60..79.
# frame 0, moved: x 19, 20, 59, 60 at y 10; y 19, 20 at x 30
# expect: 0
# expect: 253
# expect: 253
# expect: 0
# expect: 253
# expect: 0
# frame 1, turned: x 19, 20, 39, 40 at y 50; y 39, 40, 79, 80 at x 30
# expect: 0
# expect: 253
# expect: 253
# expect: 0
# expect: 0
# expect: 253
# expect: 253
# expect: 0
# frame 2, scaled: x 79, 80, 159, 160 at y 5; y 9, 10 at x 100
# expect: 0
# expect: 253
# expect: 253
# expect: 0
# expect: 253
# expect: 0
# frame 0 drawn turned: x 139, 140, 149, 150 at y 70; y 59, 60, 79, 80 at x 145
# expect: 0
# expect: 253
# expect: 253
# expect: 0
# expect: 0
# expect: 253
# expect: 253
# expect: 0
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 192 96
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  instances 0
end
functions 17
end
vector "vs_placed"
  shape 1
  subshape
  fill solid 0xFFFFFFFF
  mesh 0 -1
  vertices 0 0 400 0 400 200 0 200
  triangles 0 1 2 0 2 3
  timeline 0 800 0 400
  frame
  object 0 1 matrix 1 0 200 0 1 0
  frame
  object 0 1 matrix 0 -1 400 1 0 0
  frame
  object 0 1 matrix 2 0 0 0 0.5 0
end
sprites newer
  sprite "spr_placed" size 40 20 vector "vs_placed"
end
objects 17
  object "obj_placer"
  event step code 0
end
rooms 17
  room "rm_placed"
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
  push.i 16777215
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 80
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 140
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 19
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 59
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 60
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 19
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 19
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 39
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 39
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 40
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 79
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 80
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 79
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 80
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 159
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 160
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 70
  conv.i.v
  pushi.e 139
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 70
  conv.i.v
  pushi.e 140
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 70
  conv.i.v
  pushi.e 149
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 70
  conv.i.v
  pushi.e 150
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 59
  conv.i.v
  pushi.e 145
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 60
  conv.i.v
  pushi.e 145
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 79
  conv.i.v
  pushi.e 145
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 80
  conv.i.v
  pushi.e 145
  conv.i.v
  call.i draw_getpixel 2
  call.i colour_get_red 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
