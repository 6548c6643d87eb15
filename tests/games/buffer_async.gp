# Asynchronous buffer saves and loads in a running game. The controller's create event fills a
# fixed buffer with "tarvex1234", saves it alone as "a.dat", then in the group "slot1" saves it
# whole as "one.dat", its last four bytes as "two.dat" and its first three again as "one.dat"
# (the save asked for last is written first, so the whole copy ends in the file); the saves in
# the group answer -1 and the group's end the request id (one above the single save's). The
# buffer's first byte is changed afterwards: the files hold the bytes of the calls. Of the group
# options "subtitle" answers 1, "savepadindex" 0 and an unknown name 0 with a debug line.
# The "Save-Load" events (other event 72) arrive in the asynchronous stage, each with a map of
# three keys {"id", "status", "error"}: the group's first, whose event loads slot1/one.dat back in
# a group into an empty grow buffer at offset 4 (14 bytes, the ten read back as base64); that
# load's event asks for a missing file (status 0, the buffer unchanged, then deleted); the single
# save's event comes last. Each request is polled and delivered in the stage it was made in. The
# next step sees async_load -1 and ends.
# expect: -1
# expect: -1
# expect: -1
# expect: 1
# expect: 1
# expect: 0
# expect: 0
# expect: [ "group",1,0,3 ]
# expect: [ "load",1,0,3 ]
# expect: 14
# expect: dGFydmV4MTIzNA==
# expect: [ "missing",0,0,3 ]
# expect: 14
# expect: 0
# expect: [ "single",1,0,3 ]
# expect: -1
# expect: ###game_end###0
# expect-debug: unknown option bogus passed to F_BUFFER_Async_Group_Option
# expect-debug: LOAD: numFiles 1, numBundleFiles 0
# expect-debug: LOAD: numFiles 1, numBundleFiles 0
# no-other: ^\[ "
# no-other: ^ERROR
# exit: 0
# exists: data-home/default/a.dat
# exists: data-home/slot1/one.dat
# exists: data-home/slot1/two.dat
# absent: data-home/default/one.dat
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "ctl_async" ctl_async
end
variables 17
  globals 8
  instances 3
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
  event other 72 code 2
end
rooms 17
  room "rm_async" speed 60
  instance 0 0 0 100001
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.done
  pushi.e -5
  pop.v.i global.lid
  pushi.e -5
  pop.v.i global.mid
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  push.s "tarvex1234"
  conv.s.v
  pushi.e 13
  conv.i.v
  pushg.v b
  call.i buffer_write 3
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "a.dat"
  conv.s.v
  pushg.v b
  call.i buffer_save_async 4
  pop.v.v global.aid
  push.s "slot1"
  conv.s.v
  call.i buffer_async_group_begin 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "one.dat"
  conv.s.v
  pushg.v b
  call.i buffer_save_async 4
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 6
  conv.i.v
  push.s "two.dat"
  conv.s.v
  pushg.v b
  call.i buffer_save_async 4
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "one.dat"
  conv.s.v
  pushg.v b
  call.i buffer_save_async 4
  call.i show_debug_message 1
  popz.v
  call.i buffer_async_group_end 0
  pop.v.v global.sid
  pushg.v sid
  pushg.v aid
  sub.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 88
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i buffer_poke 4
  popz.v
  push.s "Slot one"
  conv.s.v
  push.s "subtitle"
  conv.s.v
  call.i buffer_async_group_option 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.s "savepadindex"
  conv.s.v
  call.i buffer_async_group_option 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.s "bogus"
  conv.s.v
  call.i buffer_async_group_option 2
  call.i show_debug_message 1
  popz.v
end
asm ctl_step
  pushg.v done
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf notdone
  push.v self.async_load
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
notdone:
end
asm ctl_async
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.rid
  push.s "?"
  conv.s.v
  pop.v.v self.kind
  push.v self.rid
  pushg.v aid
  set.v.v eq
  bf notsingle
  push.s "single"
  conv.s.v
  pop.v.v self.kind
notsingle:
  push.v self.rid
  pushg.v sid
  set.v.v eq
  bf notgroup
  push.s "group"
  conv.s.v
  pop.v.v self.kind
notgroup:
  push.v self.rid
  pushg.v lid
  set.v.v eq
  bf notload
  push.s "load"
  conv.s.v
  pop.v.v self.kind
notload:
  push.v self.rid
  pushg.v mid
  set.v.v eq
  bf notmissing
  push.s "missing"
  conv.s.v
  pop.v.v self.kind
notmissing:
  pushi.e 0
  pop.v.i self.p
  push.v self.kind
  pushi.e 0
  pop.v.v self.p[]
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "error"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.p[]
  push.v self.async_load
  call.i ds_map_size 1
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.v self.kind
  push.s "group"
  set.s.v eq
  bf aftergroup
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.g
  push.s "slot1"
  conv.s.v
  call.i buffer_async_group_begin 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  push.s "one.dat"
  conv.s.v
  pushg.v g
  call.i buffer_load_async 4
  popz.v
  call.i buffer_async_group_end 0
  pop.v.v global.lid
aftergroup:
  push.v self.kind
  push.s "load"
  set.s.v eq
  bf afterload
  pushg.v g
  call.i buffer_get_size 1
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v g
  call.i buffer_base64_encode 3
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "missing.dat"
  conv.s.v
  pushg.v g
  call.i buffer_load_async 4
  pop.v.v global.mid
afterload:
  push.v self.kind
  push.s "missing"
  set.s.v eq
  bf aftermissing
  pushg.v g
  call.i buffer_get_size 1
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i buffer_delete 1
  popz.v
  pushg.v g
  call.i buffer_exists 1
  call.i show_debug_message 1
  popz.v
aftermissing:
  push.v self.kind
  push.s "single"
  set.s.v eq
  bf aftersingle
  pushi.e 1
  pop.v.i global.done
aftersingle:
end
