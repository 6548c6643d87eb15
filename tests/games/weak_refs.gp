# Weak references to a struct: two are made to one struct (each alive); one is let go of, and
# after the collection a later frame asks for, the other is still alive and the struct's member
# intact; a third is made then, and once the struct itself is let go of and collected every weak
# reference left reads as dead.
# expect: two made: 1 1
# expect: one let go: 1 crate
# expect: a third: 1
# expect: struct let go: 0 0
# expect: ###game_end###0
# no-other: ERROR
# run-for: 20
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 5
  instances 2
end
functions 17
end
objects 17
  object "obj_weak"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_weak"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.frames
  push.s "crate"
  conv.s.v
  push.s "name"
  conv.s.v
  call.i @@NewObject@@ 2
  pop.v.v global.box
  pushg.v box
  call.i weak_ref_create 1
  pop.v.v global.w1
  pushg.v box
  call.i weak_ref_create 1
  pop.v.v global.w2
  push.s "two made: "
  conv.s.v
  pushg.v w1
  call.i weak_ref_alive 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushg.v w2
  call.i weak_ref_alive 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.w2
  call.i gc_collect 0
  popz.v
end
asm step
  pushg.v frames
  pushi.e 1
  add.i.v
  pop.v.v global.frames
  pushg.v frames
  pushi.e 20
  set.i.v eq
  bf later
  push.s "one let go: "
  conv.s.v
  pushg.v w1
  call.i weak_ref_alive 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushg.v box
  push.v stacktop.name
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushg.v box
  call.i weak_ref_create 1
  pop.v.v global.w3
  push.s "a third: "
  conv.s.v
  pushg.v w3
  call.i weak_ref_alive 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.box
  call.i gc_collect 0
  popz.v
  exit.i
later:
  pushg.v frames
  pushi.e 40
  set.i.v eq
  bf done
  push.s "struct let go: "
  conv.s.v
  pushg.v w1
  call.i weak_ref_alive 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushg.v w3
  call.i weak_ref_alive 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
  exit.i
end
