# with-blocks over an object's four instances (a list), left every way: the order a block visits
# them (the last made first: 4321), a break at the third (43, then self the controller again),
# a return from inside a block of a called script (its frame left below: 100002 found, doubled;
# fifty such calls add up alike), an exit from inside one (self the controller again after it),
# an instance destroyed inside a block (still visited by it: 4, not by the next one: 3), nested
# blocks (3 times 3) and other inside a block (the controller's t counted once per instance).
# expect: order 4321
# expect: break 43
# expect: self after break 100005
# expect: found 200004
# expect: self after return 100005
# expect: found fifty times 10000200
# expect: self after exit 100005
# expect: visited while destroying 4
# expect: visited after 3
# expect: nested 9
# expect: other counted 3
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_step" ctl_step locals 3
  entry "txl_Script_find" find
  entry "txl_Script_leave" leave
end
scripts
  script "txl_Script_find" code 1
  script "txl_Script_leave" code 2
end
variables 17
  globals 1
  instances 1
  locals 3
end
functions 17
end
objects 17
  object "obj_unit"
  object "obj_ctl"
  event step code 0
end
rooms 17
  room "rm_units"
  instance 0 0 0 100001
  instance 0 0 0 100002
  instance 0 0 0 100003
  instance 0 0 0 100004
  instance 1 0 0 100005
end
strings
asm ctl_step
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pushenv o_end
o_body:
  pushl.v s
  pushi.e 10
  mul.i.v
  push.v self.id
  push.i 100000
  sub.i.v
  add.v.v
  pop.v.v local.s
o_end:
  popenv o_body
  push.s "order "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pushenv b_end
b_body:
  pushl.v s
  pushi.e 10
  mul.i.v
  push.v self.id
  push.i 100000
  sub.i.v
  add.v.v
  pop.v.v local.s
  push.v self.id
  push.i 100003
  set.i.v eq
  bf b_end
  popenv break
  b b_after
b_end:
  popenv b_body
b_after:
  push.s "break "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  push.s "self after break "
  push.v self.id
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  call.i txl_Script_find 0
  pop.v.v local.s
  push.s "found "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  push.s "self after return "
  push.v self.id
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pop.v.i local.n
fifty:
  pushl.v n
  pushi.e 50
  set.i.v lt
  bf fifty_done
  pushl.v s
  call.i txl_Script_find 0
  add.v.v
  pop.v.v local.s
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
  b fifty
fifty_done:
  push.s "found fifty times "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  call.i txl_Script_leave 0
  popz.v
  push.s "self after exit "
  push.v self.id
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pushenv d_end
d_body:
  pushl.v s
  pushi.e 1
  add.i.v
  pop.v.v local.s
  push.v self.id
  push.i 100002
  set.i.v eq
  bf d_end
  call.i instance_destroy 0
  popz.v
d_end:
  popenv d_body
  push.s "visited while destroying "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pushenv a_end
a_body:
  pushl.v s
  pushi.e 1
  add.i.v
  pop.v.v local.s
a_end:
  popenv a_body
  push.s "visited after "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pushenv n_end
n_body:
  pushi.e 0
  pushenv i_end
i_body:
  pushl.v s
  pushi.e 1
  add.i.v
  pop.v.v local.s
i_end:
  popenv i_body
n_end:
  popenv n_body
  push.s "nested "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.t
  pushi.e 0
  pushenv t_end
t_body:
  push.v other.t
  pushi.e 1
  add.i.v
  pop.v.v other.t
t_end:
  popenv t_body
  push.s "other counted "
  push.v self.t
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm find
  pushi.e 0
  pushenv f_end
f_body:
  push.v self.id
  push.i 100002
  set.i.v eq
  bf f_end
  push.v self.id
  pushi.e 2
  mul.i.v
  ret.v
f_end:
  popenv f_body
  pushi.e -1
  conv.i.v
  ret.v
end
asm leave
  pushi.e 0
  pushenv l_end
l_body:
  push.v self.id
  push.i 100003
  set.i.v eq
  bf l_end
  exit.i
l_end:
  popenv l_body
  pushi.e 0
  conv.i.v
  ret.v
end
