# Sprites made while the game runs, in a windowed run (the offscreen driver), read back with
# draw_getpixel in the first step. An 8 x 4 strip of the bundle added with 2 frames becomes
# sprite 1 "__newsprite1" of two 4 x 4 frames, red and green. A missing file, an undecodable one
# and a name with the URL prefix in capitals add nothing (-1, and the next add still takes index
# 2). The strip's red frame saved as both.png into the save area wins over the bundle's blue
# both.png. The duplicate of the data file's blue sprite reads its frame back from the texture
# page; merging the strip into it gives 3 frames, the last green. Replacing the strip with
# both.png leaves one red frame; deleting it empties its slot for good. A 2 x 2 sprite made from a
# surface (index 4) takes a second frame from it, then becomes a copy of the data sprite by
# sprite_assign, keeping its name. Merging into a sprite of the data file ends the game with its
# error.
# file: images/strip.png strip.png
# file: images/both.png both.png
# file: images/broken.png broken.png
# expect: 1
# expect: __newsprite1
# expect: 2
# expect: 4
# expect: 65280
# expect: 255
# expect: -1
# expect: -1
# expect: -1
# expect: 2
# expect: 255
# expect: 3
# expect: __newsprite3
# expect: 16711680
# expect: 3
# expect: 65280
# expect: 1
# expect: 1
# expect: 255
# expect: 1
# expect: 0
# expect: <undefined>
# expect: -1
# expect: 4
# expect: 2
# expect: 2
# expect: 1
# expect: __newsprite4
# expect: sprite_merge() requires the destination sprite to have been duplicated
# no-other: ^-?[0-9]+$
# exists: data-home/both.png
# exists: data-home/dup.png
# exit: 1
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
  globals 5
  instances 0
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 4 4 0 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000 0xFFFF0000
end
sprites newer
  sprite "spr_data" size 4 4 pages 0
end
objects 17
  object "obj_sprites"
  event step code 0
end
rooms 17
  room "rm_sprites"
  instance 0 0 0 100001
end
strings
asm step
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
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  push.s "strip.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.s
  pushg.v s
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v s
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
  pushi.e 10
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v s
  call.i draw_sprite 4
  popz.v
  pushi.e 11
  conv.i.v
  pushi.e 21
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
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
  push.s "missing.png"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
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
  push.s "broken.png"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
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
  push.s "HTTP://strip.png"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "both.png"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushg.v s
  call.i sprite_save 3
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
  push.s "both.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.b
  pushg.v b
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 30
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i draw_sprite 4
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 30
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_duplicate 1
  pop.v.v global.d
  pushg.v d
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v d
  call.i sprite_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v d
  call.i draw_sprite 4
  popz.v
  pushi.e 11
  conv.i.v
  pushi.e 41
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  pushg.v d
  call.i sprite_merge 2
  popz.v
  pushg.v d
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 50
  conv.i.v
  pushi.e 2
  conv.i.v
  pushg.v d
  call.i draw_sprite 4
  popz.v
  pushi.e 13
  conv.i.v
  pushi.e 53
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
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
  push.s "both.png"
  conv.s.v
  pushg.v s
  call.i sprite_replace 7
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v s
  call.i draw_sprite 4
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 60
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_delete 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_delete 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "dup.png"
  conv.s.v
  pushi.e 2
  conv.i.v
  pushg.v d
  call.i sprite_save 3
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i surface_create 2
  pop.v.v global.surf
  pushg.v surf
  call.i surface_set_target 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v surf
  call.i sprite_create_from_surface 9
  pop.v.v global.c
  pushg.v c
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i sprite_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v surf
  pushg.v c
  call.i sprite_add_from_surface 8
  popz.v
  pushg.v c
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushg.v c
  call.i sprite_assign 2
  popz.v
  pushg.v c
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i sprite_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v d
  pushi.e 0
  conv.i.v
  call.i sprite_merge 2
  popz.v
end
