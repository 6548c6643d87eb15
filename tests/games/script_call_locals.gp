# Scripts with locals of their own called in a running game: a recursion fifteen levels deep,
# each level with a real and a text local (more levels than the structs a script keeps between
# its calls), then a throw from seven levels down caught in the event (the frames and their
# locals unwound), then the same recursion again, which finds every level's locals its own:
# deep(x) = 100 (x + 1) + x (x + 1) / 2 while each level still reads its own text.
# expect: 1605
# expect: caught
# expect: deep
# expect: 1605
# no-other: ^ERROR
# no-other: ^not caught
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_deep" deep locals 2
  entry "txl_Script_boom" boom locals 2
end
scripts
  script "txl_Script_deep" code 1
  script "txl_Script_boom" code 2
end
variables 17
  instances 2
  locals 2
end
functions 17
end
objects 17
  object "obj_calls"
  event create code 0
end
rooms 17
  room "rm_calls"
  instance 0 0 0 100001
end
strings
# The catch is at byte 4 (every instruction here is 4 bytes, 8 with an operand).
asm create
  b start
  pop.v.v self.caught               ; 4: the catch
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
  b again
start:
  pushi.e 14
  conv.i.v
  call.i txl_Script_deep 1
  call.i show_debug_message 1
  popz.v
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 6
  conv.i.v
  call.i txl_Script_boom 1
  popz.v
  push.s "not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
again:
  pushi.e 14
  conv.i.v
  call.i txl_Script_deep 1
  call.i show_debug_message 1
  popz.v
end
asm deep
  push.v argument.argument0
  pop.v.v local.a
  push.s "s"
  conv.s.v
  pop.v.v local.b
  pushl.v a
  pushi.e 0
  set.i.v gt
  bf leaf
  pushl.v a
  pushi.e 1
  sub.i.v
  call.i txl_Script_deep 1
  pushl.v a
  add.v.v
  pop.v.v local.a
leaf:
  pushl.v b
  push.s "s"
  conv.s.v
  set.v.v eq
  bf bad
  pushl.v a
  pushi.e 100
  add.i.v
  ret.v
bad:
  pushl.v a
  ret.v
end
asm boom
  push.v argument.argument0
  pop.v.v local.a
  push.s "t"
  conv.s.v
  pop.v.v local.b
  pushl.v a
  pushi.e 0
  set.i.v gt
  bf throw
  pushl.v a
  pushi.e 1
  sub.i.v
  call.i txl_Script_boom 1
  pushl.v a
  add.v.v
  ret.v
throw:
  push.s "deep"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
  pushl.v b
  ret.v
end
