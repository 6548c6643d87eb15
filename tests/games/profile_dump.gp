# "-profiledump FILE 1" profiles every frame and writes the report every second and once more at
# exit; a file name with a directory is used as it is. The report's first line names the game
# file and the platform. The game allows debugging (header byte 0 is 0); it is an older-format
# game run in debug mode ("Debug" in options.ini) without "NewDebugger", so no debugger server
# opens and nothing waits for one.
# script-line: options.ini [DEFAULT]
# script-line: options.ini Debug=1
# args: -profiledump @WORK@/prof.txt 1
# expect-debug: Dumping profile data to
# expect-debug: Dumping profile data to
# exists: prof.txt
# run-for: 3
header GEN8
  version 17
  major 1
  debug
  rooms 0
end
codes 17
  entry "ctl_step" ctl_step
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_controller"
  event step code 0
end
rooms 17
  room "rm_main" speed 60
  instance 0 0 0 100001
end
strings
asm ctl_step
  pushi.e 1
  conv.i.v
  call.i sqrt 1
  pop.v.v self.p
end
