# An instance track of a room's sequence element makes its instance on the element's first update
# (its create event runs once) and moves it every frame: the track's position child goes from
# (0, 0) at frame 0 to (100, 50) at frame 10, added to the element's place (10, 20). Played one
# frame a game frame, the instance stands at (10 + 10h, 20 + 5h) at head h in its step event, and
# at (110, 70) once the keys are past.
# expect: made
# expect: [ 1,20,25 ]
# expect: [ 2,30,30 ]
# expect: [ 3,40,35 ]
# expect: [ 11,110,70 ]
# expect: [ 12,110,70 ]
# expect: ###game_end###0
# no-other: ^made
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
  entry "mover_create" mover_create
  entry "mover_step" mover_step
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
  object "obj_mover"
  event create code 1
  event step code 2
end
sequences
  sequence "seq_move" length 30 speed 1 speedtype 1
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
asm mover_create
  push.s "made"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm mover_step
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
  pushi.e 12
  set.i.v lt
  bt done
  call.i game_end 0
  popz.v
done:
end
