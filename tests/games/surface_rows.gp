# Read-backs of a surface keep its rows in place. A 4 x 4 surface drawn with the rows red, green,
# blue and white (surface_getpixel at both ends of each row) is saved whole by surface_save and in
# part by surface_save_part (1, 2, 4 x 3: the two lower coloured rows shifted left, the outside
# transparent black); a sprite made from it saves the same rows with sprite_save. buffer_get_surface
# writes the rows top first (each row's first pixel read as a u32: red, green, blue, white), and
# buffer_set_surface puts them back the same way up into another surface.
# expect: 255
# expect: 255
# expect: 65280
# expect: 65280
# expect: 16711680
# expect: 16711680
# expect: 16777215
# expect: 16777215
# expect: 4278190335
# expect: 4278255360
# expect: 4294901760
# expect: 4294967295
# expect: 255
# expect: 16777215
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# image: data-home/rows.png images/rows4.png
# image: data-home/part.png images/rows4_part.png
# image: data-home/sprite.png images/rows4.png
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "draw" draw
end
variables 17
  instances 4
end
functions 17
end
objects 17
  object "obj_rows"
  event draw code 0
end
rooms 17
  room "rm" width 64 height 48 colour 0
  instance 0 0 0 100001
end
strings
asm draw
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s
  push.v self.s
  call.i surface_set_target 1
  popz.v
  push.i 16777215
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e 255
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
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
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  push.i 16711680
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_rectangle 5
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "rows.png"
  conv.s.v
  push.v self.s
  call.i surface_save 2
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "part.png"
  conv.s.v
  push.v self.s
  call.i surface_save_part 6
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.s
  call.i sprite_create_from_surface 9
  pop.v.v self.spr
  push.s "sprite.png"
  conv.s.v
  pushi.e 0
  conv.i.v
  push.v self.spr
  call.i sprite_save 3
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
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 16
  conv.i.v
  push.v self.b
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 32
  conv.i.v
  push.v self.b
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e 48
  conv.i.v
  push.v self.b
  call.i buffer_peek 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i surface_create 2
  pop.v.v self.t
  pushi.e 0
  conv.i.v
  push.v self.t
  push.v self.b
  call.i buffer_set_surface 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.t
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
