# Containers are not tied to rooms: a list made in the first room keeps its handle and contents
# through a room change and through game_restart, and the next list takes the next handle.
# expect: made 0
# expect: rm_b sees
# expect: 7
# expect: Entering main loop.
# expect: after restart
# expect: 7
# expect: 1
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0 1
end
codes 17
  entry "a_code" a_code
  entry "b_code" b_code
end
variables 17
end
functions 17
end
rooms 17
  room "rm_a" code 0
  room "rm_b" code 1
end
strings
asm a_code
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_exists 2
  pushi.e 0
  set.i.v eq
  bf again
  call.i ds_list_create 0
  popz.v
  pushi.e 7
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_add 2
  popz.v
  push.s "made 0"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
  b done
again:
  push.s "after restart"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_find_value 2
  call.i show_debug_message 1
  popz.v
  call.i ds_list_create 0
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm b_code
  push.s "rm_b sees"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_find_value 2
  call.i show_debug_message 1
  popz.v
  call.i game_restart 0
  popz.v
end
