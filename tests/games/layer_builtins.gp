# The layer builtins in a running newer-format game. The controller's first step works on the
# layers of its room: "layer_set_target_room" with 3 (this game has two rooms) leaves the
# builtins on the current room while "layer_get_target_room" answers 3; a text finds the layer
# Instances whatever its case; an id that names no layer warns; "layer_create" takes the id after
# the highest (17) and names an unnamed layer "_layer_" and its id in hexadecimal, and a named one
# goes after every layer of its depth; "layer_get_id_at_depth" at an empty depth gives [-1]; the
# instance tests answer 1 or -1 (by instance id and by object index); a layer's instances are
# deactivated and activated again; "layer_depth" gives the layer's instances its depth at once and
# "layer_add_instance" the depth of their new layer; the forced depth is clamped to 16000; a
# script index is stored as the begin script. Then "layer_destroy_instances" destroys the layer
# Instances' instances head to tail while obj_a's destroy event destroys another instance of the
# layer (100003, destroyed once), and the layer Doomed's while obj_d's destroy event destroys the
# layer itself (its other instance goes with it).
# expect: 3
# expect: 1
# expect: -1
# expect: 5
# expect: 20
# expect: -1
# expect: 18
# expect: _layer_12
# expect: 19
# expect: [ 17,18,19 ]
# expect: [ -1 ]
# expect: [ 3,5,6,8,17,18,19 ]
# expect: 1
# expect: -1
# expect: 1
# expect: -1
# expect: 0
# expect: 0
# expect: 1
# expect: 50
# expect: 50
# expect: 50
# expect: 100
# expect: 1
# expect: 1
# expect: 16000
# expect: 0
# expect: destroy instances
# expect: 100001
# expect: 100003
# expect: 100002
# expect: 100004
# expect: 0
# expect: 3
# expect: 1
# expect: destroy doomed
# expect: 100007
# expect: 100008
# expect: 0
# expect: 0
# expect: ###game_end###0
# expect-debug: layer_get_depth() - layer not found in current room
# no-other: ^-?[0-9]+$
# no-other: ^\[
# no-other: ^_layer
# no-other: ^destroy
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0 1
end
codes 17
  entry "ctl_step" ctl_step
  entry "a_destroy" a_destroy
  entry "s_destroy" s_destroy
  entry "d_destroy" d_destroy
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event step code 0
  object "obj_a"
  event destroy code 1
  object "obj_s"
  event destroy code 2
  object "obj_d"
  event destroy code 3
end
rooms 17
  room "rm_layers" layerformat 2
  instance 0 0 0 100010
  instance 1 0 0 100001
  instance 2 0 0 100002
  instance 2 0 0 100003
  instance 1 0 0 100004
  instance 2 0 0 100005
  instance 2 0 0 100006
  instance 3 0 0 100007
  instance 2 0 0 100008
  layer "Control" 3 -100 100010
  layer "Instances" 5 0 100001 100002 100003 100004
  layer "Group" 6 10 100005 100006
  layer "Doomed" 8 20 100007 100008
  layer "back" 17 100
  room "rm_other" layerformat 2
  layer "other" 2 0
