# Try blocks around a script that loops once (so it runs on the script machine's register form
# where that is on; scripts/test.sh runs every game a second time with it off) and then throws
# the text "zero" for 0, reads a local never set for 1 and gives twice its argument otherwise. The
# create event calls it for 0, 1 and 2 inside a try with a catch (at byte 4) around one with only
# a finally (at byte 8): a throw and a runtime error run the finally (X), then the catch with the
# value thrown or the error's message; a return runs the finally inline (F).
# expect: 0:caught X
# expect: zero
# expect: 1:caught X
# expect-match: ^local variable nope\([0-9]+\) not set before reading it\.$
# expect: 2:4 F
# expect: ###game_end###0
# no-other: ^[0-9]+:
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_step" step args 1 locals 2
end
scripts
  script "txl_Script_step" code 1
end
variables 17
  instances 5
  locals 2
end
functions 17
end
objects 17
  object "obj_trycatch"
  event create code 0
end
rooms 17
  room "rm_trycatch"
  instance 0 0 0 100001
end
strings
asm create
  b start
  b caught
  b fin
start:
  pushi.e 0
  pop.v.i self.k
loop:
  push.v self.k
  pushi.e 3
  set.i.v lt
  bf done
  push.s ""
  conv.s.v
  pop.v.v self.log
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.i 8
  conv.i.v
  push.i -1
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v self.k
  call.i txl_Script_step 1
  pop.v.v self.r
  call.i @@try_unhook@@ 0
  popz.v
  push.v self.log
  push.s "F"
  conv.s.v
  add.v.v
  pop.v.v self.log
  call.i @@try_unhook@@ 0
  popz.v
  push.v self.k
  call.i string 1
  push.s ":"
  conv.s.v
  add.v.v
  push.v self.r
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.log
  add.v.v
  call.i show_debug_message 1
  popz.v
next:
  push.v self.k
  pushi.e 1
  add.i.v
  pop.v.v self.k
  b loop
caught:
  pop.v.v self.e
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.v self.k
  call.i string 1
  push.s ":caught "
  conv.s.v
  add.v.v
  push.v self.log
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.k
  pushi.e 0
  set.i.v eq
  bt thrown
  push.v self.e
  push.v stacktop.message
  call.i show_debug_message 1
  popz.v
  b next
thrown:
  push.v self.e
  call.i show_debug_message 1
  popz.v
  b next
fin:
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.v self.log
  push.s "X"
  conv.s.v
  add.v.v
  pop.v.v self.log
  call.i @@finish_finally@@ 0
  popz.v
  exit.i
done:
  call.i game_end 0
  popz.v
end
asm step
  pushi.e 0
  pop.v.i local.z
once:
  pushl.v z
  pushi.e 1
  add.i.v
  pop.v.v local.z
  pushl.v z
  pushi.e 1
  set.i.v lt
  bt once
  push.v argument.argument0
  pushi.e 0
  set.i.v eq
  bf one
  push.s "zero"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
one:
  push.v argument.argument0
  pushi.e 1
  set.i.v eq
  bf other
  pushl.v nope
  ret.v
other:
  push.v argument.argument0
  pushi.e 2
  mul.i.v
  ret.v
end
