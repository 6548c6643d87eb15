# An instance follows a path of the "PATH" chunk step by step. Its create event starts the path
# with path_start (speed 10, end action 0 "stop", absolute: the instance jumps to the path's
# start); each frame's motion stage moves it 10 pixels along (10, 10) - (50, 10) - (50, 50), and
# its end step prints where it stands. On the eighth step it reaches the end, the path stops
# (path_index -1) and the game ends.
# expect: 10
# expect: 10
# expect: Entering main loop.
# expect: 20
# expect: 10
# expect: 30
# expect: 10
# expect: 40
# expect: 10
# expect: 50
# expect: 10
# expect: 50
# expect: 20
# expect: 50
# expect: 30
# expect: 50
# expect: 40
# expect: 50
# expect: 50
# expect: ended
# expect: ###game_end###0
# no-other: ^[0-9]+$
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "end_step" end_step
end
variables 17
  instances 0
end
functions 17
end
paths
  path "pth_walk" closed false
  point 10 10
  point 50 10
  point 50 50
end
objects 17
  object "obj_walker"
  event create code 0
  event step end code 1
end
rooms 17
  room "rm_walk"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i path_start 4
  popz.v
  push.v self.x
  call.i show_debug_message 1
  popz.v
  push.v self.y
  call.i show_debug_message 1
  popz.v
end
asm end_step
  push.v self.x
  call.i show_debug_message 1
  popz.v
  push.v self.y
  call.i show_debug_message 1
  popz.v
  push.v self.path_index
  pushi.e -1
  conv.i.v
  set.v.v eq
  bf going
  push.s "ended"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
going:
end
