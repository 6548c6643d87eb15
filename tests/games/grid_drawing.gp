# A windowed run (the offscreen driver) whose step draws a motion-planning grid of 4 x 3 cells,
# one blocked, every step: each cell is a filled rectangle in the frame's batch, drawn with the
# white texture; after 10 steps the game ends cleanly.
# expect: grid 0
# expect: Entering main loop.
# expect: drawn 10
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_drawer"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_grid"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 12
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i mp_grid_create 6
  pop.v.v self.grid
  push.s "grid "
  conv.s.v
  push.v self.grid
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  push.v self.grid
  call.i mp_grid_add_cell 3
  popz.v
  pushi.e 0
  pop.v.i self.count
end
asm step
  push.v self.grid
  call.i mp_grid_draw 1
  popz.v
  push.v self.count
  pushi.e 1
  add.i.v
  pop.v.v self.count
  push.v self.count
  pushi.e 10
  conv.i.v
  set.v.v ge
  bf done
  push.s "drawn "
  conv.s.v
  push.v self.count
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
