# Tile maps and tile data in a running newer-format game, on a tile set of ten 16 x 16 tiles.
# Each error case runs in its own create event inside a try block, which prints the message it
# catches; then the controller (created last) reads the data file's tile map "Ground" (a cell with
# the mirror bit, one with bit 31 that reads back unsigned), writes cells built with the tile_*
# builtins, is refused index 10 until the map's mask 0x7 checks it as 2 (and stores 10), finds the
# map "Empty" (0 x 0, no cells) only warned about by tilemap_set, reads cells by room pixel with the
# map at x 32 on a layer at x 16 (one pixel left of the map and its right edge give -1), narrows
# the map to one column, creates a 4 x 3 map (no name, so not the layer's own) and a tile element
# (blend 4294967295, then 255.9 stored as 255) and answers layer_tile_exists for a tile map's id
# (1 alone, 0 with a layer).
# expect: tilemap_tile_get_index() - wrong number of arguments
# expect: "layer_tile_alpha"() - wrong number of arguments
# expect: layer_tile_region() - wrong number of arguments
# expect: layer_tilemap_create() - could not find specified layer in current room
# expect: layer_tilemap_create() - tilemap too large
# expect: tilemap_get() - tilemap element corrupted
# expect: draw_tilemap() - tilemap element corrupted
# expect: data file
# expect: 4
# expect: 268435457
# expect: 1
# expect: 1
# expect: 2147483649
# expect: 1
# expect: -1
# expect: tile data
# expect: 1
# expect: 1610612739
# expect: 1
# expect: 1
# expect: 0
# expect: 805306375
# expect: 524288
# expect: 0
# expect: 536870912
# expect: masks
# expect: 0
# expect: 1
# expect: 10
# expect: 7
# expect: 2147483647
# expect: 0
# expect: pixels
# expect: 0
# expect: 1
# expect: -1
# expect: -1
# expect: 2147483649
# expect: 1
# expect: 268435460
# expect: 1
# expect: 10
# expect: 268435460
# expect: elements
# expect: -1
# expect: 1
# expect: 3
# expect: 0
# expect: 4294967295
# expect: 255
# expect: [ 0,0,16,16 ]
# expect: -1
# expect: 1
# expect: 0
# expect: 1
# expect: -1
# expect-debug: tilemap_set() - tile index outside tile set size
# expect-debug: tilemap_set() - tilemap is 0 by 0, not setting anything
# expect-debug: layer_tile_create() - could not find specified layer in current room
# no-other: ^-?[0-9]+$
# no-other: not caught
# no-other: ^ERROR
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "err_count" err_count
  entry "err_quoted" err_quoted
  entry "err_region" err_region
  entry "err_layer" err_layer
  entry "err_large" err_large
  entry "err_get" err_get
  entry "err_draw" err_draw
end
variables 17
  instances 6
end
functions 17
end
backgrounds newer
  background "ts_ten" pageitem false tiles 16 16 0 0 10 1 10
  frames 0 1 2 3 4 5 6 7 8 9
end
objects 17
  object "obj_ctl"
  event create code 0
  object "obj_err_count"
  event create code 1
  object "obj_err_quoted"
  event create code 2
  object "obj_err_region"
  event create code 3
  object "obj_err_layer"
  event create code 4
  object "obj_err_large"
  event create code 5
  object "obj_err_get"
  event create code 6
  object "obj_err_draw"
  event create code 7
end
rooms 17
  room "rm_tiles" width 128 height 64
  tilelayer "Ground" 5 0 0 4 2 1 268435457 0 0 0 0 0 2147483649
  tilelayer "Empty" 6 10 0 0 0
  instance 1 0 0 100001
  instance 2 0 0 100002
  instance 3 0 0 100003
  instance 4 0 0 100004
  instance 5 0 0 100005
  instance 6 0 0 100006
  instance 7 0 0 100007
  instance 0 0 0 100008
