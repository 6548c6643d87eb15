# A game of the JavaScript-style runtime (information flag 0x8000) enumerates an object and sorts
# arrays. The object {b: 2, a: 1, c: 3} gets a non-enumerable "hidden" through
# Object.defineProperty: a for-in loop and Object.keys list a, b and c, getOwnPropertyNames all
# four (each sorted by name, as maps enumerate in no set order). [5, 1, 10, 3] sorts by text without
# a comparator (10 before 3) and by number with the script comparator "cmp" (argument0 -
# argument1), a function declared inside the script "lib", whose top-level code runs once at start.
# expect: lib top level
# expect: for-in: a,b,c
# expect: keys: a,b,c
# expect: names: a,b,c,hidden
# expect: default: 1,10,3,5
# expect: sorted: 1,3,5,10
# expect: ###game_end###0
# no-other: ^(for-in|keys|names|default|sorted|lib)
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
  entry "gml_Script_cmp" lib start 28 args 2
end
variables 17
  instances 8
end
functions 17
end
scripts
  script "lib" 1
  script "cmp" 2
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
  push.s "lib top level"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
  ; cmp (offset 28): argument0 - argument1
  push.v argument.argument0
  push.v argument.argument1
  sub.v.v
  ret.v
end
asm create
  ; o = {b: 2, a: 1, c: 3}: name and value pairs, the last argument pushed first
  push.d 3
  conv.d.v
  push.s "c"
  conv.s.v
  push.d 1
  conv.d.v
  push.s "a"
  conv.s.v
  push.d 2
  conv.d.v
  push.s "b"
  conv.s.v
  call.i "@@NewObject@@" 6
  pop.v.v self.o
  ; Object.defineProperty(o, "hidden", {value: 9})
  push.d 9
  conv.d.v
  push.s "value"
  conv.s.v
  call.i "@@NewObject@@" 2
  push.s "hidden"
  conv.s.v
  push.v self.o
  push.v global.Object
  dup.v 0
  push.v stacktop.defineProperty
  callv.v 3
  popz.v

  ; names = []; for (k in o) names.push(k)
  call.i "@@NewArray@@" 0
  pop.v.v self.names
  push.v self.o
  call.i "@@ForInIterator@@" 1
loop:
  dup.v 0
  call.i "@@ForInIteratorGetNext@@" 1
  break.e -10
  bt done
  pop.v.v self.k
  push.v self.k
  push.v self.names
  dup.v 0
  push.v stacktop.push
  callv.v 1
  popz.v
  b loop
done:
  popz.v
  call.i "@@ForInIteratorDelete@@" 1
  popz.v
  push.v self.names
  pop.v.v self.list
  push.s "for-in: "
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.sort
  callv.v 0
  popz.v
  push.s ","
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; Object.keys(o), Object.getOwnPropertyNames(o)
  push.v self.o
  push.v global.Object
  dup.v 0
  push.v stacktop.keys
  callv.v 1
  pop.v.v self.list
  push.s "keys: "
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.sort
  callv.v 0
  popz.v
  push.s ","
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.o
  push.v global.Object
  dup.v 0
  push.v stacktop.getOwnPropertyNames
  callv.v 1
  pop.v.v self.list
  push.s "names: "
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.sort
  callv.v 0
  popz.v
  push.s ","
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; [5, 1, 10, 3].sort()
  push.d 3
  conv.d.v
  push.d 10
  conv.d.v
  push.d 1
  conv.d.v
  push.d 5
  conv.d.v
  call.i "@@NewArray@@" 4
  pop.v.v self.list
  push.s "default: "
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.sort
  callv.v 0
  popz.v
  push.s ","
  conv.s.v
  push.v self.list
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; [5, 1, 10, 3].sort(cmp)
  push.d 3
  conv.d.v
  push.d 10
  conv.d.v
  push.d 1
  conv.d.v
  push.d 5
  conv.d.v
  call.i "@@NewArray@@" 4
  pop.v.v self.arr
  push.i 100001
  conv.i.v
  call.i "@@script_ref@@" 1
  push.v self.arr
  dup.v 0
  push.v stacktop.sort
  callv.v 1
  popz.v
  push.s "sorted: "
  conv.s.v
  push.s ","
  conv.s.v
  push.v self.arr
  dup.v 0
  push.v stacktop.join
  callv.v 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  call.i game_end 0
  popz.v
end
