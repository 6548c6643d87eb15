# Networking in a running game. The game opens a framed server on the port its python peer
# picked; the peer connects, passes the handshake and sends the packet "hello game" (with its zero
# byte). Each Networking event prints its type, its map's size and its id, ip and port: the
# connect (type 1, from the server, entry 0, naming the connection's entry 1), the data (type 3,
# from the connection), which the game reads and echoes with network_send_packet (11 bytes and the
# 12-byte header). The peer checks the echo and sends "echo ok"; its leaving is the disconnect
# (type 2), on which the game ends.
# peer: game_framed_peer.py
# expect: [ "server",0 ]
# expect: [ "net",1,6,0,"127.0.0.1",@PORT@ ]
# expect: [ "connect",1 ]
# expect: [ "net",3,6,1,"127.0.0.1",@PORT@ ]
# expect: [ "data",11,"hello game" ]
# expect: [ "sent",23 ]
# expect: [ "net",3,6,1,"127.0.0.1",@PORT@ ]
# expect: [ "data",8,"echo ok" ]
# expect: [ "net",2,6,0,"127.0.0.1",@PORT@ ]
# expect: [ "disconnect",1 ]
# expect: ###game_end###0
# no-other: ^\[ "
# no-other: ^ERROR
# exit: 0
# run-for: 40
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "net_create" net_create
  entry "net_async" net_async
end
variables 17
  globals 1
  instances 4
end
functions 17
end
objects 17
  object "obj_net"
  event create code 0
  event other 68 code 1
end
rooms 17
  room "rm_net" speed 60
  instance 0 0 0 100001
end
strings
asm net_create
  pushi.e 4
  conv.i.v
  push.d @PORT@.0
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i network_create_server 3
  pop.v.v global.server
  pushi.e 0
  pop.v.i self.p
  push.s "server"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v server
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm net_async
  push.s "type"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.t
  pushi.e 0
  pop.v.i self.p
  push.s "net"
  pushi.e 0
  pop.v.s self.p[]
  push.v self.t
  pushi.e 1
  pop.v.v self.p[]
  push.v self.async_load
  call.i ds_map_size 1
  pushi.e 2
  pop.v.v self.p[]
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.p[]
  push.s "ip"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 4
  pop.v.v self.p[]
  push.s "port"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 5
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.v self.t
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf notconnect
  pushi.e 0
  pop.v.i self.p
  push.s "connect"
  pushi.e 0
  pop.v.s self.p[]
  push.s "socket"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
notconnect:
  push.v self.t
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf notdata
  pushi.e 11
  conv.i.v
  push.s "buffer"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i buffer_read 2
  pop.v.v self.s
  pushi.e 0
  pop.v.i self.p
  push.s "data"
  pushi.e 0
  pop.v.s self.p[]
  push.s "size"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.v self.s
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.v self.s
  push.s "hello game"
  set.s.v eq
  bf notdata
  push.s "size"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  push.s "buffer"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i network_send_packet 3
  pop.v.v self.r
  pushi.e 0
  pop.v.i self.p
  push.s "sent"
  pushi.e 0
  pop.v.s self.p[]
  push.v self.r
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
notdata:
  push.v self.t
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf done
  pushi.e 0
  pop.v.i self.p
  push.s "disconnect"
  pushi.e 0
  pop.v.s self.p[]
  push.s "socket"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
