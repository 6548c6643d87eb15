# A with-block over a parent object visits the instances of its children too, as the instance
# builtins count and find them. One obj_parent and two obj_child instances (parent obj_parent)
# and one obj_other: with (obj_parent) visits all three and moves them to y = 64, leaves obj_other
# alone, and visits as many instances as instance_number counts.
# expect: with parent visits 3
# expect: instance_number parent 3
# expect: child moved
# expect: other stays
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_step" ctl_step
end
variables 17
  globals 1
  instances 0
end
functions 17
end
objects 17
  object "obj_parent"
  object "obj_child" parent "obj_parent"
  object "obj_other"
  object "obj_ctl"
  event step code 0
end
rooms 17
  room "rm_family"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 1 0 0 100003
  instance 2 0 0 100004
  instance 3 0 0 100005
end
strings
asm ctl_step
  pushi.e 0
  pop.v.i global.visits
  pushi.e 0
  pushenv w_end
w_body:
  pushg.v visits
  pushi.e 1
  add.i.v
  pop.v.v global.visits
  pushi.e 64
  pop.v.i self.y
w_end:
  popenv w_body
  pushg.v visits
  pushi.e 3
  set.i.v eq
  bf v_bad
  push.s "with parent visits 3"
  b v_say
v_bad:
  push.s "with parent visits fewer or more than 3"
v_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i instance_number 1
  pushi.e 3
  set.i.v eq
  bf n_bad
  push.s "instance_number parent 3"
  b n_say
n_bad:
  push.s "instance_number parent not 3"
n_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v 100003.y
  pushi.e 64
  set.i.v eq
  bf c_bad
  push.s "child moved"
  b c_say
c_bad:
  push.s "child not moved"
c_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v 100004.y
  pushi.e 0
  set.i.v eq
  bf o_bad
  push.s "other stays"
  b o_say
o_bad:
  push.s "other moved"
o_say:
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
