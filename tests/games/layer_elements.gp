# Background and sprite elements in a running game, drawn and read back by pixel. The 2 x 2
# texture holds red, green over blue, white; "spr_quad" is all of it, "spr_dot" two 1 x 1 frames
# (red, white). The data file's background layer "back" draws spr_quad at (0, 0); its element is
# the layer's own (named after it) with the positive 24-bit blend. A background made on layer
# "made" (offset 20, 20) has no name and blend -1; changed to spr_quad, scaled by 4 and blended
# with yellow it draws 4 x 4 quarters at (20, 20): red, green, black (blue times yellow), yellow.
# A sprite element at (40, 10) shows frame 1 (white) scaled by 3 and blended red; it is no tile
# for layer_tile_exists with a layer. Both are destroyed after the first read and gone in the
# next frame. Each error runs in its own create event inside a try block.
# expect: layer_background_sprite() - wrong number of arguments
# expect: layer_background_create() - could not find specified layer in current room
# expect: layer_sprite_create() - could not find specified layer in current room
# expect: layer_sequence_create() - couldn't find specified sequence
# expect: data file
# expect: 16777215
# expect: 0
# expect: background
# expect: -1
# expect: -1
# expect: 1
# expect: 0
# expect: 4
# expect: 65535
# expect: 1
# expect: -1
# expect: 0
# expect: 1
# expect: sprite
# expect: 4294967295
# expect: 1
# expect: 3
# expect: 255
# expect: 40
# expect: 0
# expect: 1
# expect: 1
# expect: 0
# expect: 1
# expect: 0
# expect: 0
# expect: 40
# expect: drawn
# expect: 255
# expect: 16777215
# expect: 255
# expect: 65280
# expect: 0
# expect: 65535
# expect: 0
# expect: 255
# expect: 255
# expect: 0
# expect: destroyed
# expect: 0
# expect: 0
# expect: 0
# expect-debug: layer_sequence_x() - invalid sequence element specified
# no-other: ^-?[0-9]+$
# no-other: not caught
# no-other: ^ERROR
# run-for: 10
header GEN8
  version 17
  major 2
  window 64 64
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_gui" ctl_gui
  entry "err_change" err_change
  entry "err_bg_layer" err_bg_layer
  entry "err_sp_layer" err_sp_layer
  entry "err_sequence" err_sequence
end
variables 17
  instances 10
end
functions 17
end
pages
  page 0 0 2 2 0 0 2 2 2 2 0
  page 0 0 1 1 0 0 1 1 1 1 0
  page 1 1 1 1 0 0 1 1 1 1 0
end
textures new
  texture 0 0 raw 2 2 0 0xFF0000FF 0xFF00FF00 0xFFFF0000 0xFFFFFFFF
end
sprites newer
  sprite "spr_quad" size 2 2 pages 0
  sprite "spr_dot" size 1 1 frames 2 pages 1 2
end
objects 17
  object "obj_ctl"
  event create code 0
  event draw 64 code 1
  object "obj_err_change"
  event create code 2
  object "obj_err_bg_layer"
  event create code 3
  object "obj_err_sp_layer"
  event create code 4
  object "obj_err_sequence"
  event create code 5
end
rooms 17
  room "rm" width 64 height 64 colour 0
  bglayer "back" 1 100 0 0 0 0 4294967295
  instance 1 0 0 100001
  instance 2 0 0 100002
  instance 3 0 0 100003
  instance 4 0 0 100004
  instance 0 0 0 100005
