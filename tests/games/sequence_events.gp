# A sequence made by the script (60 frames, looping) runs its event functions, unbound, as it plays
# on a layer: "event_create" when its element is made, "event_step_begin", "event_step" and
# "event_step_end" every step before the instances' own step events, none while it is paused, and
# "event_destroy" then "event_clean_up" when its element is destroyed.
# expect: seq create
# expect: seq begin
# expect: seq step
# expect: inst step
# expect: seq end
# expect: seq begin
# expect: seq step
# expect: inst step
# expect: inst step
# expect: inst step
# expect: seq destroy
# expect: seq clean_up
# expect: inst step
# expect: ###game_end###0
# no-other: ^seq
# no-other: ^inst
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
  entry "txl_Script_seq_create" seq_create
  entry "txl_Script_seq_destroy" seq_destroy
  entry "txl_Script_seq_cleanup" seq_cleanup
  entry "txl_Script_seq_step" seq_step
  entry "txl_Script_seq_begin" seq_begin
  entry "txl_Script_seq_end" seq_end
end
scripts
  script "txl_Script_seq_create" code 2
  script "txl_Script_seq_destroy" code 3
  script "txl_Script_seq_cleanup" code 4
  script "txl_Script_seq_step" code 5
  script "txl_Script_seq_begin" code 6
  script "txl_Script_seq_end" code 7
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
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
  call.i sequence_create 0
  pop.v.v global.s
  pushi.e 60
  conv.i.v
  pushg.v s
  pop.v.v stacktop.length
  pushi.e 1
  conv.i.v
  pushg.v s
  pop.v.v stacktop.loopmode
  push.i 100000
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pushg.v s
  pop.v.v stacktop.event_create
  push.i 100001
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pushg.v s
  pop.v.v stacktop.event_destroy
  push.i 100002
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pushg.v s
  pop.v.v stacktop.event_clean_up
  push.i 100003
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pushg.v s
  pop.v.v stacktop.event_step
  push.i 100004
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pushg.v s
  pop.v.v stacktop.event_step_begin
  push.i 100005
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pushg.v s
  pop.v.v stacktop.event_step_end
  pushg.v s
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Control"
  conv.s.v
  call.i layer_sequence_create 4
  pop.v.v global.e
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  push.s "inst step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v steps
  pushi.e 2
  set.i.v eq
  bf not2
  pushg.v e
  call.i layer_sequence_pause 1
  popz.v
not2:
  pushg.v steps
  pushi.e 4
  set.i.v eq
  bf not4
  pushg.v e
  call.i layer_sequence_destroy 1
  popz.v
not4:
  pushg.v steps
  pushi.e 5
  set.i.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
asm seq_create
  push.s "seq create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm seq_destroy
  push.s "seq destroy"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm seq_cleanup
  push.s "seq clean_up"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm seq_step
  push.s "seq step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm seq_begin
  push.s "seq begin"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm seq_end
  push.s "seq end"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
