# A data-file timeline run by two instances. Timeline 1 (index 0 is an empty slot) has moments at
# 0 and 3, and an empty-action moment at 4 that runs nothing. "slow" runs it looping at speed 1:
# moment 0 in frame 1, 3 in frame 4; frame 5 runs the empty moment and passes the last time, so the
# position wraps to 0 and frame 6 runs moment 0 again. In frame 9 its moment 3 writes
# timeline_position 0: the stage keeps the write, so frame 10 runs moment 0 at once. "fast" runs
# it at speed 2 without looping: moment 0 in frame 1, moment 3 in frame 2 (range [2, 4)), then
# nothing more. A moment reads event_type 100000 and event_number its time.
# expect: Entering main loop.
# expect: [ "slow",100000,0,1 ]
# expect: [ "fast",100000,0,1 ]
# expect: [ "fast",100000,3,2 ]
# expect: [ "slow",100000,3,4 ]
# expect: [ "slow",100000,0,6 ]
# expect: [ "slow",100000,3,9 ]
# expect: [ "slow",100000,0,10 ]
# expect: ###game_end###0
# no-other: ^\[ "(slow|fast)"
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "slow_create" slow_create
  entry "slow_begin" slow_begin
  entry "fast_create" fast_create
  entry "moment0" moment0
  entry "moment3" moment3
end
variables 17
  globals 1
  instances 2
end
functions 17
end
objects 17
  object "obj_slow"
  event create code 0
  event step begin code 1
  object "obj_fast"
  event create code 2
end
timelines
  hole
  timeline "tl_beat"
  moment 0 code 3
  moment 3 code 4
  moment 4 empty
end
rooms 17
  room "rm_timeline" speed 60
  instance 0 0 0 100001
  instance 1 0 0 100002
end
strings
asm slow_create
  pushi.e 0
  pop.v.i global.frame
  push.s "slow"
  pop.v.s self.tag
  pushi.e 1
  pop.v.i self.timeline_index
  pushi.e 1
  pop.v.i self.timeline_running
  pushi.e 1
  pop.v.i self.timeline_loop
end
asm fast_create
  push.s "fast"
  pop.v.s self.tag
  pushi.e 1
  pop.v.i self.timeline_index
  pushi.e 2
  pop.v.i self.timeline_speed
  pushi.e 1
  pop.v.i self.timeline_running
end
asm slow_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 12
  conv.i.v
  set.v.v eq
  bf go_on
  call.i game_end 0
  popz.v
go_on:
end
asm moment0
  pushi.e 0
  pop.v.i self.p
  push.v self.tag
  pushi.e 0
  pop.v.v self.p[]
  pushb.v event_type
  pushi.e 1
  pop.v.v self.p[]
  pushb.v event_number
  pushi.e 2
  pop.v.v self.p[]
  pushg.v frame
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm moment3
  pushi.e 0
  pop.v.i self.p
  push.v self.tag
  pushi.e 0
  pop.v.v self.p[]
  pushb.v event_type
  pushi.e 1
  pop.v.v self.p[]
  pushb.v event_number
  pushi.e 2
  pop.v.v self.p[]
  pushg.v frame
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushg.v frame
  pushi.e 9
  conv.i.v
  set.v.v eq
  bf keep
  pushi.e 0
  pop.v.i self.timeline_position
keep:
end
