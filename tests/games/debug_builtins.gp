# The debugging-aid, clipboard and handle builtins in a running debug build (the clipboard is SDL's,
# kept in the process under the offscreen driver). debug_event answers a struct: "DumpMemoryNow"
# (six characters compared) fills the int64 "totalUsed", "ResourceCounts" its sixteen counts in
# order with the report on the debug console (the room is current: its "Instances" line is there),
# an unknown text nothing. show_debug_overlay switches the value 2 of the overlay's flags word,
# which "-debug" set. A text round-trips through the clipboard; setting "" empties it. The window
# handle and the device are non-null pointer values.
# args: -debug
# expect: int64 1
# expect: totalUsed
# expect: 16 0 0 0 0 1
# expect: 0
# expect: 1 héllo ✓ 😀
# expect: 0 []
# expect: ptr 1
# expect: ptr 1
# expect: ###game_end###0
# no-other: ^ERROR
# expect-debug: Resource Counts
# expect-debug: DS Lists: 1
# expect-debug: DS Maps: 0
# expect-debug: DS Queues: 0
# expect-debug: DS Grids: 0
# expect-debug: DS Priority: 0
# expect-debug: DS Stacks: 0
# expect-debug: MP Grids: 0
# expect-debug: Instances: 1
# expect-debug: Sprites: 0
# expect-debug: Surfaces:
# expect-debug: Paths: 0
# expect-debug: Buffers: 0
# expect-debug: Fonts: 0
# expect-debug: Rooms: 1
# expect-debug: Timelines: 0
# expect-debug: Audio Emitters: 0
# expect-debug: Particle Systems: 0
# expect-debug: Particle Types: 0
# expect-debug: Particle Emitters: 0
# exit: 0
# run-for: 10
header GEN8
  version 17
  major 2
  debug
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  globals 2
end
functions 17
end
objects 17
  object "obj_debug"
  event create code 0
end
rooms 17
  room "rm_debug" width 64 height 48
  instance 0 0 0 100001
end
strings
asm create
  push.s "DumpMemoryNow"
  conv.s.v
  call.i debug_event 1
  pop.v.v global.report
  push.s "totalUsed"
  conv.s.v
  pushg.v report
  call.i variable_struct_get 2
  call.i typeof 1
  push.s " "
  conv.s.v
  add.v.v
  pushg.v report
  call.i variable_struct_names_count 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushg.v report
  call.i variable_struct_get_names 1
  pop.v.v global.names
  pushi.e 0
  conv.i.v
  pushg.v names
  call.i array_get 2
  call.i show_debug_message 1
  popz.v
  call.i ds_list_create 0
  popz.v
  push.s "ResourceCounts"
  conv.s.v
  call.i debug_event 1
  pop.v.v global.report
  pushg.v report
  call.i variable_struct_get_names 1
  pop.v.v global.names
  pushg.v report
  call.i variable_struct_names_count 1
  call.i string 1
  push.s " "
  conv.s.v
  add.v.v
  push.s "mapCount"
  conv.s.v
  pushg.v report
  call.i variable_struct_get 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "mapMaxIndex"
  conv.s.v
  pushg.v report
  call.i variable_struct_get 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "mpGridMaxIndex"
  conv.s.v
  pushg.v report
  call.i variable_struct_get 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "bufferMaxIndex"
  conv.s.v
  pushg.v report
  call.i variable_struct_get 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "listCount"
  conv.s.v
  pushg.v report
  call.i variable_struct_get 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "NoSuchCommand 100%s"
  conv.s.v
  call.i debug_event 1
  call.i variable_struct_names_count 1
  call.i show_debug_message 1
  popz.v
  push.s "héllo ✓ 😀"
  conv.s.v
  call.i clipboard_set_text 1
  popz.v
  call.i clipboard_has_text 0
  call.i string 1
  push.s " "
  conv.s.v
  add.v.v
  call.i clipboard_get_text 0
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  call.i clipboard_set_text 1
  popz.v
  call.i clipboard_has_text 0
  call.i string 1
  push.s " ["
  conv.s.v
  add.v.v
  call.i clipboard_get_text 0
  add.v.v
  push.s "]"
  conv.s.v
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i window_handle 0
  call.i typeof 1
  push.s " "
  conv.s.v
  add.v.v
  call.i window_handle 0
  call.i int64 1
  pushi.e 0
  conv.i.v
  set.v.v ne
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i window_device 0
  call.i typeof 1
  push.s " "
  conv.s.v
  add.v.v
  call.i window_device 0
  call.i int64 1
  pushi.e 0
  conv.i.v
  set.v.v ne
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
