# The sprite's questions and settings. A missing sprite answers -1 to every getter and
# "<undefined>" as its name; the speed builtins also say "Sprite id 99 not found" on the debug
# console. The data file's sprite plays at 30 frames per second until sprite_set_speed changes
# speed and unit. Its box follows sprite_set_bbox only in manual mode. sprite_get_nineslice
# answers the one object the sprite holds; sprite_set_nineslice answers -1. sprite_flush and
# sprite_prefetch answer 0, for a missing sprite after their text; the multi forms refuse a number
# and an empty array (-1) and walk past a missing sprite (0). The cache and page builtins answer 0.
# With tolerance 128 a pixel of alpha 200 collides and one of alpha 100 does not. sprite_set_offset
# moves the box of the instance showing the sprite while it is inactive: placed at 10, 10 with the
# manual box (1, 0, 2, 3) its box starts at 11, 10; after the move and its activation at 9, 9.
# file: images/alpha2.png alpha2.png
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: name <undefined>
# expect: -1
# expect: -1
# expect: 30
# expect: 0
# expect: 12.50
# expect: 1
# expect: 0
# expect: 3
# expect: 0
# expect: 2
# expect: 1
# expect: 3
# expect: 1
# expect: -1
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: -1
# expect: -1
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 100003
# expect: -4
# expect: 11
# expect: 2
# expect: 1
# expect: 9
# expect: 9
# expect-debug: Sprite id 99 not found
# expect-debug: Sprite id 99 not found
# expect-debug: Sprite id 99 not found
# expect-debug: sprite_flush: Sprite id 9999 not found
# expect-debug: sprite_prefetch: Sprite id 9999 not found
# expect-debug: sprite_flush_multi: parameter should be array of sprite indices
# expect-debug: sprite_flush_multi: array parameter invalid
# expect-debug: sprite_prefetch_multi: Sprite id 9998 not found
# no-other: ^-?[0-9.]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
  entry "step2" step2
  entry "mask_create" mask_create
end
variables 17
  globals 2
  instances 2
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
  sprite "spr_data" size 4 4 pages 0 layout extended version 2 speed 30 speedtype 0
end
objects 17
  object "obj_control"
  event create code 0
  event step code 1
  event step end code 2
  object "obj_shown" sprite 0
  object "obj_masked"
  event create code 3
end
rooms 17
  room "rm_queries"
  instance 1 10 10 100002
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 99
  conv.i.v
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_xoffset 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_yoffset 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_bbox_mode 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_bbox_left 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_bbox_top 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_bbox_right 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_bbox_bottom 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "name "
  conv.s.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_name 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_speed 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i sprite_get_speed_type 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 99
  conv.i.v
  call.i sprite_set_speed 3
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_speed 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_speed_type 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.d 12.5
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_speed 3
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_speed 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_speed_type 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_bbox_mode 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_bbox_right 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_bbox 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_bbox_left 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_bbox_mode 2
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_bbox 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_bbox_mode 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_bbox_left 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_bbox_bottom 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_nineslice 1
  pushi.e 0
  conv.i.v
  call.i sprite_get_nineslice 1
  set.v.v eq
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_nineslice 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9999
  conv.i.v
  call.i sprite_flush 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9999
  conv.i.v
  call.i sprite_prefetch 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_flush 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_prefetch 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  call.i sprite_flush_multi 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i array_create 1
  call.i sprite_flush_multi 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9998
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i array_create 2
  call.i sprite_prefetch_multi 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_cache_size 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_cache_size_ext 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_tpe 2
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
  push.s "alpha2.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.a
  pushi.e 128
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
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.a
  call.i sprite_collision_mask 9
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 40
  conv.i.v
  call.i collision_point 5
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 40
  conv.i.v
  pushi.e 41
  conv.i.v
  call.i collision_point 5
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v 100002.bbox_left
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i instance_deactivate_object 1
  popz.v
end
asm step
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sprite_set_offset 3
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_xoffset 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_yoffset 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i instance_activate_object 1
  popz.v
end
asm step2
  push.v 100002.bbox_left
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v 100002.bbox_top
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm mask_create
  push.v global.a
  pop.v.v self.sprite_index
end
