# Every blend factor over a known picture, read back from a surface: the surface holds
# (64, 128, 192) at alpha 0.4 and a rectangle of (204, 102, 51) at alpha 0.6 is drawn over it with
# gpu_set_blendmode_ext. "source F" draws with factor F for the source and zero for the
# destination, so it reads the source times F; "destination F" the other way round. Each line
# gives red, green, blue and alpha. The factors, 1 to 11: zero, one, source colour, its inverse,
# source alpha, its inverse, destination alpha, its inverse, destination colour, its inverse and
# source alpha saturated (min(source alpha, 1 - destination alpha) for colour, one for alpha);
# a colour factor on the alpha channel is the matching alpha factor. For example source 4 is
# (204 x 0.2, 102 x 0.6, 51 x 0.8) and alpha 153 x 0.4; destination 4 is (64 x 0.2, 128 x 0.6,
# 192 x 0.8) and alpha 102 x 0.4. The modes built from them: max (source alpha, inverse source
# colour) and subtract (zero, inverse source colour).
# expect: source 1 0 0 0 0
# expect: destination 1 0 0 0 0
# expect: source 2 204 102 51 153
# expect: destination 2 64 128 192 102
# expect: source 3 163 41 10 92
# expect: destination 3 51 51 38 61
# expect: source 4 41 61 41 61
# expect: destination 4 13 77 154 41
# expect: source 5 122 61 31 92
# expect: destination 5 38 77 115 61
# expect: source 6 82 41 20 61
# expect: destination 6 26 51 77 41
# expect: source 7 82 41 20 61
# expect: destination 7 26 51 77 41
# expect: source 8 122 61 31 92
# expect: destination 8 38 77 115 61
# expect: source 9 51 51 38 61
# expect: destination 9 16 64 145 41
# expect: source 10 153 51 13 92
# expect: destination 10 48 64 47 61
# expect: source 11 122 61 31 153
# expect: destination 11 38 77 115 102
# expect: mode 2 135 138 185 133
# expect: mode 3 13 77 154 41
# no-other: ^(source|destination|mode)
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
  instances 4
end
functions 17
end
objects 17
  object "obj_blender"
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
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.d
  push.i 3368652
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  push.d 0.6
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 1
  conv.i.v
  pop.v.v self.f
factors:
  push.v self.f
  pushi.e 12
  conv.i.v
  set.v.v lt
  bf modes
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.d 0.4
  conv.d.v
  push.i 12615744
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.f
  call.i gpu_set_blendmode_ext 2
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
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.v self.d
  call.i surface_set_target 1
  popz.v
  push.d 0.4
  conv.d.v
  push.i 12615744
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  push.v self.f
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendmode_ext 2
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
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  pop.v.v self.p
  push.s "source "
  conv.s.v
  push.v self.f
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_red 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_green 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_blue 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  push.i 16777216
  conv.i.v
  div.v.v
  call.i floor 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.d
  call.i surface_getpixel_ext 3
  pop.v.v self.p
  push.s "destination "
  conv.s.v
  push.v self.f
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_red 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_green 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_blue 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  push.i 16777216
  conv.i.v
  div.v.v
  call.i floor 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.f
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v self.f
  b factors
modes:
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.d 0.4
  conv.d.v
  push.i 12615744
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 2
  conv.i.v
  call.i gpu_set_blendmode 1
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
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 2
  conv.i.v
  pop.v.v self.f
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  pop.v.v self.p
  push.s "mode "
  conv.s.v
  push.v self.f
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_red 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_green 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_blue 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  push.i 16777216
  conv.i.v
  div.v.v
  call.i floor 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.d 0.4
  conv.d.v
  push.i 12615744
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  pushi.e 3
  conv.i.v
  call.i gpu_set_blendmode 1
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
  pushi.e 0
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pop.v.v self.f
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel_ext 3
  pop.v.v self.p
  push.s "mode "
  conv.s.v
  push.v self.f
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_red 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_green 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  call.i colour_get_blue 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.p
  push.i 16777216
  conv.i.v
  div.v.v
  call.i floor 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
  call.i game_end 0
  popz.v
end
