# A sequence played once (loop mode 0, length 5, one frame a game frame) moves its head to the end
# and stops there: the frame that reaches the end is the last one it plays (the moment at frame 4,
# met as the head leaves 4 for 5, still runs in it), it is finished from then on, its head stays at
# 5 and its step function runs no more, while the game goes on.
# expect: seq step
# expect: [ 1,0 ]
# expect: seq step
# expect: [ 2,0 ]
# expect: seq step
# expect: [ 3,0 ]
# expect: seq step
# expect: [ 4,0 ]
# expect: last moment
# expect: [ 5,1 ]
# expect: [ 5,1 ]
# expect: [ 5,1 ]
# expect: ###game_end###0
# no-other: ^seq step
# no-other: ^last moment
# no-other: ^\[
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "scr_last" scr_last
  entry "scr_seq_step" scr_seq_step
end
scripts
  script "scr_last" code 2
  script "scr_seq_step" code 3
end
variables 17
  globals 2
  instances 2
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
sequences
  sequence "seq_once" length 5 loop 0 speed 1 speedtype 1
  moment 4
    channel 0 "scr_last"
  event 3 "scr_seq_step"
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
  seqlayer "seqs" 4 0
  seqelement "el" 0 0 0
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
  push.s "seqs"
  conv.s.v
  call.i layer_get_all_elements 1
  pop.v.v self.els
  pushi.e 0
  push.v self.els[]
  pop.v.v global.e
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushi.e 0
  pop.v.i self.p
  pushg.v e
  call.i layer_sequence_get_headpos 1
  pushi.e 0
  pop.v.v self.p[]
  pushg.v e
  call.i layer_sequence_is_finished 1
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushg.v steps
  pushi.e 7
  set.i.v lt
  bt done
  call.i game_end 0
  popz.v
done:
end
asm scr_last
  push.s "last moment"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm scr_seq_step
  push.s "seq step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
