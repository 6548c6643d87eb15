# A game of the JavaScript-style runtime (information flag 0x8000) converts values whose own
# conversion throws, and catches what was thrown: Date's toString is a placeholder that throws
# ReferenceError "unimplemented function", and the object o = {toString: thrower} has a toString
# (the script "thrower") that throws new Error("boom"). String(new Date(0)), String(o), o used as
# the left side of "in", as the name given to Object.defineProperty and as the key of an
# assignment target[o] = 1 each let the conversion's own exception through to the script's catch,
# never a TypeError of their own in its place. Number(o) did so already. c.length = o, on
# c = [1, 2, 3], throws o's exception and leaves c as it was (its length did not become 0); so
# does [].push.call(g, "x") on g = {0: "a", length: o}, whose element 0 stays "a".
# expect: String(date): ReferenceError: unimplemented function
# expect: String(o): Error: boom
# expect: in: Error: boom
# expect: defineProperty: Error: boom
# expect: key: Error: boom
# expect: Number(o): Error: boom
# expect: length: Error: boom
# expect: c after length: 1,2,3
# expect: push: Error: boom
# expect: g[0] after push: a
# expect: ###game_end###0
# no-other: ^(String|in|defineProperty|key|Number|length|c after|push|g\[0\])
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
  entry "gml_Script_lib" lib
  entry "gml_Script_thrower" lib start 4
end
variables 17
  instances 8
end
functions 17
end
scripts
  script "lib" 1
  script "thrower" 2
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
asm lib
  exit.i
  ; thrower (offset 4): throw new Error("boom")
  push.s "boom"
  conv.s.v
  push.v global.Error
  call.i @@new@@ 2
  call.i @@throw@@ 1
  ret.v
end
# Every catch handler is 36 bytes (8 + 8 + 4 + 8 + 4 + 4), the first at byte 4 (after the
# branch): catch k sits at 4 + 36 k. Each stores the caught value and goes on to its report.
asm create
  b start
  pop.v.v self.caught               ; 4
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_date
  pop.v.v self.caught               ; 40
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_string
  pop.v.v self.caught               ; 76
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_in
  pop.v.v self.caught               ; 112
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_define
  pop.v.v self.caught               ; 148
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_key
  pop.v.v self.caught               ; 184
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_number
  pop.v.v self.caught               ; 220
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_length
  pop.v.v self.caught               ; 256
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report_push
start:
  ; o = {toString: thrower}; target = {}
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  push.s "toString"
  conv.s.v
  call.i "@@NewObject@@" 2
  pop.v.v self.o
  call.i "@@NewObject@@" 0
  pop.v.v self.target

  ; String(new Date(0))
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.d 0
  conv.d.v
  push.v global.Date
  call.i @@new@@ 2
  push.v global.String
  dup.v 0
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s "String(date) not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_date:
  push.s "String(date): "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; String(o)
  push.i -1
  conv.i.v
  push.i 40
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v self.o
  push.v global.String
  dup.v 0
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s "String(o) not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_string:
  push.s "String(o): "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; o in target
  push.i -1
  conv.i.v
  push.i 76
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v self.o
  push.v self.target
  set.v.v in
  popz.b
  push.s "in not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_in:
  push.s "in: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; Object.defineProperty(target, o, {value: 1})
  push.i -1
  conv.i.v
  push.i 112
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.d 1
  conv.d.v
  push.s "value"
  conv.s.v
  call.i "@@NewObject@@" 2
  push.v self.o
  push.v self.target
  push.v global.Object
  dup.v 0
  push.v stacktop.defineProperty
  callv.v 3
  popz.v
  push.s "defineProperty not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_define:
  push.s "defineProperty: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; target[o] = 1
  push.i -1
  conv.i.v
  push.i 148
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v self.o
  push.v self.target
  push.d 1
  conv.d.v
  pop.i.v -10.q
  push.s "key not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_key:
  push.s "key: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; Number(o)
  push.i -1
  conv.i.v
  push.i 184
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v self.o
  push.v global.Number
  dup.v 0
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s "Number(o) not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_number:
  push.s "Number(o): "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; c = [1, 2, 3]; c.length = o
  push.d 3
  conv.d.v
  push.d 2
  conv.d.v
  push.d 1
  conv.d.v
  call.i "@@NewArray@@" 3
  pop.v.v self.c
  push.i -1
  conv.i.v
  push.i 220
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "length"
  conv.s.v
  push.v self.c
  push.v self.o
  pop.i.v -10.q
  push.s "length not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_length:
  push.s "length: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "c after length: "
  conv.s.v
  push.s ","
  conv.s.v
  push.v self.c
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; g = {0: "a", length: o}; [].push.call(g, "x")
  push.v self.o
  push.s "length"
  conv.s.v
  push.s "a"
  conv.s.v
  push.s "0"
  conv.s.v
  call.i "@@NewObject@@" 4
  pop.v.v self.g
  push.i -1
  conv.i.v
  push.i 256
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "x"
  conv.s.v
  push.v self.g
  push.s "push"
  conv.s.v
  call.i "@@NewArray@@" 0
  push.v -10.q
  dup.v 0
  push.v stacktop.call
  callv.v 2
  popz.v
  push.s "push not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
report_push:
  push.s "push: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "g[0] after push: "
  conv.s.v
  push.s "0"
  conv.s.v
  push.v self.g
  push.v -10.q
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
