# Particles drawn by the frame loop of a newer-format game and read back in the GUI event. A red
# pt_shape_square particle of size 0.25 (16 pixels across) at (48, 24), in a system moved to
# depth -100 by part_system_depth, is red at its centre and black 16 pixels away on either side.
# An instance at depth 0 draws a green rectangle over the left half; a red flare made by
# effect_create_below at (15, 12) lies behind it (the pixel stays green), one made by
# effect_create_above at (15, 36) in front of it (more red than green there).
# expect: 255
# expect: 0
# expect: 0
# expect: 65280
# expect: 1
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_draw" ctl_draw
  entry "ctl_gui" ctl_gui
end
variables 17
  globals 3
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event draw code 1
  event draw 64 code 2
end
rooms 17
  room "rm" width 64 height 48 colour 0
  instance 0 0 0 100001
end
strings
asm ctl_create
  pushi.e 1
  conv.i.v
  call.i random_set_seed 1
  popz.v
  call.i part_system_create 0
  pop.v.v global.sys
  pushi.e -100
  conv.i.v
  pushg.v sys
  call.i part_system_depth 2
  popz.v
  call.i part_type_create 0
  pop.v.v global.t
  pushi.e 2
  conv.i.v
  pushg.v t
  call.i part_type_shape 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.d 0.25
  conv.d.v
  push.d 0.25
  conv.d.v
  pushg.v t
  call.i part_type_size 5
  popz.v
  pushi.e 255
  conv.i.v
  pushg.v t
  call.i part_type_colour1 2
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v t
  pushi.e 24
  conv.i.v
  pushi.e 48
  conv.i.v
  pushg.v sys
  call.i part_particles_create 5
  popz.v
  pushi.e 255
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 12
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i effect_create_below 5
  popz.v
  pushi.e 255
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 36
  conv.i.v
  pushi.e 15
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i effect_create_above 5
  popz.v
end
asm ctl_draw
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 47
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
end
asm ctl_gui
  pushi.e 24
  conv.i.v
  pushi.e 48
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 48
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 24
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 12
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 36
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i draw_getpixel 2
  pop.v.v global.c
  pushg.v c
  call.i colour_get_red 1
  pushg.v c
  call.i colour_get_green 1
  set.v.v gt
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
