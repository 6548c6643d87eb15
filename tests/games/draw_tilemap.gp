# A tile map drawn through the frame loop (fast path: the tile set lies untrimmed on its page).
# Tile 1 of a 2 x 2 tile set is red, green over blue, white. Its cells draw at 2-pixel columns:
# plain; mirrored (bit 28) swaps left and right; flipped (bit 29) swaps top and bottom; rotated
# (bit 30) turns it a quarter clockwise; index 0 draws nothing whatever its flag bits (bit 28
# set); index 2, at the tile count, is skipped rather than read past the frame table; and a
# mirrored tile in the last column. Each cell's four pixels are read back in the GUI event.
# expect: 255
# expect: 65280
# expect: 16711680
# expect: 16777215
# expect: 65280
# expect: 255
# expect: 16777215
# expect: 16711680
# expect: 16711680
# expect: 16777215
# expect: 255
# expect: 65280
# expect: 16711680
# expect: 255
# expect: 16777215
# expect: 65280
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 65280
# expect: 255
# expect: 16777215
# expect: 16711680
# no-other: ^-?[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "gui" gui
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
  object "obj_reader"
  event draw 64 code 0
end
rooms 17
  room "rm" width 64 height 48 colour 0
  tilelayer "tiles" 1 100 0 7 1 1 268435457 536870913 1073741825 268435456 2 268435457
  instance 0 40 40 100001
end
strings
asm gui
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 6
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 7
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 9
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 9
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 11
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 11
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 13
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 13
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
