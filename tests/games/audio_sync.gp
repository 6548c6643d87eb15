# A sync group in a running game, on its own thread. Group 0 loops two compressed layers of
# different lengths (the 0.5 s ramp and the 0.2 s tone, kept compressed in AUDO); it is not
# playing until started, then it is. An id that names no group has no track position (-1); a
# second group without sounds does not start. Half a second in, the group's position has moved
# and a second start is refused with its line (printed by the tick behind the group's id); then
# the group is stopped and destroyed, and its id names nothing any more.
# fixture: ramp.ogg
# fixture: pulse.ogg
# expect: 0
# expect: 0
# expect: 1
# expect: 0
# expect: 0
# expect: 1
# expect: -1
# expect: 1
# expect: 0
# expect: 0
# expect: moving
# expect: 0
# expect: 0
# expect: 0
# expect: -1
# expect: ###game_end###0
# no-other: ^ERROR
# expect-debug: ThreadIndex:(0): OggSyncThread already playing, ignoring new play request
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
  sound "snd_ramp" kind 102 audio 0
  sound "snd_pulse" kind 102 audio 1
end
audio
  file ramp.ogg
  file pulse.ogg
end
objects 17
  object "obj_player"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_sync" speed 60
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 1
  conv.i.v
  call.i audio_create_sync_group 1
  pop.v.v global.g
  pushg.v g
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushg.v g
  call.i audio_play_in_sync_group 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v g
  call.i audio_play_in_sync_group 2
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i audio_sync_group_is_playing 1
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i audio_start_sync_group 1
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i audio_sync_group_is_playing 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  call.i audio_sync_group_get_track_pos 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_create_sync_group 1
  pop.v.v global.e
  pushg.v e
  call.i show_debug_message 1
  popz.v
  pushg.v e
  call.i audio_start_sync_group 1
  popz.v
  pushg.v e
  call.i audio_sync_group_is_playing 1
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i audio_sync_group_debug 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pop.v.v global.frames
end
asm step
  pushg.v frames
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.frames
  pushg.v frames
  pushi.e 30
  conv.i.v
  set.v.v eq
  bf not30
  pushg.v g
  call.i audio_sync_group_get_track_pos 1
  pushi.e 0
  conv.i.v
  set.v.v gt
  bf notmoving
  push.s "moving"
  conv.s.v
  call.i show_debug_message 1
  popz.v
notmoving:
  pushg.v g
  call.i audio_start_sync_group 1
  popz.v
not30:
  pushg.v frames
  pushi.e 40
  conv.i.v
  set.v.v eq
  bf not40
  pushg.v g
  call.i audio_stop_sync_group 1
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i audio_sync_group_is_playing 1
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i audio_destroy_sync_group 1
  call.i show_debug_message 1
  popz.v
  pushg.v g
  call.i audio_sync_group_get_track_pos 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not40:
end
