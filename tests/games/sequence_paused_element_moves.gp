# A paused sequence element that a script moves is evaluated again at its head without moving it:
# the instance its instance track drives follows the element (x 10 to 50) in the next frame while
# the head stays at 3 and the moment at frame 3 waits; played again, the head goes on and the
# moment runs as the head leaves 3. The track's position child goes from (0, 0) at frame 0 to
# (100, 50) at frame 10, added to the element's place.
# expect: [ 1,20,25 ]
# expect: [ 2,30,30 ]
# expect: [ 3,40,35 ]
# expect: [ 3,40,35 ]
# expect: [ 3,40,35 ]
# expect: [ 3,80,35 ]
# expect: [ 3,80,35 ]
# expect: moment 3
# expect: [ 4,90,40 ]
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
  entry "mover_step" mover_step
  entry "scr_three" scr_three
end
scripts
  script "scr_three" code 3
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
  object "obj_mover"
  event step code 2
end
sequences
  sequence "seq_move" length 30 speed 1 speedtype 1
  moment 3
    channel 0 "scr_three"
  track InstanceTrack "mover"
    keyframe 0 length 30
      channel 0 1
    track RealTrack "position" subtype 14
      interpolation 1
      keyframe 0 length 1
        channel 0 0
        channel 1 0
      keyframe 10 length 1
        channel 0 100
        channel 1 50
    endtrack
  endtrack
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
  seqlayer "seqs" 4 0
  seqelement "el" 0 10 20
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
  bf notmove
  pushi.e 50
  conv.i.v
  pushg.v e
  call.i layer_sequence_x 2
  popz.v
notmove:
  pushg.v steps
  pushi.e 7
  set.i.v eq
  bf notplay
  pushg.v e
  call.i layer_sequence_play 1
  popz.v
notplay:
end
asm mover_step
  pushi.e 0
  pop.v.i self.p
  pushg.v e
  call.i layer_sequence_get_headpos 1
  pushi.e 0
  pop.v.v self.p[]
  push.v self.x
  pushi.e 1
  pop.v.v self.p[]
  push.v self.y
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushg.v steps
  pushi.e 8
  set.i.v lt
  bt done
  call.i game_end 0
  popz.v
done:
end
asm scr_three
  push.s "moment 3"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
