# The keyboard and mouse builtins in a running game with no device input: the no-key and any-key
# pseudo codes, out-of-range codes, the key map, and synthesised keys that reach the key sets one
# step later while the direct check sees them at once (also right after io_clear).
# run-for: 20
# expect: Entering main loop.
# expect: [ 1,0,0,0,0,1,1,0,0,1,0,0,0 ]
# expect: [ 66,300,256,67 ]
# expect: [ 1,0,0,1,1,1,0,1 ]
# expect: [ 0,0,1 ]
# expect: [ 65 ]
# expect: [ 1,1,0,1 ]
# expect: [ 0,1,1 ]
# expect: [ 1,1 ]
# expect: [ 0 ]
# expect: ###game_end###0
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
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_input"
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
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf not1
  pushi.e 1
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 0
  conv.i.v
  call.i keyboard_check_direct 1
  call.i mouse_wheel_up 0
  pushi.e 0
  conv.i.v
  call.i mouse_check_button_pressed 1
  pushi.e 6
  conv.i.v
  call.i mouse_check_button 1
  pushi.e -1
  conv.i.v
  call.i mouse_check_button 1
  pushi.e 0
  conv.i.v
  call.i mouse_check_button 1
  pushi.e 0
  conv.i.v
  call.i keyboard_check_released 1
  pushi.e 300
  conv.i.v
  call.i keyboard_check_pressed 1
  pushi.e -1
  conv.i.v
  call.i keyboard_check 1
  pushi.e 256
  conv.i.v
  call.i keyboard_check 1
  pushi.e 1
  conv.i.v
  call.i keyboard_check 1
  pushi.e 0
  conv.i.v
  call.i keyboard_check 1
  call.i "@@NewTXLArray@@" 13
  call.i show_debug_message 1
  popz.v
  pushi.e 66
  conv.i.v
  pushi.e 65
  conv.i.v
  call.i keyboard_set_map 2
  popz.v
  pushi.e 67
  conv.i.v
  pushi.e 256
  conv.i.v
  call.i keyboard_set_map 2
  popz.v
  pushi.e 67
  conv.i.v
  call.i keyboard_get_map 1
  pushi.e 256
  conv.i.v
  call.i keyboard_get_map 1
  pushi.e 300
  conv.i.v
  call.i keyboard_get_map 1
  pushi.e 65
  conv.i.v
  call.i keyboard_get_map 1
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  pushi.e 65
  conv.i.v
  call.i keyboard_key_press 1
  popz.v
  b done
not1:
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf not2
  pushi.e 1
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 66
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 65
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 66
  conv.i.v
  call.i keyboard_check_pressed 1
  pushi.e 1
  conv.i.v
  call.i keyboard_check 1
  pushi.e 0
  conv.i.v
  call.i keyboard_check 1
  pushi.e 65
  conv.i.v
  call.i keyboard_check 1
  pushi.e 66
  conv.i.v
  call.i keyboard_check 1
  call.i "@@NewTXLArray@@" 8
  call.i show_debug_message 1
  popz.v
  call.i io_clear 0
  popz.v
  pushi.e 1
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 1
  conv.i.v
  call.i keyboard_check 1
  pushi.e 66
  conv.i.v
  call.i keyboard_check 1
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  call.i keyboard_unset_map 0
  popz.v
  pushi.e 65
  conv.i.v
  call.i keyboard_get_map 1
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  pushi.e 65
  conv.i.v
  call.i keyboard_key_release 1
  popz.v
  pushi.e 90
  conv.i.v
  call.i keyboard_key_press 1
  popz.v
  b done
not2:
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf not3
  pushi.e 90
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 65
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 65
  conv.i.v
  call.i keyboard_check_released 1
  pushi.e 90
  conv.i.v
  call.i keyboard_check 1
  call.i "@@NewTXLArray@@" 4
  call.i show_debug_message 1
  popz.v
  pushi.e 90
  conv.i.v
  call.i keyboard_clear 1
  popz.v
  pushi.e 90
  conv.i.v
  call.i keyboard_check_direct 1
  pushi.e 0
  conv.i.v
  call.i keyboard_check 1
  pushi.e 90
  conv.i.v
  call.i keyboard_check 1
  call.i "@@NewTXLArray@@" 3
  call.i show_debug_message 1
  popz.v
  pushi.e 90
  conv.i.v
  call.i keyboard_key_release 1
  popz.v
  pushi.e -1
  conv.i.v
  call.i mouse_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i mouse_clear 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i device_mouse_dbclick_enable 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i browser_input_capture 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i keyboard_virtual_show 4
  popz.v
  pushi.e 1
  conv.i.v
  call.i keyboard_set_numlock 1
  popz.v
  b done
not3:
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf done
  pushi.e 144
  conv.i.v
  call.i keyboard_check_pressed 1
  call.i keyboard_get_numlock 0
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i keyboard_set_numlock 1
  popz.v
  call.i keyboard_get_numlock 0
  call.i "@@NewTXLArray@@" 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
