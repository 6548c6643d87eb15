# A sequence and its instance as a script sees them: a negative length reads 0, an out-of-range
# loop mode keeps the old one and says so, the event members are plain members. The instance
# plays on a layer element: "elementID" finds that element, the head stops at the sequence's end,
# and once the element is destroyed "elementID" reads -1, also when asked again.
# expect: 0
# expect-debug: Trying to set loopmode property of sequence to out-of-bounds value 3.000000
# expect: 1
# expect: 9
# expect: 0
# expect: 0
# expect: 120
# expect: -1
# expect: -1
# expect: ###game_end###0
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
end
variables 17
  globals 1
  instances 4
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
end
strings
asm ctl_create
  call.i sequence_create 0
  pop.v.v self.s
  pushi.e -5
  conv.i.v
  push.v self.s
  pop.v.v stacktop.length
  push.v self.s
  push.v stacktop.length
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.v self.s
  pop.v.v stacktop.loopmode
  pushi.e 3
  conv.i.v
  push.v self.s
  pop.v.v stacktop.loopmode
  push.v self.s
  push.v stacktop.loopmode
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  push.v self.s
  pop.v.v stacktop.event_step
  push.v self.s
  push.v stacktop.event_step
  call.i show_debug_message 1
  popz.v
  pushi.e 120
  conv.i.v
  push.v self.s
  pop.v.v stacktop.length
  push.v self.s
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Control"
  conv.s.v
  call.i layer_sequence_create 4
  pop.v.v self.e
  push.v self.e
  call.i layer_sequence_get_instance 1
  pop.v.v self.i
  push.v self.i
  push.v stacktop.elementID
  push.v self.e
  sub.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.i
  push.v stacktop.elementID
  push.v self.e
  sub.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 500
  conv.i.v
  push.v self.i
  pop.v.v stacktop.headPosition
  push.v self.i
  push.v stacktop.headPosition
  call.i show_debug_message 1
  popz.v
  push.v self.e
  call.i layer_sequence_destroy 1
  popz.v
  push.v self.i
  push.v stacktop.elementID
  call.i show_debug_message 1
  popz.v
  push.v self.i
  push.v stacktop.elementID
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
  exit.i
end
