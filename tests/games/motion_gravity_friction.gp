# Friction and gravity in the motion stage, alone and together. Every mover's normal step
# event prints [object, x, y, speed, direction]: the step event runs before the motion stage,
# so the first line is the state the create event set and each later line the result of one
# more motion stage. Object 1: hspeed 4 with gravity 1 downwards falls 1, 2, 3 pixels further
# per step. Object 2: speed 5, friction 1 slows to 0 and stays there (friction never reverses
# the motion). Object 3: friction 0.5 on speed 0.3 stops it at once. Object 4: friction brings
# a negative speed up to 0. Object 5: friction 1 against gravity 2 to the right: the speed
# grows by 1 per step. Object 6: friction 1 and gravity 0.5 downwards from rest: friction runs
# first, so it takes back the speed gravity gave in the step before and the fall stays 0.5 per
# step. Object 7: thrown up with vspeed -3 under gravity 2, it turns and falls (direction 90
# then 270). The controller ends the game in the eighth begin step.
# expect: [ 1,10,10,4,0 ]
# expect: [ 2,100,100,5,0 ]
# expect: [ 3,200,100,0.30,0 ]
# expect: [ 4,300,100,-3,0 ]
# expect: [ 5,10,200,3,0 ]
# expect: [ 6,100,50,0,0 ]
# expect: [ 7,400,100,3,90 ]
# expect: [ 1,14,11,4.12,345.96 ]
# expect: [ 2,104,100,4,0 ]
# expect: [ 3,200,100,0,0 ]
# expect: [ 4,298,100,-2,0 ]
# expect: [ 5,14,200,4,0 ]
# expect: [ 6,100,50.50,0.50,270 ]
# expect: [ 7,400,99,1,90 ]
# expect: [ 1,18,13,4.47,333.43 ]
# expect: [ 2,107,100,3,0 ]
# expect: [ 3,200,100,0,0 ]
# expect: [ 4,297,100,-1,0 ]
# expect: [ 5,19,200,5,0 ]
# expect: [ 6,100,51,0.50,270 ]
# expect: [ 7,400,100,1,270 ]
# expect: [ 1,22,16,5,323.13 ]
# expect: [ 2,109,100,2,0 ]
# expect: [ 4,297,100,0,0 ]
# expect: [ 5,25,200,6,0 ]
# expect: [ 6,100,51.50,0.50,270 ]
# expect: [ 7,400,103,3,270 ]
# expect: [ 2,110,100,1,0 ]
# expect: [ 2,110,100,0,0 ]
# expect: [ 2,110,100,0,0 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_begin" ctl_begin
  entry "report" report
  entry "a_create" a_create
  entry "b_create" b_create
  entry "c_create" c_create
  entry "d_create" d_create
  entry "e_create" e_create
  entry "f_create" f_create
  entry "g_create" g_create
  entry "ctl_create" ctl_create
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 9
  event step begin code 0
  object "obj_gravity"
  event create code 2
  event step code 1
  object "obj_friction"
  event create code 3
  event step code 1
  object "obj_friction_small"
  event create code 4
  event step code 1
  object "obj_friction_negative"
  event create code 5
  event step code 1
  object "obj_against"
  event create code 6
  event step code 1
  object "obj_order"
  event create code 7
  event step code 1
  object "obj_thrown"
  event create code 8
  event step code 1
end
rooms 17
  room "rm_motion" speed 60
  instance 0 0 0 100001
  instance 1 10 10 100002
  instance 2 100 100 100003
  instance 3 200 100 100004
  instance 4 300 100 100005
  instance 5 10 200 100006
  instance 6 100 50 100007
  instance 7 400 100 100008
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
  pushi.e 8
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
  pushi.e 4
  pop.v.i self.hspeed
  pushi.e 1
  pop.v.i self.gravity
end
asm b_create
  pushi.e 5
  pop.v.i self.speed
  pushi.e 1
  pop.v.i self.friction
end
asm c_create
  push.d 0.3
  pop.v.d self.speed
  push.d 0.5
  pop.v.d self.friction
end
asm d_create
  pushi.e -3
  pop.v.i self.speed
  pushi.e 1
  pop.v.i self.friction
end
asm e_create
  pushi.e 3
  pop.v.i self.hspeed
  pushi.e 1
  pop.v.i self.friction
  pushi.e 2
  pop.v.i self.gravity
  pushi.e 0
  pop.v.i self.gravity_direction
end
asm f_create
  pushi.e 1
  pop.v.i self.friction
  push.d 0.5
  pop.v.d self.gravity
end
asm g_create
  pushi.e -3
  pop.v.i self.vspeed
  pushi.e 2
  pop.v.i self.gravity
end
