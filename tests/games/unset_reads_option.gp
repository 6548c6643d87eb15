# With the game's option 22 a read of a variable that holds no value gives 12345678.9 instead of
# the "not set before reading it" error: an instance variable (and one in arithmetic), a local, a
# global by both of its reads and a struct's member. A variable set afterwards reads its value,
# and an array read past its end still fails with its own error.
# expect: 12345678.90
# expect: 12345679.90
# expect: 12345678.90
# expect: 12345678.90
# expect: 12345678.90
# expect: 12345678.90
# expect: 7
# expect: Push :: Execution Error - Variable Index [5] out of range [1] - -1.arr(100004,5)
# no-other: ^[0-9.]+$
# no-other: not set before reading
# exit: 1
header GEN8
  version 17
  rooms 0
end
options words
  flags 4 9 22
end
codes 17
  entry "create" create locals 1
end
variables 17
  instances 3
  locals 1
end
functions 17
end
objects 17
  object "obj_reads"
  event create code 0
end
rooms 17
  room "rm_reads"
  instance 0 0 0 100001
end
strings
asm create
  push.v self.never_set
  call.i show_debug_message 1
  popz.v
  push.v self.never_set
  pushi.e 1
  add.i.v
  call.i show_debug_message 1
  popz.v
  pushl.v never_local
  call.i show_debug_message 1
  popz.v
  pushg.v never_global
  call.i show_debug_message 1
  popz.v
  push.v global.never_global
  call.i show_debug_message 1
  popz.v
  call.i @@NewObject@@ 0
  push.v stacktop.never_member
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  pop.v.i self.never_set
  push.v self.never_set
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  pop.v.v self.arr[]
  pushi.e 5
  push.v self.arr[]
  call.i show_debug_message 1
  popz.v
end
