# A game of the script-object runtime (information flag 0x8000) reads and writes JSON through the
# JSON object, and keeps a map in a secure file of its save area. JSON.parse of
# {"a":1,"b":[true,null]} gives a = 1 and b an Array of 1 (true read as a number) and a null pointer; JSON.stringify of {b: [1, "x/y"]}
# is the player's text (numbers with ".0", '/' escaped, spaces inside the brackets). The map
# {k: "v"} (handle 0) saved with ds_map_secure_save loads back as a new map (handle 1) holding "v"; a missing file
# loads as -1.
# expect: a: 1
# expect: b: [ 1.0, null ]
# expect: text: { "b": [ 1.0, "x\/y" ] }
# expect: round: x/y
# expect: saved: 0
# expect: loaded: v
# expect: new handle: 1
# expect: missing: -1
# expect: ###game_end###0
# no-other: ^(a|b|text|round|saved|loaded|new handle|missing):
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
  object "obj_json"
  event create code 0
end
rooms 17
  room "rm_json"
  instance 0 0 0 100001
end
strings
asm create
  ; o = JSON.parse('{"a":1,"b":[true,null]}')
  push.s "{\"a\":1,\"b\":[true,null]}"
  conv.s.v
  push.v global.JSON
  dup.v 0
  push.v stacktop.parse
  callv.v 1
  pop.v.v self.o
  push.s "a: "
  conv.s.v
  push.v self.o
  push.v stacktop.a
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "b: "
  conv.s.v
  push.v self.o
  push.v stacktop.b
  push.v global.JSON
  dup.v 0
  push.v stacktop.stringify
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; text = JSON.stringify({b: [1, "x/y"]})
  push.s "x/y"
  conv.s.v
  push.d 1
  conv.d.v
  call.i "@@NewArray@@" 2
  push.s "b"
  conv.s.v
  call.i "@@NewObject@@" 2
  push.v global.JSON
  dup.v 0
  push.v stacktop.stringify
  callv.v 1
  pop.v.v self.text
  push.s "text: "
  conv.s.v
  push.v self.text
  add.v.v
  call.i show_debug_message 1
  popz.v
  ; and back: JSON.parse(text).b[1]
  push.s "round: "
  conv.s.v
  push.v self.text
  push.v global.JSON
  dup.v 0
  push.v stacktop.parse
  callv.v 1
  push.v stacktop.b
  pop.v.v self.back
  push.i 1
  conv.i.v
  push.v self.back
  dup.v 0
  push.v stacktop.slice
  callv.v 1
  pop.v.v self.tail
  push.s ""
  conv.s.v
  push.v self.tail
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; m = ds_map_create(); ds_map_add(m, "k", "v"); ds_map_secure_save(m, "secure.dat")
  call.i ds_map_create 0
  pop.v.v self.m
  push.s "v"
  conv.s.v
  push.s "k"
  conv.s.v
  push.v self.m
  call.i ds_map_add 3
  popz.v
  push.s "saved: "
  conv.s.v
  push.s "secure.dat"
  conv.s.v
  push.v self.m
  call.i ds_map_secure_save 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "secure.dat"
  conv.s.v
  call.i ds_map_secure_load 1
  pop.v.v self.m2
  push.s "loaded: "
  conv.s.v
  push.s "k"
  conv.s.v
  push.v self.m2
  call.i ds_map_find_value 2
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "new handle: "
  conv.s.v
  push.v self.m2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "missing: "
  conv.s.v
  push.s "nowhere.dat"
  conv.s.v
  call.i ds_map_secure_load 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  call.i game_end 0
  popz.v
end
