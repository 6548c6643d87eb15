# Sizes, lengths, indexes and offsets that the player cannot hold in 32 bits are refused with the
# error each family raises for an impossible size, and nothing changes; none is cut to its low 32
# bits (2^40 reads as 0, 2^31 as a negative number, 1e12 as -727379968). Each case of the table
# is a script pair: the first prints the case and makes the call inside a try block the runner
# opens, the runner prints what was caught ("refused: ...", or "not refused"), and the second
# prints the state the call must have left: no buffer made, b still 16 bytes at position 5, no
# vertex buffer made (the next one is 0), nothing assigned, a still 3 long, l still 1 entry, no
# grid made. string_repeat("x", 2^31) and 2^30 * "xx" would be 2^31 characters, one past the
# longest string (a join of two texts that long is refused the same way: the string unit tests
# show it, a game would need a gigabyte for the two texts); a grid of 2^30 x 2^30 cells would
# need more bytes than 64 bits count (and is not leaked when refused).
# expect: buffer_create(2^40, buffer_grow)
# expect: refused: buffer_create: Illegal size 1099511627776
# expect: buffer_exists(1): 0
# expect: buffer_create(2^36, buffer_fixed)
# expect: refused: buffer_create: Illegal size 68719476736
# expect: buffer_exists(1): 0
# expect: buffer_resize(b, 2^40)
# expect: refused: buffer_resize: Illegal size 1099511627776
# expect: buffer_get_size(b): 16
# expect: buffer_seek(b, buffer_seek_start, 2^40)
# expect: refused: buffer_seek: Illegal offset 1099511627776
# expect: buffer_tell(b): 5
# expect: vertex_create_buffer_ext(2^40)
# expect: refused: vertex_create_buffer_ext: Illegal size 1099511627776
# expect: next vertex buffer: 0
# expect: array_create(1e12)
# expect: refused: Unable to grow array to 1000000000000 elements
# expect: made: none
# expect: array_create(2^31, 7)
# expect: refused: Unable to grow array to 2147483648 elements
# expect: made: none
# expect: array_resize(a, 1e12)
# expect: refused: Unable to grow array to 1000000000000 elements
# expect: array_length(a): 3
# expect: string_repeat(x, 2^31)
# expect: refused: Memory allocation failed: Attempting to allocate 2147483649 bytes
# expect: made: none
# expect: 2^30 * xx
# expect: refused: Memory allocation failed: Attempting to allocate 2147483649 bytes
# expect: made: none
# expect: ds_list_set(l, 1e12, 1)
# expect: refused: Memory allocation failed: Attempting to allocate 16000000000272 bytes
# expect: ds_list_size(l): 1
# expect: ds_grid_create(-1, 5)
# expect: refused: ds_grid_create: Illegal size [-1,5]
# expect: ds_exists(0, ds_type_grid): 0
# expect: ds_grid_create(2^30, 2^30)
# expect: refused: Memory allocation failed: Attempting to allocate 18446744073709551615 bytes
# expect: ds_exists(0, ds_type_grid): 0
# expect: ###game_end###0
# no-other: ^(not refused|refused)
# no-other: ^(buffer_|next vertex|made|array_length|ds_list_size|ds_exists)
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "run" run
  entry "gml_Script_act0" act0
  entry "gml_Script_check0" check0
  entry "gml_Script_act1" act1
  entry "gml_Script_check1" check1
  entry "gml_Script_act2" act2
  entry "gml_Script_check2" check2
  entry "gml_Script_act3" act3
  entry "gml_Script_check3" check3
  entry "gml_Script_act4" act4
  entry "gml_Script_check4" check4
  entry "gml_Script_act5" act5
  entry "gml_Script_check5" check5
  entry "gml_Script_act6" act6
  entry "gml_Script_check6" check6
  entry "gml_Script_act7" act7
  entry "gml_Script_check7" check7
  entry "gml_Script_act8" act8
  entry "gml_Script_check8" check8
  entry "gml_Script_act9" act9
  entry "gml_Script_check9" check9
  entry "gml_Script_act10" act10
  entry "gml_Script_check10" check10
  entry "gml_Script_act11" act11
  entry "gml_Script_check11" check11
  entry "gml_Script_act12" act12
  entry "gml_Script_check12" check12
end
variables 17
  instances 8
end
functions 17
end
scripts
  script "act0" 1
  script "check0" 2
  script "act1" 3
  script "check1" 4
  script "act2" 5
  script "check2" 6
  script "act3" 7
  script "check3" 8
  script "act4" 9
  script "check4" 10
  script "act5" 11
  script "check5" 12
  script "act6" 13
  script "check6" 14
  script "act7" 15
  script "check7" 16
  script "act8" 17
  script "check8" 18
  script "act9" 19
  script "check9" 20
  script "act10" 21
  script "check10" 22
  script "act11" 23
  script "check11" 24
  script "act12" 25
  script "check12" 26
end
objects 17
  object "obj_run"
  event create code 0
