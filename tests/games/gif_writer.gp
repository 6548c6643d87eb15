# The GIF writer in a running newer-format game (each case a script whose try block reports the
# error it catches). Ids: gif_open(64, 64) gives 0 then 1, and 0 again once 0 is saved; invalid
# ids give -1; sizes outside 1..65535 give -1; without dimensions gif_open raises its error. The
# background colour's fixed-palette entry stands in the logical screen (white 255, blue 3, red
# 224) of files without frames, which are GIF87a. Quality 0 maps a red surface to entry 224 (read
# back through sprite_add: 0x0F0FEF) and the screen outside the surface to the background (white,
# 0xDFEFEF); four quadrants give exactly their entries' colours. NeuQuant refuses a 20 x 20 frame
# with "Gif too small" (quality 0 adds it) and learns a 50 x 50 frame whose first pixel (red)
# stays exact. Files with frames start with GIF89a and put the NETSCAPE2.0 looping block (1, 0, 0)
# and a graphic control block with the delay (7, then 300) before every image; gif_save_buffer
# gives the bytes gif_save writes.
# expect: open a: 0
# expect: open b: 1
# expect: save a: 0
# expect: open again: 0
# expect: save invalid: -1
# expect: buffer invalid: -1
# expect: open 0 x 5: -1
# expect: open 65536 x 1: -1
# expect: nodims caught: gif_open: must specify dimensions for gif
# expect: add red: 0
# expect: add bad gif: -1
# expect: add bad surface: -1
# expect: red (0,0): 2035695
# expect: red (3,3): 2035695
# expect: red (4,0): 14675951
# expect: red (7,7): 14675951
# expect: quad (1,1): 2035695
# expect: quad (6,1): 2092815
# expect: quad (1,6): 14618383
# expect: quad (6,6): 14675951
# expect: small caught: Gif too small
# expect: small quality 0: 0
# expect: fifty: 0
# expect: fifty (0,0): 255
# expect: fifty (3,3): 255
# expect: fifty (10,10): 0
# expect: same size: 1
# expect: same bytes: 1
# no-other: caught
# no-other: ^ERROR
# holds: data-home/bgwhite.gif 474946383761 0a000a00 f7 ff 00
# holds: data-home/bgblue.gif 474946383761 0a000a00 f7 03 00
# holds: data-home/bgred.gif 474946383761 0a000a00 f7 e0 00
# holds: data-home/quad.gif 474946383961 08000800 f7 00 00
# holds: data-home/quad.gif 21ff0b 4e45545343415045322e30 03 010000 00 21f904 00 0700 ff 00 2c 0000 0000 0800 0800 87
# holds: data-home/quad.gif 21ff0b 4e45545343415045322e30 03 010000 00 21f904 00 2c01 ff 00 2c 0000 0000 0800 0800 87
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
  entry "draw" draw
  entry "step" step
  entry "txl_Script_slots" slots
  entry "txl_Script_nodims" nodims
  entry "txl_Script_backgrounds" backgrounds
  entry "txl_Script_quality0" quality0
  entry "txl_Script_quadrants" quadrants
  entry "txl_Script_small" small
  entry "txl_Script_small0" small0
  entry "txl_Script_fifty" fifty
  entry "txl_Script_same" same
end
scripts
  script "txl_Script_slots" code 3
  script "txl_Script_nodims" code 4
  script "txl_Script_backgrounds" code 5
  script "txl_Script_quality0" code 6
  script "txl_Script_quadrants" code 7
  script "txl_Script_small" code 8
  script "txl_Script_small0" code 9
  script "txl_Script_fifty" code 10
  script "txl_Script_same" code 11
end
variables 17
  instances 64
end
functions 17
end
objects 17
  object "obj_t"
  event create code 0
  event draw code 1
  event step code 2
end
rooms 17
  room "rm" width 64 height 48 colour 0
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  pop.v.v self.f
  exit.i
end
asm draw
  push.v self.f
  pushi.e 1
  add.i.v
  pop.v.v self.f
  push.v self.f
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf later1
  call.i txl_Script_slots 0
  popz.v
  call.i txl_Script_nodims 0
  popz.v
  call.i txl_Script_backgrounds 0
  popz.v
  call.i txl_Script_quality0 0
  popz.v
  call.i txl_Script_quadrants 0
  popz.v
  call.i txl_Script_small 0
  popz.v
  call.i txl_Script_small0 0
  popz.v
  call.i txl_Script_fifty 0
  popz.v
  call.i txl_Script_same 0
  popz.v
  b out
later1:
  push.v self.f
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf later2
  call.i game_end 0
  popz.v
  b out
later2:
out:
  exit.i
end
asm step
  push.v self.f
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf stepout
stepout:
  exit.i
