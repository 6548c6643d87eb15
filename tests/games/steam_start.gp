# A good Steam start: every interface is taken, the five feature starts are announced, Steam is
# initialised while the builtins register and the game sees it; each frame lets the library run
# its callbacks; the shutdown runs its nine steps and unloads the library.
# steam: full
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# run-for: 20
# expect-debug: Steam - SteamAPI_InitSafe
# expect-debug: Steam - SteamClient()->SetWarningMessageHook()
# expect-debug: Steam - Steam_UserStats_Init()
# expect-debug: Steam - Steam_RemoteStorage_Init()
# expect-debug: Steam - Steam_Screenshots_Init()
# expect-debug: Steam - Steam_Friends_Init()
# expect-debug: Steam - Steam_UGC_Init()
# expect-debug: g_bSteamInitialised being set to trueSteam_Init
# expect-debug: LoadSteamLib and _steamInit both ok
# expect-in: steam_calls.log GetISteamUser(SteamUser018)
# expect-in: steam_calls.log GetISteamVideo(STEAMVIDEO_INTERFACE_V001)
# expect-in: steam_calls.log SetWarningMessageHook()
# expect-in: steam_calls.log SteamAPI_RunCallbacks() 1
# expect-in: steam_calls.log SteamAPI_Shutdown()
# expect-in: steam_calls.log unload
# expect: 1
# expect: Steam_Shutdown1
# expect: Steam_Shutdown2
# expect: Steam_Shutdown3
# expect: Steam_Shutdown4
# expect: Steam_Shutdown5
# expect: Steam_Shutdown6
# expect: Steam_Shutdown7
# expect: Steam_Shutdown8
# expect: Steam_Shutdown9
# no-other: ^Steam_Shutdown
# no-other: ^Not shutting down steam
# bytes: bin/steam_appid.txt 323530
# exit: 0
header GEN8
  version 17
  steam 250
  rooms 0
end
codes 17
  entry "room_code" room_code
  entry "step" step
end
variables 17
  instances 0
end
functions 17
end
objects 17
  object "obj_ender"
  event step code 1
end
rooms 17
  room "rm_only" code 0
  instance 0 0 0 100001
end
strings
asm room_code
  call.i steam_initialised 0
  call.i show_debug_message 1
  popz.v
end
asm step
  call.i game_end 0
  popz.v
end
