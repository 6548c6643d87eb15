# Many moving instances keep the spatial index right: twenty movers (16x16 boxes, row i at y
# 20i, hspeed 5 + i) cross a wall each (16x16 at x 200 on their row). A mover's box meets its
# wall while x lies in 185..215, so over 44 frames (x = speed x frame) the movers get
# sum over speeds 5..24 of the multiples of the speed in 185..215 = 49 collision events, one per
# overlapping frame. The begin step of frame 45 prints the count and ends the game.
# expect: Entering main loop.
# expect: [ "events",49 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "mover_create" mover_create
  entry "mover_hit" mover_hit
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
  object "obj_mover" sprite 0
  event create code 2
  event collision "obj_wall" code 3
  object "obj_wall" sprite 0
end
rooms 17
  room "rm_many" speed 60
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 200 0 100003
  instance 1 0 20 100004
  instance 2 200 20 100005
  instance 1 0 40 100006
  instance 2 200 40 100007
  instance 1 0 60 100008
  instance 2 200 60 100009
  instance 1 0 80 100010
  instance 2 200 80 100011
  instance 1 0 100 100012
  instance 2 200 100 100013
  instance 1 0 120 100014
  instance 2 200 120 100015
  instance 1 0 140 100016
  instance 2 200 140 100017
  instance 1 0 160 100018
  instance 2 200 160 100019
  instance 1 0 180 100020
  instance 2 200 180 100021
  instance 1 0 200 100022
  instance 2 200 200 100023
  instance 1 0 220 100024
  instance 2 200 220 100025
  instance 1 0 240 100026
  instance 2 200 240 100027
  instance 1 0 260 100028
  instance 2 200 260 100029
  instance 1 0 280 100030
  instance 2 200 280 100031
  instance 1 0 300 100032
  instance 2 200 300 100033
  instance 1 0 320 100034
  instance 2 200 320 100035
  instance 1 0 340 100036
  instance 2 200 340 100037
  instance 1 0 360 100038
  instance 2 200 360 100039
  instance 1 0 380 100040
  instance 2 200 380 100041
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.events
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 45
  conv.i.v
  set.v.v eq
  bf not45
  pushi.e 0
  pop.v.i self.p
  push.s "events"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v events
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not45:
end
asm mover_create
  push.v self.y
  pushi.e 20
  conv.i.v
  div.v.v
  pushi.e 5
  conv.i.v
  add.v.v
  pop.v.v self.hspeed
end
asm mover_hit
  pushg.v events
  pushi.e 1
  add.i.v
  pop.v.v global.events
end
