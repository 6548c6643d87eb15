# A room change asked for in an alarm event ends the frame after the alarm stage. The
# controller (hspeed 5) sets alarm 0 to 2, and so do a later instance and a persistent keeper.
# Frame 1 runs begin step, step (x 0), motion and end step (x 5). In frame 2 the controller's
# alarm asks for the second room: the later instance's alarm, due in the same stage, is not run
# while the change is pending (neither it nor the room is persistent), the keeper's runs; no
# later stage of the frame runs: no step, no motion (the room end event still sees x 5), no
# end step. The second room's reporter prints [steps, end steps, later alarms] counted in the
# first.
# expect: Entering main loop.
# expect: [ "begin",1 ]
# expect: [ "step",1,0 ]
# expect: [ "end",1,5 ]
# expect: [ "begin",2 ]
# expect: [ "alarm",2,5 ]
# expect: [ "keeper alarm",2 ]
# expect: [ "room end",2,5 ]
# expect: [ "second room",1,1,0 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0 1
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "ctl_alarm" ctl_alarm
  entry "ctl_step" ctl_step
  entry "ctl_end" ctl_end
  entry "ctl_room_end" ctl_room_end
  entry "late_create" late_create
  entry "late_alarm" late_alarm
  entry "report_create" report_create
  entry "keeper_alarm" keeper_alarm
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
  event alarm 0 code 2
  event step code 3
  event step end code 4
  event other 5 code 5
  object "obj_late"
  event create code 6
  event alarm 0 code 7
  object "obj_report"
  event create code 8
  object "obj_keeper" persistent true
  event create code 6
  event alarm 0 code 9
end
rooms 17
  room "rm_first" speed 60
  instance 0 0 0 100001
  instance 1 0 50 100002
  instance 3 0 80 100004
  room "rm_second" speed 60
  instance 2 0 0 100003
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.steps
  pushi.e 0
  pop.v.i global.ends
  pushi.e 0
  pop.v.i global.late
  pushi.e 5
  pop.v.i self.hspeed
  pushi.e 2
  pushi.e 0
  pop.v.i self.alarm[]
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushi.e 0
  pop.v.i self.p
  push.s "begin"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm ctl_alarm
  pushi.e 0
  pop.v.i self.p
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
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushi.e 0
  pop.v.i self.p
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
asm ctl_end
  pushg.v ends
  pushi.e 1
  add.i.v
  pop.v.v global.ends
  pushi.e 0
  pop.v.i self.p
  push.s "end"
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
asm ctl_room_end
  pushi.e 0
  pop.v.i self.p
  push.s "room end"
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
asm late_create
  pushi.e 2
  pushi.e 0
  pop.v.i self.alarm[]
end
asm late_alarm
  pushi.e 1
  pop.v.i global.late
  pushi.e 0
  pop.v.i self.p
  push.s "late alarm"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm report_create
  pushi.e 0
  pop.v.i self.p
  push.s "second room"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v steps
  pushi.e 1
  pop.v.v self.p[]
  pushg.v ends
  pushi.e 2
  pop.v.v self.p[]
  pushg.v late
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm keeper_alarm
  pushi.e 0
  pop.v.i self.p
  push.s "keeper alarm"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
