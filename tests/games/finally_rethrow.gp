# An exception passing through a finally block goes on outward with its value: the inner try
# block has only a finally, the outer one catches. The finally runs, then the outer catch gets
# the thrown text, not undefined; the code after the finally never runs.
# expect: finally ran
# expect: caught
# expect: boom
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_try"
  event create code 0
end
rooms 17
  room "rm_try"
  instance 0 0 0 100001
end
strings
# The handler offsets are byte offsets into this block: the outer catch at 4, the inner
# finally at 84 (every instruction here is 4 bytes, 8 with an operand).
asm create
  b start
  pop.v.v self.caught               ; 4: the outer catch
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.caught
  call.i show_debug_message 1
  popz.v
  exit.i
  popz.v                            ; 84: the inner finally, the exception on the stack
  call.i @@try_unhook@@ 0
  popz.v
  push.s "finally ran"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@finish_finally@@ 0
  popz.v
  push.s "after the finally"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.i 84
  conv.i.v
  push.i -1
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "boom"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
  push.s "after the throw"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
