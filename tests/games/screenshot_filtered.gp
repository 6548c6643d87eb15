# A known scene where filtering blends, saved by screen_save in the third step: texture
# interpolation on (information flag 0x8), a 4 x 4 sprite of four coloured quarters scaled 6 times
# and turned 30 degrees about its centre, then a red rectangle at half alpha over its left part.
# The picture must match screenshot_filtered.png within 3 per channel (drivers may round the
# blends differently).
# expect: ###game_end###0
# no-other: ^ERROR
# image: data-home/screenshot_filtered/filtered.png screenshot_filtered.png 3
# run-for: 30
header GEN8
  version 17
  major 2
  project "screenshot_filtered"
  window 64 48
  info 8
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
  entry "draw" draw
end
variables 17
  instances 1
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 4 4 0 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFFFF0000 0xFFFF0000 0xFFFFFFFF 0xFFFFFFFF 0xFFFF0000 0xFFFF0000 0xFFFFFFFF 0xFFFFFFFF
end
sprites newer
  sprite "spr_quarters" size 4 4 origin 2 2 pages 0
end
objects 17
  object "obj_scene"
  event create code 0
  event step code 1
  event draw code 2
end
rooms 17
  room "rm_scene" width 64 height 48 colour 0x404040 showcolour true
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.frames
end
asm step
  push.v self.frames
  pushi.e 1
  add.i.v
  pop.v.v self.frames
  push.v self.frames
  pushi.e 3
  set.i.v lt
  bt done
  push.s "filtered.png"
  conv.s.v
  call.i screen_save 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm draw
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 6
  conv.i.v
  pushi.e 6
  conv.i.v
  pushi.e 24
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  push.d 0.5
  conv.d.v
  call.i draw_set_alpha 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 47
  conv.i.v
  pushi.e 24
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_alpha 1
  popz.v
end
