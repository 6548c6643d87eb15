# With the collector off (a headless run), a sequence and a curve made by the script and destroyed
# by sequence_destroy and animcurve_destroy stay readable through the structs the script still
# holds: they no longer exist, their slots are free, and their length and name read as before.
# A sequence and a curve made after them take the freed slots and are apart from them.
# expect: 0
# expect: 0
# expect: 12
# expect: held
# expect: bent
# expect: 1
# expect: 1
# expect: 99
# expect: 12
# expect: held
# expect: bent
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
end
variables 17
  globals 0
  instances 4
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
end
rooms 17
  room "rm_held" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
end
strings
asm ctl_create
  ; s: 12 frames long, named "held"; c: a curve named "bent"
  call.i sequence_create 0
  pop.v.v self.s
  pushi.e 12
  conv.i.v
  push.v self.s
  pop.v.v stacktop.length
  push.s "held"
  conv.s.v
  push.v self.s
  pop.v.v stacktop.name
  call.i animcurve_create 0
  pop.v.v self.c
  push.s "bent"
  conv.s.v
  push.v self.c
  pop.v.v stacktop.name
  push.v self.s
  call.i sequence_destroy 1
  popz.v
  push.v self.c
  call.i animcurve_destroy 1
  popz.v
  push.v self.s
  call.i sequence_exists 1
  call.i show_debug_message 1
  popz.v
  push.v self.c
  call.i animcurve_exists 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  push.v stacktop.length
  call.i show_debug_message 1
  popz.v
  push.v self.s
  push.v stacktop.name
  call.i show_debug_message 1
  popz.v
  push.v self.c
  push.v stacktop.name
  call.i show_debug_message 1
  popz.v
  ; new ones take the slots and write their own length and name
  call.i sequence_create 0
  pop.v.v self.t
  pushi.e 99
  conv.i.v
  push.v self.t
  pop.v.v stacktop.length
  push.s "other"
  conv.s.v
  push.v self.t
  pop.v.v stacktop.name
  call.i animcurve_create 0
  pop.v.v self.d
  push.s "other"
  conv.s.v
  push.v self.d
  pop.v.v stacktop.name
  push.v self.t
  call.i sequence_exists 1
  call.i show_debug_message 1
  popz.v
  push.v self.d
  call.i animcurve_exists 1
  call.i show_debug_message 1
  popz.v
  push.v self.t
  push.v stacktop.length
  call.i show_debug_message 1
  popz.v
  push.v self.s
  push.v stacktop.length
  call.i show_debug_message 1
  popz.v
  push.v self.s
  push.v stacktop.name
  call.i show_debug_message 1
  popz.v
  push.v self.c
  push.v stacktop.name
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
