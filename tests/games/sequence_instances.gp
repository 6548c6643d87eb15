# A sequence made by the script plays on a layer: its element gets a sequence instance (a struct).
# The empty sequence names no objects. Pausing twice and playing twice leave it playing; an
# override on an instance of an empty sequence makes nothing and answers -1. An ordinary instance
# is in no sequence. The override refuses what is not a sequence instance, inside a try block.
# expect: 0
# expect: struct
# expect: 0
# expect: 1
# expect: 1
# expect: 0
# expect: 0
# expect: -1
# expect: 0
# expect: undefined
# expect: sequence_instance_override_object() - specified sequence instance is not valid
# expect: ###game_end###0
# no-other: ^-?[0-9]+$
# no-other: not caught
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
  entry "err_override" err_override
end
variables 17
  globals 1
  instances 4
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  object "obj_err_override"
  event create code 1
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  instance 1 0 0 100002
  layer "Control" 3 -100 100001 100002
end
strings
asm ctl_create
  call.i sequence_create 0
  pop.v.v self.s
  push.v self.s
  call.i sequence_get_objects 1
  call.i array_length 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Control"
  conv.s.v
  call.i layer_sequence_create 4
  pop.v.v self.e
  push.v self.e
  call.i layer_sequence_get_instance 1
  pop.v.v self.i
  push.v self.i
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i layer_sequence_is_paused 1
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i layer_sequence_pause 1
  popz.v
  push.v self.e
  call.i layer_sequence_is_paused 1
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i layer_sequence_pause 1
  popz.v
  push.v self.e
  call.i layer_sequence_is_paused 1
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i layer_sequence_play 1
  popz.v
  push.v self.e
  call.i layer_sequence_is_paused 1
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i layer_sequence_play 1
  popz.v
  push.v self.e
  call.i layer_sequence_is_paused 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.i
  call.i sequence_instance_override_object 3
  call.i show_debug_message 1
  popz.v
  push.v self.in_sequence
  call.i show_debug_message 1
  popz.v
  push.v self.sequence_instance
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm err_override
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "message"
  conv.s.v
  push.v self.caught
  call.i variable_struct_get 2
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i sequence_create 0
  call.i sequence_instance_override_object 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "err_override not caught"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