end
strings
asm ctl_create
  push.s "back"
  conv.s.v
  call.i layer_background_get_id 1
  pop.v.v self.b
  push.s "data file"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.b
  call.i layer_background_get_blend 1
  call.i show_debug_message 1
  popz.v
  push.v self.b
  call.i layer_background_get_sprite 1
  call.i show_debug_message 1
  popz.v
  push.s "made"
  conv.s.v
  pushi.e 50
  conv.i.v
  call.i layer_create 2
  pop.v.v self.m
  pushi.e 20
  conv.i.v
  push.v self.m
  call.i layer_x 2
  popz.v
  pushi.e 20
  conv.i.v
  push.v self.m
  call.i layer_y 2
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.m
  call.i layer_background_create 2
  pop.v.v self.g
  push.s "background"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.m
  call.i layer_background_get_id 1
  call.i show_debug_message 1
  popz.v
  push.v self.g
  call.i layer_background_get_blend 1
  call.i show_debug_message 1
  popz.v
  push.v self.g
  call.i layer_background_get_sprite 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.g
  call.i layer_background_change 2
  popz.v
  pushi.e 4
  conv.i.v
  push.v self.g
  call.i layer_background_xscale 2
  popz.v
  pushi.e 4
  conv.i.v
  push.v self.g
  call.i layer_background_yscale 2
  popz.v
  push.i 65535
  conv.i.v
  push.v self.g
  call.i layer_background_blend 2
  popz.v
  push.v self.g
  call.i layer_background_get_sprite 1
  call.i show_debug_message 1
  popz.v
  push.v self.g
  call.i layer_background_get_xscale 1
  call.i show_debug_message 1
  popz.v
  push.v self.g
  call.i layer_background_get_blend 1
  call.i show_debug_message 1
  popz.v
  push.i 99999
  conv.i.v
  call.i layer_background_get_xscale 1
  call.i show_debug_message 1
  popz.v
  push.i 99999
  conv.i.v
  call.i layer_background_get_index 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.m
  call.i layer_background_create 2
  pop.v.v self.g2
  push.v self.g2
  call.i layer_background_destroy 1
  popz.v
  push.v self.g2
  push.v self.m
  call.i layer_background_exists 2
  call.i show_debug_message 1
  popz.v
  push.v self.g
  push.s "made"
  conv.s.v
  call.i layer_background_exists 2
  call.i show_debug_message 1
  popz.v
  push.s "sprite"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "sprites"
  conv.s.v
  pushi.e 10
  conv.i.v
  call.i layer_create 2
  pop.v.v self.p
  pushi.e 1
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 40
  conv.i.v
  push.v self.p
  call.i layer_sprite_create 4
  pop.v.v self.s
  push.v self.s
  call.i layer_sprite_get_blend 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i layer_sprite_speed 2
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i layer_sprite_index 2
  popz.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i layer_sprite_xscale 2
  popz.v
  pushi.e 255
  conv.i.v
  push.v self.s
  call.i layer_sprite_blend 2
  popz.v
  push.d 0.5
  conv.d.v
  push.v self.s
  call.i layer_sprite_alpha 2
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i layer_sprite_alpha 2
  popz.v
  push.v self.s
  call.i layer_sprite_get_index 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i layer_sprite_get_xscale 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i layer_sprite_get_blend 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i layer_sprite_get_x 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.i 99999
  conv.i.v
  call.i layer_sprite_index 2
  call.i show_debug_message 1
  popz.v
  push.i 99999
  conv.i.v
  call.i layer_sprite_get_xscale 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  push.s "sprites"
  conv.s.v
  call.i layer_sprite_exists 2
  call.i show_debug_message 1
  popz.v
  push.v self.g
  push.s "sprites"
  conv.s.v
  call.i layer_sprite_exists 2
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i layer_tile_exists 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  push.v self.p
  call.i layer_tile_exists 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 50
  conv.i.v
  push.v self.p
  call.i layer_sprite_create 4
  pop.v.v self.s2
  push.v self.s2
  call.i layer_sprite_destroy 1
  popz.v
  push.v self.s2
  push.v self.p
  call.i layer_sprite_exists 2
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  push.v self.s
  call.i layer_sequence_x 2
  popz.v
  push.v self.s
  call.i layer_sprite_get_x 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.f
  exit.i
end
asm ctl_gui
  push.v self.f
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf later
  push.s "drawn"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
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
  pushi.e 21
  conv.i.v
  pushi.e 21
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 25
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 25
  conv.i.v
  pushi.e 21
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 25
  conv.i.v
  pushi.e 25
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 28
  conv.i.v
  pushi.e 28
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 42
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 43
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.g
  call.i layer_background_destroy 1
  popz.v
  push.v self.s
  call.i layer_sprite_destroy 1
  popz.v
  pushi.e 1
  pop.v.i self.f
  exit.i
later:
  push.v self.f
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf done
  push.s "destroyed"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 21
  conv.i.v
  pushi.e 21
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.g
  push.v self.m
  call.i layer_background_exists 2
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  pop.v.i self.f
done:
end
asm err_change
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
  call.i layer_background_change 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_change not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_bg_layer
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
  push.s "nope"
  conv.s.v
  call.i layer_background_create 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_bg_layer not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_sp_layer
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
  pushi.e 0
  conv.i.v
  push.s "nope"
  conv.s.v
  call.i layer_sprite_create 4
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_sp_layer not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_sequence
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
  push.s "seq_none"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "back"
  conv.s.v
  call.i layer_sequence_create 4
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_sequence not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
