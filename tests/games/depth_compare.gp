# Every depth compare function (gpu_set_zfunc 1 to 8: never, less, equal, less or equal, greater,
# not equal, greater or equal, always), read back from a surface: a red rectangle is drawn with
# depth writes and "always" at z 0, then a green one over it with the function under test, nearer
# (z -100), at the same depth (z 0) and farther (z 100). Each line gives the function and whether
# green passed (1) or not (0) in those three cases.
# expect: 1 0 0 0
# expect: 2 1 0 0
# expect: 3 0 1 0
# expect: 4 1 1 0
# expect: 5 0 0 1
# expect: 6 1 0 1
# expect: 7 0 1 1
# expect: 8 1 1 1
# expect: ###game_end###0
# no-other: ^[0-9]
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 32 32
  rooms 0
end
codes 17
  entry "draw" draw
end
variables 17
  instances 3
end
functions 17
end
objects 17
  object "obj_depths"
  event draw code 0
end
rooms 17
  room "rm" width 32 height 32 colour 0
  instance 0 0 0 100001
end
strings
asm draw
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s
  pushi.e 1
  conv.i.v
  pop.v.v self.f
functions:
  push.v self.f
  pushi.e 9
  conv.i.v
  set.v.v lt
  bf done
  push.v self.f
  call.i string 1
  pop.v.v self.line
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_zwriteenable 1
  popz.v
  pushi.e 8
  conv.i.v
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.v self.f
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e -100
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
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
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  pushi.e 4
  conv.i.v
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.v self.line
  push.s " "
  conv.s.v
  add.v.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i colour_get_green 1
  pushi.e 255
  conv.i.v
  div.v.v
  call.i string 1
  add.v.v
  pop.v.v self.line
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_zwriteenable 1
  popz.v
  pushi.e 8
  conv.i.v
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.v self.f
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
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
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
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
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  pushi.e 4
  conv.i.v
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.v self.line
  push.s " "
  conv.s.v
  add.v.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i colour_get_green 1
  pushi.e 255
  conv.i.v
  div.v.v
  call.i string 1
  add.v.v
  pop.v.v self.line
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_zwriteenable 1
  popz.v
  pushi.e 8
  conv.i.v
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.v self.f
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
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
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  pushi.e 4
  conv.i.v
  call.i gpu_set_zfunc 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.v self.line
  push.s " "
  conv.s.v
  add.v.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i colour_get_green 1
  pushi.e 255
  conv.i.v
  div.v.v
  call.i string 1
  add.v.v
  pop.v.v self.line
  push.v self.line
  call.i show_debug_message 1
  popz.v
  push.v self.f
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v self.f
  b functions
done:
  call.i game_end 0
  popz.v
end
