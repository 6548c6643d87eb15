# Structs made by `new` in a loop of the create event, each by a child constructor that calls its
# parent's on the struct it builds; the game runs the same with the script machine's register form
# on (scripts/test.sh runs every game a second time that way): the sum of the members, the last
# struct's class and its own member.
# expect: 1803
# expect: Child
# expect: 5
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_Shape" shape args 2
  entry "txl_Script_Child" child args 3
end
scripts
  script "txl_Script_Shape" code 1 constructor
  script "txl_Script_Child" code 2 constructor
end
variables 17
  instances 2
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
  pushi.e 0
  pop.v.i self.t
  pushi.e 0
  pop.v.i self.i
make:
  push.v self.i
  pushi.e 3
  set.i.v lt
  bf made
  pushi.e 5
  conv.i.v
  pushi.e 10
  conv.i.v
  push.v self.i
  push.i 100001
  conv.i.v
  call.i @@NewTXLObject@@ 4
  pop.v.v self.c
  push.v self.t
  push.v self.c
  push.v stacktop.px
  add.v.v
  push.v self.c
  push.v stacktop.py
  pushi.e 10
  mul.i.v
  add.v.v
  push.v self.c
  push.v stacktop.r
  pushi.e 100
  mul.i.v
  add.v.v
  pop.v.v self.t
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b make
made:
  push.v self.t
  call.i show_debug_message 1
  popz.v
  push.v self.c
  call.i instanceof 1
  call.i show_debug_message 1
  popz.v
  push.v self.c
  push.v stacktop.r
  call.i show_debug_message 1
  popz.v
end
asm shape
  push.v argument.argument0
  pop.v.v self.px
  push.v argument.argument1
  pop.v.v self.py
end
asm child
  push.v argument.argument1
  push.v argument.argument0
  call.i txl_Script_Shape 2
  popz.v
  push.v argument.argument2
  pop.v.v self.r
end
