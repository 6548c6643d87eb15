# Loops in a running game, each frame the same (three frames, then the game ends): a sieve of the
# numbers up to 100 in a local array indexed by reals (the primes counted), a loop whose test
# compares two int32s made before it, one that tests a truth made before it, and one that compares
# texts; the step prints what each gave.
# expect: Entering main loop.
# expect: [ 25,45,7,"aaa" ]
# expect: [ 25,45,7,"aaa" ]
# expect: [ 25,45,7,"aaa" ]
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
end
variables 17
  instances 1
  locals 20
end
functions 17
end
objects 17
  object "obj_loops"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_loops"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.frames
end
asm step
  ; a[0..n] = true; each prime's multiples from its square cleared; c = the primes counted
  pushi.e 100
  pop.v.i local.n
  pushi.e 0
  pop.v.i local.i
fill:
  pushl.v i
  pushl.v n
  set.v.v le
  bf sieve
  pushi.e 1
  conv.b.v
  pushl.v i
  conv.v.i
  pop.v.v local.a[]
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b fill
sieve:
  pushi.e 2
  pop.v.i local.i
outer:
  pushl.v i
  pushl.v i
  mul.v.v
  pushl.v n
  set.v.v le
  bf count
  pushl.v i
  conv.v.i
  push.v local.a[]
  conv.v.b
  bf nexti
  pushl.v i
  pushl.v i
  mul.v.v
  pop.v.v local.j
inner:
  pushl.v j
  pushl.v n
  set.v.v le
  bf nexti
  pushi.e 0
  conv.b.v
  pushl.v j
  conv.v.i
  pop.v.v local.a[]
  pushl.v j
  pushl.v i
  add.v.v
  pop.v.v local.j
  b inner
nexti:
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b outer
count:
  pushi.e 0
  pop.v.i local.c
  pushi.e 2
  pop.v.i local.i
counting:
  pushl.v i
  pushl.v n
  set.v.v le
  bf counted
  pushl.v i
  conv.v.i
  push.v local.a[]
  conv.v.b
  bf notprime
  pushl.v c
  pushi.e 1
  add.i.v
  pop.v.v local.c
notprime:
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b counting
counted:
  ; s = the sum of i while int(i) < int(m), the two int32s made before the test on both ways in
  pushi.e 10
  pop.v.i local.m
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pop.v.i local.i
  pushl.v i
  conv.v.i
  pushl.v m
  conv.v.i
ints:
  set.i.i lt
  bf intsdone
  pushl.v s
  pushl.v i
  add.v.v
  pop.v.v local.s
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  pushl.v i
  conv.v.i
  pushl.v m
  conv.v.i
  b ints
intsdone:
  ; k counts up while the truth made before the test holds
  pushi.e 0
  pop.v.i local.k
  pushl.v k
  pushi.e 7
  set.i.v lt
truth:
  bf truthdone
  pushl.v k
  pushi.e 1
  add.i.v
  pop.v.v local.k
  pushl.v k
  pushi.e 7
  set.i.v lt
  b truth
truthdone:
  ; t grows by "a" while it is not "aaa"
  push.s ""
  conv.s.v
  pop.v.v local.t
texts:
  pushl.v t
  push.s "aaa"
  set.s.v ne
  bf textsdone
  pushl.v t
  push.s "a"
  conv.s.v
  add.v.v
  pop.v.v local.t
  b texts
textsdone:
  ; the results, as one array
  pushl.v c
  pushi.e 0
  pop.v.v local.res[]
  pushl.v s
  pushi.e 1
  pop.v.v local.res[]
  pushl.v k
  pushi.e 2
  pop.v.v local.res[]
  pushl.v t
  pushi.e 3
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
