# Every HTTP request ends, whatever the server sends. A body without end (the server's /flood)
# fails once it passes the limit of 256 MB for a reply kept in memory, and a reply whose
# Content-Length announces more (300 MB) fails at its headers, as text and into a buffer: each
# raises its event with "status" -1 and keeps nothing ("result" empty, or the buffer's position 0
# and sizeDownloaded 0). The events are printed in the order the requests were made, once all
# three are in, with the frames having gone on meanwhile.
# peer: http_server.py
# expect: 0 s=-1 h=200 r= size=undefined
# expect: 1 s=-1 h=200 r= size=undefined
# expect: 2 s=-1 h=200 r=0 size=0
# expect: frames went on: 1
# expect: ###game_end###0
# no-other: ^[0-9]+ s=
# no-other: ^ERROR
# expect-debug: HttpError:InternetReadFile: response larger than the limit of 268435456 bytes
# run-for: 60
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "limits_create" limits_create
  entry "limits_step" limits_step
  entry "limits_async" limits_async
end
variables 17
  globals 12
  instances 8
end
functions 17
end
objects 17
  object "obj_limits"
  event create code 0
  event step code 1
  event other 62 code 2
end
rooms 17
  room "rm_limits" speed 60
  instance 0 0 0 100001
end
strings
asm limits_create
  push.s "http://127.0.0.1:@PORT@"
  pop.v.s global.base
  pushi.e 0
  pop.v.i global.done
  pushi.e 0
  pop.v.i global.frame
  ; 0: a body without end, kept as text
  pushg.v base
  push.s "/flood"
  conv.s.v
  add.v.v
  call.i http_get 1
  pop.v.v global.first
  ; 1: more announced than the limit, as text
  pushg.v base
  push.s "/flood?length=300000000"
  conv.s.v
  add.v.v
  call.i http_get 1
  popz.v
  ; 2: the same into a buffer
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.be
  pushg.v be
  pushi.e -1
  conv.i.v
  push.s "GET"
  conv.s.v
  pushg.v base
  push.s "/flood?length=300000000"
  conv.s.v
  add.v.v
  call.i http_request 4
  popz.v
end
asm limits_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v done
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf out
  pushi.e 4
  pop.v.i global.done
  pushi.e 0
  pop.v.i global.i
showloop:
  pushg.v i
  conv.v.i
  push.v global.lines[]
  call.i show_debug_message 1
  popz.v
  pushg.v i
  pushi.e 1
  add.i.v
  pop.v.v global.i
  pushg.v i
  pushi.e 3
  conv.i.v
  set.v.v lt
  bt showloop
  push.s "frames went on: "
  conv.s.v
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
out:
end
asm limits_async
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.st
  ; progress maps (status 1) are passed over
  push.v self.st
  pushi.e 1
  conv.i.v
  set.v.v eq
  bt done
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushg.v first
  sub.v.v
  pop.v.v self.place
  push.v self.place
  call.i string 1
  push.s " s="
  conv.s.v
  add.v.v
  push.v self.st
  call.i string 1
  add.v.v
  push.s " h="
  conv.s.v
  add.v.v
  push.s "http_status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " r="
  conv.s.v
  add.v.v
  push.s "result"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " size="
  conv.s.v
  add.v.v
  push.s "sizeDownloaded"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.v self.place
  conv.v.i
  pop.v.v global.lines[]
  pushg.v done
  pushi.e 1
  add.i.v
  pop.v.v global.done
done:
end
