# An extension loads an image from a URL into a new sprite through its interface table alone: the
# load record from slot 38, a GET through the general request of slot 35, the sprites' process and
# clean-up callbacks from slots 36 and 37. The new sprite's index comes back at once; the download
# (a 3 x 2 PNG from the local server) ends in the "Image Loaded" event (other 60) with the URL, the
# index, status 200 and status 0, and the sprite then holds the image.
# peer: http_server.py
# fixture: libextsig_x64.so
# expect: [ "index",0 ]
# expect: [ "loaded","http://127.0.0.1:@PORT@/pic.png",0,200,0,3,2 ]
# no-other: ^\[ "
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_loaded" ctl_loaded
end
variables 17
  globals 1
  instances 1
end
extensions
  package "ExtSig"
  file "extsig.dll"
  function "load_url_sprite" id 1 args 1
end
functions 17
end
objects 17
  object "obj_controller"
  event create code 0
  event other 60 code 1
end
rooms 17
  room "rm_main" speed 60
  instance 0 0 0 100001
end
strings
asm ctl_create
  push.s "http://127.0.0.1:@PORT@/pic.png"
  conv.s.v
  call.i load_url_sprite 1
  pop.v.v global.idx
  pushi.e 0
  pop.v.i self.p
  push.s "index"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v idx
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm ctl_loaded
  pushi.e 0
  pop.v.i self.p
  push.s "loaded"
  pushi.e 0
  pop.v.s self.p[]
  push.s "filename"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.p[]
  push.s "http_status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.p[]
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 4
  pop.v.v self.p[]
  pushg.v idx
  call.i sprite_get_width 1
  pushi.e 5
  pop.v.v self.p[]
  pushg.v idx
  call.i sprite_get_height 1
  pushi.e 6
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
