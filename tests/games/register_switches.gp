# Switches on a value of every kind, each in a loop of one turn of a script of its own (so on the
# script machine's register form where it is on; scripts/test.sh runs every game a second time
# with it off), called from a loop of the create event: num(v) a switch over numbers (2 falls into
# the default, which lies between the cases; -1; 4.0 a real constant falling into 7), word(v) one
# over texts ("idle", "walk", "" and no default), far(v) one over keys too far apart for a table
# (0, 1000, -500, 70000). Each line is the value's number, then num, word and far of it. The
# values: 2, -1, 4.0, 7, 3, 2.5, 2 within the tolerance, an int64 7, true, the text "2" (the
# compare reads it as the number), undefined, a struct, "idle", "walk", "", "Idle", 1000, 70000,
# -500 and 999.
# expect: 0:11 0 0
# expect: 1:100 0 0
# expect: 2:11000 0 0
# expect: 3:10000 0 0
# expect: 4:10 0 0
# expect: 5:10 0 0
# expect: 6:11 0 0
# expect: 7:10000 0 0
# expect: 8:10 0 0
# expect: 9:11 0 0
# expect: 10:10 0 0
# expect: 11:10 0 0
# expect: 12:10 1 0
# expect: 13:10 2 0
# expect: 14:10 3 0
# expect: 15:10 0 0
# expect: 16:10 0 2
# expect: 17:10 0 4
# expect: 18:10 0 3
# expect: 19:10 0 0
# expect: ###game_end###0
# no-other: ^[0-9]+:
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 3
  entry "txl_Script_num" num args 1 locals 2
  entry "txl_Script_word" word args 1 locals 2
  entry "txl_Script_far" far args 1 locals 2
  entry "txl_Script_pt" pt
  entry "txl_Script_none" none
end
scripts
  script "txl_Script_num" code 1
  script "txl_Script_word" code 2
  script "txl_Script_far" code 3
  script "txl_Script_pt" code 4 constructor
  script "txl_Script_none" code 5
end
variables 17
  instances 1
  locals 3
end
functions 17
end
objects 17
  object "obj_switches"
  event create code 0
end
rooms 17
  room "rm_switches"
  instance 0 0 0 100001
end
strings
asm create
  push.i 999
  conv.i.v
  push.i -500
  conv.i.v
  push.i 70000
  conv.i.v
  push.i 1000
  conv.i.v
  push.s "Idle"
  conv.s.v
  push.s ""
  conv.s.v
  push.s "walk"
  conv.s.v
  push.s "idle"
  conv.s.v
  push.i 100003
  conv.i.v
  call.i @@NewTXLObject@@ 1
  call.i txl_Script_none 0
  push.s "2"
  conv.s.v
  pushi.e 1
  conv.i.b
  conv.b.v
  push.l 7
  conv.l.v
  push.d 2.0000000001
  conv.d.v
  push.d 2.5
  conv.d.v
  pushi.e 3
  conv.i.v
  pushi.e 7
  conv.i.v
  push.d 4
  conv.d.v
  pushi.e -1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i @@NewTXLArray@@ 20
  pop.v.v local.vals
  pushi.e 0
  pop.v.i local.k
loop:
  pushl.v k
  pushi.e 20
  set.i.v lt
  bf done
  pushl.v k
  call.i string 1
  push.s ":"
  conv.s.v
  add.v.v
  pushl.v k
  conv.v.i
  push.v local.vals[]
  call.i txl_Script_num 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushl.v k
  conv.v.i
  push.v local.vals[]
  call.i txl_Script_word 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushl.v k
  conv.v.i
  push.v local.vals[]
  call.i txl_Script_far 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushl.v k
  pushi.e 1
  add.i.v
  pop.v.v local.k
  b loop
done:
  call.i game_end 0
  popz.v
end
asm num
  pushi.e 0
  pop.v.i local.r
  pushi.e 0
  pop.v.i local.i
top:
  pushl.v i
  pushi.e 1
  set.i.v lt
  bf out
  push.v argument.argument0
  dup.v 0
  pushi.e 2
  set.i.v eq
  bt c2
  dup.v 0
  pushi.e -1
  set.i.v eq
  bt cm1
  dup.v 0
  push.d 4
  set.d.v eq
  bt c4
  dup.v 0
  pushi.e 7
  set.i.v eq
  bt c7
  b dflt
c2:
  pushl.v r
  push.i 1
  add.i.v
  pop.v.v local.r
dflt:
  pushl.v r
  push.i 10
  add.i.v
  pop.v.v local.r
  b fin
cm1:
  pushl.v r
  push.i 100
  add.i.v
  pop.v.v local.r
  b fin
c4:
  pushl.v r
  push.i 1000
  add.i.v
  pop.v.v local.r
c7:
  pushl.v r
  push.i 10000
  add.i.v
  pop.v.v local.r
fin:
  popz.v
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b top
out:
  pushl.v r
  ret.v
end
asm word
  pushi.e 0
  pop.v.i local.r
  pushi.e 0
  pop.v.i local.i
top:
  pushl.v i
  pushi.e 1
  set.i.v lt
  bf out
  push.v argument.argument0
  dup.v 0
  push.s "idle"
  set.s.v eq
  bt w1
  dup.v 0
  push.s "walk"
  set.s.v eq
  bt w2
  dup.v 0
  push.s ""
  set.s.v eq
  bt w3
  b fin
w1:
  push.i 1
  pop.v.i local.r
  b fin
w2:
  push.i 2
  pop.v.i local.r
  b fin
w3:
  push.i 3
  pop.v.i local.r
  b fin
fin:
  popz.v
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b top
out:
  pushl.v r
  ret.v
end
asm far
  pushi.e 0
  pop.v.i local.r
  pushi.e 0
  pop.v.i local.i
top:
  pushl.v i
  pushi.e 1
  set.i.v lt
  bf out
  push.v argument.argument0
  dup.v 0
  pushi.e 0
  set.i.v eq
  bt f1
  dup.v 0
  push.i 1000
  set.i.v eq
  bt f2
  dup.v 0
  push.i -500
  set.i.v eq
  bt f3
  dup.v 0
  push.i 70000
  set.i.v eq
  bt f4
  b fin
f1:
  push.i 1
  pop.v.i local.r
  b fin
f2:
  push.i 2
  pop.v.i local.r
  b fin
f3:
  push.i 3
  pop.v.i local.r
  b fin
f4:
  push.i 4
  pop.v.i local.r
  b fin
fin:
  popz.v
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b top
out:
  pushl.v r
  ret.v
end
asm pt
  pushi.e 1
  pop.v.i self.x
end
asm none
  exit.i
end
