# The surface builtins in a running game (each case a script whose try block reports the error it
# catches). Buffers: a red 4 x 4 surface read by buffer_get_surface fills 64 bytes (red, green,
# blue, alpha per pixel, rows top first: the u32 at byte 0 is 0xFF0000FF); pixels poked into the
# buffer (green at (1, 1), blue at (2, 1)) show in the surface after buffer_set_surface; a fixed
# buffer of 20 bytes takes the first row only (position 16), and setting from it, or from an
# offset that leaves too few bytes, changes nothing; a grow buffer grows to take all 64 bytes; a
# surface that does not exist raises "surface does not exist 999"; a vertex buffer that does not
# exist cannot be copied into a buffer.
# Creation and sizes: width 0 raises its error, width -5 gives -1; a resize to 8192 x 8192 gives 1,
# to 8193 x 1 raises "Invalid surface dimensions"; resizing the application surface gives 1 and
# leaves its width until the next frame. Freeing the current target raises the in-use error and
# keeps the surface; surface_free(-1) does nothing.
# The stack: the ninth nested target on different surfaces raises the lower-case error (nine
# records were pushed, so nine resets succeed); seventeen sets of the current target succeed and
# the eighteenth raises the upper-case error; a reset on the empty stack raises "Unbalanced ...";
# slot 4 gives 0 without an error and reads -1.
# Pixels: red with a blue pixel at (1, 2): 255 and 16711680, with alpha 0xFF000000 added by the
# _ext form, 0 outside. draw_surface_ext at scale 2 from (2, 2) puts the blue pixel on (4..5,
# 6..7); draw_surface_part of (1, 2, 2, 2) at (12, 12) puts it on (12, 12); draw_surface_tiled
# repeats it every 4 pixels up to the room's corner (63, 47). surface_copy of a half-transparent
# surface leaves exactly its pixels (no blending with the blue below); surface_copy_part only its
# rectangle. surface_save writes the RGBA bytes as read (alpha included); surface_save_part
# writes zeros outside the surface.
# expect: eight set
# expect: nine caught: surface stack is full - ensure surface_reset_target() is called for each surface_set_target().
# expect: unwound 9
# expect: seventeen set
# expect: seventeen caught: Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().
# expect: unwound 17
# expect: unbalanced caught: Unbalanced surface stack. you are trying to pop a surface that has not been set.
# expect: set slot 4: 0
# expect: get slot 4: -1
# expect: buf tell: 64
# expect: buf first: 4278190335
# expect: buf last: 4278190335
# expect: set (1,1): 65280
# expect: set (2,1): 16711680
# expect: set (0,0): 255
# expect: small tell: 16
# expect: small first: 4278190335
# expect: late offset (0,0): 255
# expect: small set (0,0): 255
# expect: grow tell: 64
# expect: bufmissing caught: surface does not exist 999
# expect: vbuf caught: buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist.
# expect: create0 caught: Can't create a surface with either a width or height of 0
# expect: create -5: -1
# expect: resize 8192: 1
# expect: resized width: 8192
# expect: resizebad caught: Invalid surface dimensions
# expect: app resize: 1
# expect: app width now: 64
# expect: freetarget caught: Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface stack.
# expect: still exists: 1
# expect: free -1 quiet
# expect: pix (0,0): 255
# expect: pix (1,2): 16711680
# expect: pix ext (0,0): 4278190335
# expect: pix ext (1,2): 4294901760
# expect: pix (4,0): 0
# expect: pix ext (-1,0): 0
# expect: pix (0,4): 0
# expect: ext (2,2): 255
# expect: ext (9,9): 255
# expect: ext (4,6): 16711680
# expect: ext (5,7): 16711680
# expect: ext (3,6): 255
# expect: ext (10,10): 0
# expect: ext (1,1): 0
# expect: part (12,12): 16711680
# expect: part (13,12): 255
# expect: part (12,13): 255
# expect: part (14,14): 0
# expect: part (11,12): 0
# expect: tiled (0,0): 255
# expect: tiled (41,46): 16711680
# expect: tiled (63,47): 255
# expect: tiled (61,46): 16711680
# expect: half: 2130771712
# expect: copy same: 1
# expect: part same (1,1): 1
# expect: part same (2,2): 1
# expect: part outside (0,0): 4294901760
# expect: part outside (3,3): 4294901760
# expect: part outside (3,1): 4294901760
# expect: app width next frame: 32
# no-other: caught
# no-other: ^ERROR
# image: data-home/half.png images/surface_half4.png
# image: data-home/pix.png images/surface_pix4.png
# image: data-home/pixpart.png images/surface_pix4_part.png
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
  entry "txl_Script_nine" nine
  entry "txl_Script_unwind9" unwind9
  entry "txl_Script_seventeen" seventeen
  entry "txl_Script_unwind17" unwind17
  entry "txl_Script_unbalanced" unbalanced
  entry "txl_Script_slot4" slot4
  entry "txl_Script_buf" buf
  entry "txl_Script_bufmissing" bufmissing
  entry "txl_Script_vbuf" vbuf
  entry "txl_Script_create0" create0
  entry "txl_Script_createneg" createneg
  entry "txl_Script_resize" resize
  entry "txl_Script_resizebad" resizebad
  entry "txl_Script_appresize" appresize
  entry "txl_Script_freetarget" freetarget
  entry "txl_Script_afterfree" afterfree
  entry "txl_Script_pix" pix
  entry "txl_Script_drawext" drawext
  entry "txl_Script_tiled" tiled
  entry "txl_Script_copy" copy
