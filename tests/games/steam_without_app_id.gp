# A game without a Steam app id never touches Steam: no steam_appid.txt is written beside the
# player, steam_initialised answers 0 and the other Steam builtins their not-initialised values
# (-1, the 64-bit -1, ""), and the shutdown only says Steam was never started.
# steam: full
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# expect: 0
# expect: -1
# expect: -1
# expect: 
# expect: Not shutting down steam as it is not initialised
# absent: bin/steam_appid.txt
# absent: steam_calls.log
# exit: 0
header GEN8
  version 17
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
  call.i steam_get_user_steam_id 0
  call.i show_debug_message 1
  popz.v
  call.i steam_get_persona_name 0
  call.i show_debug_message 1
  popz.v
end