end
rooms 17
  room "rm_sizes"
  instance 0 0 0 100001
end
strings
# The runner: the catch handler (at byte 4, after the branch) keeps what was caught and goes on
# to the report; case k is script 100000 + 2k (act) and 100000 + 2k + 1 (check).
asm run
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  b report
start:
  ; b: a grow buffer of 16 bytes at position 5
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i buffer_seek 3
  popz.v
  ; a = [7, 7, 7]; l = a list of one entry; made = "none"
  pushi.e 7
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i array_create 2
  pop.v.v global.a
  call.i ds_list_create 0
  pop.v.v global.l
  pushi.e 1
  conv.i.v
  pushg.v l
  call.i ds_list_add 2
  popz.v
  push.s "none"
  conv.s.v
  pop.v.v global.made
  push.i 0
  pop.v.i self.k
loop:
  push.v self.k
  push.i 13
  set.i.v lt
  bf done
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v self.k
  push.i 2
  mul.i.v
  push.i 100000
  add.i.v
  call.i script_execute 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "not refused"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  b check
report:
  push.s "refused: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
check:
  push.v self.k
  push.i 2
  mul.i.v
  push.i 100001
  add.i.v
  call.i script_execute 1
  popz.v
  push.v self.k
  push.i 1
  add.i.v
  pop.v.v self.k
  b loop
done:
  call.i game_end 0
  popz.v
end
asm act0
  push.s "buffer_create(2^40, buffer_grow)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.d 1099511627776
  conv.d.v
  call.i buffer_create 3
  popz.v
  exit.i
end
asm check0
  push.s "buffer_exists(1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i buffer_exists 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act1
  push.s "buffer_create(2^36, buffer_fixed)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.d 68719476736
  conv.d.v
  call.i buffer_create 3
  popz.v
  exit.i
end
asm check1
  push.s "buffer_exists(1): "
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i buffer_exists 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act2
  push.s "buffer_resize(b, 2^40)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1099511627776
  conv.d.v
  pushg.v b
  call.i buffer_resize 2
  popz.v
  exit.i
end
asm check2
  push.s "buffer_get_size(b): "
  conv.s.v
  pushg.v b
  call.i buffer_get_size 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act3
  push.s "buffer_seek(b, buffer_seek_start, 2^40)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1099511627776
  conv.d.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i buffer_seek 3
  popz.v
  exit.i
end
asm check3
  push.s "buffer_tell(b): "
  conv.s.v
  pushg.v b
  call.i buffer_tell 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act4
  push.s "vertex_create_buffer_ext(2^40)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1099511627776
  conv.d.v
  call.i vertex_create_buffer_ext 1
  popz.v
  exit.i
end
asm check4
  push.s "next vertex buffer: "
  conv.s.v
  push.i 512
  conv.i.v
  call.i vertex_create_buffer_ext 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act5
  push.s "array_create(1e12)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1e12
  conv.d.v
  call.i array_create 1
  pop.v.v global.made
  exit.i
end
asm check5
  push.s "made: "
  conv.s.v
  pushg.v made
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act6
  push.s "array_create(2^31, 7)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  push.d 2147483648
  conv.d.v
  call.i array_create 2
  pop.v.v global.made
  exit.i
end
asm check6
  push.s "made: "
  conv.s.v
  pushg.v made
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act7
  push.s "array_resize(a, 1e12)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1e12
  conv.d.v
  pushg.v a
  call.i array_resize 2
  popz.v
  exit.i
end
asm check7
  push.s "array_length(a): "
  conv.s.v
  pushg.v a
  call.i array_length 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act8
  push.s "string_repeat(x, 2^31)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 2147483648
  conv.d.v
  push.s "x"
  conv.s.v
  call.i string_repeat 2
  pop.v.v global.made
  exit.i
end
asm check8
  push.s "made: "
  conv.s.v
  pushg.v made
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act9
  push.s "2^30 * xx"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1073741824
  push.s "xx"
  mul.s.d
  pop.v.s global.made
  exit.i
end
asm check9
  push.s "made: "
  conv.s.v
  pushg.v made
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act10
  push.s "ds_list_set(l, 1e12, 1)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.d 1e12
  conv.d.v
  pushg.v l
  call.i ds_list_set 3
  popz.v
  exit.i
end
asm check10
  push.s "ds_list_size(l): "
  conv.s.v
  pushg.v l
  call.i ds_list_size 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act11
  push.s "ds_grid_create(-1, 5)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushi.e -1
  conv.i.v
  call.i ds_grid_create 2
  pop.v.v global.made
  exit.i
end
asm check11
  push.s "ds_exists(0, ds_type_grid): "
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_exists 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm act12
  push.s "ds_grid_create(2^30, 2^30)"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 1073741824
  conv.d.v
  push.d 1073741824
  conv.d.v
  call.i ds_grid_create 2
  pop.v.v global.made
  exit.i
end
asm check12
  push.s "ds_exists(0, ds_type_grid): "
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_exists 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
