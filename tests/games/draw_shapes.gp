# A windowed run (the offscreen driver) whose first step reads and sets the drawing state and draws
# shapes into the back buffer, reading pixels back (draw_getpixel, with no view, reads the window
# pixel under the room position): circle precision 3, 30 and 100 become 4, 28 and 64; alpha 1.5
# reads 1 and 0.5 stores 127; a colour with its top byte set keeps the alpha; the skeleton blend-
# mode switch answers -1; the vector anti-aliasing level is clamped. A cleared pixel is opaque
# black; a filled red rectangle, the inside and outside of a green outline (inside, then its left
# edge, which lies on one of the two pixels beside x = 60), a filled circle (centre, inside the rim,
# outside); a health bar past 100 is full in its maximum colour and at 0 shows only its back; a
# point outside the back buffer reads 0; a clear with alpha 0.5 stores 127 in the top byte, which
# draw_getpixel drops. Last, drawing a missing path ends the game with its error.
# expect: 4
# expect: 28
# expect: 64
# expect: 1
# expect: 127
# expect: 255
# expect: 127
# expect: -1
# expect: 1
# expect: 1
# expect: 4278190080
# expect: 255
# expect: 0
# expect: 0
# expect: 65280
# expect: 65280
# expect: 65280
# expect: 0
# expect: 16711680
# expect: 65280
# expect: 0
# expect: 2147418112
# expect: 16711680
# expect: Trying to drawn non-existing path.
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
  pushi.e 3
  conv.i.v
  call.i draw_set_circle_precision 1
  popz.v
  call.i draw_get_circle_precision 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 30
  conv.i.v
  call.i draw_set_circle_precision 1
  popz.v
  call.i draw_get_circle_precision 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 100
  conv.i.v
  call.i draw_set_circle_precision 1
  popz.v
  call.i draw_get_circle_precision 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.5
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  call.i draw_get_alpha 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  call.i draw_get_alpha 0
  pushi.e 255
  conv.i.v
  mul.v.v
  call.i round 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.i 2130706687
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  call.i draw_get_colour 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i draw_get_alpha 0
  pushi.e 255
  conv.i.v
  mul.v.v
  call.i round 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_enable_skeleton_blendmodes 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i draw_get_enable_skeleton_blendmodes 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 3.0
  conv.d.v
  call.i draw_set_swf_aa_level 1
  popz.v
  call.i draw_get_swf_aa_level 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel_ext 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 50
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 60
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 25
  conv.i.v
  pushi.e 75
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 25
  conv.i.v
  pushi.e 59
  conv.i.v
  call.i draw_getpixel 2
  pushi.e 25
  conv.i.v
  pushi.e 60
  conv.i.v
  call.i draw_getpixel 2
  add.v.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 150
  conv.i.v
  call.i draw_circle 4
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 150
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 118
  conv.i.v
  pushi.e 150
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 125
  conv.i.v
  pushi.e 150
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.i 16711680
  conv.i.v
  pushi.e 255
  conv.i.v
  push.i 65280
  conv.i.v
  pushi.e 150
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 260
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 200
  conv.i.v
  call.i draw_healthbar 11
  popz.v
  pushi.e 15
  conv.i.v
  pushi.e 230
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.i 16711680
  conv.i.v
  pushi.e 255
  conv.i.v
  push.i 65280
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 260
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 200
  conv.i.v
  call.i draw_healthbar 11
  popz.v
  pushi.e 35
  conv.i.v
  pushi.e 230
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  push.d 1.0
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e -5
  conv.i.v
  pushi.e -5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  push.i 16711680
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel_ext 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  call.i draw_path 4
  popz.v

  call.i game_end 0
  popz.v
end
