# Scripts of numbers, texts and locals called in a running game. mix("ab") loops four times:
# s += i * 3 (reals only), t = argument0 + argument0 (a text), u = t, t = i * 2 (the text let
# go of for a real); it shows s and t and returns u. Then unset(0) reads its local s in a loop
# before any store has reached it: the read raises, the event catches it.
# expect: 18
# expect: 6
# expect: abab
# expect: caught
# no-other: ^ERROR
# no-other: ^not caught
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_mix" mix locals 4
  entry "txl_Script_unset" unset locals 3
end
scripts
  script "txl_Script_mix" code 1
  script "txl_Script_unset" code 2
end
variables 17
  instances 1
  locals 4
end
functions 17
end
objects 17
  object "obj_slots"
  event create code 0
end
rooms 17
  room "rm_slots"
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
  exit.i
start:
  push.s "ab"
  conv.s.v
  call.i txl_Script_mix 1
  call.i show_debug_message 1
  popz.v
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i txl_Script_unset 1
  popz.v
  push.s "not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm mix
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pop.v.i local.i
loop:
  pushl.v i
  pushi.e 4
  set.i.v lt
  bf done
  pushl.v s
  pushl.v i
  pushi.e 3
  mul.i.v
  add.v.v
  pop.v.v local.s
  push.v argument.argument0
  push.v argument.argument0
  add.v.v
  pop.v.v local.t
  pushl.v t
  pop.v.v local.u
  pushl.v i
  pushi.e 2
  mul.i.v
  pop.v.v local.t
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
done:
  pushl.v s
  call.i show_debug_message 1
  popz.v
  pushl.v t
  call.i show_debug_message 1
  popz.v
  pushl.v u
  ret.v
end
asm unset
  pushi.e 0
  pop.v.i local.i
loop:
  pushl.v i
  pushi.e 2
  set.i.v lt
  bf done
  pushl.v s
  pushi.e 1
  add.i.v
  pop.v.v local.r
  pushl.v i
  pushi.e 2
  mul.i.v
  pop.v.v local.s
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
done:
  pushl.v r
  ret.v
end
