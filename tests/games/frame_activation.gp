# Deactivation and activation take effect at once for the event stages and, through the
# deferred lists worked off after the stage, for the motion stage. A sleeper and a napper
# (hspeed 10 each) print [event, frame, x] in begin step, step and end step. In frame 2 the
# controller's begin step deactivates the sleeper (no event of it runs that frame, and
# instance_number counts 0), and its step event deactivates the napper, which has had its begin
# step but gets no step and no end step. Neither moves while deactivated. The controller's
# begin step of frame 4 activates both: the room moves them back into the active list and their
# objects' lists after that stage, so they have no begin step in frame 4 but the step, the
# motion (x 10 to 20) and the end step. The controller's begin step of frame 5 prints how many
# begin steps, steps and end steps the two had in all, and ends the game.
# expect: Entering main loop.
# expect: [ "sleeper begin",1,0 ]
# expect: [ "napper begin",1,0 ]
# expect: [ "sleeper step",1,0 ]
# expect: [ "napper step",1,0 ]
# expect: [ "sleeper end",1,10 ]
# expect: [ "napper end",1,10 ]
# expect: [ "deactivated",2,0 ]
# expect: [ "napper begin",2,10 ]
# expect: [ "napper off",2,0 ]
# expect: [ "activated",4 ]
# expect: [ "sleeper step",4,10 ]
# expect: [ "napper step",4,10 ]
# expect: [ "sleeper end",4,20 ]
# expect: [ "napper end",4,20 ]
# expect: [ "counts",3,4,4 ]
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
  entry "ctl_step" ctl_step
  entry "mover_create" mover_create
  entry "sleeper_begin" sleeper_begin
  entry "sleeper_step" sleeper_step
  entry "sleeper_end" sleeper_end
  entry "napper_begin" napper_begin
  entry "napper_step" napper_step
  entry "napper_end" napper_end
end
variables 17
  globals 4
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  event step code 2
  object "obj_sleeper"
  event create code 3
  event step begin code 4
  event step code 5
  event step end code 6
  object "obj_napper"
  event create code 3
  event step begin code 7
  event step code 8
  event step end code 9
end
rooms 17
  room "rm_activation" speed 60
  instance 0 0 0 100001
  instance 1 0 100 100002
  instance 2 0 200 100003
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.begins
  pushi.e 0
  pop.v.i global.steps
  pushi.e 0
  pop.v.i global.ends
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf not2
  pushi.e 1
  conv.i.v
  call.i instance_deactivate_object 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "deactivated"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
not2:
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf not4
  pushi.e 1
  conv.i.v
  call.i instance_activate_object 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i instance_activate_object 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "activated"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
not4:
  pushg.v frame
  pushi.e 5
  conv.i.v
  set.v.v eq
  bf not5
  pushi.e 0
  pop.v.i self.p
  push.s "counts"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v begins
  pushi.e 1
  pop.v.v self.p[]
  pushg.v steps
  pushi.e 2
  pop.v.v self.p[]
  pushg.v ends
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not5:
end
asm ctl_step
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf not2
  pushi.e 2
  conv.i.v
  call.i instance_deactivate_object 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "napper off"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  pushi.e 2
  conv.i.v
  call.i instance_number 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
not2:
end
asm mover_create
  pushi.e 10
  pop.v.i self.hspeed
end
asm sleeper_begin
  pushg.v begins
  pushi.e 1
  add.i.v
  pop.v.v global.begins
  pushi.e 0
  pop.v.i self.p
  push.s "sleeper begin"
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
asm sleeper_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushi.e 0
  pop.v.i self.p
  push.s "sleeper step"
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
asm sleeper_end
  pushg.v ends
  pushi.e 1
  add.i.v
  pop.v.v global.ends
  pushi.e 0
  pop.v.i self.p
  push.s "sleeper end"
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
asm napper_begin
  pushg.v begins
  pushi.e 1
  add.i.v
  pop.v.v global.begins
  pushi.e 0
  pop.v.i self.p
  push.s "napper begin"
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
asm napper_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushi.e 0
  pop.v.i self.p
  push.s "napper step"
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
asm napper_end
  pushg.v ends
  pushi.e 1
  add.i.v
  pop.v.v global.ends
  pushi.e 0
  pop.v.i self.p
  push.s "napper end"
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
