# Sprites made from surfaces. One made from a surface that does not exist is still a new empty
# sprite (index 1 after the data file's sprite 0). One made from a 1 x 1 red surface saves a PNG
# of that red pixel; two frames taken from the surface after it turned green and then blue make
# three, which sprite_save_strip writes side by side (red, green, blue). The data file's sprite
# has no frames of its own to write: sprite_save_strip says so on the debug console and writes
# nothing. A duplicate of it takes a frame from the surface, the sprite itself refuses.
# expect: 1
# expect: 1
# expect: 0
# expect: 3
# expect: 2
# expect: sprite_add_from_surface() requires the destination sprite to have been duplicated
# expect-debug: sprite_save_strip() failed - Missing bitmap data
# no-other: ^-?[0-9]+$
# image: data-home/red.png images/red1.png
# image: data-home/strip3.png images/rgb3.png
# absent: data-home/none.png
# exit: 1
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  globals 4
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
  object "obj_surfaces"
  event step code 0
end
rooms 17
  room "rm_surfaces"
  instance 0 0 0 100001
end
strings
asm step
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
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 99
  conv.i.v
  call.i sprite_create_from_surface 9
  pop.v.v global.e
  push.v global.e
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.e
  call.i sprite_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.e
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i surface_create 2
  pop.v.v global.surf
  push.v global.surf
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
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.surf
  call.i sprite_create_from_surface 9
  pop.v.v global.r
  push.s "red.png"
  conv.s.v
  pushi.e 0
  conv.i.v
  push.v global.r
  call.i sprite_save 3
  popz.v
  push.v global.surf
  call.i surface_set_target 1
  popz.v
  push.d 65280
  conv.d.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.surf
  push.v global.r
  call.i sprite_add_from_surface 8
  popz.v
  push.v global.surf
  call.i surface_set_target 1
  popz.v
  push.d 16711680
  conv.d.v
  call.i draw_clear 1
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.surf
  push.v global.r
  call.i sprite_add_from_surface 8
  popz.v
  push.v global.r
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "strip3.png"
  conv.s.v
  push.v global.r
  call.i sprite_save_strip 2
  popz.v
  push.s "none.png"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i sprite_save_strip 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_duplicate 1
  pop.v.v global.d
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.surf
  push.v global.d
  call.i sprite_add_from_surface 8
  popz.v
  push.v global.d
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.surf
  pushi.e 0
  conv.i.v
  call.i sprite_add_from_surface 8
  popz.v
end
