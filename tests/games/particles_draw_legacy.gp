# An older-format room (no layers) draws its particle systems by depth among its instances. The
# instance at depth 0 draws a green rectangle over the left half; a red pt_shape_square particle
# (size 0.25) of a system at depth 10 lies behind it at (15, 12) and shows at (48, 24), where
# nothing covers it; one of a system at depth -10 lies in front of it at (15, 36).
# expect: 65280
# expect: 255
# expect: 255
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 1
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
  call.i part_type_color1 2
  popz.v
  call.i part_system_create 0
  pop.v.v global.back
  pushi.e 10
  conv.i.v
  pushg.v back
  call.i part_system_depth 2
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v t
  pushi.e 12
  conv.i.v
  pushi.e 15
  conv.i.v
  pushg.v back
  call.i part_particles_create 5
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v t
  pushi.e 24
  conv.i.v
  pushi.e 48
  conv.i.v
  pushg.v back
  call.i part_particles_create 5
  popz.v
  call.i part_system_create 0
  pop.v.v global.front
  pushi.e -10
  conv.i.v
  pushg.v front
  call.i part_system_depth 2
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v t
  pushi.e 36
  conv.i.v
  pushi.e 15
  conv.i.v
  pushg.v front
  call.i part_particles_create 5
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
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 24
  conv.i.v
  pushi.e 48
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
