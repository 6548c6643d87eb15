# An instance that changes its object in a step event (instance_change with its events) is the
# new object's from the next stage on: the egg's step event runs the egg's destroy event and the
# chick's create event inside the call. It is still walked as an egg in that step stage (the
# chick's step does not run), has the chick's end step in that frame and the chick's events
# after. The controller's begin step of frame 3 prints how many step and end step events ran as
# an egg (1) and how many chick step events ran (1), and ends the game.
# expect: Entering main loop.
# expect: [ "egg step",1 ]
# expect: [ "egg destroy",1 ]
# expect: [ "chick create",1 ]
# expect: [ "chick end",1 ]
# expect: [ "chick step",2 ]
# expect: [ "chick end",2 ]
# expect: [ "counts",1,1 ]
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
  entry "egg_step" egg_step
  entry "egg_end" egg_end
  entry "egg_destroy" egg_destroy
  entry "chick_create" chick_create
  entry "chick_step" chick_step
  entry "chick_end" chick_end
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
  object "obj_egg"
  event step code 2
  event step end code 3
  event destroy code 4
  object "obj_chick"
  event create code 5
  event step code 6
  event step end code 7
end
rooms 17
  room "rm_change" speed 60
  instance 0 0 0 100001
  instance 1 0 0 100002
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.eggs
  pushi.e 0
  pop.v.i global.chicks
end
asm ctl_begin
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
  push.s "counts"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v eggs
  pushi.e 1
  pop.v.v self.p[]
  pushg.v chicks
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not3:
end
asm egg_step
  pushg.v eggs
  pushi.e 1
  add.i.v
  pop.v.v global.eggs
  pushi.e 0
  pop.v.i self.p
  push.s "egg step"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i instance_change 2
  popz.v
end
asm egg_end
  pushg.v eggs
  pushi.e 1
  add.i.v
  pop.v.v global.eggs
  pushi.e 0
  pop.v.i self.p
  push.s "egg end"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm egg_destroy
  pushi.e 0
  pop.v.i self.p
  push.s "egg destroy"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm chick_create
  pushi.e 0
  pop.v.i self.p
  push.s "chick create"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm chick_step
  pushg.v chicks
  pushi.e 1
  add.i.v
  pop.v.v global.chicks
  pushi.e 0
  pop.v.i self.p
  push.s "chick step"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm chick_end
  pushi.e 0
  pop.v.i self.p
  push.s "chick end"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
