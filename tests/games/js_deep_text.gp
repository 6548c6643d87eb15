# A game of the JavaScript-style runtime (information flag 0x8000) asks for the text of Array objects
# nested 100,000 deep and of an array that holds itself: String(a), a.join("|"), s.join("|") for
# s = [1] after s.push(s), JSON.stringify(a) and the engine's string(a) each end in the runtime
# error "Stack overflow", caught by the game's try block, and the game goes on. JSON.stringify of
# 300 objects one inside the other ({a: {a: ... {a: 1}}}) writes every level: 300 times '{ "a": '
# and ' }' around 1.0 make 2,703 characters, none of them null.
# expect: String caught: Stack overflow
# expect: join caught: Stack overflow
# expect: cycle caught: Stack overflow
# expect: JSON deep caught: Stack overflow
# expect: JSON 300: 2703
# expect: JSON 300 null at: 0
# expect: string caught: Stack overflow
# expect: goes on
# no-other: ^(String|join|cycle|JSON|string|goes on)
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
  info 0x8000
end
codes 17
  entry "setup" setup
  entry "t_string" t_string
  entry "t_join" t_join
  entry "t_cycle" t_cycle
  entry "t_json" t_json
  entry "t_json300" t_json300
  entry "t_gmlstring" t_gmlstring
  entry "t_after" t_after
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_setup"
  event create code 0
  object "obj_t_string"
  event create code 1
  object "obj_t_join"
  event create code 2
  object "obj_t_cycle"
  event create code 3
  object "obj_t_json"
  event create code 4
  object "obj_t_json300"
  event create code 5
  object "obj_t_gmlstring"
  event create code 6
  object "obj_t_after"
  event create code 7
end
rooms 17
  room "rm_deep"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
  instance 5 0 0 100006
  instance 6 0 0 100007
  instance 7 0 0 100008
end
strings
asm setup
  ; a = [[[...]]] 100,000 Array objects deep
  call.i "@@NewArray@@" 0
  pop.v.v global.a
  push.i 0
  pop.v.i self.i
deep:
  push.v self.i
  push.i 100000
  set.i.v lt
  bf deepdone
  push.v global.a
  call.i "@@NewArray@@" 1
  pop.v.v global.a
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b deep
deepdone:
  ; o = {a: {a: ... {a: 1}}}: 300 objects
  push.d 1
  conv.d.v
  pop.v.v global.o
  push.i 0
  pop.v.i self.i
objs:
  push.v self.i
  push.i 300
  set.i.v lt
  bf objsdone
  push.v global.o
  push.s "a"
  conv.s.v
  call.i "@@NewObject@@" 2
  pop.v.v global.o
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b objs
objsdone:
  ; s = [1]; s.push(s)
  push.d 1
  conv.d.v
  call.i "@@NewArray@@" 1
  pop.v.v global.s
  push.v global.s
  push.v global.s
  dup.v 0
  push.v stacktop.push
  callv.v 1
  popz.v
end
asm t_string
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "String caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v global.a
  push.v global.String
  dup.v 0
  callv.v 1
  call.i string_length 1
  pop.v.v self.len
  push.s "String: "
  conv.s.v
  push.v self.len
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm t_join
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "join caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "|"
  conv.s.v
  push.v global.a
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i string_length 1
  pop.v.v self.len
  push.s "join: "
  conv.s.v
  push.v self.len
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm t_cycle
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "cycle caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "|"
  conv.s.v
  push.v global.s
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i string_length 1
  pop.v.v self.len
  push.s "cycle: "
  conv.s.v
  push.v self.len
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm t_json
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "JSON deep caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v global.a
  push.v global.JSON
  dup.v 0
  push.v stacktop.stringify
  callv.v 1
  call.i string_length 1
  pop.v.v self.len
  push.s "JSON deep: "
  conv.s.v
  push.v self.len
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm t_json300
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "JSON 300 caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v global.o
  push.v global.JSON
  dup.v 0
  push.v stacktop.stringify
  callv.v 1
  pop.v.v self.t
  push.v self.t
  call.i string_length 1
  pop.v.v self.len
  push.s "JSON 300: "
  conv.s.v
  push.v self.len
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.t
  push.s "null"
  conv.s.v
  call.i string_pos 2
  pop.v.v self.len
  push.s "JSON 300 null at: "
  conv.s.v
  push.v self.len
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm t_gmlstring
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "string caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v global.a
  call.i string 1
  call.i string_length 1
  pop.v.v self.len
  push.s "string: "
  conv.s.v
  push.v self.len
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm t_after
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "after caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "goes on"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
