# draw_tilemap and draw_tile through the frame loop, read back by pixel. Tile 1 of a 2 x 2 tile set
# is red, green over blue, white. The data file's tile map (tile 1, then tile 1 mirrored) is moved
# to (100, 100) on a hidden layer; the draw event draws it at (10, 20), so its top-left is there
# and nothing is at (100, 100); then the tile alone at (30, 20), mirrored by bit 28 at (34, 20), and
# index 2, the tile count, which only warns.
# expect: 255
# expect: 65280
# expect: 16711680
# expect: 16777215
# expect: 65280
# expect: 255
# expect: 16777215
# expect: 16711680
# expect: 255
# expect: 16777215
# expect: 65280
# expect: 255
# expect: 16777215
# expect: 0
# expect: 0
# expect: 0
# expect-debug: draw_tile() - tile index outside tile set count
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 128 128
  rooms 0
end
codes 17
  entry "drawer_create" drawer_create
  entry "drawer_draw" drawer_draw
  entry "drawer_gui" drawer_gui
end
variables 17
  instances 1
end
functions 17
end
pages
  page 0 0 4 2 0 0 4 2 4 2 0
end
textures new
  texture 0 0 raw 4 2 0 0xFF000000 0xFF000000 0xFF0000FF 0xFF00FF00 0xFF000000 0xFF000000 0xFFFF0000 0xFFFFFFFF
end
backgrounds newer
  background "ts_quad" pageindex 0 tiles 2 2 0 0 2 1 2
  frames 0 1
end
objects 17
  object "obj_drawer"
  event create code 0
  event draw code 1
  event draw 64 code 2
end
rooms 17
  room "rm" width 128 height 128 colour 0
  tilelayer "tiles" 1 100 0 2 1 1 268435457
  instance 0 0 0 100001
end
strings
asm drawer_create
  push.s "tiles"
  conv.s.v
  call.i layer_tilemap_get_id 1
  pop.v.v self.e
  pushi.e 100
  conv.i.v
  push.v self.e
  call.i tilemap_x 2
  popz.v
  pushi.e 100
  conv.i.v
  push.v self.e
  call.i tilemap_y 2
  popz.v
  pushi.e 0
  conv.i.v
  push.s "tiles"
  conv.s.v
  call.i layer_set_visible 2
  popz.v
  exit.i
end
asm drawer_draw
  pushi.e 20
  conv.i.v
  pushi.e 10
  conv.i.v
  push.v self.e
  call.i draw_tilemap 3
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_tile 5
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 34
  conv.i.v
  pushi.e 0
  conv.i.v
  push.i 268435457
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_tile 5
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_tile 5
  popz.v
  exit.i
end
asm drawer_gui
  pushi.e 20
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 11
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 11
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 13
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 13
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 31
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 34
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 35
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 34
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 14
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
  exit.i
end
