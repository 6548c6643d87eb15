# Native library calls in a running game. "extsig.dll" names the test library, which lies beside
# the game as "libextsig_x64.so". The controller defines a real function of two reals and a text
# function of a real and a text, and calls both; an id below 0 answers -1 without a call. Defining
# "MyRegisterCallbacks" hands the library the four callbacks, and a thread of the library builds a
# map with them and posts it as a social event, which arrives in the first frame's asynchronous
# stage ("callbacks_join" waits for that thread, so the event is queued before the frame). The game
# also carries extension packages, which load without touching the library.
# fixture: libextsig_x64.so
# expect: [ "sum",8 ]
# expect: [ "text","r2;sab;" ]
# expect: [ "bad",-1 ]
# expect: [ "callbacks",1 ]
# expect: [ "async","from_thread",1,42,"extension",1 ]
# expect: ###game_end###0
# no-other: ^\[ "
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "ctl_async" ctl_async
end
variables 17
  globals 4
  instances 1
end
functions 17
end
objects 17
  object "obj_controller"
  event create code 0
  event step code 1
  event other 70 code 2
end
rooms 17
  room "rm_main" speed 60
  instance 0 0 0 100001
end
extensions
  package "ExtSig" texts "a" "b"
  file "extsig.dll" kind 1
  function "sum2" external "sig_111" id 1 result 2 args 2 2
  nopackage
  package "Second"
  file "other.dll"
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "sig_111"
  conv.s.v
  push.s "extsig.dll"
  conv.s.v
  call.i external_define 7
  pop.v.v global.f
  pushi.e 0
  pop.v.i self.p
  push.s "sum"
  pushi.e 0
  pop.v.s self.p[]
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushg.v f
  call.i external_call 3
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "sig_212"
  conv.s.v
  push.s "extsig.dll"
  conv.s.v
  call.i external_define 7
  pop.v.v global.t
  pushi.e 0
  pop.v.i self.p
  push.s "text"
  pushi.e 0
  pop.v.s self.p[]
  push.s "ab"
  conv.s.v
  pushi.e 2
  conv.i.v
  pushg.v t
  call.i external_call 3
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "bad"
  pushi.e 0
  pop.v.s self.p[]
  pushi.e -1
  conv.i.v
  call.i external_call 1
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "MyRegisterCallbacks"
  conv.s.v
  push.s "extsig.dll"
  conv.s.v
  call.i external_define 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "callbacks_join"
  conv.s.v
  push.s "extsig.dll"
  conv.s.v
  call.i external_define 5
  pop.v.v global.j
  pushi.e 0
  pop.v.i self.p
  push.s "callbacks"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v j
  call.i external_call 1
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm ctl_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
end
asm ctl_async
  pushi.e 0
  pop.v.i self.p
  push.s "async"
  pushi.e 0
  pop.v.s self.p[]
  push.s "event"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "call"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.p[]
  push.s "answer"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.p[]
  push.s "who"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 4
  pop.v.v self.p[]
  pushg.v frame
  pushi.e 5
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
