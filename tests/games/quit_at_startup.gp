# A quit signal that arrives while the game starts (here raised by an extension's init function)
# ends the game before its first frame: the game end event runs, the final walk with it, and the
# player exits; the signal is not lost when the first room starts.
# fixture: libextsig_x64.so
# expect: created
# expect: game over
# expect: library final 1
# frames: 0 0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_gameend" ctl_gameend
end
variables 17
end
extensions
  package "ExtSig"
  file "extsig.dll" init "quit_signal" final "ext_final"
  function "quit_signal" id 1
  function "ext_final" id 2
end
functions 17
end
objects 17
  object "obj_controller"
  event create code 0
  event other 3 code 1
end
rooms 17
  room "rm_main" speed 60
  instance 0 0 0 100001
end
strings
asm ctl_create
  push.s "created"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm ctl_gameend
  push.s "game over"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
