# Two sequence elements play one frame a game frame over moments and messages of length 0 at
# frames 3 and 7 of their 8 frames: "seq_pong" (ping-pong) from 6 upwards, bouncing at the end
# and coming back down, then bouncing at the start; "seq_loop" (loop) from 8 downwards, wrapping
# from 0 onto 7. Each pass over a keyframe meets it once, in the step that leaves its frame
# (the head after the step is shown): going down, the step that stops on the keyframe's frame
# does not also meet it, so no moment runs and no message is raised twice.
# expect: p7 at 8
# expect: l7 at 6
# expect: pong moment 7 at 8
# expect: loop moment 7 at 6
# expect: p7 at 6
# expect: pong moment 7 at 6
# expect: l3 at 2
# expect: loop moment 3 at 2
# expect: p3 at 2
# expect: pong moment 3 at 2
# expect: l7 at 6
# expect: loop moment 7 at 6
# expect: p3 at 4
# expect: l3 at 2
# expect: pong moment 3 at 4
# expect: loop moment 3 at 2
# expect: ###game_end###0
# no-other: moment
# no-other: ^[pl][37] at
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
  entry "ctl_broadcast" ctl_broadcast
  entry "scr_p3" scr_p3
  entry "scr_p7" scr_p7
  entry "scr_l3" scr_l3
  entry "scr_l7" scr_l7
end
scripts
  script "scr_p3" code 3
  script "scr_p7" code 4
  script "scr_l3" code 5
  script "scr_l7" code 6
end
variables 17
  globals 3
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
  event other 76 code 2
end
sequences
  sequence "seq_pong" length 8 loop 2 speed 1 speedtype 1
  message 3 length 0
    channel 0 "p3"
  message 7 length 0
    channel 0 "p7"
  moment 3 length 0
    channel 0 "scr_p3"
  moment 7 length 0
    channel 0 "scr_p7"
  sequence "seq_loop" length 8 loop 1 speed 1 speedtype 1
  message 3 length 0
    channel 0 "l3"
  message 7 length 0
    channel 0 "l7"
  moment 3 length 0
    channel 0 "scr_l3"
  moment 7 length 0
    channel 0 "scr_l7"
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
  seqlayer "seqs" 4 0
  seqelement "pong" 0 0 0 head 6
  seqelement "loop" 1 0 0 head 8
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
  pop.v.v global.pong
  pushi.e 1
  push.v self.els[]
  pop.v.v global.loop
  pushi.e -1
  conv.i.v
  pushg.v loop
  call.i layer_sequence_headdir 2
  popz.v
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 14
  set.i.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
asm ctl_broadcast
  push.s "message"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  push.s " at "
  conv.s.v
  add.v.v
  push.s "element_id"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  call.i layer_sequence_get_headpos 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm scr_p3
  push.s "pong moment 3 at "
  conv.s.v
  pushg.v pong
  call.i layer_sequence_get_headpos 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm scr_p7
  push.s "pong moment 7 at "
  conv.s.v
  pushg.v pong
  call.i layer_sequence_get_headpos 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm scr_l3
  push.s "loop moment 3 at "
  conv.s.v
  pushg.v loop
  call.i layer_sequence_get_headpos 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm scr_l7
  push.s "loop moment 7 at "
  conv.s.v
  pushg.v loop
  call.i layer_sequence_get_headpos 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
