# The text of a struct is what its "toString" gives: the plain struct's own (made by a
# constructor script) lists its members, inside an array too, and a struct whose "toString" is a
# script method prints that method's result, run with the struct as self.
# expect: { x : 1 }
# expect: [ { x : 1 } ]
# expect: north
# expect: [ north ]
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_point" point
  entry "txl_Script_label" label
  entry "txl_Script_label_text" label_text
end
scripts
  script "txl_Script_point" code 1 constructor
  script "txl_Script_label" code 2 constructor
  script "txl_Script_label_text" code 3
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_show"
  event create code 0
end
rooms 17
  room "rm_show"
  instance 0 0 0 100001
end
strings
asm create
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v self.p
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.v self.p
  call.i @@NewTXLArray@@ 1
  call.i show_debug_message 1
  popz.v
  push.i 100001
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v self.l
  push.v self.l
  call.i show_debug_message 1
  popz.v
  push.v self.l
  call.i @@NewTXLArray@@ 1
  call.i show_debug_message 1
  popz.v
end
asm point
  pushi.e 1
  pop.v.i self.x
  exit.i
end
asm label
  push.s "north"
  pop.v.s self.name
  push.i 100002
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.toString
  exit.i
end
asm label_text
  push.v self.name
  ret.v
end
