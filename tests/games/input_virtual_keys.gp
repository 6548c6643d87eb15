# Virtual keys in a running game. options.ini defines three buttons, which take records 0 to 2:
# the first virtual_key_add gets id 4. That state is saved; ids 4 and 1 are deleted and the next
# add takes id 1 again; the load brings the saved table back, so the next add gets id 5. Room end
# deactivates every button: the first add in the next room gets id 1.
# file: input_virtual_keys.ini options.ini
# run-for: 20
# expect: Entering main loop.
# expect: 4
# expect: 1
# expect: 5
# expect: 1
# expect: ###game_end###0
# no-other: ^[0-9]+$
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0 1
end
codes 17
  entry "create" create
  entry "step" step
  entry "two_create" two_create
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
  object "obj_two"
  event create code 2
end
rooms 17
  room "rm_one"
  instance 0 10 10 100001
  room "rm_two"
  instance 1 10 10 100002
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
  bf not1
  pushi.e 66
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i virtual_key_add 5
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  pushg.v b
  call.i game_save_buffer 1
  popz.v
  pushi.e 4
  conv.i.v
  call.i virtual_key_delete 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i virtual_key_delete 1
  popz.v
  pushi.e 67
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i virtual_key_add 5
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i game_load_buffer 1
  popz.v
  b done
not1:
  pushi.e 68
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i virtual_key_add 5
  call.i show_debug_message 1
  popz.v
  call.i room_goto_next 0
  popz.v
done:
end
asm two_create
  pushi.e 69
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i virtual_key_add 5
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
