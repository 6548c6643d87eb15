# A counter object: its create event prints and sets alarm 0 to 3 steps; every step adds one to
# its count and prints it; the alarm prints when it runs out, in the third frame before that
# frame's step; the step that brings the count to 10 ends the game (exit code 0).
# expect: counter create
# expect: Entering main loop.
# expect: step
# expect: 1
# expect: step
# expect: 2
# expect: counter alarm
# expect: step
# expect: 3
# expect: step
# expect: 4
# expect: step
# expect: 5
# expect: step
# expect: 6
# expect: step
# expect: 7
# expect: step
# expect: 8
# expect: step
# expect: 9
# expect: step
# expect: 10
# expect: ###game_end###0
# no-other: ^(step|counter .*|[0-9]+|###game_end###.*)$
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
  entry "alarm" alarm
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_counter"
  event create code 0
  event step code 1
  event alarm 0 code 2
end
rooms 17
  room "rm_count"
  instance 0 10 10 100001
end
strings
asm create
  push.s "counter create"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.count
  pushi.e 3          ; alarm[0] = 3
  pushi.e 0
  pop.v.i self.alarm[]
end
asm step
  push.s "step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.count
  pushi.e 1
  add.i.v
  pop.v.v self.count
  push.v self.count
  call.i show_debug_message 1
  popz.v
  push.v self.count
  pushi.e 10
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm alarm
  push.s "counter alarm"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
