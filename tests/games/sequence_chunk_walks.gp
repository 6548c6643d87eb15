# Sequences read from the "SEQN" chunk play on a room's layers: the room's sequence layer "seqs"
# plays sequence 0, whose two instance tracks name obj_a and obj_b, and the room's own sequence
# list gives layer "Sequence" an element of sequence 1. The sequence names its objects (the track
# read last first). Overriding obj_a with obj_c makes the instances of the other keys now (obj_b's
# create event runs) and keeps obj_c for obj_a's key; a second override, for an object no key
# names, makes that kept obj_c. The sequence's step event function is the script scr_step as a
# method without a bound self; an unknown name leaves "event_create" at -1.
# expect: [ 2,1 ]
# expect: 1
# expect: 1
# expect: made b
# expect: [ 0,1,0 ]
# expect: made c
# expect: [ 0,1,1 ]
# expect: method
# expect: scr_step
# expect: undefined
# expect: -1
# expect: ###game_end###0
# no-other: ^made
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
  entry "made_a" made_a
  entry "made_b" made_b
  entry "made_c" made_c
  entry "scr_step" scr_step
end
variables 17
  globals 1
  instances 6
end
functions 17
end
scripts
  script "scr_step" 4
end
objects 17
  object "obj_ctl"
  event create code 0
  object "obj_a"
  event create code 1
  object "obj_b"
  event create code 2
  object "obj_c"
  event create code 3
end
sequences
  sequence "seq_spawn" length 30
  track InstanceTrack "ta"
    keyframe 0 length 30
      channel 0 1
  endtrack
  track InstanceTrack "tb"
    keyframe 0 length 30
      channel 0 2
  endtrack
  event 3 "scr_step"
  event 0 "no_such_script"
  sequence "seq_listed"
end
rooms 17
  room "rm_seq" layerformat 3
  sequences 1
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
  seqlayer "seqs" 4 0
  seqelement "el" 0 10 20
end
strings
asm ctl_create
  pushi.e 0
  conv.i.v
  call.i sequence_get_objects 1
  call.i show_debug_message 1
  popz.v
  push.s "seqs"
  conv.s.v
  call.i layer_get_all_elements 1
  pop.v.v self.els
  push.v self.els
  call.i array_length 1
  call.i show_debug_message 1
  popz.v
  push.s "Sequence"
  conv.s.v
  call.i layer_get_all_elements 1
  call.i array_length 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  push.v self.els[]
  call.i layer_sequence_get_instance 1
  pop.v.v self.si
  pushi.e 3
  conv.i.v
  pushi.e 1
  conv.i.v
  push.v self.si
  call.i sequence_instance_override_object 3
  popz.v
  pushi.e 0
  pop.v.i self.p
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  pushi.e 0
  pop.v.v self.p[]
  pushi.e 2
  conv.i.v
  call.i instance_number 1
  pushi.e 1
  pop.v.v self.p[]
  pushi.e 3
  conv.i.v
  call.i instance_number 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 99
  conv.i.v
  push.v self.si
  call.i sequence_instance_override_object 3
  popz.v
  pushi.e 0
  pop.v.i self.p
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  pushi.e 0
  pop.v.v self.p[]
  pushi.e 2
  conv.i.v
  call.i instance_number 1
  pushi.e 1
  pop.v.v self.p[]
  pushi.e 3
  conv.i.v
  call.i instance_number 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  push.v self.els[]
  call.i layer_sequence_get_sequence 1
  pop.v.v self.seq
  push.v self.seq
  push.v stacktop.event_step
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  push.v self.seq
  push.v stacktop.event_step
  call.i method_get_index 1
  call.i script_get_name 1
  call.i show_debug_message 1
  popz.v
  push.v self.seq
  push.v stacktop.event_step
  call.i method_get_self 1
  call.i show_debug_message 1
  popz.v
  push.v self.seq
  push.v stacktop.event_create
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm made_a
  push.s "made a"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm made_b
  push.s "made b"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm made_c
  push.s "made c"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm scr_step
  push.s "step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
