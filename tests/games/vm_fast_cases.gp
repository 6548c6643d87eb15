# The interpreter's fast cases in a running game: every step (three frames, then the game ends)
# sums in a loop over locals, fills and reads a local array, makes a struct with `new` and calls
# its bound method, reads a text with the string builtins, picks a switch case, runs a repeat
# whose body calls a builtin with the count still on the stack, and catches a thrown value in a
# script's try block; the step prints what each gave, the same in every frame.
# expect: Entering main loop.
# expect: [ 9900,285,25,4,97,"as","!",40,20,"oops" ]
# expect: [ 9900,285,25,4,97,"as","!",40,20,"oops" ]
# expect: [ 9900,285,25,4,97,"as","!",40,20,"oops" ]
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
  entry "step" step locals 20
  entry "txl_Script_Vec" vec
  entry "txl_Script_len2" len2
  entry "txl_Script_trier" trier locals 1
end
scripts
  script "txl_Script_Vec" code 2 constructor
  script "txl_Script_len2" code 3
  script "txl_Script_trier" code 4
end
variables 17
  instances 1
  locals 20
end
functions 17
end
objects 17
  object "obj_vm"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_vm"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.frames
end
asm step
  ; sum = 0; for (i = 0; i < 100; i++) sum += i * 2
  pushi.e 0
  pop.v.i local.i
  pushi.e 0
  pop.v.i local.sum
loop:
  pushl.v i
  pushi.e 100
  set.i.v lt
  bf looped
  pushl.v sum
  pushl.v i
  pushi.e 2
  mul.i.v
  add.v.v
  pop.v.v local.sum
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
looped:
  ; for (j = 0; j < 10; j++) a[j] = j * j; then t = the sum of a's elements
  pushi.e 0
  pop.v.i local.j
fill:
  pushl.v j
  pushi.e 10
  set.i.v lt
  bf filled
  pushl.v j
  pushl.v j
  mul.v.v
  pushl.v j
  conv.v.i
  pop.v.v local.a[]
  pushl.v j
  pushi.e 1
  add.i.v
  pop.v.v local.j
  b fill
filled:
  pushi.e 0
  pop.v.i local.t
  pushi.e 0
  pop.v.i local.j
read:
  pushl.v j
  pushi.e 10
  set.i.v lt
  bf readdone
  pushl.v t
  pushl.v j
  conv.v.i
  push.v local.a[]
  add.v.v
  pop.v.v local.t
  pushl.v j
  pushi.e 1
  add.i.v
  pop.v.v local.j
  b read
readdone:
  ; v = new Vec(3, 4); l = v.len2()
  pushi.e 4
  conv.i.v
  pushi.e 3
  conv.i.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 3
  pop.v.v local.v
  pushl.v v
  pushl.v v
  push.v stacktop.len2
  callv.v 0
  pop.v.v local.l
  ; s = "fast": its length, ord of its second character, two characters from the second, chr(33)
  push.s "fast"
  conv.s.v
  pop.v.v local.s
  pushl.v s
  call.i string_length 1
  pop.v.v local.n
  pushi.e 2
  conv.i.v
  pushl.v s
  call.i string_char_at 2
  call.i ord 1
  pop.v.v local.o
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushl.v s
  call.i string_copy 3
  pop.v.v local.c
  pushi.e 33
  conv.i.v
  call.i chr 1
  pop.v.v local.x
  ; switch (n) { case 4: w = 40; break; case 5: w = 50; break; default: w = 0 }
  pushl.v n
  dup.v 0
  pushi.e 4
  set.i.v eq
  bt case4
  dup.v 0
  pushi.e 5
  set.i.v eq
  bt case5
  b other
case4:
  pushi.e 40
  pop.v.i local.w
  b switched
case5:
  pushi.e 50
  pop.v.i local.w
  b switched
other:
  pushi.e 0
  pop.v.i local.w
switched:
  popz.v
  ; r = 0; repeat (5) r += string_length(s)
  pushi.e 0
  pop.v.i local.r
  pushi.e 5
  dup.i 0
  pushi.e 0
  set.i.i le
  bt repeated
again:
  pushl.v r
  pushl.v s
  call.i string_length 1
  add.v.v
  pop.v.v local.r
  push.i 1
  sub.i.i
  dup.i 0
  conv.i.b
  bt again
repeated:
  popz.i
  ; e = what trier's catch block got
  call.i txl_Script_trier 0
  pop.v.v local.e
  ; the results, as one array
  pushl.v sum
  pushi.e 0
  pop.v.v local.res[]
  pushl.v t
  pushi.e 1
  pop.v.v local.res[]
  pushl.v l
  pushi.e 2
  pop.v.v local.res[]
  pushl.v n
  pushi.e 3
  pop.v.v local.res[]
  pushl.v o
  pushi.e 4
  pop.v.v local.res[]
  pushl.v c
  pushi.e 5
  pop.v.v local.res[]
  pushl.v x
  pushi.e 6
  pop.v.v local.res[]
  pushl.v w
  pushi.e 7
  pop.v.v local.res[]
  pushl.v r
  pushi.e 8
  pop.v.v local.res[]
  pushl.v e
  pushi.e 9
  pop.v.v local.res[]
  pushl.v res
  call.i show_debug_message 1
  popz.v
  ; the third frame ends the game
  push.v self.frames
  pushi.e 1
  add.i.v
  pop.v.v self.frames
  push.v self.frames
  pushi.e 3
  set.i.v ge
  bf more
  call.i game_end 0
  popz.v
more:
end
asm vec
  push.v argument.argument0
  pop.v.v self.x
  push.v argument.argument1
  pop.v.v self.y
  push.i 100001
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.len2
  exit.i
end
asm len2
  push.v self.x
  push.v self.x
  mul.v.v
  push.v self.y
  push.v self.y
  mul.v.v
  add.v.v
  ret.v
end
# The catch block at byte 4 stores the thrown value and returns it.
asm trier
  b start
  pop.v.v local.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  pushl.v caught
  ret.v
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "oops"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "not thrown"
  conv.s.v
  ret.v
end
