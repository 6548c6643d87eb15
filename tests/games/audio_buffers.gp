# Sounds made at run time in a running game, its mixed output captured by SDL's disk driver. A
# buffer sound over 19,200 bytes of 16-bit samples (all 12000) at 48,000 Hz lasts 0.2 s, plays as
# voice 400001 and is heard as a steady run of equal stereo frames. When it has ended a play queue
# (200000) gets three 50 ms buffers (4000, 8000, 16000) and plays them back to back: the capture
# holds the joins with no gap, and each buffer comes back in order with a subtype-74 event
# {"queue_id", "buffer_id", "queue_shutdown": 0}. Then a second queue is freed with two buffers
# still queued: both come back with "queue_shutdown" 1. A missing stream file is refused; a stream
# destroyed cannot be played. Last the buffer sound is freed and its buffer can be deleted.
# fixture: ramp.ogg
# env: SDL_AUDIODRIVER=disk
# env: SDL_DISKAUDIOFILE=@WORK@/mixed.raw
# The buffer sound: 12000 / 32768 on each side at -3 dB (0.25895 as float), 9,000 frames running.
# holds: mixed.raw 2095843e2095843e x9000
# The queue's joins, frame to frame: 4000 then 8000, 8000 then 16000; and each buffer's run.
# holds: mixed.raw d5c6b03dd5c6b03d d5c6b03dd5c6b03d d5c6303ed5c6303e d5c6303ed5c6303e
# holds: mixed.raw d5c6303ed5c6303e d5c6303ed5c6303e d5c6b03ed5c6b03e d5c6b03ed5c6b03e
# holds: mixed.raw d5c6b03dd5c6b03d x2390
# holds: mixed.raw d5c6303ed5c6303e x2390
# holds: mixed.raw d5c6b03ed5c6b03e x2390
# expect: 100000
# expect: 0.20
# expect: 400001
# expect: -1
# expect: 300000
# expect: 1
# expect: 0
# expect: sound ended
# expect: 200000
# expect: 400003
# expect: 200000
# expect: 1
# expect: 0
# expect: 200000
# expect: 2
# expect: 0
# expect: 200000
# expect: 3
# expect: 0
# expect: 1
# expect: 200001
# expect: 4
# expect: 1
# expect: 200001
# expect: 5
# expect: 1
# expect: 1
# expect: 0
# expect: ###game_end###0
# no-other: ^ERROR
# expect-debug: audio_create_stream : could not file file 'missing.ogg'
# expect-debug: create stream 300000
# expect-debug: Error: no sound exists for soundid 300000
# expect-debug: create queue 200000
# expect-debug: create queue 200001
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
  entry "queue" queue
end
variables 17
  globals 13
end
functions 17
end
objects 17
  object "obj_player"
  event create code 0
  event step code 1
  event other 74 code 2
end
rooms 17
  room "rm_buffers" speed 60
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 19200
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  pushi.e 19200
  conv.i.v
  pushi.e 12000
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i buffer_fill 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.i 48000
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v b
  call.i audio_create_buffer_sound 6
  pop.v.v global.s
  pushg.v s
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i audio_sound_length 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v s
  call.i audio_play_sound 3
  pop.v.v global.v
  pushg.v v
  call.i show_debug_message 1
  popz.v
  push.s "missing.ogg"
  conv.s.v
  call.i audio_create_stream 1
  call.i show_debug_message 1
  popz.v
  push.s "ramp.ogg"
  conv.s.v
  call.i audio_create_stream 1
  pop.v.v global.st
  pushg.v st
  call.i show_debug_message 1
  popz.v
  pushg.v st
  call.i audio_destroy_stream 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v st
  call.i audio_play_sound 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.n
  pushi.e 0
  conv.i.v
  pop.v.v global.phase
end
asm step
  pushg.v phase
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf done
  pushg.v v
  call.i audio_is_playing 1
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf done
  pushi.e 1
  conv.i.v
  pop.v.v global.phase
  push.s "sound ended"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.i 48000
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i audio_create_play_queue 3
  pop.v.v global.q
  pushg.v q
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4800
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.qa
  pushi.e 4800
  conv.i.v
  pushi.e 4000
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qa
  call.i buffer_fill 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qa
  pushg.v q
  call.i audio_queue_sound 4
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4800
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.qb
  pushi.e 4800
  conv.i.v
  pushi.e 8000
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qb
  call.i buffer_fill 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qb
  pushg.v q
  call.i audio_queue_sound 4
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4800
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.qc
  pushi.e 4800
  conv.i.v
  pushi.e 16000
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qc
  call.i buffer_fill 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qc
  pushg.v q
  call.i audio_queue_sound 4
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v q
  call.i audio_play_sound 3
  call.i show_debug_message 1
  popz.v
done:
end
asm queue
  push.s "queue_id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "buffer_id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "queue_shutdown"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  pushg.v n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.n
  pushg.v n
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf notthree
  pushi.e 0
  conv.i.v
  push.i 48000
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i audio_create_play_queue 3
  pop.v.v global.q2
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4800
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.qd
  pushi.e 4800
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qd
  call.i buffer_fill 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qd
  pushg.v q2
  call.i audio_queue_sound 4
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4800
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.qe
  pushi.e 4800
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qe
  call.i buffer_fill 5
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v qe
  pushg.v q2
  call.i audio_queue_sound 4
  popz.v
  pushg.v q2
  call.i audio_free_play_queue 1
  call.i show_debug_message 1
  popz.v
notthree:
  pushg.v n
  pushi.e 5
  conv.i.v
  set.v.v eq
  bf notfive
  pushg.v s
  call.i audio_free_buffer_sound 1
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i buffer_delete 1
  popz.v
  pushg.v b
  call.i buffer_exists 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
notfive:
end
