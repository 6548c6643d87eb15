# The NineSlice object in a running game: a new object's settings, attached to a sprite with
# sprite_set_nineslice, change how the sprite draws. A half red, half green 4 x 4 frame with
# slices of 1 stretched to 10 x 4: its 2-pixel centre stretched shows red at offsets 3 and 4 of
# the centre row; repeated (tilemode[4] = 1) red then green; mirrored (2) the second tile flipped,
# green then red. sprite_get_nineslice answers the object the sprite holds. A four-item tilemode
# array ends the game with its error.
# expect: [ 0,0,0,0,0 ]
# expect: 255
# expect: 255
# expect: 255
# expect: 65280
# expect: 65280
# expect: 255
# expect: [ 0,0,0,0,2 ]
# expect: Array passed to tilemode property is too small - should have 5 elements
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
  instances 2
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
  page 4 0 4 4 0 0 4 4 4 4 0
  page 8 0 4 4 0 0 4 4 4 4 0
  page 12 0 4 4 0 0 4 4 4 4 0
  page 0 4 4 4 0 0 4 4 4 4 0
  page 0 0 4 4 0 0 4 4 4 4 3000
end
textures new
  texture 0 0 raw 16 8 0 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFF00FF00 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF0000FF 0xFF0000FF 0xFF00FF00 0xFF00FF00 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080 0xFF808080
end
sprites newer
  sprite "spr_frames" size 4 4 frames 4 pages 0 1 2 3
  sprite "spr_halves" size 4 4 origin 2 2 pages 4
  sprite "spr_panel" size 4 4 layout extended version 3 nineslice 1 1 1 1 true pages 3
  sprite "spr_lost" size 4 4 pages 5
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
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i sprite_nineslice_create 0
  pop.v.v self.ns
  pushi.e 1
  conv.i.v
  push.v self.ns
  pop.v.v stacktop.left
  pushi.e 1
  conv.i.v
  push.v self.ns
  pop.v.v stacktop.top
  pushi.e 1
  conv.i.v
  push.v self.ns
  pop.v.v stacktop.right
  pushi.e 1
  conv.i.v
  push.v self.ns
  pop.v.v stacktop.bottom
  pushi.e 1
  conv.i.v
  push.v self.ns
  pop.v.v stacktop.enabled
  push.v self.ns
  pushi.e 1
  conv.i.v
  call.i sprite_set_nineslice 2
  popz.v
  push.v self.ns
  push.v stacktop.tilemode
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.ns
  pushi.e 4
  pop.v.v stacktop.tilemode[]
  pushi.e 4
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_sprite_stretched 6
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 23
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 24
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.ns
  pushi.e 4
  pop.v.v stacktop.tilemode[]
  pushi.e 4
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_sprite_stretched 6
  popz.v
  pushi.e 31
  conv.i.v
  pushi.e 23
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 31
  conv.i.v
  pushi.e 24
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  push.v self.ns
  pushi.e 4
  pop.v.v stacktop.tilemode[]
  pushi.e 4
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_sprite_stretched 6
  popz.v
  pushi.e 41
  conv.i.v
  pushi.e 23
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 41
  conv.i.v
  pushi.e 24
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i sprite_get_nineslice 1
  push.v stacktop.tilemode
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i @@NewTXLArray@@ 4
  push.v self.ns
  pop.v.v stacktop.tilemode
  call.i game_end 0
  popz.v
end
