# A click through the player's window is a tap. A native library pushes SDL mouse events into the
# window's queue: the mouse moves onto the button and presses there in frame 2, and releases in
# frame 3; the gesture step of the next frame sees the touch, and the one after the release raises
# tap on the button under the point (the instance form), then on every instance of an object with
# the global tap (the controller and the button's twin far away). event_data is the tap's map
# during both and -1 outside; the map's room position is where mouse_x and mouse_y put the point. The gesture settings builtins answer in a newer-format game: the
# double-tap time reads 0.1 s, then 0.3 s once set; a flag of 0.4 turns tap counting off.
# fixture: libsdlinput_x64.so
# run-for: 20
# expect: Entering main loop.
# expect: [ "pushed",1,1,1 ]
# expect: [ "tap","obj_button",1,0,104,100,0,0,104,0,1 ]
# expect: [ "global","obj_ctl",1,104,1 ]
# expect: [ "global","obj_twin",1,104,1 ]
# expect: [ "settings",0.10,0.30,0 ]
# expect: [ "after",-1 ]
# expect: ###game_end###0
# no-other: ^\[ "
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "tap" tap
  entry "global_tap" global_tap
end
variables 17
  globals 2
  instances 2
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
  event gesture 64 code 3
  object "obj_button" sprite 0
  event gesture 0 code 2
  object "obj_twin" sprite 0
  event gesture 64 code 3
end
rooms 17
  room "rm_tap" speed 60 width 1024 height 768
  instance 0 0 0 100001
  instance 1 96 96 100002
  instance 2 600 600 100003
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "push_mouse"
  conv.s.v
  push.s "sdlinput.dll"
  conv.s.v
  call.i external_define 8
  pop.v.v global.push
end
asm ctl_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf not2
  pushi.e 0
  pop.v.i self.p
  push.s "pushed"
  pushi.e 0
  pop.v.s self.p[]
  pushi.e 100
  conv.i.v
  pushi.e 104
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v push
  call.i external_call 4
  pushi.e 1
  pop.v.v self.p[]
  pushi.e 100
  conv.i.v
  pushi.e 104
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v push
  call.i external_call 4
  pushi.e 2
  pop.v.v self.p[]
  b done
not2:
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf not3
  pushi.e 100
  conv.i.v
  pushi.e 104
  conv.i.v
  pushi.e 2
  conv.i.v
  pushg.v push
  call.i external_call 4
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  b done
not3:
  pushg.v frame
  pushi.e 12
  conv.i.v
  set.v.v eq
  bf done
  pushi.e 0
  pop.v.i self.p
  push.s "settings"
  pushi.e 0
  pop.v.s self.p[]
  call.i gesture_get_double_tap_time 0
  pushi.e 1
  pop.v.v self.p[]
  push.d 0.3
  conv.d.v
  call.i gesture_double_tap_time 1
  popz.v
  call.i gesture_get_double_tap_time 0
  pushi.e 2
  pop.v.v self.p[]
  push.d 0.4
  conv.d.v
  call.i gesture_tap_count 1
  popz.v
  call.i gesture_get_tap_count 0
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "after"
  pushi.e 0
  pop.v.s self.p[]
  pushb.v event_data
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm tap
  pushi.e 0
  pop.v.i self.q
  push.s "tap"
  pushi.e 0
  pop.v.s self.q[]
  push.v self.object_index
  call.i object_get_name 1
  pushi.e 1
  pop.v.v self.q[]
  push.s "gesture"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.q[]
  push.s "touch"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.q[]
  push.s "rawposX"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 4
  pop.v.v self.q[]
  push.s "rawposY"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 5
  pop.v.v self.q[]
  push.s "posX"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushb.v mouse_x
  sub.v.v
  pushi.e 6
  pop.v.v self.q[]
  push.s "posY"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushb.v mouse_y
  sub.v.v
  pushi.e 7
  pop.v.v self.q[]
  push.s "rawstartposX"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 8
  pop.v.v self.q[]
  push.s "rawdiffX"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 9
  pop.v.v self.q[]
  push.s "tapcount"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 10
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
end
asm global_tap
  pushi.e 0
  pop.v.i self.q
  push.s "global"
  pushi.e 0
  pop.v.s self.q[]
  push.v self.object_index
  call.i object_get_name 1
  pushi.e 1
  pop.v.v self.q[]
  push.s "gesture"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.q[]
  push.s "rawposX"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.q[]
  push.s "tapcount"
  conv.s.v
  pushb.v event_data
  call.i ds_map_find_value 2
  pushi.e 4
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
end
