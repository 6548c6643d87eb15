# Instances plan their way toward goals around solid 16x16 walls, and a grid plans a route.
# The instances' creation runs first; the room's code then makes a 10 x 5 grid of 32-pixel cells
# over the walls at x 160 (rows 0 to 2), reads blocked and free cells (one past the right edge
# reads -1), routes (16, 16) to (300, 16) around the walls (15 cell steps: start, 14 centres,
# goal; with diagonals 10 points), fails for a goal on a wall and leaves the path, fails once
# rows 3 and 4 are blocked too, makes no grid for a zero cell size and reuses slot 0 after
# destroying the grid.
# A walker at (100, 200) plans a potential path to (200, 200) around the wall column at x 150
# (y 184 to 231) and stays put; factor 0 plans nothing; stepping each frame it arrives. A liner
# at (100, 320) plans a linear path to (300, 320): a wall at x 150 stops it at 132 (positions
# 100, 104, ..., 132), and stepping each frame it stands at 132 by frame 60.
# expect: potential path
# expect: 1
# expect: 100
# expect: 0
# expect: linear path
# expect: 0
# expect: 9
# expect: 104
# expect: 100
# expect: 0
# expect: -1
# expect: -1
# expect: 0
# expect: -1
# expect: 1
# expect: 16
# expect: 1
# expect: 10
# expect: 0
# expect: 10
# expect: 0
# expect: -1
# expect: 0
# expect: grid done
# expect: arrived
# expect: 200
# expect: 200
# expect: liner
# expect: 132
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "room_code" room_code
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "walker_create" walker_create
  entry "walker_step" walker_step
  entry "liner_create" liner_create
  entry "liner_step" liner_step
end
variables 17
  globals 7
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 1
  event step begin code 2
  object "obj_wall" sprite 0 solid true
  object "obj_walker" sprite 0
  event create code 3
  event step normal code 4
  object "obj_liner" sprite 0
  event create code 5
  event step normal code 6
end
rooms 17
  room "rm_plan" speed 60 code 0
  instance 0 0 0 100001
  instance 1 160 0 100002
  instance 1 160 32 100003
  instance 1 160 64 100004
  instance 1 150 184 100005
  instance 1 150 200 100006
  instance 1 150 216 100007
  instance 1 150 320 100008
  instance 2 100 200 100009
  instance 3 100 320 100010
end
strings
asm room_code
  pushi.e 32
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i mp_grid_create 6
  pop.v.v global.g
  pushg.v g
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v g
  call.i mp_grid_add_instances 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v g
  call.i mp_grid_get_cell 3
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v g
  call.i mp_grid_get_cell 3
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v g
  call.i mp_grid_get_cell 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  pushg.v g
  call.i mp_grid_get_cell 3
  call.i show_debug_message 1
  popz.v
  call.i path_add 0
  pop.v.v global.p
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 300
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v p
  pushg.v g
  call.i mp_grid_path 7
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_number 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 300
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v p
  pushg.v g
  call.i mp_grid_path 7
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_number 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 176
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v p
  pushg.v g
  call.i mp_grid_path 7
  call.i show_debug_message 1
  popz.v
  pushg.v p
  call.i path_get_number 1
  call.i show_debug_message 1
  popz.v
  pushi.e 96
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 159
  conv.i.v
  pushi.e 319
  conv.i.v
  pushg.v g
  call.i mp_grid_add_rectangle 5
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 300
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v p
  pushg.v g
  call.i mp_grid_path 7
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i mp_grid_destroy 1
  popz.v
  pushi.e 8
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
  call.i mp_grid_create 6
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i mp_grid_create 6
  call.i show_debug_message 1
  popz.v
  push.s "grid done"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.arrived
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 90
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm walker_create
  call.i path_add 0
  pop.v.v global.wp
  push.s "potential path"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 200
  conv.i.v
  pushg.v wp
  call.i mp_potential_path 6
  call.i show_debug_message 1
  popz.v
  push.v self.x
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 200
  conv.i.v
  pushg.v wp
  call.i mp_potential_path 6
  call.i show_debug_message 1
  popz.v
end
asm walker_step
  pushg.v arrived
  pushi.e 0
  conv.i.v
  set.v.v ne
  bt done
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 200
  conv.i.v
  call.i mp_potential_step 4
  conv.v.b
  bf done
  push.s "arrived"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.x
  call.i show_debug_message 1
  popz.v
  push.v self.y
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  pop.v.i global.arrived
done:
end
asm liner_create
  call.i path_add 0
  pop.v.v global.lp
  push.s "linear path"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 320
  conv.i.v
  pushi.e 300
  conv.i.v
  pushg.v lp
  call.i mp_linear_path 5
  call.i show_debug_message 1
  popz.v
  pushg.v lp
  call.i path_get_number 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v lp
  call.i path_get_point_x 2
  call.i show_debug_message 1
  popz.v
  push.v self.x
  call.i show_debug_message 1
  popz.v
end
asm liner_step
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 320
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i mp_linear_step 4
  popz.v
  pushg.v frame
  pushi.e 60
  conv.i.v
  set.v.v eq
  bf done
  push.s "liner"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.x
  call.i show_debug_message 1
  popz.v
done:
end
