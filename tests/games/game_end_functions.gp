# The game-end functions of "QVEN" run once: a second game_end only requests the end. The
# function also calls game_end, which does nothing while the functions run. The room code counts
# the runs after both calls.
# expect: ###game_end###0
# expect: qven
# expect: ###game_end###4
# expect: 1
# no-other: ^(qven|###game_end###.*|[0-9]+)$
# exit: 4
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
  entry "qven" qven
end
variables 17
  globals 1
end
functions 17
end
chunk QVEN
  u32 1
  u32 1
end
rooms 17
  room "rm_only" code 0
end
strings
asm room_code
  pushi.e 0
  pop.v.i global.runs
  call.i game_end 0
  popz.v
  pushi.e 4
  conv.i.v
  call.i game_end 1
  popz.v
  pushg.v runs
  call.i show_debug_message 1
  popz.v
end
asm qven
  pushg.v runs
  pushi.e 1
  add.i.v
  pop.v.v global.runs
  push.s "qven"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
