# Instances created and destroyed by events. In frame 1 the controller's begin step makes a
# spawn (hspeed 5) at x 300: its create event runs inside the call, and instance_number counts
# it at once. The controller's step event destroys the victim (hspeed 4): its destroy event runs
# inside the call, instance_exists and instance_number answer 0 at once, and the victim, though
# its object comes after the controller's, gets no step and no end step of that frame. The
# spawn, made in an earlier stage, gets the step, moves and gets the end step in frame 1. The
# controller's begin step of frame 3 prints how many step and end step events the victim had
# (1 begin step only) and ends the game.
# expect: Entering main loop.
# expect: [ "spawn create",1,300 ]
# expect: [ "created",1,1 ]
# expect: [ "victim begin",1,0 ]
# expect: [ "victim destroy",1,0 ]
# expect: [ "destroyed",1,0,0 ]
# expect: [ "spawn step",1,300 ]
# expect: [ "spawn end",1,305 ]
# expect: [ "spawn step",2,305 ]
# expect: [ "spawn end",2,310 ]
# expect: [ "victim events",1 ]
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
  entry "victim_create" victim_create
  entry "victim_begin" victim_begin
  entry "victim_step" victim_step
  entry "victim_end" victim_end
  entry "victim_destroy" victim_destroy
  entry "spawn_create" spawn_create
  entry "spawn_step" spawn_step
  entry "spawn_end" spawn_end
end
variables 17
  globals 2
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  event step code 2
  object "obj_victim"
  event create code 3
  event step begin code 4
  event step code 5
  event step end code 6
  event destroy code 7
  object "obj_spawn"
  event create code 8
  event step code 9
  event step end code 10
end
rooms 17
  room "rm_deferred" speed 60
  instance 0 0 0 100001
  instance 1 0 100 100002
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.victim
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf not1
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  push.i 300
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "created"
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
not1:
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf not3
  pushi.e 0
  pop.v.i self.p
  push.s "victim events"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v victim
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not3:
end
asm ctl_step
  pushg.v frame
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf not1
  push.i 100002
  conv.i.v
  call.i instance_destroy 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "destroyed"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.i 100002
  conv.i.v
  call.i instance_exists 1
  pushi.e 2
  pop.v.v self.p[]
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
not1:
end
asm victim_create
  pushi.e 4
  pop.v.i self.hspeed
end
asm victim_begin
  pushg.v victim
  pushi.e 1
  add.i.v
  pop.v.v global.victim
  pushi.e 0
  pop.v.i self.p
  push.s "victim begin"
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
asm victim_step
  pushg.v victim
  pushi.e 1
  add.i.v
  pop.v.v global.victim
  pushi.e 0
  pop.v.i self.p
  push.s "victim step"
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
asm victim_end
  pushg.v victim
  pushi.e 1
  add.i.v
  pop.v.v global.victim
  pushi.e 0
  pop.v.i self.p
  push.s "victim end"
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
asm victim_destroy
  pushi.e 0
  pop.v.i self.p
  push.s "victim destroy"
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
asm spawn_create
  pushi.e 0
  pop.v.i self.p
  push.s "spawn create"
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
  pushi.e 5
  pop.v.i self.hspeed
end
asm spawn_step
  pushi.e 0
  pop.v.i self.p
  push.s "spawn step"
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
asm spawn_end
  pushi.e 0
  pop.v.i self.p
  push.s "spawn end"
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
