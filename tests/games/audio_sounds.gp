# Sounds from "SOND" and "AUDO" play on the real output device (headless: SDL's dummy driver).
# A 0.2-second WAVE tone (sound 0) plays as voice 400001 and is heard to its end: the step event
# polls it until the mixer has played it out, however long the frames take. The compressed sound
# (2) takes voice 400002 and is playing while its decode thread finds that its bytes are not Ogg
# Vorbis, which the tick reports behind the thread's index (source 1: thread 1); an unknown
# sound answers 0. A looping WAVE (1) plays on emitter 0 (x = +100 as it reads back; emitter 9
# does not exist) as voice 400003 until audio_stop_sound silences it. An unknown falloff model is
# refused with its line.
# expect: 1
# expect: 1
# expect: snd_tone
# expect: 0.20
# expect: 400001
# expect: 1
# expect: 400002
# expect: 1
# expect: 0
# expect: 0
# expect: 100
# expect: 0
# expect: 400003
# expect: snd_loop
# expect: ended
# expect: 1
# expect: 0
# expect: ###game_end###0
# expect-debug: Audio_Load()
# expect-debug: Audio_WAVs()
# expect-debug: Error: no sound exists for soundid 9
# expect-debug: Attempting to set audio falloff to unknown model
# expect-debug: ThreadIndex:(1): ov_open_callbacks error -132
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
end
variables 17
  globals 3
end
functions 17
end
sounds
  sound "snd_tone" kind 0 file "tone.wav" audio 0
  sound "snd_loop" kind 101 file "loop.wav" audio 1 volume 0.5
  sound "snd_music" kind 102 file "music.ogg" audio 2
end
audio
  wave 1 16 48000 9600 16384
  wave 2 16 44100 4410 8192
  hex 4f676753 0002
end
objects 17
  object "obj_player"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_audio" speed 60
  instance 0 0 0 100001
end
strings
asm create
  call.i audio_system 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_exists 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_get_name 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_sound_length 1
  call.i show_debug_message 1
  popz.v
  ; the tone: voice 400001, playing
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i audio_play_sound 3
  pop.v.v global.v
  pushg.v v
  call.i show_debug_message 1
  popz.v
  pushg.v v
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
  ; the compressed sound: a voice id, playing until its decode thread gives up
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i audio_play_sound 3
  pop.v.v global.c
  pushg.v c
  call.i show_debug_message 1
  popz.v
  pushg.v c
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
  ; no such sound
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 9
  conv.i.v
  call.i audio_play_sound 3
  call.i show_debug_message 1
  popz.v
  ; the loop on an emitter at x = +100
  call.i audio_emitter_create 0
  pop.v.v global.e
  pushg.v e
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  pushg.v e
  call.i audio_emitter_position 4
  popz.v
  pushg.v e
  call.i audio_emitter_get_x 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  call.i audio_emitter_exists 1
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  call.i audio_falloff_set_model 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v e
  call.i audio_play_sound_on 4
  call.i show_debug_message 1
  popz.v
  push.i 400003
  conv.i.v
  call.i audio_get_name 1
  call.i show_debug_message 1
  popz.v
end
asm step
  pushg.v v
  call.i audio_is_playing 1
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf playing
  push.s "ended"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.i 400003
  conv.i.v
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
  push.i 400003
  conv.i.v
  call.i audio_stop_sound 1
  popz.v
  push.i 400003
  conv.i.v
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
playing:
end
