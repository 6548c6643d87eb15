# A queued load that fails inside the frame is reported like every uncaught error: this game
# (one global) saves and ends, handing over to a second game with two globals, which loads that
# save. The load runs at the start of its next frame and raises "Save game format has changed";
# the catch around the main-loop tick reports it on the release console and the process ends
# with exit code 1 (before, nothing caught it and the process aborted).
# pack-as: second.win load_format_changed.second
# args: -exit "@WORK@/second.win"
# expect: saved
# expect: loading
# expect: ERROR!!! :: ############################################################################################
# expect: Save game format has changed############################################################################################
# exit: 1
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  globals 1
  instances 2
end
functions 17
end
objects 17
  object "obj_saver"
  event create code 0
end
rooms 17
  room "rm_save"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 3
  pop.v.i global.kept
  push.s "tarvex_test_format.sav"
  conv.s.v
  call.i game_save 1
  popz.v
  push.s "saved"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
