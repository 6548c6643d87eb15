# Lists and maps (of one bucket each) nested 100,000 deep through their marks. json_encode of the
# deep map ends in the runtime error "Stack overflow", caught by the game's try block; json_encode
# of a chain of 300 maps writes every level (299 times '{ "m": ' and ' }' around "{ }": 2,694
# characters, no null). ds_list_destroy and ds_map_destroy of the deep ones destroy every nested
# container down to the innermost (handle 100,000 of each kind exists no more), and the game goes
# on.
# expect: json_encode caught: Stack overflow
# expect: json_encode 300: 2694
# expect: json_encode 300 null at: 0
# expect: list exists: 0
# expect: innermost list exists: 0
# expect: map exists: 0
# expect: innermost map exists: 0
# expect: goes on
# no-other: ^(json_encode|list exists|innermost|map exists|goes on)
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "setup" setup
  entry "d_encode" d_encode
  entry "d_encode300" d_encode300
  entry "d_destroy_list" d_destroy_list
  entry "d_destroy_map" d_destroy_map
  entry "d_after" d_after
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_setup"
  event create code 0
  object "obj_d_encode"
  event create code 1
  object "obj_d_encode300"
  event create code 2
  object "obj_d_destroy_list"
  event create code 3
  object "obj_d_destroy_map"
  event create code 4
  object "obj_d_after"
  event create code 5
end
rooms 17
  room "rm_deep"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
  instance 5 0 0 100006
end
strings
asm setup
  ; top = a list; 100,000 lists each marked inside the one before
  call.i ds_list_create 0
  pop.v.v global.top
  push.v global.top
  pop.v.v self.at
  push.i 0
  pop.v.i self.i
deep:
  push.v self.i
  push.i 100000
  set.i.v lt
  bf deepdone
  call.i ds_list_create 0
  pop.v.v self.next
  push.v self.next
  push.v self.at
  call.i ds_list_add 2
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.at
  call.i ds_list_mark_as_list 2
  popz.v
  push.v self.next
  pop.v.v self.at
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b deep
deepdone:
  ; m = a map; 100,000 maps each under "m" of the one before
  pushi.e 1
  conv.i.v
  call.i ds_map_create 1
  pop.v.v global.topmap
  push.v global.topmap
  pop.v.v self.at
  push.i 0
  pop.v.i self.i
maps:
  push.v self.i
  push.i 100000
  set.i.v lt
  bf mapsdone
  pushi.e 1
  conv.i.v
  call.i ds_map_create 1
  pop.v.v self.next
  push.v self.next
  push.s "m"
  conv.s.v
  push.v self.at
  call.i ds_map_add_map 3
  popz.v
  push.v self.next
  pop.v.v self.at
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b maps
mapsdone:
  ; chain = 300 maps, each under "m" of the one before
  pushi.e 1
  conv.i.v
  call.i ds_map_create 1
  pop.v.v global.chain
  push.v global.chain
  pop.v.v self.at
  push.i 1
  pop.v.i self.i
chain:
  push.v self.i
  push.i 300
  set.i.v lt
  bf chaindone
  pushi.e 1
  conv.i.v
  call.i ds_map_create 1
  pop.v.v self.next
  push.v self.next
  push.s "m"
  conv.s.v
  push.v self.at
  call.i ds_map_add_map 3
  popz.v
  push.v self.next
  pop.v.v self.at
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b chain
chaindone:
  exit.i
end
asm d_encode
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "json_encode caught: "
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
  push.v global.topmap
  call.i json_encode 1
  call.i string_length 1
  pop.v.v self.t
  push.s "json_encode: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm d_encode300
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "json_encode 300 caught: "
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
  push.v global.chain
  call.i json_encode 1
  pop.v.v self.text
  push.v self.text
  call.i string_length 1
  pop.v.v self.t
  push.s "json_encode 300: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.text
  push.s "null"
  conv.s.v
  call.i string_pos 2
  pop.v.v self.t
  push.s "json_encode 300 null at: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm d_destroy_list
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "ds_list_destroy caught: "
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
  push.v global.top
  call.i ds_list_destroy 1
  popz.v
  pushi.e 2
  conv.i.v
  push.v global.top
  call.i ds_exists 2
  pop.v.v self.t
  push.s "list exists: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  push.i 100000
  conv.i.v
  call.i ds_exists 2
  pop.v.v self.t
  push.s "innermost list exists: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm d_destroy_map
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "ds_map_destroy caught: "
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
  push.v global.topmap
  call.i ds_map_destroy 1
  popz.v
  pushi.e 1
  conv.i.v
  push.v global.topmap
  call.i ds_exists 2
  pop.v.v self.t
  push.s "map exists: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.i 100000
  conv.i.v
  call.i ds_exists 2
  pop.v.v self.t
  push.s "innermost map exists: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm d_after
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
