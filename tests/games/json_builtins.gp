# The JSON builtins in a running game. json_stringify prints reals with 32 significant digits and
# ".0" when they have no point (1e21 in full), infinity as a quoted word, arrays and structs with
# spaces inside their brackets, '/' escaped, and a 64-bit integer beyond a double's exact range
# as its marked hexadecimal text, which json_parse turns back into the 64-bit integer. A struct
# that holds itself prints null in its own place. json_parse makes structs and arrays, empty ones
# too. json_decode wraps a list in a map under "default" (a marked list), keeps text that is not
# JSON (quotes and all) as the "default" string, and a number as its text with two decimals; an
# empty text gives -1. json_encode prints a map's marked list as an array and a destroyed map as
# nothing. json_parse of null and of a number, and json_stringify without an argument, raise
# errors that try blocks catch.
# expect: one: 1.0
# expect: big: 1000000000000000000000.0
# expect: inf: "infinity"
# expect: array: [ 1.0, "a" ]
# expect: struct: { "a": 1.0 }
# expect: slash: "\/"
# expect: i64: "@i64@20000000000001$i64$"
# expect: back: int64 9007199254740993
# expect: self: { "a": 1.0, "me": null }
# expect: empty: struct [ ] { "x": { } }
# expect: list: 1 2 2
# expect: hello: hello
# expect: three: 3.00
# expect: quoted: say "hi"
# expect: nothing: -1
# expect: encode: { "l": [ 1.0 ] }
# expect: destroyed: []
# expect: caught: JSON parse error
# expect: caught: json_parse : expects a string argument
# expect: caught: json_stringify expects a parameter
# expect: ###game_end###0
# no-other: ^(one|big|inf|array|struct|slash|i64|back|self|empty|list|hello|three|quoted|nothing|encode|destroyed|caught):
# no-other: ^ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "values_create" values_create
  entry "parse_null" parse_null
  entry "parse_number" parse_number
  entry "stringify_none" stringify_none
  entry "end_create" end_create
end
variables 17
  instances 16
end
functions 17
end
objects 17
  object "obj_values"
  event create code 0
  object "obj_parse_null"
  event create code 1
  object "obj_parse_number"
  event create code 2
  object "obj_stringify_none"
  event create code 3
  object "obj_end"
  event create code 4
end
rooms 17
  room "rm_json"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
end
strings
asm values_create
  push.s "one: "
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "big: "
  conv.s.v
  push.d 1e21
  conv.d.v
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "inf: "
  conv.s.v
  push.d inf
  conv.d.v
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "array: "
  conv.s.v
  push.s "[1,\"a\"]"
  conv.s.v
  call.i json_parse 1
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "struct: "
  conv.s.v
  push.s "{\"a\":1}"
  conv.s.v
  call.i json_parse 1
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "slash: "
  conv.s.v
  push.s "/"
  conv.s.v
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; 2^53 + 1 as a 64-bit integer, and back
  push.l 9007199254740993
  conv.l.v
  call.i json_stringify 1
  pop.v.v self.t
  push.s "i64: "
  conv.s.v
  push.v self.t
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.t
  call.i json_parse 1
  pop.v.v self.v
  push.s "back: "
  conv.s.v
  push.v self.v
  call.i typeof 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; a struct that holds itself
  push.s "{\"a\":1}"
  conv.s.v
  call.i json_parse 1
  pop.v.v self.s
  push.v self.s
  push.s "me"
  conv.s.v
  push.v self.s
  call.i variable_struct_set 3
  popz.v
  push.s "self: "
  conv.s.v
  push.v self.s
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  push.s "empty: "
  conv.s.v
  push.s "{}"
  conv.s.v
  call.i json_parse 1
  call.i typeof 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "[]"
  conv.s.v
  call.i json_parse 1
  call.i json_stringify 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "{\"x\":{}}"
  conv.s.v
  call.i json_parse 1
  call.i json_stringify 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; json_decode: a list, plain text, a number, text with quotes, nothing
  push.s " [1,2] "
  conv.s.v
  call.i json_decode 1
  pop.v.v self.m
  push.s "default"
  conv.s.v
  push.v self.m
  call.i ds_map_find_value 2
  pop.v.v self.l
  push.s "list: "
  conv.s.v
  push.s "default"
  conv.s.v
  push.v self.m
  call.i ds_map_is_list 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.l
  call.i ds_list_size 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushi.e 1
  conv.i.v
  push.v self.l
  call.i ds_list_find_value 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "hello: "
  conv.s.v
  push.s "default"
  conv.s.v
  push.s "hello"
  conv.s.v
  call.i json_decode 1
  call.i ds_map_find_value 2
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "three: "
  conv.s.v
  push.s "default"
  conv.s.v
  pushi.e 3
  conv.i.v
  call.i json_decode 1
  call.i ds_map_find_value 2
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "quoted: "
  conv.s.v
  push.s "default"
  conv.s.v
  push.s "say \"hi\""
  conv.s.v
  call.i json_decode 1
  call.i ds_map_find_value 2
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "nothing: "
  conv.s.v
  push.s ""
  conv.s.v
  call.i json_decode 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; json_encode of a map holding a list, then of the destroyed map
  call.i ds_map_create 0
  pop.v.v self.m2
  call.i ds_list_create 0
  pop.v.v self.l2
  pushi.e 1
  conv.i.v
  push.v self.l2
  call.i ds_list_add 2
  popz.v
  push.v self.l2
  push.s "l"
  conv.s.v
  push.v self.m2
  call.i ds_map_add_list 3
  popz.v
  push.s "encode: "
  conv.s.v
  push.v self.m2
  call.i json_encode 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.m2
  call.i ds_map_destroy 1
  popz.v
  push.s "destroyed: ["
  conv.s.v
  push.v self.m2
  call.i json_encode 1
  add.v.v
  push.s "]"
  conv.s.v
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm parse_null
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "caught: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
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
  push.s "null"
  conv.s.v
  call.i json_parse 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm parse_number
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "caught: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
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
  pushi.e 5
  conv.i.v
  call.i json_parse 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm stringify_none
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "caught: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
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
  call.i json_stringify 0
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm end_create
  call.i game_end 0
  popz.v
end
