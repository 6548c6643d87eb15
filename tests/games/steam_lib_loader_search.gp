# No Steam client library beside the executable or the data file: the dynamic loader's own search
# (here LD_LIBRARY_PATH) finds it, and Steam starts.
# steam: none
# steam-lib: full lib
# env: LD_LIBRARY_PATH=@WORK@/lib
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# expect-debug: LoadSteamLib and _steamInit both ok
# expect-in: steam_calls.log SteamAPI_InitSafe()
# expect-in: steam_calls.log GetAppID()
# expect-in: steam_calls.log SteamAPI_Shutdown()
# expect-in: steam_calls.log unload
# expect: 1
# expect: 1
# expect: 250
# expect: Steam_Shutdown9
# no-other: ^Not shutting down steam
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
end
