# A replay in a running game, its buffer handle in a local of the create event: six frames written
# as a u8 of keys (i) and an s16 aim (i * 37 - 100); the length kept in a local, the buffer sought
# back and read into locals while buffer_tell is below that length: abs(aim) added to a total when
# keys & 1, a count raised when keys & 4; the length, the total and the count shown.
# expect: 18
# expect: 159
# expect: 2
# no-other: ^ERROR
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 8
end
variables 17
  instances 0
  locals 8
end
functions 17
end
objects 17
  object "obj_replay"
  event create code 0
end
rooms 17
  room "rm_replay"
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
write:
  pushl.v i
  pushi.e 6
  set.i.v lt
  bf written
  pushl.v i
  pushi.e 1
  conv.i.v
  pushl.v b
  call.i buffer_write 3
  popz.v
  pushl.v i
  pushi.e 37
  mul.i.v
  pushi.e 100
  sub.i.v
  pushi.e 4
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
  pop.v.v local.len
  pushl.v len
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushl.v b
  call.i buffer_seek 3
  popz.v
  pushi.e 0
  pop.v.i local.total
  pushi.e 0
  pop.v.i local.n
play:
  pushl.v b
  call.i buffer_tell 1
  pushl.v len
  set.v.v lt
  bf done
  pushi.e 1
  conv.i.v
  pushl.v b
  call.i buffer_read 2
  pop.v.v local.keys
  pushi.e 4
  conv.i.v
  pushl.v b
  call.i buffer_read 2
  pop.v.v local.aim
  pushl.v keys
  pushi.e 1
  and.i.v
  conv.v.b
  bf no_add
  pushl.v total
  pushl.v aim
  call.i abs 1
  add.v.v
  pop.v.v local.total
no_add:
  pushl.v keys
  pushi.e 4
  and.i.v
  conv.v.b
  bf play
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
  b play
done:
  pushl.v total
  call.i show_debug_message 1
  popz.v
  pushl.v n
  call.i show_debug_message 1
  popz.v
  pushl.v b
  call.i buffer_delete 1
  popz.v
end
