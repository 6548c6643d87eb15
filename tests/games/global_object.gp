# "@@Global@@" is the global object in every game, not only in games of the script-object
# runtime: a global set by name reads back through it, and a member written through it is a
# global.
# expect: 4217
# expect: struct
# expect: 5309
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  globals 2
  instances 2
end
functions 17
end
objects 17
  object "obj_global"
  event create code 0
end
rooms 17
  room "rm_global"
  instance 0 0 0 100001
end
strings
asm create
  push.i 4217
  conv.i.v
  pop.v.v global.g
  call.i @@Global@@ 0
  pop.v.v self.gl
  push.v self.gl
  push.v stacktop.g
  call.i show_debug_message 1
  popz.v
  push.v self.gl
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  push.i 5309
  conv.i.v
  push.v self.gl
  pop.v.v stacktop.h
  pushg.v h
  call.i show_debug_message 1
  popz.v
end
