# A library lacking SteamAPI_UnregisterCallResult beside the executable wins over a whole one beside
# the game's data file: the executable's directory is looked at first. Steam stays off and the
# builtins answer their not-initialised values.
# steam: partial
# steam-lib: full .
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# expect-debug: ERROR: Failed to find function SteamAPI_UnregisterCallResult error 0
# expect-debug: Failed LoadSteamLib() call: Failed to find steam api functions
# expect-debug: SteamInit failed: Failed to find steam api functions
# expect-in: steam_calls.log unload
# expect: 0
# expect: -1
# expect: -1
# expect: -1
# expect: Not shutting down steam as it is not initialised
# no-other: ^Steam_Shutdown
# exit: 0
header GEN8
  version 17
  steam 250
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
end
functions 17
end
rooms 17
  room "rm_only" code 0
end
strings
asm room_code
  call.i steam_initialised 0
  call.i show_debug_message 1
  popz.v
  call.i steam_is_user_logged_on 0
  call.i show_debug_message 1
  popz.v
  call.i steam_get_app_id 0
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  push.s "top"
  conv.s.v
  call.i steam_upload_score 2
  call.i show_debug_message 1
  popz.v
end
