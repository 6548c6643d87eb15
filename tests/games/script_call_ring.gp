# Scripts a running game calls in shapes the script machine once kept on its slower path: two
# scripts calling each other in a ring (whether 21 and 10 are even), a script that only returns its
# argument, one whose loop goes back to its first instruction (counting self.k down from 3), and a
# negated && join (whether 7 lies outside 2..5). The code after a return, which no jump reaches,
# never runs.
# expect: odd
# expect: even
# expect: 42
# expect: 103
# expect: 1
# no-other: ^ERROR
# no-other: ^never
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_even" even
  entry "txl_Script_odd" odd
  entry "txl_Script_same" same
  entry "txl_Script_down" down
  entry "txl_Script_outside" outside
end
scripts
  script "txl_Script_even" code 1
  script "txl_Script_odd" code 2
  script "txl_Script_same" code 3
  script "txl_Script_down" code 4
  script "txl_Script_outside" code 5
end
variables 17
  instances 1
  locals 0
end
functions 17
end
objects 17
  object "obj_ring"
  event create code 0
end
rooms 17
  room "rm_ring"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 21
  conv.i.v
  call.i txl_Script_even 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  call.i txl_Script_even 1
  call.i show_debug_message 1
  popz.v
  pushi.e 42
  conv.i.v
  call.i txl_Script_same 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pop.v.v self.k
  call.i txl_Script_down 0
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  call.i txl_Script_outside 1
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm even
  push.v argument.argument0
  pushi.e 0
  set.i.v le
  bf rec
  push.s "even"
  conv.s.v
  ret.v
  push.s "never"
  conv.s.v
  call.i show_debug_message 1
  popz.v
rec:
  push.v argument.argument0
  pushi.e 1
  sub.i.v
  call.i txl_Script_odd 1
  ret.v
end
asm odd
  push.v argument.argument0
  pushi.e 0
  set.i.v le
  bf rec
  push.s "odd"
  conv.s.v
  ret.v
rec:
  push.v argument.argument0
  pushi.e 1
  sub.i.v
  call.i txl_Script_even 1
  ret.v
end
asm same
  push.v argument.argument0
  ret.v
end
asm down
top:
  push.v self.k
  pushi.e 1
  sub.i.v
  pop.v.v self.k
  push.v self.k
  pushi.e 0
  set.i.v gt
  bt top
  push.v self.k
  pushi.e 103
  add.i.v
  ret.v
end
asm outside
  push.v argument.argument0
  pushi.e 2
  set.i.v gt
  bf no
  push.v argument.argument0
  pushi.e 5
  set.i.v lt
  b test
no:
  push.e 0
test:
  not.b.b
  bf inside
  push.d 1
  conv.d.v
  ret.v
inside:
  push.d 0
  conv.d.v
  ret.v
end
