# A game with Steam app id 250 and no Steam client library beside the player: steam_appid.txt
# beside the player holds exactly "250", the failed load is reported in order, and the game runs
# on without Steam.
# steam: none
# expect-debug: steamfile:
# expect-debug: Steam_Init
# expect-debug: ERROR: Failed to load steam_api.dll error 0
# expect-debug: Failed LoadSteamLib() call: Error loading steam_api.dll
# expect-debug: SteamInit failed: Error loading steam_api.dll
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
