# A recorder in a running game, its buffer handle in a local of the create event: five frames
# written as an s16 (i * 37 - 60) and a u8 (i), the types constants, the writes' answers dropped;
# the position shown, the buffer sought back and read into locals while buffer_tell is below 15,
# the sum shown, then clamp(sum, 0, 50) stored into a local and shown.
# expect: 15
# expect: 80
# expect: 50
# no-other: ^ERROR
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 6
end
variables 17
  instances 0
  locals 6
end
functions 17
end
objects 17
  object "obj_recorder"
  event create code 0
end
rooms 17
  room "rm_recorder"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i buffer_create 3
  pop.v.v local.b
  pushi.e 0
  pop.v.i local.i
  pushi.e 0
  pop.v.i local.s
write:
  pushl.v i
  pushi.e 5
  set.i.v lt
  bf written
  pushl.v i
  pushi.e 37
  mul.i.v
  pushi.e 60
  sub.i.v
  pushi.e 4
  conv.i.v
  pushl.v b
  call.i buffer_write 3
  popz.v
  pushl.v i
  pushi.e 1
  conv.i.v
  pushl.v b
  call.i buffer_write 3
  popz.v
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b write
written:
  pushl.v b
  call.i buffer_tell 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushl.v b
  call.i buffer_seek 3
  popz.v
read:
  pushl.v b
  call.i buffer_tell 1
  pushi.e 15
  set.i.v lt
  bf done
  pushi.e 4
  conv.i.v
  pushl.v b
  call.i buffer_read 2
  pop.v.v local.a
  pushi.e 1
  conv.i.v
  pushl.v b
  call.i buffer_read 2
  pop.v.v local.k
  pushl.v s
  pushl.v a
  add.v.v
  pushl.v k
  add.v.v
  pop.v.v local.s
  b read
done:
  pushl.v s
  call.i show_debug_message 1
  popz.v
  push.i 50
  conv.i.v
  pushi.e 0
  conv.i.v
  pushl.v s
  call.i clamp 3
  pop.v.v local.x
  pushl.v x
  call.i show_debug_message 1
  popz.v
  pushl.v b
  call.i buffer_delete 1
  popz.v
end
