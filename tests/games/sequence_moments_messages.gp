# A room's sequence element plays a sequence (one frame a game frame) whose moment keyframes call
# their scripts and whose message keyframe raises its two messages as broadcasts: each reaches the
# object's broadcast event with event_data a map of three entries, "event_type" "sequence event",
# "element_id" the element's id and "message" the text, in the keyframe's order. The moment at
# frame 4 runs after the messages of frame 4; event_data is -1 again afterwards.
# expect: moment first
# expect: [ "sequence event",0,"hello",3 ]
# expect: [ "sequence event",0,"there",3 ]
# expect: moment second
# expect: -1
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
  entry "ctl_broadcast" ctl_broadcast
  entry "scr_first" scr_first
  entry "scr_second" scr_second
end
scripts
  script "scr_first" code 3
  script "scr_second" code 4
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
  event other 76 code 2
end
sequences
  sequence "seq_talk" length 30 speed 1 speedtype 1
  moment 2
    channel 0 "scr_first"
  message 4
    channel 0 "hello" "there"
  moment 4
    channel 0 "scr_second"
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
  pushi.e 8
  set.i.v eq
  bf done
  pushb.v event_data
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm ctl_broadcast
  pushi.e 0
  pop.v.i self.p
  push.s "event_type"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 0
  pop.v.v self.p[]
  push.s "element_id"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushg.v e
  sub.v.v
  pushi.e 1
  pop.v.v self.p[]
  push.s "message"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.p[]
  pushb.v event_data
  call.i ds_map_size 1
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm scr_first
  push.s "moment first"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm scr_second
  push.s "moment second"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
