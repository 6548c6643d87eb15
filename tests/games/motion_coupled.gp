# Speed and direction stay coupled with hspeed and vspeed through the builtin variables, and
# the motion stage moves an instance by the coupled values. Create events print what the
# variables read back, step events [object, x, y, speed, direction] before each motion stage.
# Object 1: hspeed 3 and vspeed -4 read speed 5 and direction 53.13; with friction 1 the speed
# falls by 1 per step along that direction (2.4 and -3.2, then 1.8 and -2.4, ...). Object 2:
# speed 2 with direction 90 reads hspeed 0 and vspeed -2 and moves up. Object 3: direction -90
# reads 270 and with speed 3 moves down. Object 4: direction 725 reads 5; with speed 10 the
# components are 9.96 and -0.87. Object 5: speed -2 keeps direction 0 and gives hspeed -2; then
# hspeed -3 gives speed 3 and direction 180. The controller ends the game in the fifth begin step.
# expect: [ 1,5,53.13 ]
# expect: [ 2,0,-2 ]
# expect: [ 3,270,0,3 ]
# expect: [ 4,5,9.96,-0.87 ]
# expect: [ 5,-2,0,-2 ]
# expect: [ 5,3,180,-3 ]
# expect: Entering main loop.
# expect: [ 1,100,100,5,53.13 ]
# expect: [ 2,50,50,2,90 ]
# expect: [ 3,200,10,3,270 ]
# expect: [ 4,300,100,10,5 ]
# expect: [ 5,400,100,3,180 ]
# expect: [ 1,102.40,96.80,4,53.13 ]
# expect: [ 2,50,48,2,90 ]
# expect: [ 3,200,13,3,270 ]
# expect: [ 4,309.96,99.13,10,5 ]
# expect: [ 5,397,100,3,180 ]
# expect: [ 1,104.20,94.40,3,53.13 ]
# expect: [ 2,50,46,2,90 ]
# expect: [ 3,200,16,3,270 ]
# expect: [ 4,319.92,98.26,10,5 ]
# expect: [ 5,394,100,3,180 ]
# expect: [ 1,105.40,92.80,2,53.13 ]
# expect: [ 2,50,44,2,90 ]
# expect: [ 3,200,19,3,270 ]
# expect: [ 4,329.89,97.39,10,5 ]
# expect: [ 5,391,100,3,180 ]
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
  entry "report" report
  entry "a_create" a_create
  entry "b_create" b_create
  entry "c_create" c_create
  entry "d_create" d_create
  entry "e_create" e_create
end
variables 17
  globals 1
  instances 2
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  object "obj_slowing"
  event create code 3
  event step code 2
  object "obj_up"
  event create code 4
  event step code 2
  object "obj_down"
  event create code 5
  event step code 2
  object "obj_wrapped"
  event create code 6
  event step code 2
  object "obj_negative"
  event create code 7
  event step code 2
end
rooms 17
  room "rm_coupled" speed 60
  instance 0 0 0 100001
  instance 1 100 100 100002
  instance 2 50 50 100003
  instance 3 200 10 100004
  instance 4 300 100 100005
  instance 5 400 100 100006
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 5
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm report
  push.v self.object_index
  pushi.e 0
  pop.v.v self.p[]
  push.v self.x
  pushi.e 1
  pop.v.v self.p[]
  push.v self.y
  pushi.e 2
  pop.v.v self.p[]
  push.v self.speed
  pushi.e 3
  pop.v.v self.p[]
  push.v self.direction
  pushi.e 4
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm a_create
  pushi.e 3
  pop.v.i self.hspeed
  pushi.e -4
  pop.v.i self.vspeed
  pushi.e 1
  pop.v.i self.friction
  push.v self.object_index
  pushi.e 0
  pop.v.v self.q[]
  push.v self.speed
  pushi.e 1
  pop.v.v self.q[]
  push.v self.direction
  pushi.e 2
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
end
asm b_create
  pushi.e 2
  pop.v.i self.speed
  pushi.e 90
  pop.v.i self.direction
  push.v self.object_index
  pushi.e 0
  pop.v.v self.q[]
  push.v self.hspeed
  pushi.e 1
  pop.v.v self.q[]
  push.v self.vspeed
  pushi.e 2
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
end
asm c_create
  pushi.e -90
  pop.v.i self.direction
  pushi.e 3
  pop.v.i self.speed
  push.v self.object_index
  pushi.e 0
  pop.v.v self.q[]
  push.v self.direction
  pushi.e 1
  pop.v.v self.q[]
  push.v self.hspeed
  pushi.e 2
  pop.v.v self.q[]
  push.v self.vspeed
  pushi.e 3
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
end
asm d_create
  push.i 725
  pop.v.i self.direction
  pushi.e 10
  pop.v.i self.speed
  push.v self.object_index
  pushi.e 0
  pop.v.v self.q[]
  push.v self.direction
  pushi.e 1
  pop.v.v self.q[]
  push.v self.hspeed
  pushi.e 2
  pop.v.v self.q[]
  push.v self.vspeed
  pushi.e 3
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
end
asm e_create
  pushi.e -2
  pop.v.i self.speed
  push.v self.object_index
  pushi.e 0
  pop.v.v self.q[]
  push.v self.speed
  pushi.e 1
  pop.v.v self.q[]
  push.v self.direction
  pushi.e 2
  pop.v.v self.q[]
  push.v self.hspeed
  pushi.e 3
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
  pushi.e -3
  pop.v.i self.hspeed
  push.v self.speed
  pushi.e 1
  pop.v.v self.q[]
  push.v self.direction
  pushi.e 2
  pop.v.v self.q[]
  push.v self.hspeed
  pushi.e 3
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
end
