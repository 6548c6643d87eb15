# What a running game learns about the system: os_type and the platform builtin are os_linux
# (6), the information map says is64bit and gives the same machine id on two reads (compared in
# the game), the configuration is "Default", locking the orientation answers 0, and disabling
# the application surface with 0.5 turns it off (the test is strictly above a half) while 0.51
# turns it back on.
# expect: 6
# expect: 6
# expect: 1
# expect: 1
# expect: Default
# expect: 0
# expect: 0
# expect: 1
# expect: localhost
# no-other: ^ERROR
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  instances 3
end
functions 17
end
objects 17
  object "obj_os"
  event create code 0
end
rooms 17
  room "rm_os"
  instance 0 0 0 100001
end
strings
asm create
  pushb.v os_type
  call.i show_debug_message 1
  popz.v
  call.i Ondrel_GetPlatform 0
  call.i show_debug_message 1
  popz.v
  call.i os_get_info 0
  pop.v.v self.a
  call.i os_get_info 0
  pop.v.v self.b
  push.s "is64bit"
  conv.s.v
  push.v self.a
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "udid"
  conv.s.v
  push.v self.b
  call.i ds_map_find_value 2
  push.s "udid"
  conv.s.v
  push.v self.a
  call.i ds_map_find_value 2
  set.v.v eq
  conv.b.v
  call.i show_debug_message 1
  popz.v
  call.i os_get_config 0
  call.i show_debug_message 1
  popz.v
  push.i 1
  conv.i.v
  call.i os_lock_orientation 1
  call.i show_debug_message 1
  popz.v
  push.d 0.5
  conv.d.v
  call.i application_surface_enable 1
  popz.v
  call.i application_surface_is_enabled 0
  call.i show_debug_message 1
  popz.v
  push.d 0.51
  conv.d.v
  call.i application_surface_enable 1
  popz.v
  call.i application_surface_is_enabled 0
  call.i show_debug_message 1
  popz.v
  push.i 0
  conv.i.v
  call.i url_get_domain 1
  call.i show_debug_message 1
  popz.v
  exit.i
end
