# Asynchronous events in a running game. The poster's first step posts three events with
# event_perform_async: "first" and "second" (subtype 70) and one of subtype 59, which raises
# nothing. All arrive in the asynchronous stage of that same frame, in post order, with
# async_load holding the posted map. The "first" event posts "chained", which arrives in the same
# stage after "second"; the "second" event asks for the next room, and "chained" still reaches
# both instances (neither persistent) while that change waits. In the next room async_load is -1
# and every posted map is gone, the one of subtype 59 too. The start-up's system event (its map
# and its request's map: handles 0 and 1) waits ahead of them and is delivered first in the same
# stage, so the posted maps take handles 2, 4 and 6, and "chained" the freed handle 0.
# expect: [ "step",1,-1 ]
# expect: [ "async",1,2,"first" ]
# expect: [ "other",1,2,"first" ]
# expect: [ "async",1,4,"second" ]
# expect: [ "other",1,4,"second" ]
# expect: [ "async",1,0,"chained" ]
# expect: [ "other",1,0,"chained" ]
# expect: [ "report",-1,0,0,0,0 ]
# expect: ###game_end###0
# no-other: ^\[ "(step|async|other|report)"
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0 1
end
codes 17
  entry "poster_create" poster_create
  entry "poster_step" poster_step
  entry "poster_async" poster_async
  entry "other_async" other_async
  entry "report_create" report_create
end
variables 17
  globals 5
  instances 1
end
functions 17
end
objects 17
  object "obj_poster"
  event create code 0
  event step code 1
  event other 70 code 2
  object "obj_other"
  event other 70 code 3
  object "obj_report"
  event create code 4
end
rooms 17
  room "rm_first" speed 60
  instance 0 0 0 100001
  instance 1 0 0 100002
  room "rm_second" speed 60
  instance 2 0 0 100003
end
strings
asm poster_create
  pushi.e 0
  pop.v.i global.frame
end
asm poster_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf done
  pushi.e 0
  pop.v.i self.p
  push.s "step"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.async_load
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i ds_map_create 0
  pop.v.v global.m1
  push.s "first"
  conv.s.v
  push.s "n"
  conv.s.v
  pushg.v m1
  call.i ds_map_add 3
  popz.v
  pushg.v m1
  pushi.e 70
  conv.i.v
  call.i event_perform_async 2
  popz.v
  call.i ds_map_create 0
  pop.v.v global.m2
  push.s "second"
  conv.s.v
  push.s "n"
  conv.s.v
  pushg.v m2
  call.i ds_map_add 3
  popz.v
  pushg.v m2
  pushi.e 70
  conv.i.v
  call.i event_perform_async 2
  popz.v
  call.i ds_map_create 0
  pop.v.v global.m3
  pushg.v m3
  pushi.e 59
  conv.i.v
  call.i event_perform_async 2
  popz.v
done:
end
asm poster_async
  pushi.e 0
  pop.v.i self.p
  push.s "async"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.async_load
  pushi.e 2
  pop.v.v self.p[]
  push.s "n"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.s "n"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  push.s "first"
  set.s.v eq
  bf notfirst
  call.i ds_map_create 0
  pop.v.v global.m4
  push.s "chained"
  conv.s.v
  push.s "n"
  conv.s.v
  pushg.v m4
  call.i ds_map_add 3
  popz.v
  pushg.v m4
  pushi.e 70
  conv.i.v
  call.i event_perform_async 2
  popz.v
notfirst:
  push.s "n"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  push.s "second"
  set.s.v eq
  bf done
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
done:
end
asm other_async
  pushi.e 0
  pop.v.i self.p
  push.s "other"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.async_load
  pushi.e 2
  pop.v.v self.p[]
  push.s "n"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm report_create
  pushi.e 0
  pop.v.i self.p
  push.s "report"
  pushi.e 0
  pop.v.s self.p[]
  push.v self.async_load
  pushi.e 1
  pop.v.v self.p[]
  pushi.e 1
  conv.i.v
  pushg.v m1
  call.i ds_exists 2
  pushi.e 2
  pop.v.v self.p[]
  pushi.e 1
  conv.i.v
  pushg.v m2
  call.i ds_exists 2
  pushi.e 3
  pop.v.v self.p[]
  pushi.e 1
  conv.i.v
  pushg.v m3
  call.i ds_exists 2
  pushi.e 4
  pop.v.v self.p[]
  pushi.e 1
  conv.i.v
  pushg.v m4
  call.i ds_exists 2
  pushi.e 5
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
