# With "-noaudio" the sound system stays off, and still the start-up announces it once: the
# system event "audio_system_status" / "available" reaches the instance, which ends the game.
# args: -noaudio
# expect: audio_system_status
# expect: available
# expect: ###game_end###0
# no-other: ^audio_system_status
# exit: 0
# run-for: 10
header GEN8
  version 17
  rooms 0
end
options words
  flags 2
end
codes 17
  entry "system" system
end
variables 17
end
functions 17
end
objects 17
  object "obj_quiet"
  event other 75 code 0
end
rooms 17
  room "rm_quiet"
  instance 0 0 0 100001
end
strings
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
  call.i game_end 0
  popz.v
end
