# The game's global initialisation code runs in order until a game end is requested: the first
# code asks for the end, so the second never runs and the global keeps the first one's text
# (the running player never told script preparation when a game end was pending).
# expect: first only
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "init_first" init_first
  entry "init_second" init_second
end
chunk GLOB
  u32 2
  u32 1
  u32 2
end
variables 17
  globals 1
  instances 2
end
functions 17
end
objects 17
  object "obj_report"
  event create code 0
end
rooms 17
  room "rm_report"
  instance 0 0 0 100001
end
strings
asm create
  pushg.v stage
  call.i show_debug_message 1
  popz.v
end
asm init_first
  push.s "first only"
  pop.v.s global.stage
  call.i game_end 0
  popz.v
end
asm init_second
  push.s "second ran"
  pop.v.s global.stage
end
