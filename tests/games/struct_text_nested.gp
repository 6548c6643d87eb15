# The text of structs nested 100 deep (each the member n of the one around it, no struct twice)
# is written whole: 100 openings "{ ", the innermost member x : 7, and no recursion warning,
# which is kept for a struct that holds itself.
# expect: openings: 100
# expect: innermost: 1
# expect: warning at: 0
# expect: self: { me : "Warning: recursive struct found" }
# no-other: ^(openings|innermost|warning at|self):
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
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
  object "obj_show"
  event create code 0
end
rooms 17
  room "rm_show"
  instance 0 0 0 100001
end
strings
asm create
  ; s = { x : 7 }, then 99 times s = { n : s }
  push.s "{\"x\":7}"
  conv.s.v
  call.i json_parse 1
  pop.v.v self.s
  push.i 1
  pop.v.i self.i
wrap:
  push.v self.i
  push.i 100
  set.i.v lt
  bf wrapped
  push.s "{}"
  conv.s.v
  call.i json_parse 1
  pop.v.v self.outer
  push.v self.s
  push.s "n"
  conv.s.v
  push.v self.outer
  call.i variable_struct_set 3
  popz.v
  push.v self.outer
  pop.v.v self.s
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b wrap
wrapped:
  push.v self.s
  call.i string 1
  pop.v.v self.text
  push.v self.text
  push.s "{ "
  conv.s.v
  call.i string_count 2
  pop.v.v self.t
  push.s "openings: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.text
  push.s "{ x : 7 }"
  conv.s.v
  call.i string_count 2
  pop.v.v self.t
  push.s "innermost: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.text
  push.s "Warning"
  conv.s.v
  call.i string_pos 2
  pop.v.v self.t
  push.s "warning at: "
  conv.s.v
  push.v self.t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  ; a struct that holds itself
  push.s "{}"
  conv.s.v
  call.i json_parse 1
  pop.v.v self.me
  push.v self.me
  push.s "me"
  conv.s.v
  push.v self.me
  call.i variable_struct_set 3
  popz.v
  push.s "self: "
  conv.s.v
  push.v self.me
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