end
strings
asm ctl_step
  push.i 3
  conv.i.v
  call.i layer_set_target_room 1
  popz.v
  call.i layer_get_target_room 0
  call.i show_debug_message 1
  popz.v
  push.s "instances"
  conv.s.v
  call.i layer_exists 1
  call.i show_debug_message 1
  popz.v
  call.i layer_reset_target_room 0
  popz.v
  call.i layer_get_target_room 0
  call.i show_debug_message 1
  popz.v
  push.s "instances"
  conv.s.v
  call.i layer_get_id 1
  call.i show_debug_message 1
  popz.v
  push.s "doomed"
  conv.s.v
  call.i layer_get_depth 1
  call.i show_debug_message 1
  popz.v
  push.s "nope"
  conv.s.v
  call.i layer_get_depth 1
  call.i show_debug_message 1
  popz.v
  push.i 100
  conv.i.v
  call.i layer_create 1
  call.i show_debug_message 1
  popz.v
  push.i 18
  conv.i.v
  call.i layer_get_name 1
  call.i show_debug_message 1
  popz.v
  push.s "named"
  conv.s.v
  push.i 100
  conv.i.v
  call.i layer_create 2
  call.i show_debug_message 1
  popz.v
  push.i 100
  conv.i.v
  call.i layer_get_id_at_depth 1
  call.i show_debug_message 1
  popz.v
  push.i 555
  conv.i.v
  call.i layer_get_id_at_depth 1
  call.i show_debug_message 1
  popz.v
  call.i layer_get_all 0
  call.i show_debug_message 1
  popz.v
  push.i 100001
  conv.i.v
  push.s "instances"
  conv.s.v
  call.i layer_has_instance 2
  call.i show_debug_message 1
  popz.v
  push.i 100001
  conv.i.v
  push.s "back"
  conv.s.v
  call.i layer_has_instance 2
  call.i show_debug_message 1
  popz.v
  push.i 2
  conv.i.v
  push.s "instances"
  conv.s.v
  call.i layer_has_instance 2
  call.i show_debug_message 1
  popz.v
  push.i 3
  conv.i.v
  push.s "group"
  conv.s.v
  call.i layer_has_instance 2
  call.i show_debug_message 1
  popz.v
  push.s "group"
  conv.s.v
  call.i instance_deactivate_layer 1
  popz.v
  push.i 100005
  conv.i.v
  call.i instance_exists 1
  call.i show_debug_message 1
  popz.v
  push.i 100006
  conv.i.v
  call.i instance_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "group"
  conv.s.v
  call.i instance_activate_layer 1
  popz.v
  push.i 100005
  conv.i.v
  call.i instance_exists 1
  call.i show_debug_message 1
  popz.v
  push.i 50
  conv.i.v
  push.s "group"
  conv.s.v
  call.i layer_depth 2
  popz.v
  push.v 100005.depth
  call.i show_debug_message 1
  popz.v
  push.v 100006.depth
  call.i show_debug_message 1
  popz.v
  push.i 6
  conv.i.v
  call.i layer_get_depth 1
  call.i show_debug_message 1
  popz.v
  push.i 100005
  conv.i.v
  push.s "back"
  conv.s.v
  call.i layer_add_instance 2
  popz.v
  push.v 100005.depth
  call.i show_debug_message 1
  popz.v
  push.i 100005
  conv.i.v
  push.s "back"
  conv.s.v
  call.i layer_has_instance 2
  call.i show_debug_message 1
  popz.v
  push.i 20000
  conv.i.v
  push.i 1
  conv.i.v
  call.i layer_force_draw_depth 2
  popz.v
  call.i layer_is_draw_depth_forced 0
  call.i show_debug_message 1
  popz.v
  call.i layer_get_forced_depth 0
  call.i show_debug_message 1
  popz.v
  push.i 0
  conv.i.v
  push.s "back"
  conv.s.v
  call.i layer_script_begin 2
  popz.v
  push.s "back"
  conv.s.v
  call.i layer_get_script_begin 1
  call.i show_debug_message 1
  popz.v
  push.s "destroy instances"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "instances"
  conv.s.v
  call.i layer_destroy_instances 1
  popz.v
  push.i 1
  conv.i.v
  call.i instance_number 1
  call.i show_debug_message 1
  popz.v
  push.i 2
  conv.i.v
  call.i instance_number 1
  call.i show_debug_message 1
  popz.v
  push.s "instances"
  conv.s.v
  call.i layer_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "destroy doomed"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "doomed"
  conv.s.v
  call.i layer_destroy_instances 1
  popz.v
  push.s "doomed"
  conv.s.v
  call.i layer_exists 1
  call.i show_debug_message 1
  popz.v
  push.i 100008
  conv.i.v
  call.i instance_exists 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm a_destroy
  push.v self.id
  call.i show_debug_message 1
  popz.v
  push.i 100003
  conv.i.v
  call.i instance_destroy 1
  popz.v
end
asm s_destroy
  push.v self.id
  call.i show_debug_message 1
  popz.v
end
asm d_destroy
  push.v self.id
  call.i show_debug_message 1
  popz.v
  push.s "doomed"
  conv.s.v
  call.i layer_destroy 1
  popz.v
end
