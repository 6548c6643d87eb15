# A known scene of flat colours drawn by the draw event and saved by screen_save in the third
# step (the screen then shows the second frame): the grey room, a red and a green filled
# rectangle, a 4 x 4 sprite of four coloured quarters drawn as it is and scaled 4 times (point
# sampling keeps its quarters flat) and a cyan triangle. The picture must equal screenshot_flat.png
# exactly.
# expect: ###game_end###0
# no-other: ^ERROR
# image: data-home/screenshot_flat/flat.png screenshot_flat.png
# run-for: 30
header GEN8
  version 17
  major 2
  project "screenshot_flat"
  window 64 48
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
  sprite "spr_quarters" size 4 4 pages 0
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
  push.s "flat.png"
  conv.s.v
  call.i screen_save 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm draw
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 19
  conv.i.v
  pushi.e 27
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 19
  conv.i.v
  pushi.e 59
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 36
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  pushi.e 28
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite 4
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 26
  conv.i.v
  pushi.e 36
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  push.i 16776960
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 18
  conv.i.v
  pushi.e 44
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 44
  conv.i.v
  pushi.e 6
  conv.i.v
  call.i draw_triangle 7
  popz.v
end
