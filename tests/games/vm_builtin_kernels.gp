# Builtins that run by their kernels, called in a loop (code that loops runs on the register form
# when it is on): each step, three turns of i: n += array_length(a) + string_length(s) +
# ds_list_size(l) of locals; c = c + string_copy(s, 1 + i, 2) and string_char_at(s, 3 - i);
# buffer_write(b, buffer_u8, i + 1); then the buffer read back from its start as digits, and
# string_length of a number, which its handler takes. The step prints what each gave, the same in
# every frame.
# expect: Entering main loop.
# expect: [ 30,"prororodp",123,6 ]
# expect: [ 30,"prororodp",123,6 ]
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
  entry "step" step locals 12
end
variables 17
  instances 1
  locals 12
end
functions 17
end
objects 17
  object "obj_kernels"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_kernels"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.frames
end
asm step
  ; a = [1, 2, 3, 4]; s = "prod"; l = a list of two; b = a grow buffer of 8 bytes
  pushi.e 1
  conv.i.v
  pushi.e 0
  pop.v.v local.a[]
  pushi.e 2
  conv.i.v
  pushi.e 1
  pop.v.v local.a[]
  pushi.e 3
  conv.i.v
  pushi.e 2
  pop.v.v local.a[]
  pushi.e 4
  conv.i.v
  pushi.e 3
  pop.v.v local.a[]
  push.s "prod"
  conv.s.v
  pop.v.v local.s
  call.i ds_list_create 0
  pop.v.v local.l
  pushi.e 5
  conv.i.v
  pushl.v l
  call.i ds_list_add 2
  popz.v
  pushi.e 6
  conv.i.v
  pushl.v l
  call.i ds_list_add 2
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i buffer_create 3
  pop.v.v local.b
  push.s ""
  conv.s.v
  pop.v.v local.c
  pushi.e 0
  pop.v.i local.n
  pushi.e 0
  pop.v.i local.i
turn:
  pushl.v i
  pushi.e 3
  set.i.v lt
  bf turned
  ; n += array_length(a) + string_length(s) + ds_list_size(l)
  pushl.v n
  pushl.v a
  call.i array_length 1
  add.v.v
  pushl.v s
  call.i string_length 1
  add.v.v
  pushl.v l
  call.i ds_list_size 1
  add.v.v
  pop.v.v local.n
  ; c = c + string_copy(s, 1 + i, 2) + string_char_at(s, 3 - i)
  pushl.v c
  pushi.e 2
  conv.i.v
  pushl.v i
  pushi.e 1
  add.i.v
  pushl.v s
  call.i string_copy 3
  add.v.v
  pushi.e 3
  pushl.v i
  sub.v.i
  pushl.v s
  call.i string_char_at 2
  add.v.v
  pop.v.v local.c
  ; buffer_write(b, buffer_u8, i + 1)
  pushl.v i
  pushi.e 1
  add.i.v
  pushi.e 1
  conv.i.v
  pushl.v b
  call.i buffer_write 3
  popz.v
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b turn
turned:
  ; r = the three bytes read back as digits
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushl.v b
  call.i buffer_seek 3
  popz.v
  pushi.e 0
  pop.v.i local.r
  pushi.e 0
  pop.v.i local.i
back:
  pushl.v i
  pushi.e 3
  set.i.v lt
  bf read
  pushl.v r
  pushi.e 10
  mul.i.v
  pushi.e 1
  conv.i.v
  pushl.v b
  call.i buffer_read 2
  add.v.v
  pop.v.v local.r
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b back
read:
  pushl.v b
  call.i buffer_delete 1
  popz.v
  pushl.v l
  call.i ds_list_destroy 1
  popz.v
  ; string_length of the number 123456
  push.i 123456
  conv.i.v
  pop.v.v local.k
  pushl.v k
  call.i string_length 1
  pop.v.v local.m
  ; the results, as one array
  pushl.v n
  pushi.e 0
  pop.v.v local.res[]
  pushl.v c
  pushi.e 1
  pop.v.v local.res[]
  pushl.v r
  pushi.e 2
  pop.v.v local.res[]
  pushl.v m
  pushi.e 3
  pop.v.v local.res[]
  pushl.v res
  call.i show_debug_message 1
  popz.v
  ; the second frame ends the game
  push.v self.frames
  pushi.e 1
  add.i.v
  pop.v.v self.frames
  push.v self.frames
  pushi.e 2
  set.i.v ge
  bf more
  call.i game_end 0
  popz.v
more:
end
