# A linked list made in a loop by a constructor that binds a method on each node (every `new`
# after the first finds the constructor on the global object and runs it as a frame of the
# event's run), walked with the method: the sum of the nodes' values, then the call stack the
# last construction saw from inside its constructor.
# expect: 6
# expect: [ "txl_Script_Node","create",0 ]
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_Node" node
  entry "txl_Script_node_get" node_get
end
scripts
  script "txl_Script_Node" code 1 constructor
  script "txl_Script_node_get" code 2
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_list"
  event create code 0
end
rooms 17
  room "rm_list"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.head
  pushi.e 0
  pop.v.i self.i
make:
  push.v self.i
  pushi.e 4
  set.i.v lt
  bf made
  push.v self.head
  push.v self.i
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 3
  pop.v.v self.head
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b make
made:
  pushi.e 0
  pop.v.i self.t
  push.v self.head
  pop.v.v self.p
  pushi.e 0
  pop.v.i self.i
walk:
  push.v self.i
  pushi.e 4
  set.i.v lt
  bf walked
  push.v self.t
  push.v self.p
  dup.v 0
  push.v stacktop.get
  callv.v 0
  add.v.v
  pop.v.v self.t
  push.v self.p
  push.v stacktop.next
  pop.v.v self.p
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b walk
walked:
  push.v self.t
  call.i show_debug_message 1
  popz.v
  push.v self.head
  push.v stacktop.s
  call.i show_debug_message 1
  popz.v
end
asm node
  push.v argument.argument0
  pop.v.v self.v
  push.v argument.argument1
  pop.v.v self.next
  push.i 100001
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.get
  call.i debug_get_callstack 0
  pop.v.v self.s
  exit.i
end
asm node_get
  push.v self.v
  ret.v
end
