# Sockets made and destroyed without a peer, from the room's creation code: a TCP socket takes the
# first entry, a UDP one the next, and a destroyed entry is the first one taken again. Two sockets
# stay open when the game ends (the end closes them).
# expect: sockets
# expect: 0
# expect: 1
# expect: 0
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
  globals 3
end
functions 17
end
rooms 17
  room "rm_sockets" code 0
end
strings
asm room_code
  push.s "sockets"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i network_create_socket 1
  pop.v.v global.tcp
  pushg.v tcp
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i network_create_socket 1
  pop.v.v global.udp
  pushg.v udp
  call.i show_debug_message 1
  popz.v
  pushg.v tcp
  call.i network_destroy 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i network_create_socket 1
  pop.v.v global.again
  pushg.v again
  call.i show_debug_message 1
  popz.v
end
