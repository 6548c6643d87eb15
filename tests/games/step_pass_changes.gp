# The step stage runs each object's step event on its instances one after another; what an event
# does to the pass shows in the instances after it. Five balls (n 1 to 5), two kids (k 1 and 2,
# obj_kid's parent obj_base) and obj_other, with no instance at first. In frame 1 ball 1 catches an error it throws, destroys
# ball 3, deactivates ball 4, makes ball 6, changes ball 5 into obj_other, performs its own user
# event and a with over every ball, and ends with a try block still open; ball 2 then steps as
# usual, ball 5 steps as obj_other in that pass, ball 6 not until frame 2. Kid 1 clears
# obj_kid's own step, so kid 2 gets obj_base's inherited step in the same pass. In frame 2 ball 2
# clears obj_ball's step: ball 6 after it does not step, and no ball steps in frame 3.
# expect: frame 1
# expect: step 1 1
# expect: caught 1 boom
# expect: user 1
# expect: with 1 3
# expect: step 2 1
# expect: other 5 1
# expect: kid 1 1
# expect: base 2 1
# expect: frame 2
# expect: step 1 2
# expect: step 2 2
# expect: base 1 2
# expect: base 2 2
# expect: other 5 2
# expect: frame 3
# expect: base 1 3
# expect: base 2 3
# expect: other 5 3
# expect: ###game_end###0
# no-other: ^(step|caught|user|with|other|kid|base|frame) 
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
  last_instance 100100
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "ball_create" ball_create
  entry "ball_step" ball_step
  entry "ball_user" ball_user
  entry "base_step" base_step
  entry "kid_create" kid_create
  entry "kid_step" kid_step
  entry "other_step" other_step
end
variables 17
  globals 4
  instances 3
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  object "obj_ball"
  event create code 2
  event step code 3
  event other 10 code 4
  object "obj_base"
  event step code 5
  object "obj_kid" parent "obj_base"
  event create code 6
  event step code 7
  object "obj_other"
  event step code 8
end
rooms 17
  room "rm_pass"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 1 0 0 100003
  instance 1 0 0 100004
  instance 1 0 0 100005
  instance 1 0 0 100006
  instance 3 0 0 100007
  instance 3 0 0 100008
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.count
  pushi.e 0
  pop.v.i global.kids
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 4
  set.i.v eq
  bf going
  call.i game_end 0
  popz.v
  exit.i
going:
  push.s "frame "
  conv.s.v
  pushg.v frame
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm ball_create
  pushg.v count
  pushi.e 1
  add.i.v
  pop.v.v global.count
  pushg.v count
  pop.v.v self.n
end
# The catch handler sits at byte offset 4 (the branch before it is 4 bytes).
asm ball_step
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "caught "
  conv.s.v
  push.v self.n
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.caught
  add.v.v
  call.i show_debug_message 1
  popz.v
  b caught
start:
  push.s "step "
  conv.s.v
  push.v self.n
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushg.v frame
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushg.v frame
  pushi.e 1
  set.i.v eq
  bf later
  push.v self.n
  pushi.e 1
  set.i.v eq
  bf later
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.s "boom"
  conv.s.v
  call.i @@throw@@ 1
  popz.v
  exit.i
caught:
  push.i 100004
  pushenv d_end
d_body:
  call.i instance_destroy 0
  popz.v
d_end:
  popenv d_body
  push.i 100005
  conv.i.v
  call.i instance_deactivate_object 1
  popz.v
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
  push.i 100006
  pushenv c_end
c_body:
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i instance_change 2
  popz.v
c_end:
  popenv c_body
  pushi.e 10
  conv.i.v
  pushi.e 7
  conv.i.v
  call.i event_perform 2
  popz.v
  pushi.e 0
  pop.v.i self.caught
  pushi.e 1
  pushenv w_end
w_body:
  push.v other.caught
  pushi.e 1
  add.i.v
  pop.v.v other.caught
w_end:
  popenv w_body
  push.s "with 1 "
  conv.s.v
  push.v self.caught
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  exit.i
later:
  pushg.v frame
  pushi.e 2
  set.i.v eq
  bf done
  push.v self.n
  pushi.e 2
  set.i.v eq
  bf done
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i object_event_clear 3
  popz.v
done:
end
asm ball_user
  push.s "user "
  conv.s.v
  push.v self.n
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm base_step
  push.s "base "
  conv.s.v
  push.v self.k
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushg.v frame
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm kid_create
  pushg.v kids
  pushi.e 1
  add.i.v
  pop.v.v global.kids
  pushg.v kids
  pop.v.v self.k
end
asm kid_step
  push.s "kid "
  conv.s.v
  push.v self.k
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushg.v frame
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.k
  pushi.e 1
  set.i.v eq
  bf k_done
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i object_event_clear 3
  popz.v
k_done:
end
asm other_step
  push.s "other "
  conv.s.v
  push.v self.n
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushg.v frame
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
