# A function registered with exception_unhandled_handler runs when an error leaves every script
# uncaught: it receives the error struct, and what it returns is the exit code. Nothing after
# the error runs and the error is not shown.
# expect: registered
# expect: handler: Variable obj_fail.never_set(100000, -2147483648) not set before reading it.
# exit: 5
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_on_error" on_error args 1
end
scripts
  script "txl_Script_on_error" code 1
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_fail"
  event create code 0
end
rooms 17
  room "rm_fail"
  instance 0 0 0 100001
end
strings
asm create
  push.i 100000
  conv.i.v
  call.i exception_unhandled_handler 1
  popz.v
  push.s "registered"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.never_set
  call.i show_debug_message 1
  popz.v
  push.s "after the error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm on_error
  push.s "handler: "
  conv.s.v
  push.v argument.argument0
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.i 5
  conv.i.v
  ret.v
end
