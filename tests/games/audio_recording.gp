# Recording from a capture device in a running game, through SDL's disk driver: its one capture
# device reads a raw file of 16-bit samples at 16,000 a second. Before audio_get_recorder_count
# the device list is empty, so device 0 is "no longer attached" to the info and "not available" to
# a start, and device 1 is "not available" and "out of range". The game writes a ramp of 30,000
# samples (1, 2, ... 30000) into the save area, where the driver reads it, lists the devices (one)
# and reads the device's map, starts recording on channel 0 and is refused a second start. The
# samples come in events of subtype 73 ("buffer_id", "channel_index", "data_len") about ten times
# a second, each buffer (a fast one, read by bytes) copied after the ones before it. Joined they
# hold the ramp in order, nothing lost or repeated, then silence. The ramp lasts about two seconds
# and the game waits for the whole of it and for a second event: a busy machine can hold the first
# frame back until the whole ramp is waiting (it then comes in one event, and the silence after it
# in the next). With the whole ramp in and a second event, the channel is stopped, started again on
# channel 0 and stopped; a channel that never recorded is refused.
# env: SDL_AUDIODRIVER=disk
# env: SDL_DISKAUDIOFILEIN=@WORK@/data-home/ramp.raw
# env: SDL_DISKAUDIOFILE=/dev/null
# expect: -1
# expect: -1
# expect: -1
# expect: -1
# expect: 1
# expect: System audio capture device
# expect: 0
# expect: 4
# expect: 16000
# expect: 0
# expect: 0
# expect: -1
# expect: 1
# expect: 0
# expect: several
# expect: 0
# expect: 0
# expect: 0
# expect: -1
# expect: ###game_end###0
# no-other: ^ERROR
# expect-debug: audio_get_recorder_info: device 0 no longer attached
# expect-debug: audio_start_recording: device 0 not available
# expect-debug: audio_get_recorder_info: device 1 not available
# expect-debug: audio_start_recording: device 1 out of range
# expect-debug: audio_start_recording: device 0 already recording
# expect-debug: audio_stop_recording : recorder 2 is not currently recording
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
options words
  flags 2
end
codes 17
  entry "create" create
  entry "step" step
  entry "recorded" recorded
end
variables 17
  globals 14
end
functions 17
end
objects 17
  object "obj_recorder"
  event create code 0
  event step code 1
  event other 73 code 2
end
rooms 17
  room "rm_record" speed 60
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  call.i audio_get_recorder_info 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_start_recording 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_get_recorder_info 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_start_recording 1
  call.i show_debug_message 1
  popz.v
; the ramp: 30,000 signed 16-bit samples 1, 2, ... in a fixed buffer, saved as ramp.raw
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  push.i 60000
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  pushi.e 1
  pop.v.i global.i
fill:
  pushg.v i
  push.i 30000
  conv.i.v
  set.v.v le
  bf filled
  pushg.v i
  pushi.e 4
  conv.i.v
  pushg.v b
  call.i buffer_write 3
  popz.v
  pushg.v i
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.i
  b fill
filled:
  push.s "ramp.raw"
  conv.s.v
  pushg.v b
  call.i buffer_save 2
  popz.v
  pushg.v b
  call.i buffer_delete 1
  popz.v
  call.i audio_get_recorder_count 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_get_recorder_info 1
  pop.v.v global.info
  push.s "name"
  conv.s.v
  pushg.v info
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "index"
  conv.s.v
  pushg.v info
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "data_format"
  conv.s.v
  pushg.v info
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "sample_rate"
  conv.s.v
  pushg.v info
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "channels"
  conv.s.v
  pushg.v info
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  push.i 200000
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.joined
  pushi.e 0
  pop.v.i global.total
  pushi.e 0
  pop.v.i global.bad
  pushi.e 0
  pop.v.i global.events
  pushi.e 0
  pop.v.i global.frames
  pushi.e 0
  conv.i.v
  call.i audio_start_recording 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_start_recording 1
  call.i show_debug_message 1
  popz.v
end
asm recorded
  push.s "channel_index"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 0
  conv.i.v
  set.v.v eq
  bt channel_ok
  pushg.v bad
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.bad
channel_ok:
  push.s "data_len"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v global.len
; the buffer (readable only by bytes) copied after the ones before it
  pushg.v total
  pushg.v joined
  pushg.v len
  pushi.e 0
  conv.i.v
  push.s "buffer_id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i buffer_copy 5
  popz.v
  pushg.v total
  pushg.v len
  add.v.v
  pop.v.v global.total
  pushg.v events
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.events
end
asm step
  pushg.v frames
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.frames
; done once the whole ramp's bytes are in and a second delivery has come, or after ten seconds at
; the room's speed
  pushg.v total
  push.i 60000
  conv.i.v
  set.v.v ge
  bf not_done
  pushg.v events
  pushi.e 1
  conv.i.v
  set.v.v gt
  bt finish
not_done:
  pushg.v frames
  push.i 600
  conv.i.v
  set.v.v lt
  bt waiting
finish:
; the joined samples: the ramp 1 ... 30000 in order, then silence
  pushi.e 0
  pop.v.i global.k
check:
  pushg.v k
  pushg.v total
  set.v.v lt
  bf checked
  pushi.e 4
  conv.i.v
  pushg.v k
  pushg.v joined
  call.i buffer_peek 3
  pop.v.v global.v
  pushi.e 0
  pop.v.i global.want
  pushg.v k
  push.i 60000
  conv.i.v
  set.v.v lt
  bf compare
  pushg.v k
  pushi.e 2
  conv.i.v
  div.v.v
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.want
compare:
  pushg.v v
  pushg.v want
  set.v.v eq
  bt next_sample
  pushg.v bad
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.bad
next_sample:
  pushg.v k
  pushi.e 2
  conv.i.v
  add.v.v
  pop.v.v global.k
  b check
checked:
  pushg.v total
  push.i 60000
  conv.i.v
  set.v.v ge
  conv.b.v
  call.i show_debug_message 1
  popz.v
  pushg.v bad
  call.i show_debug_message 1
  popz.v
  pushg.v events
  pushi.e 1
  conv.i.v
  set.v.v gt
  bf few
  push.s "several"
  conv.s.v
  call.i show_debug_message 1
  popz.v
few:
  pushi.e 0
  conv.i.v
  call.i audio_stop_recording 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_start_recording 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_stop_recording 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i audio_stop_recording 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
waiting:
end
