# Ogg Vorbis in a running game, headless (SDL's dummy driver), through the real decode threads.
# Three sounds share one half-second 22,050 Hz mono file: decoded whole at preparation (its
# length read from the buffer), kept compressed in AUDO, and streamed from the file beside the
# game. A 200 ms gain ramp of the first sound to 0.25 is only recorded at the call (the gain still
# reads 1); the tick moves it and it reads exactly 0.25 once past its end. The compressed and the
# streamed sound play as voices 400001 and 400002 and are playing at once; the step event polls
# them until their decode channels have ended and the tick has freed both voices. The system
# event "audio_system_status" / "available" arrives once after start-up; then the game restarts
# (the list handle tells the runs apart: containers outlive a restart, and so do sound gains),
# plays both again as 400003 and 400004, and the restart brings no second system event.
# fixture: ramp.ogg
# expect: 0.50
# expect: 1
# expect: 400001
# expect: 1
# expect: 400002
# expect: 1
# expect: audio_system_status
# expect: available
# expect: ended
# expect: 0.25
# expect: 0.50
# expect: 0.25
# expect: 400003
# expect: 1
# expect: 400004
# expect: 1
# expect: ended
# expect: 0.25
# expect: ###game_end###0
# no-other: ^audio_system_status
# no-other: ^available
# no-other: ^ended
# expect-debug: Decoding ogg ramp.ogg ...
# exit: 0
# run-for: 30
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
  entry "system" system
end
variables 17
  globals 3
end
functions 17
end
sounds
  sound "snd_whole" kind 103 file "ramp.ogg" audio 0
  sound "snd_packed" kind 102 file "ramp.ogg" audio 0
  sound "snd_stream" kind 1 file "ramp.ogg" audio 0
end
audio
  file ramp.ogg
end
objects 17
  object "obj_player"
  event create code 0
  event step code 1
  event other 75 code 2
end
rooms 17
  room "rm_ogg" speed 60
  instance 0 0 0 100001
end
strings
asm create
  call.i ds_list_create 0
  pop.v.v global.m
  pushi.e 0
  conv.i.v
  call.i audio_sound_length 1
  call.i show_debug_message 1
  popz.v
  ; a gain ramp is only recorded here; the audio tick moves it, frame by frame
  pushi.e 200
  conv.i.v
  push.d 0.25
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i audio_sound_gain 3
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_sound_get_gain 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i audio_play_sound 3
  pop.v.v global.a
  pushg.v a
  call.i show_debug_message 1
  popz.v
  pushg.v a
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i audio_play_sound 3
  pop.v.v global.b
  pushg.v b
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
end
asm step
  pushg.v a
  call.i audio_is_playing 1
  pushg.v b
  call.i audio_is_playing 1
  add.v.v
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf playing
  push.s "ended"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_sound_get_gain 1
  call.i show_debug_message 1
  popz.v
  pushg.v m
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf second
  call.i game_restart 0
  popz.v
  b playing
second:
  call.i game_end 0
  popz.v
playing:
end
asm system
  push.s "event_type"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
end
