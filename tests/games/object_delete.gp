# object_delete in a running game. The room holds obj_ctl and an instance of obj_child (child of
# obj_parent). An object that still has instances of its own is kept and the call gives 0; the
# parent of a live instance's object goes (1, object_exists 0), as does an object without any.
# obj_selfdel's user event 0, run by event_perform_object with no instance of it, deletes its own
# object and goes on running.
# expect: 0
# expect: obj_ctl
# expect: 1
# expect: 0
# expect: 1
# expect: 0
# expect: 1
# expect: still running
# expect: 0
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "selfdel_user" selfdel_user
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  object "obj_parent"
  object "obj_child" parent "obj_parent"
  object "obj_empty"
  object "obj_selfdel"
  event other 10 code 1
end
rooms 17
  room "rm_delete"
  instance 2 0 0 100001
  instance 0 0 0 100002
end
strings
asm ctl_create
pushi.e 0
conv.i.v
call.i object_delete 1
call.i show_debug_message 1
popz.v
push.v self.object_index
call.i object_get_name 1
call.i show_debug_message 1
popz.v
pushi.e 1
conv.i.v
call.i object_delete 1
call.i show_debug_message 1
popz.v
pushi.e 1
conv.i.v
call.i object_exists 1
call.i show_debug_message 1
popz.v
pushi.e 3
conv.i.v
call.i object_delete 1
call.i show_debug_message 1
popz.v
pushi.e 3
conv.i.v
call.i object_exists 1
call.i show_debug_message 1
popz.v
pushi.e 10
conv.i.v
pushi.e 7
conv.i.v
pushi.e 4
conv.i.v
call.i event_perform_object 3
popz.v
pushi.e 4
conv.i.v
call.i object_exists 1
call.i show_debug_message 1
popz.v
call.i game_end 0
popz.v
end
asm selfdel_user
pushi.e 4
conv.i.v
call.i object_delete 1
call.i show_debug_message 1
popz.v
push.s "still running"
conv.s.v
call.i show_debug_message 1
popz.v
end
