# A layer named "effect_w" gets, at run start, an effect whose struct the constructor script
# "_effect_w" makes (found with the script prefix). A second layer shares the instance
# (layer_set_fx of layer_get_fx in the create event), so room start and end call the host once
# per effect layer: the instance's room-start event runs before the effect's room_start, and
# the effect's room_end before the instance's room-end event. The shared instance still steps
# once per frame: after ten frames it has stepped as often as the instance.
# expect: instance room_start
# expect: effect room_start
# expect: effect room_start
# expect: _effect_w
# expect: 0
# expect: effect room_end
# expect: effect room_end
# expect: instance room_end
# no-other: room_(start|end)$
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
  entry "rs" rs
  entry "re" re
  entry "txl_Script__effect_w" ctor
  entry "txl_Script_fx_rs" fx_rs
  entry "txl_Script_fx_re" fx_re
  entry "txl_Script_fx_step" fx_step
end
scripts
  script "txl_Script__effect_w" code 4 constructor
  script "txl_Script_fx_rs" code 5
  script "txl_Script_fx_re" code 6
  script "txl_Script_fx_step" code 7
end
variables 17
  globals 2
  instances 4
end
functions 17
end
objects 17
  object "obj_a"
  event create code 0
  event step code 1
  event other 4 code 2
  event other 5 code 3
end
rooms 17
  room "rm" width 64 height 48
  layer "effect_w" 5 0 100001
  layer "other" 6 10
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.steps
  pushi.e 0
  pop.v.i global.frames
  push.s "effect_w"
  conv.s.v
  call.i layer_get_fx 1
  push.s "other"
  conv.s.v
  call.i layer_set_fx 2
  popz.v
end
asm step
  pushg.v frames
  pushi.e 1
  add.i.v
  pop.v.v global.frames
  pushg.v frames
  pushi.e 10
  set.i.v ge
  bf done
  push.s "effect_w"
  conv.s.v
  call.i layer_get_fx 1
  call.i fx_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v steps
  pushg.v frames
  sub.v.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
  exit.i
end
asm rs
  push.s "instance room_start"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm re
  push.s "instance room_end"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm ctor
  push.i 100001
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.room_start
  push.i 100002
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.room_end
  push.i 100003
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  pop.v.v self.step
  exit.i
end
asm fx_rs
  push.s "effect room_start"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm fx_re
  push.s "effect room_end"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm fx_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  exit.i
end
