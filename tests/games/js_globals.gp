# A game of the script-object runtime (information flag 0x8000) uses the Function prototype, Boolean,
# the error types and the global functions, reaches the engine's builtins through "qv" and names
# its assets through "resource". buffer_create takes three arguments: bound to two, one is left.
# The script "pair" (argument0 + argument1) runs bound to "a", applied over {length: 2, 0: "c",
# 1: "d"} and called with "e", "f". Sprite 4 and room 1 are both named title: the room wins;
# sprites 1 and 2 are empty slots (spr_gone is named by none). "room" and "score" are global
# builtin variables (on "qv"), "x" belongs to every instance. Backgrounds, fonts, timelines (the
# second, after a hole) and shaders are named too.
# expect: bind length: 1
# expect: qv length: 3
# expect: bound: ab
# expect: apply: cd
# expect: call: ef
# expect: toString: function pair() {}
# expect: Boolean: false
# expect: error: TypeError: x
# expect: parseInt: -26
# expect: parseInt wrap: -2147483648
# expect: parseFloat: 350
# expect: isNaN: true
# expect: resource spr_player: 3
# expect: resource title: 1
# expect: resource obj_js: 0
# expect: resource pair: 1
# expect: resource bg_js: 0
# expect: resource fnt_js: 0
# expect: resource tl_js: 1
# expect: resource sh_js: 0
# expect: qv room: true
# expect: qv score: true
# expect: instance room: false
# expect: instance x: true
# expect: resource spr_gone: false
# expect: ###game_end###0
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
  entry "gml_Script_pair" lib start 4 args 2
end
variables 17
  instances 8
end
functions 17
end
scripts
  script "lib" 1
  script "pair" 2
end
sprites newer
  sprite "spr_a" size 8 8 origin 0 0
  hole
  hole
  sprite "spr_player" size 8 8 origin 0 0
  sprite "title" size 8 8 origin 0 0
end
objects 17
  object "obj_js"
  event create code 0
end
fonts 17 pages
  font "fnt_js" face "Js Face" size 10 first 65 last 65 page 0 0 2 2 0 0 2 2 2 2 0
  glyph 65 0 0 2 2 3 0
end
textures new
  texture 0 0 raw 2 2 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF
end
backgrounds newer
  background "bg_js" page 0 0 2 2 0 0 2 2 2 2 0
end
timelines
  hole
  timeline "tl_js"
end
shaders
  shader "sh_js"
  vs error "error X3004: undeclared identifier 'colour'"
end
rooms 17
  room "rm_js"
  instance 0 0 0 100001
  room "title"
end
strings
asm lib
  exit.i
  ; pair (offset 4): argument0 + argument1
  push.v argument.argument0
  push.v argument.argument1
  add.v.v
  ret.v
end
asm create
  push.s ""
  conv.s.v
  push.s "b"
  conv.s.v
  push.s "a"
  conv.s.v
  call.i "@@Null@@" 0
  push.v global.qv
  push.v stacktop.buffer_create
  dup.v 0
  push.v stacktop.bind
  callv.v 3
  push.v stacktop.length
  push.s "bind length: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.qv
  push.v stacktop.buffer_create
  push.v stacktop.length
  push.s "qv length: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "b"
  conv.s.v
  call.i "@@This@@" 0
  push.s "a"
  conv.s.v
  call.i "@@Null@@" 0
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  dup.v 0
  push.v stacktop.bind
  callv.v 2
  callv.v 1
  push.s "bound: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "d"
  conv.s.v
  push.s "1"
  conv.s.v
  push.s "c"
  conv.s.v
  push.s "0"
  conv.s.v
  push.d 2
  conv.d.v
  push.s "length"
  conv.s.v
  call.i "@@NewObject@@" 6
  call.i "@@Null@@" 0
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  dup.v 0
  push.v stacktop.apply
  callv.v 2
  push.s "apply: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "f"
  conv.s.v
  push.s "e"
  conv.s.v
  call.i "@@Null@@" 0
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  dup.v 0
  push.v stacktop.call
  callv.v 3
  push.s "call: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  push.s "toString: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s ""
  conv.s.v
  push.v global.Boolean
  dup.v 0
  callv.v 1
  push.s "Boolean: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "x"
  conv.s.v
  push.v global.TypeError
  dup.v 0
  callv.v 1
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  push.s "error: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "  -0x1A"
  conv.s.v
  push.v global.parseInt
  dup.v 0
  callv.v 1
  push.s "parseInt: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "2147483648"
  conv.s.v
  push.v global.parseInt
  dup.v 0
  callv.v 1
  push.s "parseInt wrap: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "3.5e2abc"
  conv.s.v
  push.v global.parseFloat
  dup.v 0
  callv.v 1
  push.s "parseFloat: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "abc"
  conv.s.v
  push.v global.isNaN
  dup.v 0
  callv.v 1
  push.s "isNaN: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.spr_player
  push.s "resource spr_player: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.title
  push.s "resource title: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.obj_js
  push.s "resource obj_js: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.pair
  push.s "resource pair: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.bg_js
  push.s "resource bg_js: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.fnt_js
  push.s "resource fnt_js: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.tl_js
  push.s "resource tl_js: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.resource
  push.v stacktop.sh_js
  push.s "resource sh_js: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "room"
  conv.s.v
  push.v global.qv
  call.i "@@NewObject@@" 0
  push.v stacktop.hasOwnProperty
  dup.v 0
  push.v stacktop.call
  callv.v 2
  push.s "qv room: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "score"
  conv.s.v
  push.v global.qv
  call.i "@@NewObject@@" 0
  push.v stacktop.hasOwnProperty
  dup.v 0
  push.v stacktop.call
  callv.v 2
  push.s "qv score: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "room"
  conv.s.v
  call.i "@@This@@" 0
  call.i "@@NewObject@@" 0
  push.v stacktop.hasOwnProperty
  dup.v 0
  push.v stacktop.call
  callv.v 2
  push.s "instance room: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "x"
  conv.s.v
  call.i "@@This@@" 0
  call.i "@@NewObject@@" 0
  push.v stacktop.hasOwnProperty
  dup.v 0
  push.v stacktop.call
  callv.v 2
  push.s "instance x: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "spr_gone"
  conv.s.v
  push.v global.resource
  call.i "@@NewObject@@" 0
  push.v stacktop.hasOwnProperty
  dup.v 0
  push.v stacktop.call
  callv.v 2
  push.s "resource spr_gone: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
