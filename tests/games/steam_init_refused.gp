# Steam refuses to start (SteamAPI_InitSafe answers false, as when the client is not running): no
# interface is taken, no feature starts, the library is unloaded and the shutdown has nothing to
# do.
# steam: full
# script-line: scenario.txt init_safe 0
# env: TARVEX_FAKE_STEAM=@WORK@/scenario.txt
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# expect-debug: Steam - SteamAPI_InitSafe
# expect-debug: SteamAPI_InitSafe() failed
# expect-debug: SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)
# expect-in: steam_calls.log SteamAPI_InitSafe()
# expect-in: steam_calls.log unload
# expect: 0
# expect: Not shutting down steam as it is not initialised
# bytes: bin/steam_appid.txt 323530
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
