# A controller's step reports to itself from inside a with block over three units: each unit
# counts a kill on the controller (other.kills += 1), moves it (other.x += 2, its builtin x), and
# takes 2 from its hp while that is above 5 (other.hp -= 2); the controller prints [kills, x, hp]
# and the second step ends the game. The units hold a kills and an hp of their own, which no step
# touches.
# expect: Entering main loop.
# expect: [ 3,6,4 ]
# expect: [ 6,12,4 ]
# expect: ###game_end###0
# no-other: ^\[
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "unit_create" unit_create
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_unit"
  event create code 2
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_units"
  instance 0 0 0 100001
  instance 0 0 0 100002
  instance 0 0 0 100003
  instance 1 0 0 100004
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i self.x
  pushi.e 10
  pop.v.i self.hp
  pushi.e 0
  pop.v.i self.kills
  pushi.e 0
  pop.v.i self.frames
end
asm unit_create
  pushi.e 50
  pop.v.i self.hp
  pushi.e 0
  pop.v.i self.kills
end
asm ctl_step
  pushi.e 0
  pushenv u_end
u_body:
  push.v other.kills
  pushi.e 1
  add.i.v
  pop.v.v other.kills
  push.v other.x
  pushi.e 2
  add.i.v
  pop.v.v other.x
  push.v other.hp
  pushi.e 5
  set.i.v gt
  bf u_end
  push.v other.hp
  pushi.e 2
  sub.i.v
  pop.v.v other.hp
u_end:
  popenv u_body
  push.v self.hp
  push.v self.x
  push.v self.kills
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  push.v self.frames
  pushi.e 1
  add.i.v
  pop.v.v self.frames
  push.v self.frames
  pushi.e 2
  set.i.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
