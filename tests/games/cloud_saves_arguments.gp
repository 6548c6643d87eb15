# Cloud saves with one argument that is no string: a string in either place is enough, and each
# call answers the next request id (here 0: no request was made) without taking it, as
# cloud_synchronise does; a file name that is a number is taken as its text. Two arguments that
# are both no strings end the game with the runtime error.
# touch: data-home/7
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: ERROR!!! :: ############################################################################################
# expect: ERROR in
# expect: Illegal argument type
# no-other: ^[0-9]+$
# exit: 1
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
end
functions 17
end
objects 17
  object "obj_cloud"
  event create code 0
end
rooms 17
  room "rm"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 5
  conv.i.v
  push.s "a"
  conv.s.v
  call.i cloud_string_save 2
  call.i show_debug_message 1
  popz.v
  push.s "b"
  conv.s.v
  pushi.e 5
  conv.i.v
  call.i cloud_string_save 2
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  push.s "7"
  conv.s.v
  call.i cloud_file_save 2
  call.i show_debug_message 1
  popz.v
  push.s "slot"
  conv.s.v
  pushi.e 7
  conv.i.v
  call.i cloud_file_save 2
  call.i show_debug_message 1
  popz.v
  call.i cloud_synchronise 0
  call.i show_debug_message 1
  popz.v
  pushi.e 6
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i cloud_string_save 2
  call.i show_debug_message 1
  popz.v
end
