# The alarm stage takes the alarm number as its outer loop. Object a (the first object) sets
# its alarm 1 to 2 and its alarm 2 to 0; object b sets its alarm 0 to 2. In frame 2 b's alarm 0
# runs before a's alarm 1, though a's object comes first. a's alarm 1 sets its alarm 3 to 1,
# which is counted down and runs later in the same stage. An alarm set to 0 is switched off
# without running: a's alarm 2 never runs (its count is printed in frame 3, when the game ends).
# expect: Entering main loop.
# expect: [ "b alarm 0",2 ]
# expect: [ "a alarm 1",2 ]
# expect: [ "a alarm 3",2 ]
# expect: [ "alarm 2 runs",0 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "a_create" a_create
  entry "a_begin" a_begin
  entry "a_alarm1" a_alarm1
  entry "a_alarm2" a_alarm2
  entry "a_alarm3" a_alarm3
  entry "b_create" b_create
  entry "b_alarm0" b_alarm0
end
variables 17
  globals 2
  instances 1
end
functions 17
end
objects 17
  object "obj_a"
  event create code 0
  event step begin code 1
  event alarm 1 code 2
  event alarm 2 code 3
  event alarm 3 code 4
  object "obj_b"
  event create code 5
  event alarm 0 code 6
end
rooms 17
  room "rm_alarms" speed 60
  instance 0 0 0 100001
  instance 1 0 0 100002
end
strings
asm a_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.alarm2
  pushi.e 2
  pushi.e 1
  pop.v.i self.alarm[]
  pushi.e 0
  pushi.e 2
  pop.v.i self.alarm[]
end
asm a_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf not3
  pushi.e 0
  pop.v.i self.p
  push.s "alarm 2 runs"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v alarm2
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not3:
end
asm a_alarm1
  pushi.e 0
  pop.v.i self.p
  push.s "a alarm 1"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  pushi.e 3
  pop.v.i self.alarm[]
end
asm a_alarm2
  pushg.v alarm2
  pushi.e 1
  add.i.v
  pop.v.v global.alarm2
end
asm a_alarm3
  pushi.e 0
  pop.v.i self.p
  push.s "a alarm 3"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm b_create
  pushi.e 2
  pushi.e 0
  pop.v.i self.alarm[]
end
asm b_alarm0
  pushi.e 0
  pop.v.i self.p
  push.s "b alarm 0"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
