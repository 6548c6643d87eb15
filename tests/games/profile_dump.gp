# "-profiledump FILE 1" profiles every frame and writes the report every second and once more at
# exit; a file name with a directory is used as it is. The report's first line names the game
# file and the platform. The game allows debugging (header byte 0 is 0); it is an older-format
# game run in debug mode ("Debug" in options.ini) without "NewDebugger", so no debugger server
# opens and nothing waits for one. The game ends itself once more than a second has passed on the
# player's own clock since its second step (so after the first frame's end, from which the
# profiler counts the period): the periodic report has been written by then however slowly a busy
# machine runs it.
# script-line: options.ini [DEFAULT]
# script-line: options.ini Debug=1
# args: -profiledump @WORK@/prof.txt 1
# expect-debug: Dumping profile data to
# expect-debug: Dumping profile data to
# exists: prof.txt
# run-for: 60
header GEN8
  version 17
  major 1
  debug
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 3
  instances 1
end
functions 17
end
objects 17
  object "obj_controller"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_main" speed 60
  instance 0 0 0 100001
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.start
  pushi.e 0
  pop.v.i global.stop
end
asm ctl_step
  pushi.e 1
  conv.i.v
  call.i sqrt 1
  pop.v.v self.p
  pushg.v stop
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf running
  call.i game_end 0
  popz.v
  b done
running:
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf later
  call.i get_timer 0
  pop.v.v global.start
  b done
later:
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v gt
  bf done
; more than a second (with a tenth to spare) since the second step: this frame's end dumps
  call.i get_timer 0
  pushg.v start
  sub.v.v
  push.i 1100000
  conv.i.v
  set.v.v gt
  bf done
  pushi.e 1
  pop.v.i global.stop
done:
end
