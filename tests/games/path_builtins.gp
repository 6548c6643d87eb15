# Paths built by the builtins and read from the "PATH" chunk. The room code builds a smooth
# closed square (0, 0), (200, 0), (200, 200) at speed 50, (0, 200) with path_add and
# path_add_point and prints its name (after the chunk's two paths), point count, kind, closed
# flag, precision, length, the positions at 0, 0.25, 0.5 and 1 (a closed path ends where it
# starts) and the speed at 0.5; made straight again its length is the square's 800. A copy turned
# by 90 degrees about its centre and moved by (1000, 1000) has its second point at (1000, 1000).
# Then the walk over the path names finds the chunk's smooth "pth_square" (precision 6 as
# stored) at index 1 and prints what it holds, and the straight open "pth_line" answers 225 at
# 0.75. The numbers were checked against a separate single-precision computation.
# expect: built
# expect: __newpath2
# expect: 4
# expect: 1
# expect: 1
# expect: 4
# expect: 648.98
# expect: 112.11
# expect: 0.39
# expect: 199.61
# expect: 112.11
# expect: 87.89
# expect: 199.61
# expect: 112.11
# expect: 0.39
# expect: 78.03
# expect: 800
# expect: __newpath3
# expect: 1000
# expect: 1000
# expect: 50
# expect: search
# expect: 1
# expect: 1
# expect: 1
# expect: 6
# expect: 649.27
# expect: 203.10
# expect: 100.02
# expect: 196.90
# expect: 299.98
# expect: 75.78
# expect: pth_line
# expect: 300
# expect: 225
# expect: ###game_end###0
# no-other: ^-?[0-9.]+$
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
  globals 3
end
functions 17
end
paths
  path "pth_line" closed false
  point 0 0
  point 300 0
  path "pth_square" kind 1 closed true precision 6
  point 100 100
  point 300 100
  point 300 300 50
  point 100 300
end
rooms 17
  room "rm_paths" code 0
end
strings
asm room_code
  ; a smooth closed square built by the builtins
  call.i path_add 0
  pop.v.v global.p
  pushi.e 100
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v p
  call.i path_add_point 4
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 200
  conv.i.v
  pushg.v p
  call.i path_add_point 4
  popz.v
  pushi.e 50
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 200
  conv.i.v
  pushg.v p
  call.i path_add_point 4
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v p
  call.i path_add_point 4
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v p
  call.i path_set_kind 2
  popz.v
  push.s "built"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_name 1
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_number 1
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_kind 1
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_closed 1
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_precision 1
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_length 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushg.v p
  call.i path_get_x 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushg.v p
  call.i path_get_y 2
  call.i show_debug_message 1
  popz.v
  push.d 0.25
  conv.d.v
  pushg.v p
  call.i path_get_x 2
  call.i show_debug_message 1
  popz.v
  push.d 0.25
  conv.d.v
  pushg.v p
  call.i path_get_y 2
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  pushg.v p
  call.i path_get_x 2
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  pushg.v p
  call.i path_get_y 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v p
  call.i path_get_x 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v p
  call.i path_get_y 2
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  pushg.v p
  call.i path_get_speed 2
  call.i show_debug_message 1
  popz.v
  ; straight again, then a copy turned about its centre and moved
  pushi.e 0
  conv.i.v
  pushg.v p
  call.i path_set_kind 2
  popz.v
  pushg.v p
  call.i path_get_length 1
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_duplicate 1
  pop.v.v global.q
  pushi.e 90
  conv.i.v
  pushg.v q
  call.i path_rotate 2
  popz.v
  pushi.e 1000
  conv.i.v
  pushi.e 1000
  conv.i.v
  pushg.v q
  call.i path_shift 3
  popz.v
  pushg.v q
  call.i path_get_name 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v q
  call.i path_get_point_x 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v q
  call.i path_get_point_y 2
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushg.v q
  call.i path_get_point_speed 2
  call.i show_debug_message 1
  popz.v
  ; the chunk's path found by its name
  push.s "search"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.i
search:
  pushg.v i
  call.i path_exists 1
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf missing
  pushg.v i
  call.i path_get_name 1
  push.s "pth_square"
  conv.s.v
  set.v.v eq
  bt found
  pushg.v i
  pushi.e 1
  add.i.v
  pop.v.v global.i
  b search
missing:
  push.s "pth_square is missing"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  b done
found:
  pushg.v i
  call.i show_debug_message 1
  popz.v
  pushg.v i
  call.i path_get_kind 1
  call.i show_debug_message 1
  popz.v
  pushg.v i
  call.i path_get_closed 1
  call.i show_debug_message 1
  popz.v
  pushg.v i
  call.i path_get_precision 1
  call.i show_debug_message 1
  popz.v
  pushg.v i
  call.i path_get_length 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushg.v i
  call.i path_get_x 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushg.v i
  call.i path_get_y 2
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  pushg.v i
  call.i path_get_x 2
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  pushg.v i
  call.i path_get_y 2
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  pushg.v i
  call.i path_get_speed 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i path_get_name 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i path_get_length 1
  call.i show_debug_message 1
  popz.v
  push.d 0.75
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i path_get_x 2
  call.i show_debug_message 1
  popz.v
done:
  call.i game_end 0
  popz.v
end
