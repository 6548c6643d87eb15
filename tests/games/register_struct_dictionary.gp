# A struct used as a dictionary (variable_struct_exists, _get and _set of a member named by a
# text) by code that loops, the struct in a local or an argument and the name in a local or a
# list's element: `tally` counts the names of a list into an empty Bag (a missing name set to 1,
# a present one raised by 1); the list holds the number 7, which the builtins take as the name
# "7". `report` reads each key of a list back (a missing one is undefined) and whether the struct
# holds it. The create event fills a second Bag with the same counts by calls outside any loop and
# reads three back, then reports both Bags and noone, which is no struct (nothing found, nothing
# held). `craft` then runs pairs [name, count, text] against the first Bag as a recipe takes its
# needs (s[$ p[0]] -= p[1] where held, else s[$ p[0]] = p[2] + "!"; the names read from the pair
# where it holds them, the number 7 among them): the first Bag's keys reported again, and the two
# it made.
# expect: [ 3,1,6 ]
# expect: [ [ 3,1,1,1,undefined,1 ],[ 1,1,1,1,0,1 ] ]
# expect: [ [ 3,1,1,1,undefined,1 ],[ 1,1,1,1,0,1 ] ]
# expect: [ [ undefined,undefined,undefined,undefined,undefined,undefined ],[ 0,0,0,0,0,0 ] ]
# expect: [ [ 0,0,1,0,"made!",0 ],[ 1,1,1,1,1,1 ] ]
# expect: [ [ "made!","other!" ],[ 1,1 ] ]
# no-other: ^\[
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 4
  entry "txl_Script_tally" tally args 2 locals 3
  entry "txl_Script_report" report args 2 locals 6
  entry "txl_Script_Bag" bag
  entry "txl_Script_craft" craft args 2 locals 4
end
scripts
  script "txl_Script_tally" code 1
  script "txl_Script_report" code 2
  script "txl_Script_Bag" code 3 constructor
  script "txl_Script_craft" code 4
end
variables 17
  instances 1
  locals 6
end
functions 17
end
objects 17
  object "obj_dictionary"
  event create code 0
end
rooms 17
  room "rm_dictionary"
  instance 0 0 0 100001
end
strings
asm create
  ; s = new Bag(); tally(s, ["a", "b", "a", 7, "c", "a"])
  push.i 100002
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v local.s
  push.s "a"
  conv.s.v
  push.s "c"
  conv.s.v
  pushi.e 7
  conv.i.v
  push.s "a"
  conv.s.v
  push.s "b"
  conv.s.v
  push.s "a"
  conv.s.v
  call.i "@@NewTXLArray@@" 6
  pushl.v s
  call.i txl_Script_tally 2
  popz.v
  ; t = new Bag() with a 3, b 1, c 1, "7" 1, set one call at a time
  push.i 100002
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v local.t
  pushi.e 3
  conv.i.v
  push.s "a"
  conv.s.v
  pushl.v t
  call.i variable_struct_set 3
  popz.v
  pushi.e 1
  conv.i.v
  push.s "b"
  conv.s.v
  pushl.v t
  call.i variable_struct_set 3
  popz.v
  pushi.e 1
  conv.i.v
  push.s "c"
  conv.s.v
  pushl.v t
  call.i variable_struct_set 3
  popz.v
  pushi.e 1
  conv.i.v
  push.s "7"
  conv.s.v
  pushl.v t
  call.i variable_struct_set 3
  popz.v
  ; [s.a, s[$ 7], s.a + s.b + s.c + s["7"]] read outside any loop
  push.s "a"
  conv.s.v
  pushl.v s
  call.i variable_struct_get 2
  push.s "c"
  conv.s.v
  pushl.v s
  call.i variable_struct_get 2
  add.v.v
  push.s "b"
  conv.s.v
  pushl.v s
  call.i variable_struct_get 2
  add.v.v
  push.s "7"
  conv.s.v
  pushl.v s
  call.i variable_struct_get 2
  add.v.v
  pushi.e 7
  conv.i.v
  pushl.v s
  call.i variable_struct_get 2
  push.s "a"
  conv.s.v
  pushl.v s
  call.i variable_struct_get 2
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  ; the keys read back from each
  push.s "7"
  conv.s.v
  push.s "zz"
  conv.s.v
  pushi.e 7
  conv.i.v
  push.s "c"
  conv.s.v
  push.s "b"
  conv.s.v
  push.s "a"
  conv.s.v
  call.i "@@NewTXLArray@@" 6
  pop.v.v local.keys
  pushl.v keys
  pushl.v s
  call.i txl_Script_report 2
  popz.v
  pushl.v keys
  pushl.v t
  call.i txl_Script_report 2
  popz.v
  pushl.v keys
  pushi.e -4
  conv.i.v
  call.i txl_Script_report 2
  popz.v
  ; craft(s, pairs): the names of pairs' first elements, read where the pair holds them
  push.s "no"
  conv.s.v
  pushi.e 2
  conv.i.v
  push.s "a"
  conv.s.v
  call.i "@@NewTXLArray@@" 3
  push.s "other"
  conv.s.v
  pushi.e 0
  conv.i.v
  push.s "q"
  conv.s.v
  call.i "@@NewTXLArray@@" 3
  push.s "z"
  conv.s.v
  pushi.e 1
  conv.i.v
  push.s "b"
  conv.s.v
  call.i "@@NewTXLArray@@" 3
  push.s "y"
  conv.s.v
  pushi.e 1
  conv.i.v
  pushi.e 7
  conv.i.v
  call.i "@@NewTXLArray@@" 3
  push.s "made"
  conv.s.v
  pushi.e 5
  conv.i.v
  push.s "zz"
  conv.s.v
  call.i "@@NewTXLArray@@" 3
  push.s "x"
  conv.s.v
  pushi.e 1
  conv.i.v
  push.s "a"
  conv.s.v
  call.i "@@NewTXLArray@@" 3
  call.i "@@NewTXLArray@@" 6
  pop.v.v local.pairs
  pushl.v pairs
  pushl.v s
  call.i txl_Script_craft 2
  popz.v
  pushl.v keys
  pushl.v s
  call.i txl_Script_report 2
  popz.v
  push.s "q"
  conv.s.v
  push.s "zz"
  conv.s.v
  call.i "@@NewTXLArray@@" 2
  pushl.v s
  call.i txl_Script_report 2
  popz.v
  call.i game_end 0
  popz.v
