# os_type is read-only: a game that assigns it stops with the machine's error (exit code 1), after
# reading it as os_linux (6).
# expect: 6
# expect: unable to set built in variable os_type
# exit: 1
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  instances 0
end
functions 17
end
objects 17
  object "obj_os"
  event create code 0
end
rooms 17
  room "rm_os"
  instance 0 0 0 100001
end
strings
asm create
  push.v builtin.os_type
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v builtin.os_type
end
