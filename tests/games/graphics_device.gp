# A windowed run (the offscreen driver) makes the device on the software rasteriser and presents
# every frame; the offscreen display reports no refresh rate, so the first vertical-blank wait
# finds no output and pacing reverts to sleeping: frames keep coming, and paced, the 10 frames from
# the second step to the 12th take at least 10/60 s on the player's own clock, less a tenth for
# where in the frame the clock is read (a busy machine only makes them longer). The game ends
# itself in its 12th step.
# run-for: 60
# expect: Entering main loop.
# expect: paced
# expect: ###game_end###0
# no-other: ^too fast
# expect-debug: GR_D3D_Init()
# expect-debug: DirectX11: Using warp device
# expect-debug: Vsync timing not supported in this output configuration - reverting to sleep-based timing
# frames: 11 11
# exit: 0
header GEN8
  version 17
  major 2
  speed 60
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
  room "rm_device" speed 60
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
  pushi.e 12
  conv.i.v
  set.v.v eq
  bf done
; 10 periods of 1/60 s are 166,667 microseconds; a tenth less is allowed
  call.i get_timer 0
  pushg.v start
  sub.v.v
  push.i 150000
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
