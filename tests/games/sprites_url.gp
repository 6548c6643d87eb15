# sprite_add of a URL in a running game: the new index (0, "__newsprite0") comes back at once
# with no frames, and the download ends in the asynchronous stage with the "Image Loaded" event
# (other 60), whose map holds exactly the URL as "filename", the sprite's index as "id", the HTTP
# status and the status -1 for a request that received nothing (nothing listens on the port);
# the sprite stays empty.
# expect: 0
# expect: __newsprite0
# expect: 0
# expect: http://127.0.0.1:9/pic.png
# expect: 0
# expect: 0
# expect: -1
# expect: 4
# expect: 0
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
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
  push.s "http://127.0.0.1:9/pic.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.s
  pushg.v s
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
asm loaded
  push.s "filename"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "http_status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.async_load
  call.i ds_map_size 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
