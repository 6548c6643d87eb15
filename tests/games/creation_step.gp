# An instance made by an event does not get that event's stage in the pass that made it. The
# spawner (object 0) makes obj_d in its first begin step, obj_c in its first step and obj_e in its
# first end step; its first alarm makes obj_f, whose create event sets its own alarm to 1. The new
# objects have higher indexes, so a stage's walk reaches them after the spawner in the same pass
# unless their creation step keeps them out. Counted by the spawner's third step: obj_c stepped
# once (frame 2), obj_d begun twice (frames 2, 3) and stepped twice (frames 1, 2: made in the begin
# step, it is stepped in the same frame), obj_e ended once (frame 2), and obj_f's alarm has not
# fired by the spawner's first step.
# expect: alarm: a new instance's alarm waits for the next stage
# expect: step: not stepped in the pass that made it
# expect: begin step: not begun in the pass that made it
# expect: step after begin step: stepped in the frame it was made
# expect: end step: not ended in the pass that made it
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "s_create" s_create
  entry "s_begin" s_begin
  entry "s_step" s_step
  entry "s_end" s_end
  entry "s_alarm" s_alarm
  entry "c_step" c_step
  entry "d_begin" d_begin
  entry "d_step" d_step
  entry "e_end" e_end
  entry "f_create" f_create
  entry "f_alarm" f_alarm
end
variables 17
  globals 6
  instances 2
end
functions 17
end
objects 17
  object "obj_s"
  event create code 0
  event step begin code 1
  event step code 2
  event step end code 3
  event alarm 0 code 4
  object "obj_c"
  event step code 5
  object "obj_d"
  event step begin code 6
  event step code 7
  object "obj_e"
  event step end code 8
  object "obj_f"
  event create code 9
  event alarm 0 code 10
end
rooms 17
  room "rm_spawn"
  instance 0 0 0 100001
end
strings
asm s_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.csteps
  pushi.e 0
  pop.v.i global.dbegin
  pushi.e 0
  pop.v.i global.dstep
  pushi.e 0
  pop.v.i global.eend
  pushi.e 0
  pop.v.i global.falarm
  pushi.e 1          ; alarm[0] = 1: fires in the first alarm stage
  pushi.e 0
  pop.v.i self.alarm[]
end
asm s_alarm
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i instance_create_depth 4
  popz.v
end
asm s_begin
  pushg.v frame
  pushi.e 0
  set.i.v eq
  bf done
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i instance_create_depth 4
  popz.v
done:
end
asm s_end
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf done
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i instance_create_depth 4
  popz.v
done:
end
asm s_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf not1
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  pushg.v falarm
  pushi.e 0
  set.i.v eq
  bf alarm_bad
  push.s "alarm: a new instance's alarm waits for the next stage"
  b alarm_say
alarm_bad:
  push.s "alarm: counted down in the pass that made it"
alarm_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  b done
not1:
  pushg.v frame
  pushi.e 3
  set.i.v eq
  bf done
  pushg.v csteps
  pushi.e 1
  set.i.v eq
  bf c_bad
  push.s "step: not stepped in the pass that made it"
  b c_say
c_bad:
  push.s "step: stepped in the pass that made it"
c_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v dbegin
  pushi.e 2
  set.i.v eq
  bf d_bad
  push.s "begin step: not begun in the pass that made it"
  b d_say
d_bad:
  push.s "begin step: begun in the pass that made it"
d_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v dstep
  pushi.e 2
  set.i.v eq
  bf ds_bad
  push.s "step after begin step: stepped in the frame it was made"
  b ds_say
ds_bad:
  push.s "step after begin step: wrong count"
ds_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v eend
  pushi.e 1
  set.i.v eq
  bf e_bad
  push.s "end step: not ended in the pass that made it"
  b e_say
e_bad:
  push.s "end step: ended in the pass that made it"
e_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm c_step
  pushg.v csteps
  pushi.e 1
  add.i.v
  pop.v.v global.csteps
end
asm d_begin
  pushg.v dbegin
  pushi.e 1
  add.i.v
  pop.v.v global.dbegin
end
asm d_step
  pushg.v dstep
  pushi.e 1
  add.i.v
  pop.v.v global.dstep
end
asm e_end
  pushg.v eend
  pushi.e 1
  add.i.v
  pop.v.v global.eend
end
asm f_create
  pushi.e 1
  pushi.e 0
  pop.v.i self.alarm[]
end
asm f_alarm
  pushg.v falarm
  pushi.e 1
  add.i.v
  pop.v.v global.falarm
end
