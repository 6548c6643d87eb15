# The input replay in a running game. The first step starts a recording of the keyboard
# (gxc_record_input_playback(4)) and draws two random numbers; the recording takes the frames of
# the second and third steps, and the third saves it to "replay.bin" in the save area and plays it
# back at once: the random generator is back where the recording began, so the next two draws
# repeat the first two. The two frames play in the fourth and fifth steps; the sixth finds the
# stream's end (90 header bytes and two frames of 773 words) and posts the system event
# {"type": "ReplayPlaybackStopped"}.
# run-for: 20
# expect: Entering main loop.
# expect: [ 1,1 ]
# expect: ReplayPlaybackStopped
# expect: ###game_end###0
# expect-debug: Found input playback of 2 frames
# expect-debug: Ending playback as we have reached the end of the buffer 6274
# exists: data-home/replay.bin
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
  entry "system" system
end
variables 17
  globals 3
  instances 0
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
  event other 75 code 2
end
rooms 17
  room "rm_replay"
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
  pushi.e 4
  conv.i.v
  call.i gxc_record_input_playback 1
  popz.v
  push.i 1000000
  conv.i.v
  call.i irandom 1
  pop.v.v global.r1
  push.i 1000000
  conv.i.v
  call.i irandom 1
  pop.v.v global.r2
  b done
not1:
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf done
  push.s "replay.bin"
  conv.s.v
  call.i gxc_save_input_playback 1
  popz.v
  push.s "replay.bin"
  conv.s.v
  call.i gxc_input_playback 1
  popz.v
  push.i 1000000
  conv.i.v
  call.i irandom 1
  pushg.v r1
  set.v.v eq
  conv.b.v
  push.i 1000000
  conv.i.v
  call.i irandom 1
  pushg.v r2
  set.v.v eq
  conv.b.v
  pop.v.v global.second
  pop.v.v global.first
  pushg.v second
  pushg.v first
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
done:
end
asm system
  ; other system events (a gamepad's arrival) have no "type"
  push.s "type"
  conv.s.v
  push.v builtin.async_load
  call.i ds_map_find_value 2
  push.s "ReplayPlaybackStopped"
  conv.s.v
  set.v.v eq
  bf other
  push.s "type"
  conv.s.v
  push.v builtin.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
other:
end
