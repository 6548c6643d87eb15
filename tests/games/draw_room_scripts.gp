# Scripts that room drawing runs: a view camera's update script replaces its following, its begin
# and end scripts run around the view's drawing, and a layer's begin script runs when the layer
# is drawn (after the camera's begin script, before its end script). Set in the first step.
# expect: update
# expect: begin
# expect: layer
# expect: end
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "step" step
  entry "gml_Script_scr_update" update
  entry "gml_Script_scr_begin" begin
  entry "gml_Script_scr_end" finish
  entry "gml_Script_scr_layer" layer
  entry "gui" gui
end
variables 17
  instances 1
end
functions 17
end
scripts
  script "scr_update" 1
  script "scr_begin" 2
  script "scr_end" 3
  script "scr_layer" 4
end
objects 17
  object "obj_setter"
  event step code 0
  event draw 64 code 5
end
rooms 17
  room "rm" width 64 height 48 flags 1
  view 1 0 0 64 48 0 0 64 48 0 0 -1 -1 -1
  instance 0 0 0 100001
  layer "things" 5 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i view_get_camera 1
  call.i camera_set_update_script 2
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i view_get_camera 1
  call.i camera_set_begin_script 2
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i view_get_camera 1
  call.i camera_set_end_script 2
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i layer_script_begin 2
  popz.v
end
asm update
  push.s "update"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm begin
  push.s "begin"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm finish
  push.s "end"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm layer
  push.s "layer"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm gui
  call.i game_end 0
  popz.v
end
