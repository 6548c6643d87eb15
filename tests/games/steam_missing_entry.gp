# A Steam client library without SteamAPI_UnregisterCallResult: that one name is reported, the
# start fails and the library is unloaded again; the game runs without Steam.
# steam: partial
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# expect-debug: ERROR: Failed to find function SteamAPI_UnregisterCallResult error 0
# expect-debug: Failed LoadSteamLib() call: Failed to find steam api functions
# expect-debug: SteamInit failed: Failed to find steam api functions
# expect-in: steam_calls.log unload
# expect: 0
# expect: Not shutting down steam as it is not initialised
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
end
