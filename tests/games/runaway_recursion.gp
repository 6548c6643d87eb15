# Runaway recursion of scripts ends in the runtime error "Stack overflow", caught by the game's try
# block, and the game goes on, whichever way the calls nest: a script calling itself 1,000,000
# deep, a struct method calling itself, a constructor making a struct of its own kind, a struct's
# toString (run by string() from native code) asking for the text of a new struct of its kind, an
# array_sort comparator that sorts again with itself, and script_execute of a script that does
# the same.
# expect: script caught: Stack overflow
# expect: method caught: Stack overflow
# expect: constructor caught: Stack overflow
# expect: toString caught: Stack overflow
# expect: sort caught: Stack overflow
# expect: script_execute caught: Stack overflow
# expect: goes on
# no-other: ^(script|method|constructor|toString|sort|goes on)
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "setup" setup
  entry "c_deep" c_deep
  entry "c_method" c_method
  entry "c_new" c_new
  entry "c_text" c_text
  entry "c_sort" c_sort
  entry "c_exec" c_exec
  entry "c_after" c_after
  entry "txl_Script_deep" deep args 1
  entry "txl_Script_meth" meth
  entry "txl_Script_Node" node
  entry "txl_Script_Label" labelc
  entry "txl_Script_label_text" label_text
  entry "txl_Script_sorter" sorter args 1
  entry "txl_Script_exec" exec
end
scripts
  script "txl_Script_deep" code 8
  script "txl_Script_meth" code 9
  script "txl_Script_Node" code 10 constructor
  script "txl_Script_Label" code 11 constructor
  script "txl_Script_label_text" code 12
  script "txl_Script_sorter" code 13
  script "txl_Script_exec" code 14
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_setup"
  event create code 0
  object "obj_c_deep"
  event create code 1
  object "obj_c_method"
  event create code 2
  object "obj_c_new"
  event create code 3
  object "obj_c_text"
  event create code 4
  object "obj_c_sort"
  event create code 5
  object "obj_c_exec"
  event create code 6
  object "obj_c_after"
  event create code 7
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
  instance 7 0 0 100008
end
strings
asm setup
  exit.i
end
asm c_deep
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "script caught: "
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
  push.i 1000000
  conv.i.v
  call.i txl_Script_deep 1
  pop.v.v self.t
  push.s "script: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm c_method
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "method caught: "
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
  push.i 100001
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.m
  call.i @@This@@ 0
  dup.v 0
  push.v stacktop.m
  callv.v 0
  pop.v.v self.t
  push.s "method: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm c_new
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "constructor caught: "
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
  push.i 100002
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v self.t
  push.s "constructor: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm c_text
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "toString caught: "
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
  push.i 100003
  conv.i.v
  call.i @@NewTXLObject@@ 1
  call.i string 1
  pop.v.v self.t
  push.s "toString: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm c_sort
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "sort caught: "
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
  push.i 100005
  conv.i.v
  call.i txl_Script_sorter 1
  pop.v.v self.t
  push.s "sort: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm c_exec
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "script_execute caught: "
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
  push.i 100006
  conv.i.v
  call.i script_execute 1
  pop.v.v self.t
  push.s "script_execute: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm c_after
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
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm deep
  ; deep(n): n > 0 ? deep(n - 1) + 1 : 0
  push.v argument.argument0
  pushi.e 0
  set.i.v gt
  bf leaf
  push.v argument.argument0
  pushi.e 1
  sub.i.v
  call.i txl_Script_deep 1
  pushi.e 1
  add.i.v
  ret.v
leaf:
  pushi.e 0
  conv.i.v
  ret.v
end
asm meth
  call.i @@This@@ 0
  dup.v 0
  push.v stacktop.m
  callv.v 0
  ret.v
end
asm node
  push.i 100002
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v self.child
  exit.i
end
asm labelc
  push.i 100004
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.toString
  exit.i
end
asm label_text
  push.i 100003
  conv.i.v
  call.i @@NewTXLObject@@ 1
  call.i string 1
  ret.v
end
asm sorter
  ; sorter(cmp): sorts [2, 1] with the comparator cmp, which calls sorter again
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i @@NewTXLArray@@ 2
  pop.v.v self.arr
  push.i 100005
  conv.i.v
  push.v self.arr
  call.i array_sort 2
  popz.v
  pushi.e 0
  conv.i.v
  ret.v
end
asm exec
  push.i 100006
  conv.i.v
  call.i script_execute 1
  ret.v
end
