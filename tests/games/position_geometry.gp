# The position builtins in a running game: containment rules on numbers (edges, corners, reversed
# corners, degenerate triangles, touching shapes), the grid test's tolerance and ignored axes, and
# the distances of the one instance of the room, which has no other instance to measure against.
# expect: [ 1,1,0,0,1,1,0,1,0,1,0 ]
# expect: [ 1,2,0,1,2,2,2,1,2,2,0,0,1,1,2,0 ]
# expect: [ 1,1,1 ]
# expect: [ 0,0,1 ]
# expect: [ 1000000,1000000,1000000,1000000,5,0 ]
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  globals 0
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
end
rooms 17
  room "rm_position"
  instance 0 10 20 100001
end
strings
asm create
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 4.1
  conv.d.v
  push.d 3
  conv.d.v
  call.i point_in_circle 5
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 4
  conv.d.v
  push.d 3
  conv.d.v
  call.i point_in_circle 5
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 5
  conv.d.v
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  push.d 1
  conv.d.v
  call.i point_in_triangle 8
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  push.d 1
  conv.d.v
  call.i point_in_triangle 8
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 5
  conv.d.v
  call.i point_in_triangle 8
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  call.i point_in_triangle 8
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i point_in_triangle 8
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 11
  conv.d.v
  call.i point_in_rectangle 6
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 5
  conv.d.v
  push.d 5
  conv.d.v
  call.i point_in_rectangle 6
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  call.i point_in_rectangle 6
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 5
  conv.d.v
  call.i point_in_rectangle 6
  call.i "@@NewTXLArray@@" 11
  call.i show_debug_message 1
  popz.v
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  push.d 30
  conv.d.v
  push.d 20
  conv.d.v
  push.d 20
  conv.d.v
  call.i rectangle_in_circle 7
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i rectangle_in_circle 7
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  push.d 1
  conv.d.v
  push.d -1
  conv.d.v
  push.d -1
  conv.d.v
  call.i rectangle_in_circle 7
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 4
  conv.d.v
  push.d 3
  conv.d.v
  push.d -4
  conv.d.v
  push.d -3
  conv.d.v
  call.i rectangle_in_circle 7
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 5
  conv.d.v
  push.d 5
  conv.d.v
  call.i rectangle_in_triangle 10
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 30
  conv.d.v
  push.d 30
  conv.d.v
  push.d 20
  conv.d.v
  push.d 20
  conv.d.v
  call.i rectangle_in_triangle 10
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 5
  conv.d.v
  push.d 5
  conv.d.v
  push.d -5
  conv.d.v
  push.d -5
  conv.d.v
  call.i rectangle_in_triangle 10
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d -5
  conv.d.v
  push.d -5
  conv.d.v
  call.i rectangle_in_triangle 10
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 2
  conv.d.v
  push.d 2
  conv.d.v
  push.d 1
  conv.d.v
  push.d 1
  conv.d.v
  call.i rectangle_in_triangle 10
  push.d 2
  conv.d.v
  push.d 2
  conv.d.v
  push.d 1
  conv.d.v
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  call.i rectangle_in_rectangle 8
  push.d 6
  conv.d.v
  push.d 10
  conv.d.v
  push.d 4
  conv.d.v
  push.d 0
  conv.d.v
  push.d 15
  conv.d.v
  push.d 6
  conv.d.v
  push.d -5
  conv.d.v
  push.d 4
  conv.d.v
  call.i rectangle_in_rectangle 8
  push.d 4
  conv.d.v
  push.d 4
  conv.d.v
  push.d 2
  conv.d.v
  push.d 2
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i rectangle_in_rectangle 8
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 4
  conv.d.v
  push.d 4
  conv.d.v
  push.d 2
  conv.d.v
  push.d 2
  conv.d.v
  call.i rectangle_in_rectangle 8
  push.d 10
  conv.d.v
  push.d 20
  conv.d.v
  push.d 0
  conv.d.v
  push.d 11
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i rectangle_in_rectangle 8
  push.d 10
  conv.d.v
  push.d 20
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i rectangle_in_rectangle 8
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i rectangle_in_rectangle 8
  call.i "@@NewTXLArray@@" 16
  call.i show_debug_message 1
  popz.v
  push.d 32
  pop.v.d self.y
  push.d 32.0005
  pop.v.d self.x
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i place_snapped 2
  push.d 0
  conv.d.v
  push.d 16
  conv.d.v
  call.i place_snapped 2
  push.d 16
  conv.d.v
  push.d 16
  conv.d.v
  call.i place_snapped 2
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  push.d 32.002
  pop.v.d self.x
  push.d 4
  conv.d.v
  push.d 0
  conv.d.v
  call.i place_snapped 2
  push.d 5
  conv.d.v
  push.d 0
  conv.d.v
  call.i place_snapped 2
  push.d 16
  conv.d.v
  push.d 16
  conv.d.v
  call.i place_snapped 2
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  push.d 10
  pop.v.d self.x
  push.d 32
  conv.d.v
  push.d 10
  conv.d.v
  call.i distance_to_point 2
  push.d 36
  conv.d.v
  push.d 13
  conv.d.v
  call.i distance_to_point 2
  push.d 100002
  conv.d.v
  call.i distance_to_object 1
  push.d 0
  conv.d.v
  call.i distance_to_object 1
  push.d -1
  conv.d.v
  call.i distance_to_object 1
  push.d -3
  conv.d.v
  call.i distance_to_object 1
  call.i "@@NewTXLArray@@" 6
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
