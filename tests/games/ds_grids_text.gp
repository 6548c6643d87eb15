# Grids and the containers' text form in a running game, from the room's creation code: a new
# grid's mean, a region given right to left, joining and multiplying a string cell, the bounds
# line of a read outside the grid, set_post and set_pre, a search, the maximum over mixed kinds
# with its warning, a grid's exact text, a grid, a map and a queue written and read back (the
# map also from the old colon form), a list's exact text, and the release-mode switch that
# silences the bounds lines until it is switched back.
# expect: grids
# expect: 0
# expect: 0
# expect: 6
# expect: cdab
# expect: cdab
# expect: Grid 0, index out of bounds reading [3,0] - size is [3,2]
# expect: 0
# expect: 9
# expect: 2
# expect: 1
# expect: Warning:: ds_grid_get_max called on grid with mix of strings and numerical values
# expect: 5
# expect: 5B020000030000000100000000000000000000000000F03F010000000100000035000000000000000000000840
# expect: round trip
# expect: 2
# expect: 3
# expect: cdab
# expect: 9
# expect: 7
# expect: 2
# expect: 0
# expect: 1
# expect: v
# expect: 1
# expect: 2
# expect: 0
# expect: 2F0100000200000000000000000000000000F03F01000000020000006162
# expect: 0
# expect: 1
# expect: 2
# expect: 1
# expect: release
# expect: 7
# expect: Grid 0, index out of bounds reading [0,2] - size is [3,2]
# expect: done
# no-other: ^Grid 
# no-other: ^Warning::
# no-other: ERROR
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
end
functions 17
end
rooms 17
  room "rm_grids" code 0
end
strings
asm room_code
  push.s "grids"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i ds_grid_create 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get_mean 5
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e -3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_add_region 6
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get_sum 5
  call.i show_debug_message 1
  popz.v
  push.s "cd"
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_set 4
  popz.v
  push.s "ab"
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_add 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_multiply 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get 3
  popz.v
  pushi.e 7
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_set_post 4
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_set_pre 4
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_value_x 6
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i ds_grid_create 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_grid_set 4
  popz.v
  push.s "5"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_grid_set 4
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_grid_set 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_grid_get_max 5
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_grid_write 1
  call.i show_debug_message 1
  popz.v
  push.s "round trip"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_grid_create 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_write 1
  pushi.e 2
  conv.i.v
  call.i ds_grid_read 2
  popz.v
  pushi.e 2
  conv.i.v
  call.i ds_grid_width 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i ds_grid_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i ds_grid_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i ds_grid_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i ds_grid_get 3
  call.i show_debug_message 1
  popz.v
  call.i ds_map_create 0
  call.i show_debug_message 1
  popz.v
  push.s "v"
  conv.s.v
  push.s "k"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_map_add 3
  popz.v
  call.i ds_map_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_map_write 1
  pushi.e 1
  conv.i.v
  call.i ds_map_read 2
  popz.v
  push.s "k"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "0:3FF0000000000000:4000000000000000"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_read 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_map_size 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  call.i ds_list_create 0
  call.i show_debug_message 1
  popz.v
  push.s "ab"
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_add 3
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_list_write 1
  call.i show_debug_message 1
  popz.v
  call.i ds_queue_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_queue_enqueue 4
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_queue_dequeue 1
  popz.v
  call.i ds_queue_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_queue_write 1
  pushi.e 1
  conv.i.v
  call.i ds_queue_read 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_queue_dequeue 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_queue_size 1
  call.i show_debug_message 1
  popz.v
  push.s "release"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i txl_release_mode 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get 3
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_set 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i txl_release_mode 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_grid_get 3
  popz.v
  push.s "done"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
