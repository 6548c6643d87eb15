# An object's members stepped in a running game: every step adds 4 to the instance's x, takes 2
# from its own hp, counts the steps in which x is past 8, totals the elements of its array by a
# script that reads them from its argument in a loop, and prints [x, hp, the count, the total,
# a text made from a literal]; the third step ends the game.
# expect: Entering main loop.
# expect: [ 4,18,0,7,"hp" ]
# expect: [ 8,16,0,7,"hp" ]
# expect: [ 12,14,1,7,"hp" ]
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
  entry "create" create
  entry "step" step locals 2
  entry "txl_Script_total" total locals 2
end
scripts
  script "txl_Script_total" code 2
end
variables 17
  instances 1
  locals 2
end
functions 17
end
objects 17
  object "obj_stepper"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_steps"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.x
  pushi.e 20
  pop.v.i self.hp
  pushi.e 0
  pop.v.i self.seen
  pushi.e 0
  pop.v.i self.frames
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i "@@NewTXLArray@@" 3
  pop.v.v self.arr
end
asm step
  push.v self.x
  pushi.e 4
  add.i.v
  pop.v.v self.x
  push.v self.hp
  pushi.e 2
  sub.i.v
  pop.v.v self.hp
  push.v self.x
  pushi.e 8
  set.i.v gt
  bf counted
  push.v self.seen
  pushi.e 1
  add.i.v
  pop.v.v self.seen
counted:
  push.s "hp"
  conv.s.v
  push.v self.arr
  call.i txl_Script_total 1
  push.v self.seen
  push.v self.hp
  push.v self.x
  call.i "@@NewTXLArray@@" 5
  call.i show_debug_message 1
  popz.v
  push.v self.frames
  pushi.e 1
  add.i.v
  pop.v.v self.frames
  push.v self.frames
  pushi.e 3
  set.i.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm total
  pushi.e 0
  conv.i.v
  pop.v.v local.s
  pushi.e 0
  pop.v.i local.k
loop:
  pushl.v k
  pushi.e 3
  set.i.v lt
  bf summed
  pushl.v s
  pushl.v k
  conv.v.i
  push.v argument.argument0[]
  add.v.v
  pop.v.v local.s
  pushl.v k
  pushi.e 1
  add.i.v
  pop.v.v local.k
  b loop
summed:
  pushl.v s
  ret.v
end
