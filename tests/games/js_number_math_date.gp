# A game of the script-object runtime (information flag 0x8000) uses Number, Math and Date:
# Number converts and wraps numbers (Object(5) wraps through the same constructor) and formats
# them in radix, fixed and precision forms; Math's functions and constants; Math.random draws
# the engine's sequence, so after the same seed it gives what random(1) gives; Date's UTC
# components, its ISO text and its parser. A radix of 1 throws a RangeError that the script's
# try block catches; Date.UTC of undefined reaches the machine's argument reader, whose runtime
# error (no builtin name: the function was called as a value) a second try block catches.
# expect: Number call: 12
# expect: radix: ff
# expect: toFixed: 1.00
# expect: toPrecision: -1.0
# expect: wrapped: 5.0
# expect: max: 3
# expect: round: 2
# expect: pow: -8
# expect: PI: 3.141592653589793
# expect: Math.random: 0.11948629561811686
# expect: random: 0.11948629561811686
# expect: UTC: 946684800000
# expect: ISO: 1969-12-31T23:59:59.999Z
# expect: parse: 1589710830456
# expect: caught: RangeError: Number.prototype.toString radix must be between 2 and 36 inclusive.
# expect: UTC of undefined:  argument 1 incorrect type (undefined) expecting a Number (KQWR)
# expect: ###game_end###0
# no-other: ERROR
# no-other: not caught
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
  object "obj_numbers"
  event create code 0
end
rooms 17
  room "rm_numbers"
  instance 0 0 0 100001
end
strings
# The catch handlers are the byte offsets 4 and 40 of this block (the branch before them is one
# word; every instruction is 4 bytes, 8 with an operand).
asm create
  b start
  pop.v.v self.caught               ; 4: the catch
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b rest
  pop.v.v self.caught_reader        ; 40: the second catch
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b reader
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s ""
  conv.s.v
  push.s "12"
  conv.s.v
  push.v global.Number
  dup.v 0
  callv.v 1
  push.s "Number call: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 16
  conv.d.v
  push.d 255
  conv.d.v
  push.v global.Number
  call.i @@new@@ 2
  dup.v 0
  push.v stacktop.toString
  callv.v 1
  push.s "radix: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 2
  conv.d.v
  push.d 1.005
  conv.d.v
  push.v global.Number
  call.i @@new@@ 2
  dup.v 0
  push.v stacktop.toFixed
  callv.v 1
  push.s "toFixed: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 3
  conv.d.v
  push.d -1
  conv.d.v
  push.v global.Number
  call.i @@new@@ 2
  dup.v 0
  push.v stacktop.toPrecision
  callv.v 1
  push.s "toPrecision: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 1
  conv.d.v
  push.d 5
  conv.d.v
  push.v global.Object
  dup.v 0
  callv.v 1
  dup.v 0
  push.v stacktop.toFixed
  callv.v 1
  push.s "wrapped: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 2
  conv.d.v
  push.d 3
  conv.d.v
  push.d 1
  conv.d.v
  push.v global.Math
  dup.v 0
  push.v stacktop.max
  callv.v 3
  push.s "max: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 2.5
  conv.d.v
  push.v global.Math
  dup.v 0
  push.v stacktop.round
  callv.v 1
  push.s "round: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 3
  conv.d.v
  push.d -2
  conv.d.v
  push.v global.Math
  dup.v 0
  push.v stacktop.pow
  callv.v 2
  push.s "pow: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.Math
  push.v stacktop.PI
  push.s "PI: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.d 42
  conv.d.v
  call.i random_set_seed 1
  popz.v
  push.s ""
  conv.s.v
  push.v global.Math
  dup.v 0
  push.v stacktop.random
  callv.v 0
  push.s "Math.random: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.d 42
  conv.d.v
  call.i random_set_seed 1
  popz.v
  push.s ""
  conv.s.v
  push.d 1
  conv.d.v
  call.i random 1
  push.s "random: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.d 2000
  conv.d.v
  push.v global.Date
  dup.v 0
  push.v stacktop.UTC
  callv.v 3
  push.s "UTC: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.d -1
  conv.d.v
  push.v global.Date
  call.i @@new@@ 2
  dup.v 0
  push.v stacktop.toISOString
  callv.v 0
  push.s "ISO: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "2020-05-17T12:20:30.456+02:00"
  conv.s.v
  push.v global.Date
  dup.v 0
  push.v stacktop.parse
  callv.v 1
  push.s "parse: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.d 1
  conv.d.v
  push.d 255
  conv.d.v
  push.v global.Number
  call.i @@new@@ 2
  dup.v 0
  push.v stacktop.toString
  callv.v 1
  popz.v
  push.s ""
  conv.s.v
  push.s ""
  conv.s.v
  push.s "not caught"
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  b rest
rest:
  push.s ""
  conv.s.v
  push.v self.caught
  dup.v 0
  push.v stacktop.toString
  callv.v 0
  push.s "caught: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.i -1
  conv.i.v
  push.i 40
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v global.undefined
  push.v global.Date
  dup.v 0
  push.v stacktop.UTC
  callv.v 1
  popz.v
  push.s ""
  conv.s.v
  push.s ""
  conv.s.v
  push.s "reader not caught"
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
reader:
  push.s ""
  conv.s.v
  push.v self.caught_reader
  push.v stacktop.message
  push.s "UTC of undefined: "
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
