# The maths, string and array families in a running game: number text and fixed-width formats,
# case mapping above ASCII, single-precision geometry, a seeded generator that repeats, arrays
# grown by push and sorted by a script comparator (descending), an inconsistent comparator that
# leaves the array a permutation of its elements, and a copy within one array over an
# overlapping range.
# expect: 1.50
# expect:     3.14
# expect: HÉLLO
# expect: 270
# expect: -20
# expect: [ 5,4,0,0,0 ]
# expect: 5
# expect: 1
# expect: [ 5,5,4,0,0 ]
# expect: 3
# no-other: ^\[|^[0-9 .-]+$
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "txl_Script_cmp" cmp args 2
  entry "txl_Script_bad" bad args 2
end
scripts
  script "txl_Script_cmp" code 1
  script "txl_Script_bad" code 2
end
variables 17
  instances 3
end
functions 17
end
objects 17
  object "obj_main"
  event create code 0
end
rooms 17
  room "rm_main"
  instance 0 0 0 100001
end
strings
asm create
  push.d 1.5
  conv.d.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 5
  conv.i.v
  push.d 3.14159
  conv.d.v
  call.i string_format 3
  call.i show_debug_message 1
  popz.v
  push.s "héllo"
  conv.s.v
  call.i string_upper 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i point_direction 4
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 350
  conv.i.v
  call.i angle_difference 2
  call.i show_debug_message 1
  popz.v
  ; a = array_create(3); array_push(a, 5, 4); array_sort(a, cmp)
  pushi.e 3
  conv.i.v
  call.i array_create 1
  pop.v.v self.a
  pushi.e 4
  conv.i.v
  pushi.e 5
  conv.i.v
  push.v self.a
  call.i array_push 3
  popz.v
  push.i 100000
  conv.i.v
  push.v self.a
  call.i array_sort 2
  popz.v
  push.v self.a
  call.i show_debug_message 1
  popz.v
  ; an inconsistent comparator keeps every element
  push.i 100001
  conv.i.v
  push.v self.a
  call.i array_sort 2
  popz.v
  push.v self.a
  call.i array_length 1
  call.i show_debug_message 1
  popz.v
  ; the same seed gives the same draws
  pushi.e 7
  conv.i.v
  call.i random_set_seed 1
  popz.v
  pushi.e 1000
  conv.i.v
  call.i irandom 1
  pop.v.v self.first
  pushi.e 7
  conv.i.v
  call.i random_set_seed 1
  popz.v
  pushi.e 1000
  conv.i.v
  call.i irandom 1
  push.v self.first
  set.v.v eq
  conv.b.v
  call.i show_debug_message 1
  popz.v
  ; sorted again (false: descending), then copied one place higher within itself
  push.b 0
  conv.b.v
  push.v self.a
  call.i array_sort 2
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.a
  pushi.e 1
  conv.i.v
  push.v self.a
  call.i array_copy 5
  popz.v
  push.v self.a
  call.i show_debug_message 1
  popz.v
  push.s "aaaa"
  conv.s.v
  push.s "aa"
  conv.s.v
  call.i string_count 2
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm cmp
  push.v argument.argument1
  push.v argument.argument0
  sub.v.v
  ret.v
end
asm bad
  pushi.e 1
  conv.i.v
  ret.v
end
