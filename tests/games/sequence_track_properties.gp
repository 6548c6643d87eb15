# A sequence read from the data file, as a script sees it through its playing instance: the
# tracks list reads the track read last first, each a fresh array; a track's name and keyframes
# read back, a renamed track takes the name's kind, "enabled" is a view of the tags, and an
# element of a track list is never written alone.
# expect: tb
# expect: ta
# expect: 0
# expect: 1
# expect: 0
# expect: 1
# expect: 8
# expect: ###game_end###0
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
  instances 6
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  object "obj_x"
end
sequences
  sequence "seq_t" length 30
  track InstanceTrack "ta"
    keyframe 0 length 30
      channel 0 1
  endtrack
  track InstanceTrack "tb"
    keyframe 0 length 10
      channel 0 1
    keyframe 10 length 20
      channel 0 1
  endtrack
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
end
strings
asm ctl_create
  pushi.e 0
  conv.i.v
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
  push.v stacktop.sequence
  push.v stacktop.tracks
  pop.v.v self.t
  pushi.e 0
  conv.i.v
  push.v self.t
  call.i array_get 2
  push.v stacktop.name
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.t
  call.i array_get 2
  push.v stacktop.name
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.t
  call.i array_get 2
  pop.v.v self.tb
  push.v self.tb
  push.v stacktop.keyframes
  call.i array_length 1
  pushi.e 2
  conv.i.v
  sub.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.tb
  push.v stacktop.enabled
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.tb
  pop.v.v stacktop.enabled
  push.v self.tb
  push.v stacktop.enabled
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.tb
  pop.v.v stacktop.enabled
  push.v self.tb
  push.v stacktop.enabled
  call.i show_debug_message 1
  popz.v
  push.s "Rotation"
  conv.s.v
  push.v self.tb
  pop.v.v stacktop.name
  push.v self.tb
  push.v stacktop.subType
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
  exit.i
end