end
scripts
  script "txl_Script_nine" code 3
  script "txl_Script_unwind9" code 4
  script "txl_Script_seventeen" code 5
  script "txl_Script_unwind17" code 6
  script "txl_Script_unbalanced" code 7
  script "txl_Script_slot4" code 8
  script "txl_Script_buf" code 9
  script "txl_Script_bufmissing" code 10
  script "txl_Script_vbuf" code 11
  script "txl_Script_create0" code 12
  script "txl_Script_createneg" code 13
  script "txl_Script_resize" code 14
  script "txl_Script_resizebad" code 15
  script "txl_Script_appresize" code 16
  script "txl_Script_freetarget" code 17
  script "txl_Script_afterfree" code 18
  script "txl_Script_pix" code 19
  script "txl_Script_drawext" code 20
  script "txl_Script_tiled" code 21
  script "txl_Script_copy" code 22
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
  call.i txl_Script_buf 0
  popz.v
  call.i txl_Script_bufmissing 0
  popz.v
  call.i txl_Script_vbuf 0
  popz.v
  call.i txl_Script_create0 0
  popz.v
  call.i txl_Script_createneg 0
  popz.v
  call.i txl_Script_resize 0
  popz.v
  call.i txl_Script_resizebad 0
  popz.v
  call.i txl_Script_appresize 0
  popz.v
  call.i txl_Script_freetarget 0
  popz.v
  call.i txl_Script_afterfree 0
  popz.v
  call.i txl_Script_pix 0
  popz.v
  call.i txl_Script_drawext 0
  popz.v
  call.i txl_Script_tiled 0
  popz.v
  call.i txl_Script_copy 0
  popz.v
  b out
later1:
  push.v self.f
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf later2
  push.s "app width next frame: "
  conv.s.v
  push.v builtin.application_surface
  call.i surface_get_width 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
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
  call.i txl_Script_nine 0
  popz.v
  call.i txl_Script_unwind9 0
  popz.v
  call.i txl_Script_seventeen 0
  popz.v
  call.i txl_Script_unwind17 0
  popz.v
  call.i txl_Script_unbalanced 0
  popz.v
  call.i txl_Script_slot4 0
  popz.v
stepout:
  exit.i
