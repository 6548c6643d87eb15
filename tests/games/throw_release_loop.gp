# Exceptions caught in a loop give back what the stacks held between the throw and the catch, and
# calls keep their arguments: 1,000 times, the create event calls `outer` with an int32 (a repeat
# count) below the call, so its frame and arguments lie off the 16-byte grid. `outer` holds a new
# text, the instance's array and struct, an int32 and a double on the stack in its try block and
# calls `deep`, which holds more of them and sorts the array with the comparator `cmp`: run under
# the sort, `cmp` stores a text into its argument and throws, two calls and a builtin below the
# catch in `outer`. The catch answers with outer's arguments and the thrown value; the event
# checks each answer and that the int32 is still there, then writes the array as a new owner:
# while a reference held on the stack at the throw is still counted, that write copies the array
# (a new object each round), so the live-object count (gc_get_stats; nothing is collected
# headless) stays where it was only when every reference was given back. The stored text is the
# instance's own: given back once too often, it would be freed under the instance.
# expect: 0 arg cmp threw
# expect: answers right 1000
# expect: objects made 0
# expect: [ 999,1,2 ]
# expect: tag
# no-other: ^ERROR
# no-other: ^objects made
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 7
  entry "txl_Script_outer" outer args 2 locals 1
  entry "txl_Script_deep" deep args 1
  entry "txl_Script_cmp" cmp args 2
  entry "txl_Script_total" total locals 2
end
scripts
  script "txl_Script_outer" code 1
  script "txl_Script_deep" code 2
  script "txl_Script_cmp" code 3
  script "txl_Script_total" code 4
end
variables 17
  instances 5
  locals 7
end
functions 17
end
objects 17
  object "obj_loop"
  event create code 0
end
rooms 17
  room "rm_loop"
  instance 0 0 0 100001
end
strings
asm create
  ; the arrays made here belong to owner 1
  push.i 1
  break.e setowner
  push.s "tag"
  conv.s.v
  pop.v.v self.tag
  ; self.a = [3, 1, 2]
  pushi.e 3
  conv.i.v
  call.i array_create 1
  pop.v.v self.a
  pushi.e 3
  conv.i.v
  pushi.e 0
  pop.v.v self.a[]
  pushi.e 1
  conv.i.v
  pushi.e 1
  pop.v.v self.a[]
  pushi.e 2
  conv.i.v
  pushi.e 2
  pop.v.v self.a[]
  ; self.st = {name: "crate"}
  push.s "crate"
  conv.s.v
  push.s "name"
  conv.s.v
  call.i @@NewObject@@ 2
  pop.v.v self.st
  ; self.order = method(self, cmp): one method for every sort
  push.i 100002
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.order
  pushi.e 0
  pop.v.i local.right
  ; the live objects before the loop, counted twice after a first count (whose call may keep
  ; what it made for the next): the growth between the two is what a count itself makes
  ; (gc_get_stats answers with a struct and an array)
  call.i txl_Script_total 0
  popz.v
  call.i txl_Script_total 0
  pop.v.v local.first
  call.i txl_Script_total 0
  pop.v.v local.before
  pushi.e 0
  pop.v.i local.i
loop:
  pushl.v i
  pushi.e 1000
  set.i.v lt
  bf looped
  ; r = outer(i, "arg") with the int32 7 below the call
  pushi.e 7
  push.s "arg"
  conv.s.v
  pushl.v i
  call.i txl_Script_outer 2
  pop.v.v local.r
  pop.v.i local.seven
  ; the first answer is shown; each one is checked
  pushl.v i
  pushi.e 0
  set.i.v eq
  bf checked
  pushl.v r
  call.i show_debug_message 1
  popz.v
checked:
  pushl.v r
  pushl.v i
  call.i string 1
  push.s " arg cmp threw"
  conv.s.v
  add.v.v
  set.v.v eq
  pushl.v seven
  pushi.e 7
  set.i.v eq
  and.b.b
  bf wrong
  pushl.v right
  pushi.e 1
  add.i.v
  pop.v.v local.right
wrong:
  ; self.a[0] = i, written as owner 1000 + i
  pushl.v i
  pushi.e 1000
  add.i.v
  conv.v.i
  break.e setowner
  pushl.v i
  pushi.e 0
  pop.v.v self.a[]
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
looped:
  push.s "answers right "
  conv.s.v
  pushl.v right
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "objects made "
  conv.s.v
  call.i txl_Script_total 0
  pushl.v before
  sub.v.v
  pushl.v before
  pushl.v first
  sub.v.v
  sub.v.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.a
  call.i show_debug_message 1
  popz.v
  push.v self.tag
  call.i show_debug_message 1
  popz.v
end
# outer(n, s): the catch block at byte 4 answers string(n) + " " + s + " " + the thrown value.
asm outer
  b start
  pop.v.v local.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.v argument.argument0
  call.i string 1
  push.s " "
  conv.s.v
  add.v.v
  push.v argument.argument1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushl.v caught
  add.v.v
  ret.v
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  ; a new text, the array, the struct, an int32 and a double held across the call
  pushi.e 4096
  conv.i.v
  push.s "x"
  conv.s.v
  call.i string_repeat 2
  push.v self.a
  push.v self.st
  pushi.e 3
  push.d 2.5
  push.v argument.argument0
  call.i txl_Script_deep 1
  popz.v
  popz.d
  popz.i
  popz.v
  popz.v
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "not thrown"
  conv.s.v
  ret.v
end
# deep(n): more held values, an int32 below the sort, the sort calling cmp.
asm deep
  push.v self.a
  pushi.e 4096
  conv.i.v
  push.s "y"
  conv.s.v
  call.i string_repeat 2
  pushi.e 9
  push.v self.order
  push.v self.a
  call.i array_sort 2
  popz.v
  popz.i
  popz.v
  popz.v
  pushi.e 0
  conv.i.v
  ret.v
end
# cmp(x, y): holds a text and the array, stores the instance's text into its argument, throws.
asm cmp
  pushi.e 4096
  conv.i.v
  push.s "z"
  conv.s.v
  call.i string_repeat 2
  push.v self.a
  push.v self.tag
  pop.v.v argument.argument0
  push.s "cmp threw"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
  popz.v
  popz.v
  pushi.e 0
  conv.i.v
  ret.v
end
# total(): the live objects, every generation's count added up.
asm total
  call.i gc_get_stats 0
  pop.v.v local.s
  pushl.v s
  push.v stacktop.num_objects_in_generation
  pop.v.v local.g
  pushi.e 0
  push.v local.g[]
  pushi.e 1
  push.v local.g[]
  add.v.v
  pushi.e 2
  push.v local.g[]
  add.v.v
  pushi.e 3
  push.v local.g[]
  add.v.v
  pushi.e 4
  push.v local.g[]
  add.v.v
  ret.v
end
