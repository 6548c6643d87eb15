# A game of the JavaScript-style runtime (information flag 0x8000) gives the Array object that
# JSON.parse("[1,2,3]") returns members named x and y, as any struct may have. The array's own
# workings stay out of its members: before anything is set, its only member is "length" and x
# reads as undefined; a.x = 5 and variable_struct_set(a, "y", 7) make two members of its own and
# leave the elements as they were (still [1,2,3], joined "1,2,3"), and both read back. instanceof names
# it "Array" throughout.
# expect: names: 1 length
# expect: x before: undefined
# expect: names after: 3
# expect: text: [ 1.0, 2.0, 3.0 ]
# expect: joined: 1,2,3
# expect: x: 5
# expect: y: 7
# expect: instanceof: Array
# expect: ###game_end###0
# no-other: ^(names|x before|names after|text|joined|x|y|instanceof):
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
  object "obj_members"
  event create code 0
end
rooms 17
  room "rm_members"
  instance 0 0 0 100001
end
strings
asm create
  ; a = JSON.parse("[1,2,3]")
  push.s "[1,2,3]"
  conv.s.v
  push.v global.JSON
  dup.v 0
  push.v stacktop.parse
  callv.v 1
  pop.v.v self.a
  ; names: variable_struct_names_count(a), then the names joined
  push.s "names: "
  conv.s.v
  push.v self.a
  call.i variable_struct_names_count 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.a
  call.i variable_struct_get_names 1
  pop.v.v self.names
  pushi.e 0
  conv.i.v
  push.v self.names
  call.i array_get 2
  add.v.v
  call.i show_debug_message 1
  popz.v
  ; x before: string(variable_struct_get(a, "x"))
  push.s "x before: "
  conv.s.v
  push.s "x"
  conv.s.v
  push.v self.a
  call.i variable_struct_get 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  ; a.x = 5; variable_struct_set(a, "y", 7)
  pushi.e 5
  conv.i.v
  push.v self.a
  pop.v.v stacktop.x
  pushi.e 7
  conv.i.v
  push.s "y"
  conv.s.v
  push.v self.a
  call.i variable_struct_set 3
  popz.v
  push.s "names after: "
  conv.s.v
  push.v self.a
  call.i variable_struct_names_count 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  ; text: JSON.stringify(a)
  push.s "text: "
  conv.s.v
  push.v self.a
  push.v global.JSON
  dup.v 0
  push.v stacktop.stringify
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "joined: "
  conv.s.v
  push.s ","
  conv.s.v
  push.v self.a
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "x: "
  conv.s.v
  push.v self.a
  push.v stacktop.x
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "y: "
  conv.s.v
  push.s "y"
  conv.s.v
  push.v self.a
  call.i variable_struct_get 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "instanceof: "
  conv.s.v
  push.v self.a
  call.i instanceof 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
