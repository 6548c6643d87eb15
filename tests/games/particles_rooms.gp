# Particle systems on room layers across room changes in a newer-format game. In the first room a
# persistent system is made on the layer named "fire" (the room's layer "Fire", id 5, found in any
# case), a second one on the same layer with one argument (so not persistent), and a third with
# part_system_create, whose depth change to 40 is queued: its layer is still the depth-0 dynamic
# one in the same event and the depth-40 one a step later. part_system_layer answers -1 and an
# unknown layer name makes no system. In the second room the non-persistent system is gone, the
# persistent one sits on that room's layer "FIRE" and the third on a dynamic layer at 40; in the
# third room, which has no such layer, a layer "FIRE" is made at the system's depth (100, the
# depth of the layer it was made on).
# expect: 5
# expect: 1
# expect: 0
# expect: -1
# expect: -1
# expect: 40
# expect: 0
# expect: FIRE
# expect: 40
# expect: FIRE
# expect: 100
# expect: ###game_end###0
# no-other: ^-?[0-9]+$
# no-other: ^FIRE
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0 1 2
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 4
end
functions 17
end
objects 17
  object "obj_ctl" persistent true
  event create code 0
  event step code 1
end
rooms 17
  room "rm_first" layerformat 2
  instance 0 0 0 100001
  layer "Control" 3 0 100001
  layer "Fire" 5 100
  room "rm_second" layerformat 2
  layer "FIRE" 7 300
  room "rm_third" layerformat 2
  layer "Other" 2 10
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 1
  set.i.v eq
  bf two
  pushi.e 1
  conv.i.v
  push.s "fire"
  conv.s.v
  call.i part_system_create_layer 2
  pop.v.v global.a
  pushg.v a
  call.i part_system_get_layer 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "Fire"
  conv.s.v
  call.i part_system_create_layer 1
  pop.v.v global.b
  pushg.v b
  call.i part_system_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i part_system_create 0
  pop.v.v global.c
  pushi.e 40
  conv.i.v
  pushg.v c
  call.i part_system_depth 2
  popz.v
  pushg.v c
  call.i part_system_get_layer 1
  call.i layer_get_depth 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushg.v a
  call.i part_system_layer 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.s "Water"
  conv.s.v
  call.i part_system_create_layer 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  b done
two:
  pushg.v steps
  pushi.e 2
  set.i.v eq
  bf three
  pushg.v c
  call.i part_system_get_layer 1
  call.i layer_get_depth 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
  b done
three:
  pushg.v steps
  pushi.e 3
  set.i.v eq
  bf four
  pushg.v b
  call.i part_system_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v a
  call.i part_system_get_layer 1
  call.i layer_get_name 1
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i part_system_get_layer 1
  call.i layer_get_depth 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i room_goto 1
  popz.v
  b done
four:
  pushg.v a
  call.i part_system_get_layer 1
  call.i layer_get_name 1
  call.i show_debug_message 1
  popz.v
  pushg.v a
  call.i part_system_get_layer 1
  call.i layer_get_depth 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
