# A game of the JavaScript-style runtime (information flag 0x8000) writes through accessors that
# have only a getter: o = {base: 21} gets "ro" through Object.defineProperty(o, "ro", {get: getBase})
# where the script getBase returns this.base. o["ro"] = 5 has no effect and raises nothing: o.ro
# still reads 21 and base is untouched. The same holds for p = Object.create(o), whose "ro" is
# inherited: p["ro"] = 7 leaves p.ro at 21 and gives p no "ro" of its own. An accessor with a
# setter (the script setBase stores its argument into this.base) still runs it: o["rw"] = 8 makes
# o.base, o.ro and o.rw 8.
# expect: o.ro after write: 21
# expect: o.base after write: 21
# expect: p.ro after write: 21
# expect: p owns ro: false
# expect: o.rw after write: 8
# expect: o.ro after setter: 8
# expect: ###game_end###0
# no-other: ^(o\.|p\.|p owns)
# no-other: caught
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
  entry "gml_Script_getBase" lib start 4
  entry "gml_Script_setBase" lib start 16 args 1
end
variables 17
  instances 8
end
functions 17
end
scripts
  script "lib" 1
  script "getBase" 2
  script "setBase" 3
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
  ; getBase (offset 4): return this.base
  push.v self.base
  ret.v
  ; setBase (offset 16): this.base = argument0
  push.v argument.argument0
  pop.v.v self.base
  push.u
  ret.v
end
# The catch handler at byte 4 reports whatever a write threw, which must not happen.
asm create
  b start
  pop.v.v self.caught               ; 4
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b caught
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  ; o = {base: 21}; Object.defineProperty(o, "ro", {get: getBase})
  push.d 21
  conv.d.v
  push.s "base"
  conv.s.v
  call.i "@@NewObject@@" 2
  pop.v.v self.o
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  push.s "get"
  conv.s.v
  call.i "@@NewObject@@" 2
  push.s "ro"
  conv.s.v
  push.v self.o
  push.v global.Object
  dup.v 0
  push.v stacktop.defineProperty
  callv.v 3
  popz.v
  ; Object.defineProperty(o, "rw", {get: getBase, set: setBase})
  push.i 100002
  conv.i.v
  call.i "@@script_ref@@" 1
  push.s "set"
  conv.s.v
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  push.s "get"
  conv.s.v
  call.i "@@NewObject@@" 4
  push.s "rw"
  conv.s.v
  push.v self.o
  push.v global.Object
  dup.v 0
  push.v stacktop.defineProperty
  callv.v 3
  popz.v
  ; p = Object.create(o)
  push.v self.o
  push.v global.Object
  dup.v 0
  push.v stacktop.create
  callv.v 1
  pop.v.v self.p

  ; o["ro"] = 5
  push.s "ro"
  conv.s.v
  push.v self.o
  push.d 5
  conv.d.v
  pop.i.v -10.q
  push.s "o.ro after write: "
  conv.s.v
  push.s "ro"
  conv.s.v
  push.v self.o
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "o.base after write: "
  conv.s.v
  push.s "base"
  conv.s.v
  push.v self.o
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; p["ro"] = 7
  push.s "ro"
  conv.s.v
  push.v self.p
  push.d 7
  conv.d.v
  pop.i.v -10.q
  push.s "p.ro after write: "
  conv.s.v
  push.s "ro"
  conv.s.v
  push.v self.p
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "p owns ro: "
  conv.s.v
  push.s "ro"
  conv.s.v
  push.v self.p
  push.s "hasOwnProperty"           ; inherited from Object.prototype: read through the chain
  conv.s.v
  push.v self.p
  push.v -10.q
  callv.v 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v

  ; o["rw"] = 8
  push.s "rw"
  conv.s.v
  push.v self.o
  push.d 8
  conv.d.v
  pop.i.v -10.q
  push.s "o.rw after write: "
  conv.s.v
  push.s "rw"
  conv.s.v
  push.v self.o
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "o.ro after setter: "
  conv.s.v
  push.s "ro"
  conv.s.v
  push.v self.o
  push.v -10.q
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  b done
caught:
  push.s "caught: "
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  add.v.v 1
  call.i show_debug_message 1
  popz.v
done:
  call.i game_end 0
  popz.v
end
