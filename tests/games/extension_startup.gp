# Extension start-up, calls by id and the init and final walks in a running game, over the test
# library beside the game. Three files are kept (two of "ExtSig", one of "ondrelgames", whose name
# differs from the dropped package's only in case), so the library's initialisation export runs
# three times and sees the table's size; "OndrelGames" is dropped before anything of it loads.
# Scripts call the library's functions by name, resolved to extension ids when the game loads.
# The first file's init function "setup" is a script, which runs instead of the library function
# of that name, with self an instance of the internal object (named after its index); the second file's init function is a
# library function defined with one argument, so the walk (which passes none) calls nothing. At
# game end the final walk runs the library's "ext_final" (which writes through the table) and the
# script "bye" with self an instance of the first object. game_restart runs both walks again.
# fixture: libextsig_x64.so
# expect: [ "init","__KQInternalObject__1" ]
# expect: [ "size",648 ]
# expect: [ "init_calls",3 ]
# expect: [ "sum",8 ]
# expect: [ "setup_calls",0 ]
# expect: [ "one_arg_calls",0 ]
# expect: [ "struct",1.50,7,"ext" ]
# expect: library final 1
# expect: [ "final","obj_controller" ]
# expect: [ "init","__KQInternalObject__1" ]
# expect: [ "after restart" ]
# expect: ###game_end###0
# expect: library final 2
# expect: [ "final","obj_controller" ]
# expect-debug: ext says hi
# no-other: ^\[ "(init|final)
# no-other: LoadLibraryW
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "setup_script" setup_script
  entry "bye_script" bye_script
end
variables 17
  globals 1
  instances 1
end
extensions
  package "ExtSig"
  file "extsig.dll" init "setup" final "ext_final"
  function "sum2" external "sig_111" id 3 result 2 args 2 2
  function "setup" id 4
  function "ext_final" id 5
  function "setup_calls" id 7
  function "make_struct" id 8
  function "init_size" external "ext_init_size" id 9
  function "say" id 10 args 1
  file "extsig.dll" init "one_arg_init" final "bye"
  function "one_arg_init" id 11 args 2
  function "one_arg_calls" id 12
  package "OndrelGames"
  file "dropped.dll" init "dropped_init"
  function "dropped_fn" id 20
  package "ondrelgames"
  file "extsig.dll"
  function "init_calls" external "ext_init_calls" id 21
end
functions 17
end
scripts
  script "txl_Script_setup" 1
  script "txl_Script_bye" 2
end
objects 17
  object "obj_controller"
  event create code 0
end
rooms 17
  room "rm_main" speed 60
  instance 0 0 0 100001
end
strings
asm ctl_create
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_exists 2
  pushi.e 0
  set.i.v eq
  bf again
  call.i ds_list_create 0
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "size"
  pushi.e 0
  pop.v.s self.p[]
  call.i init_size 0
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "init_calls"
  pushi.e 0
  pop.v.s self.p[]
  call.i init_calls 0
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "sum"
  pushi.e 0
  pop.v.s self.p[]
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i sum2 2
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "setup_calls"
  pushi.e 0
  pop.v.s self.p[]
  call.i setup_calls 0
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "one_arg_calls"
  pushi.e 0
  pop.v.s self.p[]
  call.i one_arg_calls 0
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i make_struct 0
  pop.v.v global.s
  pushi.e 0
  pop.v.i self.p
  push.s "struct"
  pushi.e 0
  pop.v.s self.p[]
  push.s "x"
  conv.s.v
  pushg.v s
  call.i variable_struct_get 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "n"
  conv.s.v
  pushg.v s
  call.i variable_struct_get 2
  pushi.e 2
  pop.v.v self.p[]
  push.s "name"
  conv.s.v
  pushg.v s
  call.i variable_struct_get 2
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.s "hi"
  conv.s.v
  call.i say 1
  popz.v
  call.i game_restart 0
  popz.v
  b done
again:
  pushi.e 0
  pop.v.i self.p
  push.s "after restart"
  pushi.e 0
  pop.v.s self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm setup_script
  pushi.e 0
  pop.v.i self.p
  push.s "init"
  pushi.e 0
  pop.v.s self.p[]
  push.v self.object_index
  call.i object_get_name 1
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm bye_script
  pushi.e 0
  pop.v.i self.p
  push.s "final"
  pushi.e 0
  pop.v.s self.p[]
  push.v self.object_index
  call.i object_get_name 1
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
