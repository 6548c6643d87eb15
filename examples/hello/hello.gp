# The bundled example game: a general header, the strings, the code entries with their bytecode,
# the variable and function tables, one object and one room. The player runs "main" once as
# global initialisation code while preparing the game; then the room's one instance, a step
# counter, prints a line each step and ends the game after its third step, so a run of
# scripts/play.sh ends by itself.
# expect: Hello from the example game
# expect: counter ready
# expect: Entering main loop.
# expect: step 1
# expect: step 2
# expect: step 3 - goodbye
# expect: ###game_end###0
# no-other: ^(Hello|counter|step)
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  project "hello"
  display "Hello"
  window 640 480
  speed 60
  rooms 0
end
codes 17
  entry "main" main
  entry "counter_create" counter_create
  entry "counter_step" counter_step
end
variables 17
  globals 1
  instances 2
end
functions 17
end
# The global initialisation code: run once while the game is prepared.
chunk GLOB
  u32 1
  u32 0
end
objects 17
  object "obj_counter"
  event create code 1
  event step code 2
end
rooms 17
  room "rm_hello" width 640 height 480 speed 60 caption "Hello"
  instance 0 320 240 100001
end
strings
asm main
  push.s "Hello from the example game"
  pop.v.s global.greeting
  pushg.v greeting
  call.i show_debug_message 1
  popz.v
end
asm counter_create
  pushi.e 0
  pop.v.i self.steps
  push.s "counter ready"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
# Counts the step, prints it and ends the game on the third.
asm counter_step
  push.v self.steps
  pushi.e 1
  add.i.v
  pop.v.v self.steps
  push.v self.steps
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf not_one
  push.s "step 1"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  b done
not_one:
  push.v self.steps
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf last
  push.s "step 2"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  b done
last:
  push.s "step 3 - goodbye"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
