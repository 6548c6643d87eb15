# A game of the JavaScript-style runtime (information flag 0x8000) uses indexes near 2^32 on an
# Array object. 4294967294 (2^32 - 2) is an array index, but an element store is dense and holds
# at most the cells of 2 GB: c[4294967294] = 1 throws a RangeError that the game catches, and c
# keeps length 0, no element and no property of that name. 4294967295 (2^32 - 1) is no array
# index: c[4294967295] = 2 is an ordinary property, which reads back and leaves the length at 0,
# as do c[-1] = 3 and c[1.5] = 4 (listed sorted by text). Reads name the same things the stores do: c[4294967297] is not
# c[1], c["length"] is the length, c[undefined] is undefined. Setting "length" to 4294967295
# throws the RangeError too. So does room the store cannot hold: new Array(4294967295) and
# new Array(134217728), one cell past the store's most; new Array(1000) has room for its 1000
# cells and length 0 until a[999] = 1 makes it 1000.
# expect: store caught: RangeError: NoMessage
# expect: length after store: 0
# expect: read 4294967294: undefined
# expect: own names: -1,1.5,4294967295
# expect: read 4294967295: 2
# expect: read -1: 3
# expect: read 1.5: 4
# expect: read 4294967297: undefined
# expect: read "length": 2
# expect: read undefined: undefined
# expect: length caught: RangeError: NoMessage
# expect: length after length: 2
# expect: new Array(4294967295) caught: RangeError: NoMessage
# expect: new Array(134217728) caught: RangeError: NoMessage
# expect: new Array(1000) length: 0
# expect: after a[999] = 1: 1000
# expect: ###game_end###0
# no-other: ^(store|length|read|own names|new Array|after)
# no-other: not caught
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
  info 0x8000
end
codes 17
  entry "create" create
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_js"
  event create code 0
end
rooms 17
  room "rm_js"
  instance 0 0 0 100001
end
strings
# Catch handlers of 36 bytes each (8 + 8 + 4 + 8 + 4 + 4), at bytes 4, 40, 76 and 112.
asm create
  b start
  pop.v.v self.caught               ; 4
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_store
  pop.v.v self.caught               ; 40
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_length
  pop.v.v self.caught               ; 76
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_huge
  pop.v.v self.caught               ; 112
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_past_cap
start:
  call.i "@@NewArray@@" 0
  pop.v.v self.c

  ; c[4294967294] = 1
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.d 4294967294
  conv.d.v
  push.v self.c
  push.d 1
  conv.d.v
  pop.i.v -10.q
  push.s "store not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_store:
  push.s "store caught: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "length after store: "
  conv.s.v
  push.s "length"
  conv.s.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "read 4294967294: "
  conv.s.v
  push.d 4294967294
  conv.d.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; c[4294967295] = 2; c[-1] = 3; c[1.5] = 4
  push.d 4294967295
  conv.d.v
  push.v self.c
  push.d 2
  conv.d.v
  pop.i.v -10.q
  push.d -1
  conv.d.v
  push.v self.c
  push.d 3
  conv.d.v
  pop.i.v -10.q
  push.d 1.5
  conv.d.v
  push.v self.c
  push.d 4
  conv.d.v
  pop.i.v -10.q
  push.s "own names: "
  conv.s.v
  push.s ","
  conv.s.v
  push.v self.c
  push.v global.Object
  dup.v 0
  push.v stacktop.keys
  callv.v 1
  dup.v 0
  push.v stacktop.sort
  callv.v 0
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "read 4294967295: "
  conv.s.v
  push.d 4294967295
  conv.d.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "read -1: "
  conv.s.v
  push.d -1
  conv.d.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "read 1.5: "
  conv.s.v
  push.d 1.5
  conv.d.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; two elements, so that a wrapped index would find one
  push.s "a"
  conv.s.v
  push.v self.c
  dup.v 0
  push.v stacktop.push
  callv.v 1
  popz.v
  push.s "b"
  conv.s.v
  push.v self.c
  dup.v 0
  push.v stacktop.push
  callv.v 1
  popz.v
  push.s "read 4294967297: "
  conv.s.v
  push.d 4294967297
  conv.d.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "read \"length\": "
  conv.s.v
  push.s "length"
  conv.s.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "read undefined: "
  conv.s.v
  push.v global.undefined
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; c.length = 4294967295
  push.i -1
  conv.i.v
  push.i 40
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "length"
  conv.s.v
  push.v self.c
  push.d 4294967295
  conv.d.v
  pop.i.v -10.q
  push.s "length not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_length:
  push.s "length caught: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "length after length: "
  conv.s.v
  push.s "length"
  conv.s.v
  push.v self.c
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; new Array(4294967295)
  push.i -1
  conv.i.v
  push.i 76
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.d 4294967295
  conv.d.v
  push.v global.Array
  call.i @@new@@ 2
  popz.v
  push.s "new Array(4294967295) not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_huge:
  push.s "new Array(4294967295) caught: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; new Array(134217728)
  push.i -1
  conv.i.v
  push.i 112
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.d 134217728
  conv.d.v
  push.v global.Array
  call.i @@new@@ 2
  popz.v
  push.s "new Array(134217728) not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_past_cap:
  push.s "new Array(134217728) caught: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; a = new Array(1000); a[999] = 1
  push.d 1000
  conv.d.v
  push.v global.Array
  call.i @@new@@ 2
  pop.v.v self.a
  push.s "new Array(1000) length: "
  conv.s.v
  push.s "length"
  conv.s.v
  push.v self.a
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.d 999
  conv.d.v
  push.v self.a
  push.d 1
  conv.d.v
  pop.i.v -10.q
  push.s "after a[999] = 1: "
  conv.s.v
  push.s "length"
  conv.s.v
  push.v self.a
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