end
strings
asm ctl_create
  push.s "Ground"
  conv.s.v
  call.i layer_tilemap_get_id 1
  pop.v.v self.e
  push.s "EMPTY"
  conv.s.v
  call.i layer_tilemap_get_id 1
  pop.v.v self.z
  push.s "data file"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i tilemap_get_width 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i tile_get_mirror 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i tile_get_index 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  push.i -2147483647
  conv.i.v
  call.i tile_get_index 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e -1
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  push.s "tile data"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i tile_set_index 2
  call.i tile_set_flip 2
  call.i tile_set_rotate 2
  push.v self.e
  call.i tilemap_set 4
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i tile_get_flip 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i tile_get_rotate 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i tile_get_mirror 1
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i tile_set_flip 2
  call.i tile_set_mirror 2
  call.i tile_set_index 2
  call.i show_debug_message 1
  popz.v
  push.i 524288
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i tile_set_index 2
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  push.i 536870912
  conv.i.v
  call.i tile_set_flip 2
  call.i show_debug_message 1
  popz.v
  push.d 0.51
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i tile_set_flip 2
  call.i show_debug_message 1
  popz.v
  push.s "masks"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  push.v self.e
  call.i tilemap_set 4
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  push.v self.e
  call.i tilemap_set_mask 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  push.v self.e
  call.i tilemap_set 4
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i tilemap_get_mask 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i tilemap_get_global_mask 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.z
  call.i tilemap_set 4
  call.i show_debug_message 1
  popz.v
  push.s "pixels"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 16
  conv.i.v
  push.s "Ground"
  conv.s.v
  call.i layer_x 2
  popz.v
  pushi.e 32
  conv.i.v
  push.v self.e
  call.i tilemap_x 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 48
  conv.i.v
  push.v self.e
  call.i tilemap_get_cell_x_at_pixel 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 64
  conv.i.v
  push.v self.e
  call.i tilemap_get_cell_x_at_pixel 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 47
  conv.i.v
  push.v self.e
  call.i tilemap_get_at_pixel 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 112
  conv.i.v
  push.v self.e
  call.i tilemap_get_at_pixel 3
  call.i show_debug_message 1
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 100
  conv.i.v
  push.v self.e
  call.i tilemap_get_at_pixel 3
  call.i show_debug_message 1
  popz.v
  pushi.e 17
  conv.i.v
  pushi.e 50
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i tile_set_mirror 2
  push.v self.e
  call.i tilemap_set_at_pixel 4
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.e
  call.i tilemap_set_width 2
  popz.v
  push.v self.e
  call.i tilemap_get_width 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.e
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  push.s "elements"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "Made"
  conv.s.v
  pushi.e 20
  conv.i.v
  call.i layer_create 2
  pop.v.v self.l
  pushi.e 3
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.l
  call.i layer_tilemap_create 6
  pop.v.v self.m
  push.v self.l
  call.i layer_tilemap_get_id 1
  call.i show_debug_message 1
  popz.v
  push.v self.m
  push.v self.l
  call.i layer_tilemap_exists 2
  call.i show_debug_message 1
  popz.v
  push.v self.m
  call.i tilemap_get_height 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.m
  call.i tilemap_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "Made"
  conv.s.v
  call.i layer_tile_create 8
  pop.v.v self.t
  push.v self.t
  call.i layer_tile_get_blend 1
  call.i show_debug_message 1
  popz.v
  push.d 255.9
  conv.d.v
  push.v self.t
  call.i layer_tile_blend 2
  popz.v
  push.v self.t
  call.i layer_tile_get_blend 1
  call.i show_debug_message 1
  popz.v
  push.v self.t
  call.i layer_tile_get_region 1
  call.i show_debug_message 1
  popz.v
  push.i 99999
  conv.i.v
  call.i layer_tile_get_region 1
  call.i show_debug_message 1
  popz.v
  push.v self.m
  call.i layer_tile_exists 1
  call.i show_debug_message 1
  popz.v
  push.v self.m
  push.v self.l
  call.i layer_tile_exists 2
  call.i show_debug_message 1
  popz.v
  push.v self.t
  push.v self.l
  call.i layer_tile_exists 2
  call.i show_debug_message 1
  popz.v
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
  push.s "nope"
  conv.s.v
  call.i layer_tile_create 8
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_count
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  call.i tile_get_index 0
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_count not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_quoted
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i layer_tile_alpha 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_quoted not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_region
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i layer_tile_region 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_region not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_layer
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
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
  push.s "nope"
  conv.s.v
  call.i layer_tilemap_create 6
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_layer not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_large
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.i 65536
  conv.i.v
  push.i 65536
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Ground"
  conv.s.v
  call.i layer_tilemap_create 6
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_large not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_get
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Empty"
  conv.s.v
  call.i layer_tilemap_get_id 1
  call.i tilemap_get 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_get not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_draw
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Empty"
  conv.s.v
  call.i layer_tilemap_get_id 1
  call.i draw_tilemap 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_draw not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
