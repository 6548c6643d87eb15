# With "-noaudio" the sound system is off for the run: the sounds are still read, but the audio
# builtins leave their results undefined, except audio_system_is_available (1),
# audio_sound_is_playable (0), audio_stop_recording (which still refuses a channel that does not
# record, -1) and MCI_command (an empty text); audio_music_is_playing leaves its 0 undefined. The
# game's end stops nothing and reports nothing.
# args: -noaudio
# expect: undefined
# expect: undefined
# expect: 1
# expect: 0
# expect: undefined
# expect: -1
# expect: undefined
# expect: string
# expect: ###game_end###0
# expect-debug: Audio_Load()
# expect-debug: audio_stop_recording : recorder 0 is not currently recording
# exit: 0
header GEN8
  version 17
  rooms 0
end
options words
  flags 2
end
codes 17
  entry "create" create
end
variables 17
end
functions 17
end
sounds
  sound "snd_tone" kind 0 audio 0
end
audio
  wave 1 16 48000 480 100
end
objects 17
  object "obj_quiet"
  event create code 0
end
rooms 17
  room "rm_quiet"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i audio_play_sound 3
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  call.i audio_system 0
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  call.i audio_system_is_available 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_sound_is_playable 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_get_name 1
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_stop_recording 1
  call.i show_debug_message 1
  popz.v
  call.i audio_music_is_playing 0
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  push.s "status cdaudio mode"
  conv.s.v
  call.i MCI_command 1
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
