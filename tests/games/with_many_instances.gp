# with-blocks over an object with a hundred instances, a quarter of them of a child object (every
# x from 0 to 99, a child where x mod 4 is 3), made in one step, so that the destroyed stay listed
# until the step ends: those with x mod 3 = 1 destroyed in a first block; then the order a block
# visits the 67 left (the last made first: s = (7 s + x + 1) mod 1000003 over x = 99, 98, 96, ...
# gives 710120), the counts (67, of them 17 children), the children's own order continuing that
# sum (13618), a block that destroys every child when it meets x = 48 (a block visits what it
# found on entry: all 67; the next one 50), and one that makes an instance when it meets x = 2
# (not visited by that block: 50; by the next one: 51). More instances than one stretch of the
# walk hands out at once, with runs of destroyed ones between the live.
# expect: order 710120
# expect: visited 67
# expect: units 67
# expect: kids 17
# expect: kid order 13618
# expect: visited while destroying ahead 67
# expect: visited after 50
# expect: units left 50
# expect: visited while creating 50
# expect: visited next 51
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_step" ctl_step locals 3
end
scripts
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
  object "obj_kid" parent "obj_unit"
end
rooms 17
  room "rm_units"
  instance 1 0 0 100001
end
strings
asm ctl_step
  pushi.e 0
  pop.v.i local.i
make:
  pushl.v i
  pushi.e 100
  set.i.v lt
  bf made
  pushl.v i
  pushi.e 4
  mod.i.v
  pushi.e 3
  set.i.v eq
  bf make_unit
  pushi.e 2
  conv.i.v
  b make_go
make_unit:
  pushi.e 0
  conv.i.v
make_go:
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushl.v i
  call.i instance_create_depth 4
  popz.v
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b make
made:
  pushi.e 0
  pushenv cut_end
cut_body:
  push.v self.x
  pushi.e 3
  mod.i.v
  pushi.e 1
  set.i.v eq
  bf cut_end
  call.i instance_destroy 0
  popz.v
cut_end:
  popenv cut_body
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pop.v.i local.n
  pushi.e 0
  pushenv ord_end
ord_body:
  pushl.v s
  pushi.e 7
  mul.i.v
  push.v self.x
  add.v.v
  pushi.e 1
  add.i.v
  push.i 1000003
  mod.i.v
  pop.v.v local.s
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
ord_end:
  popenv ord_body
  push.s "order "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  push.s "visited "
  pushl.v n
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  push.s "units "
  pushi.e 0
  conv.i.v
  call.i instance_number 1
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  push.s "kids "
  pushi.e 2
  conv.i.v
  call.i instance_number 1
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  pushenv kord_end
kord_body:
  pushl.v s
  pushi.e 7
  mul.i.v
  push.v self.x
  add.v.v
  push.i 1000003
  mod.i.v
  pop.v.v local.s
kord_end:
  popenv kord_body
  push.s "kid order "
  pushl.v s
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.n
  pushi.e 0
  pushenv ahead_end
ahead_body:
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
  push.v self.x
  pushi.e 48
  set.i.v eq
  bf ahead_end
  pushi.e 2
  pushenv kill_end
kill_body:
  call.i instance_destroy 0
  popz.v
kill_end:
  popenv kill_body
ahead_end:
  popenv ahead_body
  push.s "visited while destroying ahead "
  pushl.v n
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.n
  pushi.e 0
  pushenv after_end
after_body:
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
after_end:
  popenv after_body
  push.s "visited after "
  pushl.v n
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  push.s "units left "
  pushi.e 0
  conv.i.v
  call.i instance_number 1
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.n
  pushi.e 0
  pushenv mk_end
mk_body:
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
  push.v self.x
  pushi.e 2
  set.i.v eq
  bf mk_end
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 500
  conv.i.v
  call.i instance_create_depth 4
  popz.v
mk_end:
  popenv mk_body
  push.s "visited while creating "
  pushl.v n
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i local.n
  pushi.e 0
  pushenv next_end
next_body:
  pushl.v n
  pushi.e 1
  add.i.v
  pop.v.v local.n
next_end:
  popenv next_body
  push.s "visited next "
  pushl.v n
  call.i string 1
  add.v.s
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
