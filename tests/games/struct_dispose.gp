# In a game of the script-object runtime a struct's "dispose" method runs when the collector
# finds the struct unreachable: the create event makes a struct with a name and a dispose method
# and drops it at once; a later frame's collection calls the method with the struct as self.
# The step event ends the game after a second of frames.
# expect: made
# expect: dispose crate
# expect: ###game_end###0
# run-for: 20
header GEN8
  version 17
  rooms 0
  info 0x8000
end
codes 17
  entry "create" create
  entry "step" step
  entry "txl_GlobalScript_disposal" on_dispose
  entry "txl_Script_on_dispose" on_dispose start 4
end
scripts
  script "txl_Script_on_dispose" code 3
end
variables 17
  globals 1
  instances 2
end
functions 17
end
objects 17
  object "obj_owner"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_owner"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.frames
  push.i 100000
  conv.i.v
  call.i @@script_ref@@ 1
  push.s "dispose"
  conv.s.v
  push.s "crate"
  conv.s.v
  push.s "name"
  conv.s.v
  call.i @@NewObject@@ 4
  pop.v.v self.box
  pushi.e 0
  pop.v.i self.box
  push.s "made"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm step
  pushg.v frames
  pushi.e 1
  add.i.v
  pop.v.v global.frames
  pushg.v frames
  pushi.e 60
  set.i.v ge
  bf done
  call.i game_end 0
  popz.v
done:
  exit.i
end
# A script's block: its top-level code (run once when the game is prepared) skips the body of
# the function declared in it, whose entry starts at byte 4.
asm on_dispose
  b top
  push.s "dispose "
  conv.s.v
  push.v self.name
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
top:
  exit.i
end
