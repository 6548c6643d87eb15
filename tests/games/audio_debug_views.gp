# The audio debug builtins and the overlay's audio views in a running, drawing game started with
# "-audiodebug" (the audio library's view from the first frame). A looping tone plays. The
# deprecated music builtins only write their lines: audio_music_is_playing answers 0,
# audio_play_music nothing. MCI_command answers an empty text and says once that this platform
# has no multimedia command interface. audio_sync_group_debug(0) then switches the overlay to the
# sync-group view alone for ten frames (group 0 does not exist: its count line is drawn), and
# audio_debug(1) back to the library's view, with the playing source's row, for ten more.
# args: -audiodebug
# expect: 0
# expect: undefined
# expect: undefined
# expect: string
# expect: 0
# expect: 0
# expect: 0
# expect: 1
# expect: ###game_end###0
# no-other: ^ERROR
# expect-debug: audio_music_is_playing :: deprecated function
# expect-debug: audio_play_music :: deprecated function
# expect-debug: audio_music_gain :: deprecated function
# expect-debug: MCI_command: no multimedia command interface on this platform ("play song")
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
  globals 2
end
functions 17
end
sounds
  sound "snd_tone" kind 0 audio 0
end
audio
  wave 1 16 48000 4800 100
end
objects 17
  object "obj_debug"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_debug" speed 60
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i audio_play_sound 3
  pop.v.v global.voice
  call.i audio_music_is_playing 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i audio_play_music 2
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i audio_music_gain 2
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  push.s "play song"
  conv.s.v
  call.i MCI_command 1
  call.i typeof 1
  call.i show_debug_message 1
  popz.v
  push.s "status song mode"
  conv.s.v
  call.i MCI_command 1
  call.i string_length 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_sync_group_debug 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.frames
end
asm step
  pushg.v frames
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.frames
  pushg.v frames
  pushi.e 10
  conv.i.v
  set.v.v eq
  bf not10
  pushi.e 1
  conv.i.v
  call.i audio_debug 1
  call.i show_debug_message 1
  popz.v
not10:
  pushg.v frames
  pushi.e 20
  conv.i.v
  set.v.v eq
  bf not20
  pushg.v voice
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not20:
end
