# The game's start ends with the memory in use on the release console: the first room's create
# event runs, then "Total memory used = N(0xHEX) bytes", then the main loop starts. game_restart
# in the first step starts the game again, and that start reports the memory once more; the
# second step ends the game.
# expect: create
# expect-match: ^Total memory used = [0-9]+\(0x[0-9a-f]+\) bytes$
# expect: Entering main loop.
# expect: step 1
# expect: create
# expect-match: ^Total memory used = [0-9]+\(0x[0-9a-f]+\) bytes$
# expect: step 2
# expect: ###game_end###0
# no-other: ^Total memory used
# no-other: ^create|^step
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
end
variables 17
  globals 1
end
functions 17
end
objects 17
  object "obj_start"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_start"
  instance 0 0 0 100001
end
strings
asm create
  push.s "create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "steps"
  conv.s.v
  call.i variable_global_exists 1
  conv.v.b
  bt counted
  pushi.e 0
  pop.v.i global.steps
counted:
end
asm step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  push.s "step "
  conv.s.v
  pushg.v steps
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  pushg.v steps
  pushi.e 1
  set.i.v eq
  bf not_first
  call.i game_restart 0
  popz.v
  b done
not_first:
  call.i game_end 0
  popz.v
done:
end
