# A room whose record lists the sequences 2 and 7 gets the layer "Sequence" at depth 0 when it
# loads; neither sequence exists (the game has none), so the layer holds no element.
# expect: 1
# expect: 0
# expect: 0
# expect: ###game_end###0
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
end
rooms 17
  room "rm_seq" layerformat 3
  sequences 2 7
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
end
strings
asm ctl_create
  push.s "Sequence"
  conv.s.v
  call.i layer_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "Sequence"
  conv.s.v
  call.i layer_get_depth 1
  call.i show_debug_message 1
  popz.v
  push.s "Sequence"
  conv.s.v
  call.i layer_get_all_elements 1
  call.i array_length 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
