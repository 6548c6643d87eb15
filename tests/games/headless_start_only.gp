# With "-headless" the player runs start-up only: the first room starts (create and room start
# events run) and the run ends without a frame, so the step event that would end the game with
# exit code 3 never runs and the exit code is 0. (This test runs headless: no run-for.)
# expect: create
# expect: room start
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "room_start" room_start
  entry "step" step
end
variables 17
end
functions 17
end
objects 17
  object "obj_once"
  event create code 0
  event other 4 code 1
  event step code 2
end
rooms 17
  room "rm_once"
  instance 0 0 0 100001
end
strings
asm create
  push.s "create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm room_start
  push.s "room start"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm step
  push.s "step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  call.i game_end 1
  popz.v
end
