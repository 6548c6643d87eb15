# sprite_add of an "https://" address on the local server: the index comes back at once, without
# frames. The server's certificate is vouched for by no authority of the system, so the "Image
# Loaded" event (other 60) reports the failure (status -1) and the sprite stays an empty one
# (no frames, the width of a new sprite).
# peer: https_server.py
# expect: added 0
# expect: frames 0
# expect: status -1
# expect: id 0
# expect: frames 0
# expect: width 1
# no-other: ^(added|frames|status|id|width) 
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "create" create
  entry "loaded" loaded
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_loader"
  event create code 0
  event other 60 code 1
end
rooms 17
  room "rm_url"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "https://127.0.0.1:@PORT@/pic.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.s
  push.s "added "
  conv.s.v
  push.v global.s
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "frames "
  conv.s.v
  push.v global.s
  call.i sprite_get_number 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm loaded
  push.s "status "
  conv.s.v
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "id "
  conv.s.v
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "frames "
  conv.s.v
  push.v global.s
  call.i sprite_get_number 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "width "
  conv.s.v
  push.v global.s
  call.i sprite_get_width 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
