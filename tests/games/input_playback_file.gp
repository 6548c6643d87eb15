# "-playback" with "-record" naming the same file: the file is read, not written (it would be
# emptied when opened for writing), one 5,146-byte record per step into the live state, and no
# live input reaches the game: key 75, pressed through the window in the first step, never shows.
# The fixture's two records: "Hi" with key 72 down and pressed and the left button down and
# pressed; then "Hi!" with key 72 released, the button held and the wheel turned up. After the
# file's end the last values stay and only the one-step sets are cleared.
# file: input_playback_file.rec play.rec
# args: -record play.rec -playback play.rec
# run-for: 20
# expect: Entering main loop.
# expect: [ 1,1,0,"Hi",1,1,0,0 ]
# expect: [ 0,0,1,"Hi!",1,0,1,0 ]
# expect: [ 0,0,0,"Hi!",1,0,0,0 ]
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
  globals 1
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
  room "rm_playback"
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
  pushi.e 75
  conv.i.v
  call.i keyboard_check 1
  call.i mouse_wheel_up 0
  pushi.e 1
  conv.i.v
  call.i mouse_check_button_pressed 1
  pushi.e 1
  conv.i.v
  call.i mouse_check_button 1
  push.v builtin.keyboard_string
  pushi.e 72
  conv.i.v
  call.i keyboard_check_released 1
  pushi.e 72
  conv.i.v
  call.i keyboard_check_pressed 1
  pushi.e 72
  conv.i.v
  call.i keyboard_check 1
  call.i "@@NewTXLArray@@" 8
  call.i show_debug_message 1
  popz.v
  pushg.v frame
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf not1
  pushi.e 75
  conv.i.v
  call.i keyboard_key_press 1
  popz.v
not1:
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
