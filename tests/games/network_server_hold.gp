# What peers can make a server hold is bounded. The game opens a framed server (32 clients at
# most) on the port its python peer picked; 24 clients log in and each announces a packet of
# 60 MB and sends 40 MB of it, all at once, never finishing. A server keeps at most 128 MB of
# unfinished packets in all, so at most three of them fit and each later one is dropped with the
# disconnect event as its read passes the total. The game counts the events and its frames; a
# last client then reports the player's peak growth of resident memory during the flood
# ("grew N" in MB), which must stay within 400 MB, and the game ends.
# The sanitizer build keeps freed blocks aside (256 MB by default) to catch late uses, which this
# flood of dropped connections fills: a small quarantine keeps the figure the player's own (the
# other options as the sanitizer build's game tests set them; a normal build ignores the line).
# env: ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0:quarantine_size_mb=16
# peer: game_hold_peer.py
# expect: connects 25
# expect: dropped at least 21: 1
# expect: memory bounded: 1
# expect: frames went on: 1
# expect: ###game_end###0
# no-other: ^(connects|dropped|memory|frames)
# no-other: ^ERROR
# expect-debug: dropped: it holds
# run-for: 60
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "hold_create" hold_create
  entry "hold_step" hold_step
  entry "hold_async" hold_async
end
variables 17
  globals 6
  instances 4
end
functions 17
end
objects 17
  object "obj_hold"
  event create code 0
  event step code 1
  event other 68 code 2
end
rooms 17
  room "rm_hold" speed 60
  instance 0 0 0 100001
end
strings
asm hold_create
  pushi.e 0
  pop.v.i global.connects
  pushi.e 0
  pop.v.i global.drops
  pushi.e 0
  pop.v.i global.frame
  pushi.e -1
  pop.v.i global.firstframe
  pushi.e 32
  conv.i.v
  push.d @PORT@.0
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i network_create_server 3
  pop.v.v global.server
end
asm hold_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
end
asm hold_async
  push.s "type"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.t
  push.v self.t
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf notconnect
  pushg.v connects
  pushi.e 1
  add.i.v
  pop.v.v global.connects
  pushg.v firstframe
  pushi.e -1
  conv.i.v
  set.v.v eq
  bf notconnect
  pushg.v frame
  pop.v.v global.firstframe
notconnect:
  push.v self.t
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf notdrop
  pushg.v drops
  pushi.e 1
  add.i.v
  pop.v.v global.drops
notdrop:
  push.v self.t
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf done
  ; the last client's report
  pushi.e 11
  conv.i.v
  push.s "buffer"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i buffer_read 2
  call.i string_digits 1
  call.i real 1
  pop.v.v self.grew
  push.s "connects "
  conv.s.v
  pushg.v connects
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "dropped at least 21: "
  conv.s.v
  pushg.v drops
  pushi.e 21
  conv.i.v
  set.v.v ge
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "memory bounded: "
  conv.s.v
  push.v self.grew
  pushi.e 400
  conv.i.v
  set.v.v lt
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  ; the peer waits a second after the flood: the frames went on meanwhile
  push.s "frames went on: "
  conv.s.v
  pushg.v frame
  pushg.v firstframe
  sub.v.v
  pushi.e 30
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
