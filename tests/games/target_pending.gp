# Searches and counts see an object change and a re-activation at once, before the stage's
# deferred list work files the instance anew. obj_a's create event changes it into obj_b (no
# events): obj_a then counts 0, and obj_b is found, counted and visited by a with-block. The
# controller deactivates obj_k in its create event (obj_k leaves the object's lists at the end of
# the room start) and re-activates it in its first step: obj_k is counted, found and visited at
# once. Each check prints what it saw.
# expect: change: old object counts 0
# expect: change: new object counts 1
# expect: change: new object exists
# expect: change: new object finds the instance
# expect: change: with visits the instance once
# expect: deactivate: counts 0 at once
# expect: activate: counts 1 at once
# expect: activate: exists at once
# expect: activate: finds the instance at once
# expect: activate: with visits the instance once
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "a_create" a_create
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_a"
  event create code 0
  object "obj_b"
  object "obj_k"
  object "obj_ctl"
  event create code 1
  event step code 2
end
rooms 17
  room "rm_targets"
  instance 0 0 0 100001
  instance 2 0 0 100002
  instance 3 0 0 100003
end
strings
asm a_create
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i instance_change 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i instance_number 1
  pushi.e 0
  set.i.v eq
  bf n_bad
  push.s "change: old object counts 0"
  b n_say
n_bad:
  push.s "change: old object still counts the instance"
n_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  pushi.e 1
  set.i.v eq
  bf nb_bad
  push.s "change: new object counts 1"
  b nb_say
nb_bad:
  push.s "change: new object does not count the instance"
nb_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i instance_exists 1
  pushi.e 1
  set.i.v eq
  bf x_bad
  push.s "change: new object exists"
  b x_say
x_bad:
  push.s "change: new object does not exist"
x_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i instance_find 2
  push.i 100001
  conv.i.v
  set.v.v eq
  bf f_bad
  push.s "change: new object finds the instance"
  b f_say
f_bad:
  push.s "change: new object does not find the instance"
f_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.visits
  pushi.e 1
  pushenv w_end
w_body:
  pushg.v visits
  pushi.e 1
  add.i.v
  pop.v.v global.visits
w_end:
  popenv w_body
  pushg.v visits
  pushi.e 1
  set.i.v eq
  bf w_bad
  push.s "change: with visits the instance once"
  b w_say
w_bad:
  push.s "change: with does not visit the instance once"
w_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm ctl_create
  pushi.e 2
  conv.i.v
  call.i instance_deactivate_object 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i instance_number 1
  pushi.e 0
  set.i.v eq
  bf d_bad
  push.s "deactivate: counts 0 at once"
  b d_say
d_bad:
  push.s "deactivate: still counted"
d_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm ctl_step
  pushi.e 2
  conv.i.v
  call.i instance_activate_object 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i instance_number 1
  pushi.e 1
  set.i.v eq
  bf n_bad
  push.s "activate: counts 1 at once"
  b n_say
n_bad:
  push.s "activate: not counted"
n_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i instance_exists 1
  pushi.e 1
  set.i.v eq
  bf x_bad
  push.s "activate: exists at once"
  b x_say
x_bad:
  push.s "activate: does not exist"
x_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i instance_find 2
  push.i 100002
  conv.i.v
  set.v.v eq
  bf f_bad
  push.s "activate: finds the instance at once"
  b f_say
f_bad:
  push.s "activate: does not find the instance"
f_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.visits
  pushi.e 2
  pushenv w_end
w_body:
  pushg.v visits
  pushi.e 1
  add.i.v
  pop.v.v global.visits
w_end:
  popenv w_body
  pushg.v visits
  pushi.e 1
  set.i.v eq
  bf w_bad
  push.s "activate: with visits the instance once"
  b w_say
w_bad:
  push.s "activate: with does not visit the instance once"
w_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
