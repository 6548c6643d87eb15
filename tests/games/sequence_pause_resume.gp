# layer_sequence_pause holds a playing sequence element's head where it stands (its step function
# and its moments wait too) until layer_sequence_play lets it go on from there: paused in the third
# step, played again in the fifth, the head reads 3 for three steps and then moves on; the moment
# at frame 4 runs when the head moves on from 4.
# expect: [ 1,1,0 ]
# expect: [ 2,2,0 ]
# expect: [ 3,3,1 ]
# expect: [ 4,3,1 ]
# expect: [ 5,3,0 ]
# expect: [ 6,4,0 ]
# expect: moment 4
# expect: [ 7,5,0 ]
# expect: ###game_end###0
# no-other: ^moment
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
  entry "scr_four" scr_four
end
scripts
  script "scr_four" code 2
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
  sequence "seq_held" length 30 loop 1 speed 1 speedtype 1
  moment 4
    channel 0 "scr_four"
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
  pushg.v steps
  pushi.e 3
  set.i.v eq
  bf notpause
  pushg.v e
  call.i layer_sequence_pause 1
  popz.v
notpause:
  pushg.v steps
  pushi.e 5
  set.i.v eq
  bf notplay
  pushg.v e
  call.i layer_sequence_play 1
  popz.v
notplay:
  pushi.e 0
  pop.v.i self.p
  pushg.v steps
  pushi.e 0
  pop.v.v self.p[]
  pushg.v e
  call.i layer_sequence_get_headpos 1
  pushi.e 1
  pop.v.v self.p[]
  pushg.v e
  call.i layer_sequence_is_paused 1
  pushi.e 2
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
asm scr_four
  push.s "moment 4"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
