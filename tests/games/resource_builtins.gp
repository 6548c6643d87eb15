# The object, room, script and timeline builtins in a running newer-format game. The create event
# adds timeline 0 ("__newtimeline0"); two scripts added at time 5 leave one moment (size 1,
# max moment 5); a missing timeline's max moment is -1; clearing the moment leaves size 0 and
# max moment 0. script_execute runs script 0 by its id (42), script_get_name drops the prefix,
# a negative id is "<unknown>". room_get_viewport of view 8 is all zeros, room_get_camera of view
# -1 is -1, room_instance_add gives the new id (the next from the header's instance counter, which
# gamepack raises to the room's placed 100001, so 100002) and -1 for a missing room. An object is
# not its own ancestor. Then the timeline runs: the moment at 0 runs script 1 in frame 1, which sees event_type 100000 and event_number 0, and at frame 3 the game
# deletes timeline 0 (1) and then timeline 7, whose error ends the game.
# expect: 0
# expect: __newtimeline0
# expect: 1
# expect: 5
# expect: -1
# expect: 0
# expect: 0
# expect: 42
# expect: answer
# expect: <unknown>
# expect: [ 0,0,0,0,0 ]
# expect: -1
# expect: 100002
# expect: -1
# expect: 0
# expect: obj_ctl
# expect: Entering main loop.
# expect: [ "moment",100000,0 ]
# expect: 1
# expect: Trying to delete non-existing timeline.
# expect: at ctl_step
# no-other: ^\[ "moment"
# exit: 1
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "txl_Script_answer" answer
  entry "txl_Script_moment" moment
end
variables 17
  globals 2
  instances 2
end
functions 17
end
scripts
  script "txl_Script_answer" 2
  script "txl_Script_moment" 3
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
end
rooms 17
  room "rm_resources" speed 60
  instance 0 0 0 100001
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  call.i timeline_add 0
  pop.v.v global.tl
  pushg.v tl
  call.i show_debug_message 1
  popz.v
  pushg.v tl
  call.i timeline_get_name 1
  call.i show_debug_message 1
  popz.v
  push.i 100000
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v tl
  call.i timeline_moment_add_script 3
  popz.v
  push.i 100001
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v tl
  call.i timeline_moment_add_script 3
  popz.v
  pushg.v tl
  call.i timeline_size 1
  call.i show_debug_message 1
  popz.v
  pushg.v tl
  call.i timeline_max_moment 1
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  call.i timeline_max_moment 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  pushg.v tl
  call.i timeline_moment_clear 2
  popz.v
  pushg.v tl
  call.i timeline_size 1
  call.i show_debug_message 1
  popz.v
  pushg.v tl
  call.i timeline_max_moment 1
  call.i show_debug_message 1
  popz.v
  push.i 100000
  conv.i.v
  call.i script_execute 1
  call.i show_debug_message 1
  popz.v
  push.i 100000
  conv.i.v
  call.i script_get_name 1
  call.i show_debug_message 1
  popz.v
  pushi.e -3
  conv.i.v
  call.i script_get_name 1
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i room_get_viewport 2
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i room_get_camera 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i room_instance_add 4
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 20
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 9
  conv.i.v
  call.i room_instance_add 4
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i object_is_ancestor 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i object_get_name 1
  call.i show_debug_message 1
  popz.v
  push.i 100001
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v tl
  call.i timeline_moment_add_script 3
  popz.v
  pushg.v tl
  pop.v.v self.timeline_index
  pushi.e 1
  pop.v.i self.timeline_running
end
asm ctl_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf go_on
  pushg.v tl
  call.i timeline_delete 1
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  call.i timeline_delete 1
  popz.v
go_on:
end
asm answer
  push.i 42
  conv.i.v
  ret.v
end
asm moment
  pushi.e 0
  pop.v.i self.p
  push.s "moment"
  pushi.e 0
  pop.v.s self.p[]
  pushb.v event_type
  pushi.e 1
  pop.v.v self.p[]
  pushb.v event_number
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  exit.i
end
