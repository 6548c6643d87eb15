# Gamepads as a game sees them with no pad plugged in: twelve idle slots (four XInput-style, eight
# more), no GUID on an XInput-style slot, the out-of-range text beyond the table, a dead zone of 1
# accepted and 1.5 refused with the game's runtime error.
# expect: count 12
# expect: guid none
# expect: far device index out of range
# expect: connected 0
# expect: deadzone 1
# expect: Axis dead zone is outside the accepted range
# exit: 1
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
end
functions 17
end
rooms 17
  room "rm_pads" code 0
end
strings
asm room_code
  push.s "count "
  conv.s.v
  call.i gamepad_get_device_count 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "guid "
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i gamepad_get_guid 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "far "
  conv.s.v
  pushi.e 99
  conv.i.v
  call.i gamepad_get_guid 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "connected "
  conv.s.v
  pushi.e 4
  conv.i.v
  call.i gamepad_is_connected 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i gamepad_set_axis_deadzone 2
  popz.v
  push.s "deadzone "
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i gamepad_get_axis_deadzone 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.d 1.5
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i gamepad_set_axis_deadzone 2
  popz.v
end