end
asm slots
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "slots caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "open a: "
  conv.s.v
  pushi.e 64
  conv.i.v
  pushi.e 64
  conv.i.v
  call.i gif_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "open b: "
  conv.s.v
  pushi.e 64
  conv.i.v
  pushi.e 64
  conv.i.v
  call.i gif_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "save a: "
  conv.s.v
  push.s "first.gif"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i gif_save 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "open again: "
  conv.s.v
  pushi.e 64
  conv.i.v
  pushi.e 64
  conv.i.v
  call.i gif_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gif_save_buffer 1
  call.i buffer_delete 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gif_save_buffer 1
  call.i buffer_delete 1
  popz.v
  push.s "save invalid: "
  conv.s.v
  push.s "none.gif"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i gif_save 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "buffer invalid: "
  conv.s.v
  pushi.e 7
  conv.i.v
  call.i gif_save_buffer 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "open 0 x 5: "
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i gif_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "open 65536 x 1: "
  conv.s.v
  pushi.e 1
  conv.i.v
  push.i 65536
  conv.i.v
  call.i gif_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm nodims
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "nodims caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 10
  conv.i.v
  call.i gif_open 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm backgrounds
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "backgrounds caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "bgwhite.gif"
  conv.s.v
  push.i 16777215
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i gif_open 3
  call.i gif_save 2
  popz.v
  push.s "bgblue.gif"
  conv.s.v
  push.i 16711680
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i gif_open 3
  call.i gif_save 2
  popz.v
  push.s "bgred.gif"
  conv.s.v
  pushi.e 255
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i gif_open 3
  call.i gif_save 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm quality0
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "quality0 caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.q
  push.v self.q
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.i 16777215
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i gif_open 3
  pop.v.v self.g
  push.s "add red: "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  push.v self.q
  push.v self.g
  call.i gif_add_surface 6
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "add bad gif: "
  conv.s.v
  pushi.e 5
  conv.i.v
  push.v self.q
  pushi.e 9
  conv.i.v
  call.i gif_add_surface 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "add bad surface: "
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 999
  conv.i.v
  push.v self.g
  call.i gif_add_surface 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "red.gif"
  conv.s.v
  push.v self.g
  call.i gif_save 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "red.gif"
  conv.s.v
  call.i sprite_add 6
  pop.v.v self.spr
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v self.view
  push.v self.view
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.spr
  call.i draw_sprite 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "red (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "red (3,3): "
  conv.s.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "red (4,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "red (7,7): "
  conv.s.v
  pushi.e 7
  conv.i.v
  pushi.e 7
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm quadrants
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "quadrants caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v self.w
  push.v self.w
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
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
  push.i 65280
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.i 16777215
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i gif_open 2
  pop.v.v self.g
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  push.v self.w
  push.v self.g
  call.i gif_add_surface 6
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 300
  conv.i.v
  push.v self.w
  push.v self.g
  call.i gif_add_surface 6
  popz.v
  push.s "quad.gif"
  conv.s.v
  push.v self.g
  call.i gif_save 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "quad.gif"
  conv.s.v
  call.i sprite_add 6
  pop.v.v self.spr
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v self.view
  push.v self.view
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.spr
  call.i draw_sprite 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "quad (1,1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "quad (6,1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "quad (1,6): "
  conv.s.v
  pushi.e 6
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "quad (6,6): "
  conv.s.v
  pushi.e 6
  conv.i.v
  pushi.e 6
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm small
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "small caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 20
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i gif_open 2
  pop.v.v self.g
  pushi.e 1
  conv.i.v
  push.v self.q
  push.v self.g
  call.i gif_add_surface 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm small0
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "small0 caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "small quality 0: "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.q
  push.v self.g
  call.i gif_add_surface 6
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "small.gif"
  conv.s.v
  push.v self.g
  call.i gif_save 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm fifty
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "fifty caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 50
  conv.i.v
  call.i gif_open 2
  pop.v.v self.g
  push.s "fifty: "
  conv.s.v
  pushi.e 3
  conv.i.v
  push.v self.q
  push.v self.g
  call.i gif_add_surface 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "fifty.gif"
  conv.s.v
  push.v self.g
  call.i gif_save 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "fifty.gif"
  conv.s.v
  call.i sprite_add 6
  pop.v.v self.spr
  pushi.e 50
  conv.i.v
  pushi.e 50
  conv.i.v
  call.i surface_create 2
  pop.v.v self.view
  push.v self.view
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.spr
  call.i draw_sprite 4
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "fifty (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "fifty (3,3): "
  conv.s.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "fifty (10,10): "
  conv.s.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  push.v self.view
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm same
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "same caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  b done
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 32
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i gif_open 2
  pop.v.v self.ga
  pushi.e 32
  conv.i.v
  pushi.e 32
  conv.i.v
  call.i gif_open 2
  pop.v.v self.gb
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.w
  push.v self.ga
  call.i gif_add_surface 6
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.w
  push.v self.gb
  call.i gif_add_surface 6
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 9
  conv.i.v
  push.v self.w
  push.v self.ga
  call.i gif_add_surface 5
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 9
  conv.i.v
  push.v self.w
  push.v self.gb
  call.i gif_add_surface 5
  popz.v
  push.s "same.gif"
  conv.s.v
  push.v self.ga
  call.i gif_save 2
  popz.v
  push.v self.gb
  call.i gif_save_buffer 1
  pop.v.v self.bb
  push.s "same.gif"
  conv.s.v
  call.i buffer_load 1
  pop.v.v self.loaded
  push.s "same size: "
  conv.s.v
  push.v self.bb
  call.i buffer_tell 1
  push.v self.loaded
  call.i buffer_get_size 1
  set.v.v eq
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "same bytes: "
  conv.s.v
  push.v self.bb
  call.i buffer_tell 1
  pushi.e 0
  conv.i.v
  push.v self.bb
  call.i buffer_md5 3
  push.v self.loaded
  call.i buffer_get_size 1
  pushi.e 0
  conv.i.v
  push.v self.loaded
  call.i buffer_md5 3
  set.v.v eq
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
