# An HTTPS request to a server whose certificate (made when the server started) no authority of
# the system vouches for: the transfer fails while sending, with no status and no body, as an
# ordinary event, and the failure is reported once the HTTP builtins are in use.
# expect: [ 0,-1,0,"" ]
# expect: ###game_end###0
# no-other: ^\[
# no-other: ^ERROR
# expect-debug: HttpError:HttpSendRequest: 
# peer: https_server.py
# run-for: 20
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "tls_create" tls_create
  entry "tls_async" tls_async
end
variables 17
  globals 2
  instances 4
end
functions 17
end
objects 17
  object "obj_tls"
  event create code 0
  event other 62 code 1
end
rooms 17
  room "rm_tls" speed 60
  instance 0 0 0 100001
end
strings
asm tls_create
  push.s "https://127.0.0.1:@PORT@/echo"
  conv.s.v
  call.i http_get 1
  pop.v.v global.req
end
asm tls_async
  pushi.e 0
  pop.v.i self.p
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushg.v req
  sub.v.v
  pushi.e 0
  pop.v.v self.p[]
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "http_status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.p[]
  push.s "result"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
