# "-playback" of a file that does not exist freezes the live input: the swap never runs, so key
# 65, pressed through the window in the first step, never reaches the key sets (without the
# switch it is down from the second step on).
# args: -playback nothere.rec
# run-for: 20
# expect: Entering main loop.
# expect: [ 0,0 ]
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
  room "rm_frozen"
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
  pushi.e 65
  conv.i.v
  call.i keyboard_key_press 1
  popz.v
  b done
not1:
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf done
  pushi.e 65
  conv.i.v
  call.i keyboard_check_pressed 1
  pushi.e 65
  conv.i.v
  call.i keyboard_check 1
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
