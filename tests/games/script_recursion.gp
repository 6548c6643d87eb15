# A script that calls itself through script_execute without end: every call is a run of its own
# on the native stack as well as the value stack. The player stops it with the runtime error
# "Stack overflow" in the script (the game's error report, exit code 1) instead of crashing when
# the native stack runs out. The create event's code after the call never runs.
# expect: before
# expect: Stack overflow
# expect: at txl_Script_again
# no-other: ^after
# exit: 1
# run-for: 10
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "rec_create" rec_create
  entry "txl_Script_again" again
end
variables 17
  instances 0
end
functions 17
end
scripts
  script "txl_Script_again" 1
end
objects 17
  object "obj_rec"
  event create code 0
end
rooms 17
  room "rm_rec"
  instance 0 0 0 100001
end
strings
asm rec_create
  push.s "before"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.i 100000
  conv.i.v
  call.i script_execute 1
  popz.v
  push.s "after"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm again
  push.i 100000
  conv.i.v
  call.i script_execute 1
  popz.v
end
