# A constructor whose struct makes the next (a list of nodes 3000 deep, made by `new` inside the
# constructor) from a loop of the create event; the game runs the same with the script machine's
# register form on (scripts/test.sh runs every game a second time that way), where each inner
# construction is a frame of the same run: the nodes counted along the list and the last one's
# class.
# expect: 3000
# expect: Node
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_Node" node args 1
end
scripts
  script "txl_Script_Node" code 1 constructor
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_nodes"
  event create code 0
end
rooms 17
  room "rm_nodes"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 2
  popz.v
  push.i 3000
  conv.i.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 2
  pop.v.v self.c
  pushi.e 0
  pop.v.i self.k
walk:
  push.v self.c
  push.v stacktop.d
  pushi.e 0
  set.i.v gt
  bf walked
  push.v self.c
  push.v stacktop.next
  pop.v.v self.c
  push.v self.k
  pushi.e 1
  add.i.v
  pop.v.v self.k
  b walk
walked:
  push.v self.k
  call.i show_debug_message 1
  popz.v
  push.v self.c
  call.i instanceof 1
  call.i show_debug_message 1
  popz.v
end
asm node
  push.v argument.argument0
  pop.v.v self.d
  push.v argument.argument0
  pushi.e 0
  set.i.v gt
  bf done
  push.v argument.argument0
  pushi.e 1
  sub.i.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 2
  pop.v.v self.next
done:
end