end
asm tally
  ; for (i = 0; i < array_length(names); i++) argument0[$ names[i]] counted
  push.v argument.argument1
  pop.v.v local.names
  pushi.e 0
  conv.i.v
  pop.v.v local.i
loop:
  pushl.v i
  pushl.v names
  call.i array_length 1
  set.v.v lt
  bf done
  pushl.v i
  conv.v.i
  push.v local.names[]
  pop.v.v local.name
  pushl.v name
  push.v argument.argument0
  call.i variable_struct_exists 2
  conv.v.b
  bf fresh
  pushl.v name
  push.v argument.argument0
  call.i variable_struct_get 2
  pushi.e 1
  add.i.v
  pushl.v name
  push.v argument.argument0
  call.i variable_struct_set 3
  popz.v
  b next
fresh:
  pushi.e 1
  conv.i.v
  pushl.v i
  conv.v.i
  push.v local.names[]
  push.v argument.argument0
  call.i variable_struct_set 3
  popz.v
next:
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
done:
end
asm report
  ; [got, has] of each key: got[i] = s[$ keys[i]], has[i] = variable_struct_exists(s, keys[i])
  push.v argument.argument0
  pop.v.v local.s
  push.v argument.argument1
  pop.v.v local.keys
  pushi.e 0
  conv.i.v
  pop.v.v local.i
loop:
  pushl.v i
  pushl.v keys
  call.i array_length 1
  set.v.v lt
  bf done
  pushl.v i
  conv.v.i
  push.v local.keys[]
  pop.v.v local.key
  pushl.v key
  pushl.v s
  call.i variable_struct_get 2
  pushl.v i
  conv.v.i
  pop.v.v local.got[]
  pushl.v i
  conv.v.i
  push.v local.keys[]
  pushl.v s
  call.i variable_struct_exists 2
  pushl.v i
  conv.v.i
  pop.v.v local.has[]
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
done:
  pushl.v has
  pushl.v got
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
end
asm bag
end
asm craft
  ; for each pair p of argument1: argument0[$ p[0]] -= p[1] where it is held, else
  ; argument0[$ p[0]] = p[2] + "!" (a text of its own); the names read from the pair where it
  ; holds them
  push.v argument.argument0
  pop.v.v local.s
  push.v argument.argument1
  pop.v.v local.pairs
  pushi.e 0
  conv.i.v
  pop.v.v local.i
loop:
  pushl.v i
  pushl.v pairs
  call.i array_length 1
  set.v.v lt
  bf done
  pushl.v i
  conv.v.i
  push.v local.pairs[]
  pop.v.v local.p
  pushi.e 0
  push.v local.p[]
  pushl.v s
  call.i variable_struct_exists 2
  conv.v.b
  bf fresh
  pushi.e 0
  push.v local.p[]
  pushl.v s
  call.i variable_struct_get 2
  pushi.e 1
  push.v local.p[]
  sub.v.v
  pushi.e 0
  push.v local.p[]
  pushl.v s
  call.i variable_struct_set 3
  popz.v
  b next
fresh:
  pushi.e 2
  push.v local.p[]
  push.s "!"
  conv.s.v
  add.v.v
  pushi.e 0
  push.v local.p[]
  pushl.v s
  call.i variable_struct_set 3
  popz.v
next:
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b loop
done:
end
