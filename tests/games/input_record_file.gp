# "-record": one raw 5,146-byte record of the live input per step, flushed as it is written. The
# first step sets keyboard_string to "AB" (its setter writes the pending copy, so the next swap
# keeps it) and presses key 65 (it arrives through the window before the second step); the fourth
# step reads the file back from the save area, where the run's working directory lies: four
# records; the second holds 'A' and 'B' as the string's first two UTF-32 units at 4 and 8, key 65
# in the down set (4,112) and the pressed set (4,624); the first has it in neither.
# cwd: data-home
# args: -record rec.bin
# run-for: 20
# expect: Entering main loop.
# expect: [ 20584,65,66,0,1,1,0 ]
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 2
  instances 0
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_record"
  instance 0 10 10 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.frame
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf later
  push.s "AB"
  pop.v.s builtin.keyboard_string
  pushi.e 65
  conv.i.v
  call.i keyboard_key_press 1
  popz.v
  b done
later:
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf done
  push.s "rec.bin"
  conv.s.v
  call.i buffer_load 1
  pop.v.v global.b
  ; [size, string units 0 and 1 of record 2, key 65 down in record 1 and 2, pressed in 2 and 1]
  pushi.e 1
  conv.i.v
  pushi.e 4689
  conv.i.v
  pushg.v b
  call.i buffer_peek 3
  pushi.e 1
  conv.i.v
  push.i 9835
  conv.i.v
  pushg.v b
  call.i buffer_peek 3
  pushi.e 1
  conv.i.v
  push.i 9323
  conv.i.v
  pushg.v b
  call.i buffer_peek 3
  pushi.e 1
  conv.i.v
  pushi.e 4177
  conv.i.v
  pushg.v b
  call.i buffer_peek 3
  pushi.e 5
  conv.i.v
  push.i 5154
  conv.i.v
  pushg.v b
  call.i buffer_peek 3
  pushi.e 5
  conv.i.v
  push.i 5150
  conv.i.v
  pushg.v b
  call.i buffer_peek 3
  pushg.v b
  call.i buffer_get_size 1
  call.i "@@NewTXLArray@@" 7
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
