# Start-up goes on past an extension file that is no library: each of its two functions and each of
# the three initialisation-export names writes one "LoadLibraryW" line. An init function that is
# neither a script nor a function of its package is an uncaught error naming it, and the files
# after it are not initialised (the script "setup" of the next file never runs).
# fixture: libextsig_x64.so
# touch: notes.gml
# expect: LoadLibraryW @WORK@/notes.gml failed with error code 0
# expect: @WORK@/notes.gml: file too short
# expect: LoadLibraryW @WORK@/notes.gml failed with error code 0
# expect: @WORK@/notes.gml: file too short
# expect: LoadLibraryW @WORK@/notes.gml failed with error code 0
# expect: @WORK@/notes.gml: file too short
# expect: LoadLibraryW @WORK@/notes.gml failed with error code 0
# expect: @WORK@/notes.gml: file too short
# expect: LoadLibraryW @WORK@/notes.gml failed with error code 0
# expect: @WORK@/notes.gml: file too short
# expect: Could not locate initialization function nowhere############################################################################################
# exit: 1
# no-other: LoadLibraryW
# no-other: ^\[ "init"
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "setup_script" setup_script
end
variables 17
  instances 1
end
extensions
  package "Notes"
  file "notes.gml"
  function "a" id 3
  function "b" id 7
  package "Lib"
  file "extsig.dll" init "nowhere"
  function "sum2" external "sig_111" id 1 result 2 args 2 2
  file "extsig.dll" init "setup"
end
functions 17
end
scripts
  script "txl_Script_setup" 0
end
objects 17
  object "obj_controller"
end
rooms 17
  room "rm_main" speed 60
  instance 0 0 0 100001
end
strings
asm setup_script
  pushi.e 0
  pop.v.i self.p
  push.s "init"
  pushi.e 0
  pop.v.s self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
