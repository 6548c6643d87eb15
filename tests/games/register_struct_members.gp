# A struct's members stepped in a running game, through a script's argument and through a local:
# a Body made by `new` (x 0, v 3, hp 10) is handed six times to a script that adds v to x, turns
# v back once x is past 8 and takes 1 from hp; between the calls the create event counts the
# rounds in which hp is below x, and adds 0.5 to hp. It prints [x, v, hp, the count] and a member
# read into a sum (x * 2 + v).
# expect: [ 0,-3,7,1 ]
# expect: -3
# expect: ###game_end###0
# no-other: ^\[
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 3
  entry "txl_Script_push_body" push_body args 1
  entry "txl_Script_Body" body args 2
end
scripts
  script "txl_Script_push_body" code 1
  script "txl_Script_Body" code 2 constructor
end
variables 17
  instances 3
  locals 3
end
functions 17
end
objects 17
  object "obj_bodies"
  event create code 0
end
rooms 17
  room "rm_bodies"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  push.i 100001
  conv.i.v
  call.i @@NewTXLObject@@ 3
  pop.v.v local.b
  pushi.e 0
  conv.i.v
  pop.v.v local.n
  pushi.e 0
  conv.i.v
  pop.v.v local.i
loop:
  pushl.v i
  pushi.e 6
  set.i.v lt
  bf done
  pushl.v b
  call.i txl_Script_push_body 1
  popz.v
  pushl.v b
  push.v stacktop.hp
  pushl.v b
  push.v stacktop.x
  set.v.v lt
  bf counted
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
counted:
  pushl.v b
  push.v stacktop.hp
  push.d 0.5
  add.d.v
  pushl.v b
  pop.v.v stacktop.hp
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
done:
  pushl.v n
  pushl.v b
  push.v stacktop.hp
  pushl.v b
  push.v stacktop.v
  pushl.v b
  push.v stacktop.x
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  pushl.v b
  push.v stacktop.x
  pushi.e 2
  mul.i.v
  pushl.v b
  push.v stacktop.v
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm push_body
  push.v argument.argument0
  push.v stacktop.x
  push.v argument.argument0
  push.v stacktop.v
  add.v.v
  push.v argument.argument0
  pop.v.v stacktop.x
  push.v argument.argument0
  push.v stacktop.x
  pushi.e 8
  set.i.v gt
  bf kept
  push.v argument.argument0
  push.v stacktop.v
  neg.v.v
  push.v argument.argument0
  pop.v.v stacktop.v
kept:
  push.v argument.argument0
  push.v stacktop.hp
  pushi.e 1
  sub.i.v
  push.v argument.argument0
  pop.v.v stacktop.hp
end
asm body
  push.v argument.argument0
  pop.v.v self.x
  push.v argument.argument1
  pop.v.v self.v
  pushi.e 10
  conv.i.v
  pop.v.v self.hp
end
