# The mapping and option builtins as a game sees them, with the DirectInput-style pads switched
# off: four slots; the 47 built-in rows, the last one of the built-in text first; a file of two
# good rows, a comment and a line without commas adds two (the newest row first) and names the
# line it could not read; an option read gives undefined and names the option and the pad; with
# no joystick subsystem (headless) there is no support, and the warning comes once.
# args: -nodirectinput
# script-line: pads.txt g1,One,a:b0
# script-line: pads.txt # a comment,with,commas
# script-line: pads.txt no commas here
# script-line: pads.txt g2,Two,b:b1,platform:Linux
# expect: count 4
# expect: supported 0
# expect: rows 47
# expect: first 7e050920000000000000504944564944,Nintendo Switch Pro Controller,platform:Windows,
# expect: added 2
# expect: rows 49
# expect: first g2,Two,platform:linux,b:b1,
# expect: Could not get option 'x' for gamepad 0.
# expect: option undefined
# expect-debug: Unable to parse mapping string - no commas here
# expect-debug: !!!!! SDL joystick not found. Gamepad support disabled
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
  push.s "supported "
  conv.s.v
  call.i gamepad_is_supported 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "rows "
  conv.s.v
  call.i gamepad_get_hardware_mappings 0
  push.s "\n"
  conv.s.v
  call.i string_count 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "first "
  conv.s.v
  call.i gamepad_get_hardware_mappings 0
  push.s "\n"
  conv.s.v
  call.i string_pos 2
  pushi.e 1
  conv.i.v
  sub.v.v
  pushi.e 1
  conv.i.v
  call.i gamepad_get_hardware_mappings 0
  call.i string_copy 3
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "added "
  conv.s.v
  push.s "pads.txt"
  conv.s.v
  call.i gamepad_add_hardware_mapping_from_file 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "rows "
  conv.s.v
  call.i gamepad_get_hardware_mappings 0
  push.s "\n"
  conv.s.v
  call.i string_count 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "first "
  conv.s.v
  call.i gamepad_get_hardware_mappings 0
  push.s "\n"
  conv.s.v
  call.i string_pos 2
  pushi.e 1
  conv.i.v
  sub.v.v
  pushi.e 1
  conv.i.v
  call.i gamepad_get_hardware_mappings 0
  call.i string_copy 3
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "option "
  conv.s.v
  push.s "x"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i gamepad_get_option 2
  call.i typeof 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i gamepad_button_check 2
  popz.v
end
