# The other-events stage after the motion stage: outside room once per excursion, intersect
# boundary in every stage while it holds. A sprite-less walker (its position is its box) starts
# at x 638 with hspeed 2 in a 640-wide room: frame 1 ends at 640, on the edge and inside; frame
# 2 at 642, outside (outside room, then boundary); frame 3 at 644, still outside (boundary
# only). Its step event of frame 4 turns hspeed to -4 (back to 640: inside, no event) and that
# of frame 5 to 0.5: 640.5 is outside again, so outside room runs a second time; frame 6 at 641
# has boundary only. The controller's begin step of frame 7 prints the counts of the two events
# and ends the game.
# expect: Entering main loop.
# expect: [ "outside",2,642 ]
# expect: [ "boundary",2,642 ]
# expect: [ "boundary",3,644 ]
# expect: [ "outside",5,640.50 ]
# expect: [ "boundary",5,640.50 ]
# expect: [ "boundary",6,641 ]
# expect: [ "counts",2,4 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "walker_create" walker_create
  entry "walker_step" walker_step
  entry "walker_outside" walker_outside
  entry "walker_boundary" walker_boundary
end
variables 17
  globals 3
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  object "obj_walker"
  event create code 2
  event step code 3
  event other 0 code 4
  event other 1 code 5
end
rooms 17
  room "rm_other" speed 60
  instance 0 0 0 100001
  instance 1 638 100 100002
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.outsides
  pushi.e 0
  pop.v.i global.boundaries
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 7
  conv.i.v
  set.v.v eq
  bf not7
  pushi.e 0
  pop.v.i self.p
  push.s "counts"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v outsides
  pushi.e 1
  pop.v.v self.p[]
  pushg.v boundaries
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not7:
end
asm walker_create
  pushi.e 2
  pop.v.i self.hspeed
end
asm walker_step
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf not4
  pushi.e -4
  pop.v.i self.hspeed
not4:
  pushg.v frame
  pushi.e 5
  conv.i.v
  set.v.v eq
  bf not5
  push.d 0.5
  pop.v.d self.hspeed
not5:
end
asm walker_outside
  pushg.v outsides
  pushi.e 1
  add.i.v
  pop.v.v global.outsides
  pushi.e 0
  pop.v.i self.p
  push.s "outside"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm walker_boundary
  pushg.v boundaries
  pushi.e 1
  add.i.v
  pop.v.v global.boundaries
  pushi.e 0
  pop.v.i self.p
  push.s "boundary"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
