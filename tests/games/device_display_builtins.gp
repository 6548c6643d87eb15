# The device, display and virtual-key builtins in a running game (the offscreen driver has no
# display DPI, so 96). In the second step: raw positions of devices 10 and -1 are 0 (and through
# the Ondrel_ name); the GUI mapping of device -1 is undefined; tilt and keypad answer 0; the first
# virtual key is 1, deleting it frees the record and the next is 1 again; display_set_gui_size
# gives the GUI width 300, and after display_set_gui_maximise it is the application surface's
# width (640, the room's).
# run-for: 20
# expect: Entering main loop.
# expect: [ 0,0,0,undefined,96,96,0,0,0,1,1,640,1,300 ]
# expect: ###game_end###0
# no-other: ^\[
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 2
  instances 0
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_device"
  instance 0 10 10 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.frame
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf done
  ; last element first: the GUI width set, then after maximising the surface's width
  pushi.e 200
  conv.i.v
  push.i 300
  conv.i.v
  call.i display_set_gui_size 2
  popz.v
  call.i display_get_gui_width 0
  call.i display_set_gui_maximise 0
  popz.v
  push.v builtin.application_surface
  call.i surface_get_width 1
  call.i display_get_gui_width 0
  set.v.v eq
  conv.b.v
  call.i display_get_gui_width 0
  ; delete 1, then add again
  pushi.e 65
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i virtual_key_add 5
  pop.v.v global.first
  pushg.v first
  call.i virtual_key_delete 1
  popz.v
  pushi.e 66
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i virtual_key_add 5
  pushg.v first
  call.i device_is_keypad_open 0
  call.i device_get_tilt_z 0
  call.i device_get_tilt_x 0
  call.i display_get_dpi_y 0
  call.i display_get_dpi_x 0
  pushi.e -1
  conv.i.v
  call.i device_mouse_x_to_gui 1
  pushi.e 10
  conv.i.v
  call.i Ondrel_MouseYRaw 1
  pushi.e -1
  conv.i.v
  call.i device_mouse_raw_x 1
  pushi.e 10
  conv.i.v
  call.i device_mouse_raw_x 1
  call.i "@@NewTXLArray@@" 14
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
