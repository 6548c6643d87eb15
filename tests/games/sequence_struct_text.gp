# Sequence objects written as text (string, show_debug_message) list the members that their
# class's shared prototype reads for them: a new real key shows its channel -1, a new real track
# its type 3, a new sequence its loop mode 0 and a new moment keyframe its stretch 0; a track
# shown by show_debug_message does not end the game either.
# expect: 1
# expect: 1
# expect: 1
# expect: 1
# expect: shown
# expect: ###game_end###0
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# exit: 0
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
  room "rm_text" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
end
strings
asm ctl_create
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  call.i string 1
  push.s "channel : -1"
  conv.s.v
  call.i string_pos 2
  call.i sign 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  call.i sequence_track_new 1
  call.i string 1
  push.s "type : 3"
  conv.s.v
  call.i string_pos 2
  call.i sign 1
  call.i show_debug_message 1
  popz.v
  call.i sequence_create 0
  call.i string 1
  push.s "loopmode : 0"
  conv.s.v
  call.i string_pos 2
  call.i sign 1
  call.i show_debug_message 1
  popz.v
  pushi.e 16
  conv.i.v
  call.i sequence_keyframe_new 1
  call.i string 1
  push.s "stretch : 0"
  conv.s.v
  call.i string_pos 2
  call.i sign 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  call.i sequence_track_new 1
  call.i show_debug_message 1
  popz.v
  push.s "shown"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
