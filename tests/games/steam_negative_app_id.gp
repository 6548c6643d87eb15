# A negative Steam app id (-250) writes no steam_appid.txt and names its magnitude.
# steam: none
# expect-debug: Steam being initialised with appId 250
# expect-debug: SteamInit failed: Error loading steam_api.dll
# absent: bin/steam_appid.txt
# exit: 0
header GEN8
  version 17
  steam 0xFFFFFF06
  rooms 0
end
codes 17
end
variables 17
end
functions 17
end
rooms 17
  room "rm_only"
end
strings
