# Shapes of game code in a running game: a text built by appending to a local, a script run by
# its index (script_execute), a member array of self read by element and whole, a with-block on
# self, string_replace_all, a two-level read of an array argument, array_push and array_pop, a
# struct literal used as a dictionary (a count kept by variable_struct_exists / _get / _set).
# expect: abcdcdcdcd
# expect: 4
# expect: 60
# expect: with
# expect: Hi Bo, Bo!
# expect: 42
# expect: 8
# expect: 7
# no-other: ^ERROR
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 7
  entry "txl_Script_diff" diff
  entry "txl_Script_cell" cell
  entry "txl_Struct_tally" tally
end
scripts
  script "txl_Script_diff" code 1
  script "txl_Script_cell" code 2
  script "txl_Struct_tally" code 3 constructor
end
variables 17
  instances 2
  locals 7
end
functions 17
end
objects 17
  object "obj_shapes"
  event create code 0
end
rooms 17
  room "rm_shapes"
  instance 0 0 0 100001
end
strings
asm create
  push.s "a"
  conv.s.v
  push.s "b"
  add.s.v
  pop.v.v local.s
  pushi.e 0
  pop.v.i local.i
grow:
  pushl.v i
  pushi.e 4
  set.i.v lt
  bf grown
  pushl.v s
  push.s "cd"
  add.s.v
  pop.v.v local.s
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b grow
grown:
  pushl.v s
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 7
  conv.i.v
  push.i 100000
  conv.i.v
  call.i script_execute 3
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  pop.v.v self.a[]
  pushi.e 20
  conv.i.v
  pushi.e 1
  pop.v.v self.a[]
  pushi.e 30
  conv.i.v
  pushi.e 2
  pop.v.v self.a[]
  pushi.e 2
  push.v self.a[]
  pushi.e 1
  push.v self.a[]
  add.v.v
  push.v self.a
  pop.v.v local.l
  pushi.e 0
  push.v local.l[]
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  pushenv wend
wbody:
  push.s "with"
  conv.s.v
  call.i show_debug_message 1
  popz.v
wend:
  popenv wbody
  push.s "Bo"
  conv.s.v
  push.s "{n}"
  conv.s.v
  push.s "Hi {n}, {n}!"
  conv.s.v
  call.i string_replace_all 3
  call.i show_debug_message 1
  popz.v
  pushi.e 42
  conv.i.v
  pushi.e 1
  push.v local.g*
  pushi.e 0
  break.e popaf
  pushl.v g
  call.i txl_Script_cell 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i array_create 1
  pop.v.v local.q
  pushi.e 5
  conv.i.v
  pushl.v q
  call.i array_push 2
  popz.v
  pushi.e 8
  conv.i.v
  pushl.v q
  call.i array_push 2
  popz.v
  pushl.v q
  call.i array_pop 1
  call.i show_debug_message 1
  popz.v
  push.i 100002
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v local.d
  pushi.e 0
  pop.v.i local.k
count:
  pushl.v k
  pushi.e 4
  set.i.v lt
  bf counted
  push.s "n"
  conv.s.v
  pushl.v d
  call.i variable_struct_exists 2
  conv.v.b
  bf first
  push.s "n"
  conv.s.v
  pushl.v d
  call.i variable_struct_get 2
  pushl.v k
  add.v.v
  push.s "n"
  conv.s.v
  pushl.v d
  call.i variable_struct_set 3
  popz.v
  b next
first:
  pushi.e 1
  conv.i.v
  push.s "n"
  conv.s.v
  pushl.v d
  call.i variable_struct_set 3
  popz.v
next:
  pushl.v k
  pushi.e 1
  add.i.v
  pop.v.v local.k
  b count
counted:
  push.s "n"
  conv.s.v
  pushl.v d
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
end
asm diff
  push.v argument.argument0
  push.v argument.argument1
  sub.v.v
  ret.v
end
asm cell
  pushi.e 1
  push.v argument.argument0[]*
  pushi.e 0
  break.e pushaf
  ret.v
end
asm tally
  exit.i
end
