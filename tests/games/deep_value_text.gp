# Text and comparison of arrays nested deeper than the player's stack carries end in the runtime
# error "Stack overflow", which a try block catches, and the game goes on. string() and
# show_debug_message of 100,000 arrays one inside the other raise it; an array that holds itself
# prints the recursion warning for itself; array_equals compares two separately built arrays
# 1,000 levels deep element by element (true), and two arrays that each hold themselves raise the
# error. The deep array is let go of and collected afterwards.
# expect: string caught: Stack overflow
# expect: show_debug_message caught: Stack overflow
# expect: self: [ "Warning: recursive array found" ]
# expect: array_equals 1000: 1
# expect: array_equals cycle caught: Stack overflow
# expect: goes on
# expect: let go
# no-other: ^(string|show_debug_message|self|array_equals|goes on|let go)
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "setup" setup
  entry "v_string" v_string
  entry "v_message" v_message
  entry "v_self" v_self
  entry "v_equal" v_equal
  entry "v_equal_self" v_equal_self
  entry "v_after" v_after
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_setup"
  event create code 0
  object "obj_v_string"
  event create code 1
  object "obj_v_message"
  event create code 2
  object "obj_v_self"
  event create code 3
  object "obj_v_equal"
  event create code 4
  object "obj_v_equal_self"
  event create code 5
  object "obj_v_after"
  event create code 6
end
rooms 17
  room "rm_deep"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
  instance 5 0 0 100006
  instance 6 0 0 100007
end
strings
asm setup
  ; deep = [[[...[0]...]]]: 100,000 arrays around [0]
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.deep
  push.i 0
  pop.v.i self.i
deep:
  push.v self.i
  push.i 100000
  set.i.v lt
  bf deep_done
  push.v global.deep
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.deep
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b deep
deep_done:
  ; p and q: two arrays alike, 1,000 levels around [0]
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.p
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.q
  push.i 0
  pop.v.i self.i
pq:
  push.v self.i
  push.i 1000
  set.i.v lt
  bf pq_done
  push.v global.p
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.p
  push.v global.q
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.q
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b pq
pq_done:
  ; s holds itself; so does t
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.s
  push.v global.s
  pushi.e 0
  conv.i.v
  push.v global.s
  call.i array_set 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.t
  push.v global.t
  pushi.e 0
  conv.i.v
  push.v global.t
  call.i array_set 3
  popz.v
end
asm v_string
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "string caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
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
  push.v global.deep
  call.i string 1
  call.i string_length 1
  pop.v.v self.r
  push.s "string: "
  conv.s.v
  push.v self.r
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm v_message
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "show_debug_message caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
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
  push.v global.deep
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm v_self
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "self caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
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
  push.v global.s
  call.i string 1
  pop.v.v self.r
  push.s "self: "
  conv.s.v
  push.v self.r
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm v_equal
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "array_equals caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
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
  push.v global.q
  push.v global.p
  call.i array_equals 2
  pop.v.v self.r
  push.s "array_equals 1000: "
  conv.s.v
  push.v self.r
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm v_equal_self
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "array_equals cycle caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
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
  push.v global.t
  push.v global.s
  call.i array_equals 2
  pop.v.v self.r
  push.s "array_equals cycle: "
  conv.s.v
  push.v self.r
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm v_after
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "after caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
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
  push.s "goes on"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.deep
  call.i gc_collect 0
  popz.v
  push.s "let go"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
