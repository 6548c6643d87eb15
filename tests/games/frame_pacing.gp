# The running player paces a 30-fps game: no frame starts before the one before it began a period
# (1/30 s) ago, so the 30 frames from the second step to the 32nd take at least a second on the
# player's own clock (get_timer); an unpaced loop runs them in milliseconds. A busy machine can only
# make them take longer, so the check allows a tenth for the clock readings' place in the frame and
# nothing else. The game ends itself in its 32nd step.
# run-for: 60
# expect: Entering main loop.
# expect: paced
# expect: ###game_end###0
# no-other: ^too fast
# frames: 31 31
# exit: 0
header GEN8
  version 17
  major 2
  speed 30
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 2
  instances 0
end
functions 17
end
objects 17
  object "obj_clock"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_paced" speed 30
  instance 0 0 0 100001
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.start
end
asm ctl_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf notfirst
  call.i get_timer 0
  pop.v.v global.start
  b done
notfirst:
  pushg.v frame
  pushi.e 32
  conv.i.v
  set.v.v eq
  bf done
; 30 periods of 1/30 s are 1,000,000 microseconds; a tenth less is allowed
  call.i get_timer 0
  pushg.v start
  sub.v.v
  push.i 900000
  conv.i.v
  set.v.v ge
  bf fast
  push.s "paced"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  b finish
fast:
  push.s "too fast"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i get_timer 0
  pushg.v start
  sub.v.v
  call.i show_debug_message 1
  popz.v
finish:
  call.i game_end 0
  popz.v
done:
end
