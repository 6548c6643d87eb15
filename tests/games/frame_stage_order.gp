# The frame stages run in their fixed order. A probe (a 16x16 box sprite of one frame, played
# at one frame per game frame, image speed 1) starts at x 624 with hspeed 8 in a 640-wide room,
# beside a mark at x 640 (boxes 624..639 and 640..655: apart). Each frame: the image advance
# wraps the one-frame sprite and runs animation end before any event stage; then begin step,
# alarms (alarm 0 was set to 1, so it runs in the first frame only), step, the motion stage (x
# 624 to 632 in frame 1), the other events (intersect boundary: the box now ends at 647, past
# the room's right edge), collisions (the boxes now overlap) and end step. The probe prints
# [stage, frame, x]; the frame count rises in its begin step. The end step of frame 2 ends the
# game.
# expect: Entering main loop.
# expect: [ "animation end",0,624 ]
# expect: [ "begin step",1,624 ]
# expect: [ "alarm",1,624 ]
# expect: [ "step",1,624 ]
# expect: [ "boundary",1,632 ]
# expect: [ "collision",1,632 ]
# expect: [ "end step",1,632 ]
# expect: [ "animation end",1,632 ]
# expect: [ "begin step",2,632 ]
# expect: [ "step",2,632 ]
# expect: [ "boundary",2,640 ]
# expect: [ "collision",2,640 ]
# expect: [ "end step",2,640 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box layout extended speed 1 speedtype 1
end
codes 17
  entry "create" create
  entry "begin" begin
  entry "alarm" alarm
  entry "step" step
  entry "boundary" boundary
  entry "collision" collision
  entry "end" end
  entry "animation" animation
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_probe" sprite 0
  event create code 0
  event step begin code 1
  event alarm 0 code 2
  event step code 3
  event other 1 code 4
  event collision "obj_mark" code 5
  event step end code 6
  event other 7 code 7
  object "obj_mark" sprite 0
end
rooms 17
  room "rm_order" speed 60
  instance 0 624 100 100001
  instance 1 640 100 100002
end
strings
asm create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 8
  pop.v.i self.hspeed
  pushi.e 1
  pushi.e 0
  pop.v.i self.alarm[]
end
asm begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  push.s "begin step"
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
asm alarm
  push.s "alarm"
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
asm step
  push.s "step"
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
asm boundary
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
asm collision
  push.s "collision"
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
asm end
  push.s "end step"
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
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm animation
  push.s "animation end"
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
