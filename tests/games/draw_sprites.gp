# Sprites drawn by the drawing builtins in a windowed run (the offscreen driver), read back with
# draw_getpixel: draw_sprite with image index -1 takes the instance's image_index 2.7 as frame 2
# (blue); draw_sprite_ext of frame 5 wraps to frame 1 (green) scaled 2; a half red, half green
# frame with origin (2, 2) scaled 2 lies red left, green right, and turned a quarter
# counter-clockwise green on top; a 4 x 4 frame stretched to 32 x 8 covers exactly that from
# (80, 10); draw_sprite_part takes the green half; draw_sprite_general and draw_sprite_pos draw
# their frames; a nine-slice panel stretched to 20 x 20 covers it. A frame whose texture page
# names no texture draws nothing and says so with the sprite's name. With shader_enable_corner_id
# a white frame's corners carry their ids in the low bits of red and blue. Tiled frames cover the
# whole view. The panel's NineSlice object reads left 1 and enabled 1; assigning [1, 2, 9, 0, 4]
# to tilemode logs the bad mode and stores 0 for it; tilemode[2] = 9 stores 9 unchecked; left[0]
# ends the game with its error.
# expect: 16711680
# expect: 65280
# expect: 255
# expect: 65280
# expect: 65280
# expect: 255
# expect: 16777215
# expect: 0
# expect: 65280
# expect: 0
# expect: 255
# expect: 16777215
# expect: 16777215
# expect: 0
# expect: 16711678
# expect: 16711679
# expect: 16711680
# expect: 65280
# expect: 1
# expect: 1
# expect: [ 1,2,0,0,4 ]
# expect: [ 1,2,9,0,4 ]
# expect: 4
# expect: trying to index a property which is not an array
# expect-debug: Error attempting to draw sprite (7) spr_lost
# expect-debug: Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode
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
  push.d 2.7
  pop.v.d self.image_index
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite 4
  popz.v
  pushi.e 11
  conv.i.v
  pushi.e 11
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  push.i 16777215
  conv.i.v
  push.d 0.0
  conv.d.v
  push.d 2.0
  conv.d.v
  push.d 2.0
  conv.d.v
  pushi.e 10
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 17
  conv.i.v
  pushi.e 27
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  push.i 16777215
  conv.i.v
  push.d 0.0
  conv.d.v
  push.d 2.0
  conv.d.v
  push.d 2.0
  conv.d.v
  pushi.e 40
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 41
  conv.i.v
  pushi.e 37
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 41
  conv.i.v
  pushi.e 42
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  push.i 16777215
  conv.i.v
  push.d 90.0
  conv.d.v
  push.d 2.0
  conv.d.v
  push.d 2.0
  conv.d.v
  pushi.e 40
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 37
  conv.i.v
  pushi.e 58
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 42
  conv.i.v
  pushi.e 58
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 80
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_stretched 6
  popz.v
  pushi.e 16
  conv.i.v
  pushi.e 110
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 12
  conv.i.v
  pushi.e 113
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 120
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_sprite_part 8
  popz.v
  pushi.e 11
  conv.i.v
  pushi.e 120
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 11
  conv.i.v
  pushi.e 122
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  push.i 16777215
  conv.i.v
  push.i 16777215
  conv.i.v
  push.i 16777215
  conv.i.v
  push.i 16777215
  conv.i.v
  push.d 0.0
  conv.d.v
  push.d 1.0
  conv.d.v
  push.d 1.0
  conv.d.v
  pushi.e 10
  conv.i.v
  pushi.e 130
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_general 16
  popz.v
  pushi.e 11
  conv.i.v
  pushi.e 131
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  pushi.e 18
  conv.i.v
  pushi.e 140
  conv.i.v
  pushi.e 18
  conv.i.v
  pushi.e 148
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 148
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 140
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_pos 11
  popz.v
  pushi.e 14
  conv.i.v
  pushi.e 144
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 160
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_sprite_stretched 6
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 170
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 181
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i draw_sprite 4
  popz.v
  pushi.e 1
  conv.i.v
  call.i shader_enable_corner_id 1
  popz.v
  push.d 1.0
  conv.d.v
  push.i 16777215
  conv.i.v
  push.d 0.0
  conv.d.v
  push.d 8.0
  conv.d.v
  push.d 8.0
  conv.d.v
  pushi.e 10
  conv.i.v
  pushi.e 300
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_ext 9
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 331
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i shader_enable_corner_id 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_tiled 4
  popz.v
  pushi.e 300
  conv.i.v
  pushi.e 500
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  push.i 16777215
  conv.i.v
  push.d 2.0
  conv.d.v
  push.d 2.0
  conv.d.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_sprite_tiled_ext 8
  popz.v
  pushi.e 300
  conv.i.v
  pushi.e 500
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i sprite_get_nineslice 1
  pop.v.v self.ns
  push.v self.ns
  push.v stacktop.left
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.ns
  push.v stacktop.enabled
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 9
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i @@NewTXLArray@@ 5
  push.v self.ns
  pop.v.v stacktop.tilemode
  push.v self.ns
  push.v stacktop.tilemode
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  push.v self.ns
  pushi.e 2
  pop.v.v stacktop.tilemode[]
  push.v self.ns
  push.v stacktop.tilemode
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.ns
  pushi.e 4
  push.v stacktop.tilemode[]
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.ns
  pushi.e 0
  push.v stacktop.left[]
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
