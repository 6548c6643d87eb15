# An older-format game keeps the room's active list in ascending depth order, and a depth
# change re-files the instance only after the stage. A with-block over all instances shows the
# list: it collects the object indexes (one instance each: the controller at depth 0, a 10, b 20,
# c 30, placed in the room as c, a, controller, b) and, over three or more instances, visits the
# list from its end, so [3,2,1,0] is the list 0, 1, 2, 3. In the begin step the controller moves
# c to depth 10: the list is unchanged within that event, and in the step c stands after a
# (after the instances of equal depth): 0, 1, 3, 2. The step event moves a to 40 and b to -5
# and sees no change; in the end step a is last and b first (no instance has a depth not above
# -5): 2, 0, 3, 1.
# expect: Entering main loop.
# expect: [ "begin, before",[ 3,2,1,0 ] ]
# expect: [ "begin, after",[ 3,2,1,0 ] ]
# expect: [ "step, before",[ 2,3,1,0 ] ]
# expect: [ "step, after",[ 2,3,1,0 ] ]
# expect: [ "end step",[ 1,3,0,2 ] ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  major 1
  rooms 0
end
codes 17
  entry "ctl_begin" ctl_begin
  entry "ctl_step" ctl_step
  entry "ctl_end" ctl_end
end
variables 17
  globals 2
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl" depth 0
  event step begin code 0
  event step code 1
  event step end code 2
  object "obj_a" depth 10
  object "obj_b" depth 20
  object "obj_c" depth 30
end
rooms 17
  room "rm_depth" speed 60
  instance 3 0 0 100004
  instance 1 0 0 100002
  instance 0 0 0 100001
  instance 2 0 0 100003
end
strings
asm ctl_begin
  pushi.e 0
  pop.v.i global.n
  pushi.e 0
  pop.v.i global.order
  pushi.e -3
  pushenv wend1
wbody1:
  push.v self.object_index
  pushg.v n
  conv.v.i
  pop.v.v global.order[]
  pushg.v n
  pushi.e 1
  add.i.v
  pop.v.v global.n
wend1:
  popenv wbody1
  pushi.e 0
  pop.v.i self.p
  push.s "begin, before"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v order
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  pop.v.i 100004.depth
  pushi.e 0
  pop.v.i global.n
  pushi.e 0
  pop.v.i global.order
  pushi.e -3
  pushenv wend2
wbody2:
  push.v self.object_index
  pushg.v n
  conv.v.i
  pop.v.v global.order[]
  pushg.v n
  pushi.e 1
  add.i.v
  pop.v.v global.n
wend2:
  popenv wbody2
  pushi.e 0
  pop.v.i self.p
  push.s "begin, after"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v order
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm ctl_step
  pushi.e 0
  pop.v.i global.n
  pushi.e 0
  pop.v.i global.order
  pushi.e -3
  pushenv wend1
wbody1:
  push.v self.object_index
  pushg.v n
  conv.v.i
  pop.v.v global.order[]
  pushg.v n
  pushi.e 1
  add.i.v
  pop.v.v global.n
wend1:
  popenv wbody1
  pushi.e 0
  pop.v.i self.p
  push.s "step, before"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v order
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 40
  pop.v.i 100002.depth
  pushi.e -5
  pop.v.i 100003.depth
  pushi.e 0
  pop.v.i global.n
  pushi.e 0
  pop.v.i global.order
  pushi.e -3
  pushenv wend2
wbody2:
  push.v self.object_index
  pushg.v n
  conv.v.i
  pop.v.v global.order[]
  pushg.v n
  pushi.e 1
  add.i.v
  pop.v.v global.n
wend2:
  popenv wbody2
  pushi.e 0
  pop.v.i self.p
  push.s "step, after"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v order
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm ctl_end
  pushi.e 0
  pop.v.i global.n
  pushi.e 0
  pop.v.i global.order
  pushi.e -3
  pushenv wend1
wbody1:
  push.v self.object_index
  pushg.v n
  conv.v.i
  pop.v.v global.order[]
  pushg.v n
  pushi.e 1
  add.i.v
  pop.v.v global.n
wend1:
  popenv wbody1
  pushi.e 0
  pop.v.i self.p
  push.s "end step"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v order
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
