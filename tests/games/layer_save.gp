# Layers in a saved game. The controller's first step sets the begin script of the layer
# "things" to the script index 0 (its end script to -1) and its x to 7, makes the layer "made" at
# depth 30 and saves the game into a buffer; then it changes the begin script to 4, x to 0 and
# destroys "made" (begin script 4, "made" gone), and asks for the load. After the load the layer
# has begin script 0, end script -1 and x 7 again, and "made" is back at depth 30.
# expect: 4
# expect: 0
# expect: after load
# expect: 0
# expect: -1
# expect: 7
# expect: 1
# expect: 30
# expect: ###game_end###0
# no-other: ^-?[0-9]+$
# no-other: ^after load$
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
end
variables 17
  globals 2
  instances 0
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_saved" layerformat 2
  instance 0 0 0 100010
  layer "Control" 3 -100 100010
  layer "things" 4 10
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.phase
end
asm ctl_step
  push.s "things"
  conv.s.v
  call.i layer_get_x 1
  pushi.e 7
  set.i.v eq
  bt second
  push.i 0
  conv.i.v
  push.s "things"
  conv.s.v
  call.i layer_script_begin 2
  popz.v
  push.i -1
  conv.i.v
  push.s "things"
  conv.s.v
  call.i layer_script_end 2
  popz.v
  push.i 7
  conv.i.v
  push.s "things"
  conv.s.v
  call.i layer_x 2
  popz.v
  push.s "made"
  conv.s.v
  push.i 30
  conv.i.v
  call.i layer_create 2
  popz.v
  push.i 1
  conv.i.v
  push.i 1
  conv.i.v
  push.i 1
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  pushg.v b
  call.i game_save_buffer 1
  popz.v
  push.i 4
  conv.i.v
  push.s "things"
  conv.s.v
  call.i layer_script_begin 2
  popz.v
  push.i 0
  conv.i.v
  push.s "things"
  conv.s.v
  call.i layer_x 2
  popz.v
  push.s "made"
  conv.s.v
  call.i layer_destroy 1
  popz.v
  push.s "things"
  conv.s.v
  call.i layer_get_script_begin 1
  call.i show_debug_message 1
  popz.v
  push.s "made"
  conv.s.v
  call.i layer_exists 1
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i game_load_buffer 1
  popz.v
  b done
second:
  push.s "after load"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "things"
  conv.s.v
  call.i layer_get_script_begin 1
  call.i show_debug_message 1
  popz.v
  push.s "things"
  conv.s.v
  call.i layer_get_script_end 1
  call.i show_debug_message 1
  popz.v
  push.s "things"
  conv.s.v
  call.i layer_get_x 1
  call.i show_debug_message 1
  popz.v
  push.s "made"
  conv.s.v
  call.i layer_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "made"
  conv.s.v
  call.i layer_get_depth 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