end
asm nine
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "nine caught: "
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
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v1
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v2
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v3
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v4
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v5
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v6
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v7
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v8
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v self.v9
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v2
  call.i surface_set_target 1
  popz.v
  push.v self.v3
  call.i surface_set_target 1
  popz.v
  push.v self.v4
  call.i surface_set_target 1
  popz.v
  push.v self.v5
  call.i surface_set_target 1
  popz.v
  push.v self.v6
  call.i surface_set_target 1
  popz.v
  push.v self.v7
  call.i surface_set_target 1
  popz.v
  push.v self.v8
  call.i surface_set_target 1
  popz.v
  push.s "eight set"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.v9
  call.i surface_set_target 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm unwind9
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "unwind9 caught: "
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
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "unwound 9"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm seventeen
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "seventeen caught: "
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
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  push.s "seventeen set"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.v1
  call.i surface_set_target 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm unwind17
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "unwind17 caught: "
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
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "unwound 17"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm unbalanced
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "unbalanced caught: "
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
  call.i surface_reset_target 0
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm slot4
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "slot4 caught: "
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
  push.s "set slot 4: "
  conv.s.v
  push.v self.v1
  pushi.e 4
  conv.i.v
  call.i surface_set_target_ext 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "get slot 4: "
  conv.s.v
  pushi.e 4
  conv.i.v
  call.i surface_get_target_ext 1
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
asm buf
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "buf caught: "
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
  pop.v.v self.s
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 64
  conv.i.v
  call.i buffer_create 3
  pop.v.v self.b
  pushi.e 0
  conv.i.v
  push.v self.s
  push.v self.b
  call.i buffer_get_surface 3
  popz.v
  push.s "buf tell: "
  conv.s.v
  push.v self.b
  call.i buffer_tell 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "buf first: "
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i buffer_peek 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "buf last: "
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 60
  conv.i.v
  push.v self.b
  call.i buffer_peek 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.d 4278255360.0
  conv.d.v
  pushi.e 5
  conv.i.v
  pushi.e 20
  conv.i.v
  push.v self.b
  call.i buffer_poke 4
  popz.v
  push.d 4294901760.0
  conv.d.v
  pushi.e 5
  conv.i.v
  pushi.e 24
  conv.i.v
  push.v self.b
  call.i buffer_poke 4
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.s
  push.v self.b
  call.i buffer_set_surface 3
  popz.v
  push.s "set (1,1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "set (2,1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "set (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i buffer_create 3
  pop.v.v self.small
  pushi.e 0
  conv.i.v
  push.v self.s
  push.v self.small
  call.i buffer_get_surface 3
  popz.v
  push.s "small tell: "
  conv.s.v
  push.v self.small
  call.i buffer_tell 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "small first: "
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.small
  call.i buffer_peek 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.d 4294901760.0
  conv.d.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i buffer_poke 4
  popz.v
  pushi.e 4
  conv.i.v
  push.v self.s
  push.v self.b
  call.i buffer_set_surface 3
  popz.v
  push.s "late offset (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.s
  push.v self.small
  call.i buffer_set_surface 3
  popz.v
  push.s "small set (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i buffer_create 3
  pop.v.v self.grow
  pushi.e 0
  conv.i.v
  push.v self.s
  push.v self.grow
  call.i buffer_get_surface 3
  popz.v
  push.s "grow tell: "
  conv.s.v
  push.v self.grow
  call.i buffer_tell 1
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
asm bufmissing
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "bufmissing caught: "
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
  pushi.e 0
  conv.i.v
  pushi.e 999
  conv.i.v
  push.v self.b
  call.i buffer_get_surface 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm vbuf
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "vbuf caught: "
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
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i buffer_create_from_vertex_buffer 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm create0
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "create0 caught: "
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
  pushi.e 0
  conv.i.v
  call.i surface_create 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm createneg
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "createneg caught: "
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
  push.s "create -5: "
  conv.s.v
  pushi.e 4
  conv.i.v
  pushi.e -5
  conv.i.v
  call.i surface_create 2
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
asm resize
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "resize caught: "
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
  pop.v.v self.r
  push.s "resize 8192: "
  conv.s.v
  pushi.e 8192
  conv.i.v
  pushi.e 8192
  conv.i.v
  push.v self.r
  call.i surface_resize 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "resized width: "
  conv.s.v
  push.v self.r
  call.i surface_get_width 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.r
  call.i surface_free 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm resizebad
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "resizebad caught: "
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
  pushi.e 1
  conv.i.v
  pushi.e 8193
  conv.i.v
  push.v self.s
  call.i surface_resize 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm appresize
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "appresize caught: "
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
  push.s "app resize: "
  conv.s.v
  pushi.e 24
  conv.i.v
  pushi.e 32
  conv.i.v
  push.v builtin.application_surface
  call.i surface_resize 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "app width now: "
  conv.s.v
  push.v builtin.application_surface
  call.i surface_get_width 1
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
asm freetarget
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "freetarget caught: "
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
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.v self.s
  call.i surface_free 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm afterfree
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "afterfree caught: "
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
  call.i surface_reset_target 0
  popz.v
  push.s "still exists: "
  conv.s.v
  push.v self.s
  call.i surface_exists 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  call.i surface_free 1
  popz.v
  push.s "free -1 quiet"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
asm pix
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "pix caught: "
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
  pop.v.v self.p
  push.v self.p
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "pix (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.p
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "pix (1,2): "
  conv.s.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.p
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "pix ext (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.p
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "pix ext (1,2): "
  conv.s.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.p
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "pix (4,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.p
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "pix ext (-1,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e -1
  conv.i.v
  push.v self.p
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "pix (0,4): "
  conv.s.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.p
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
asm drawext
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "drawext caught: "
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
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i surface_create 2
  pop.v.v self.t
  push.v self.t
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 1
  conv.i.v
  push.i 16777215
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.p
  call.i draw_surface_ext 8
  popz.v
  pushi.e 12
  conv.i.v
  pushi.e 12
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.p
  call.i draw_surface_part 7
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "ext (2,2): "
  conv.s.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "ext (9,9): "
  conv.s.v
  pushi.e 9
  conv.i.v
  pushi.e 9
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "ext (4,6): "
  conv.s.v
  pushi.e 6
  conv.i.v
  pushi.e 4
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "ext (5,7): "
  conv.s.v
  pushi.e 7
  conv.i.v
  pushi.e 5
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "ext (3,6): "
  conv.s.v
  pushi.e 6
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "ext (10,10): "
  conv.s.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "ext (1,1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part (12,12): "
  conv.s.v
  pushi.e 12
  conv.i.v
  pushi.e 12
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part (13,12): "
  conv.s.v
  pushi.e 12
  conv.i.v
  pushi.e 13
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part (12,13): "
  conv.s.v
  pushi.e 13
  conv.i.v
  pushi.e 12
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part (14,14): "
  conv.s.v
  pushi.e 14
  conv.i.v
  pushi.e 14
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part (11,12): "
  conv.s.v
  pushi.e 12
  conv.i.v
  pushi.e 11
  conv.i.v
  push.v self.t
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
asm tiled
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "tiled caught: "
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
  pushi.e 48
  conv.i.v
  pushi.e 64
  conv.i.v
  call.i surface_create 2
  pop.v.v self.u
  push.v self.u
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
  push.v self.p
  call.i draw_surface_tiled 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.s "tiled (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.u
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "tiled (41,46): "
  conv.s.v
  pushi.e 46
  conv.i.v
  pushi.e 41
  conv.i.v
  push.v self.u
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "tiled (63,47): "
  conv.s.v
  pushi.e 47
  conv.i.v
  pushi.e 63
  conv.i.v
  push.v self.u
  call.i surface_getpixel 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "tiled (61,46): "
  conv.s.v
  pushi.e 46
  conv.i.v
  pushi.e 61
  conv.i.v
  push.v self.u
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
asm copy
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "copy caught: "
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
  pop.v.v self.h
  push.v self.h
  call.i surface_set_target 1
  popz.v
  push.d 0.5
  conv.d.v
  push.i 65280
  conv.i.v
  call.i draw_clear_alpha 2
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.d
  push.v self.d
  call.i surface_set_target 1
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  push.v self.h
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.d
  call.i surface_copy 4
  popz.v
  push.s "half: "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.h
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "copy same: "
  conv.s.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.d
  call.i surface_getpixel_ext 3
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.h
  call.i surface_getpixel_ext 3
  set.v.v eq
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.d2
  push.v self.d2
  call.i surface_set_target 1
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.h
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.d2
  call.i surface_copy_part 8
  popz.v
  push.s "part same (1,1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.d2
  call.i surface_getpixel_ext 3
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.h
  call.i surface_getpixel_ext 3
  set.v.v eq
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part same (2,2): "
  conv.s.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.d2
  call.i surface_getpixel_ext 3
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.h
  call.i surface_getpixel_ext 3
  set.v.v eq
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part outside (0,0): "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.d2
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part outside (3,3): "
  conv.s.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.d2
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "part outside (3,1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.d2
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "half.png"
  conv.s.v
  push.v self.h
  call.i surface_save 2
  popz.v
  push.s "pix.png"
  conv.s.v
  push.v self.p
  call.i surface_save 2
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  push.s "pixpart.png"
  conv.s.v
  push.v self.p
  call.i surface_save_part 6
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
done:
  pushi.e 0
  conv.i.v
  ret.v
end
