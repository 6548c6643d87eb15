# A user's session with the cloud, the overlay and a friend on the test Steam client. A cloud
# write reads back; a write of a longer size than its text sends only the text, a negative size
# nothing; a local file in both areas is sent from the save area, one in neither is refused. A
# share of a file never written is refused without asking Steam, one of a written file is logged
# as it goes and when it succeeds. The overlay opens on dialog 0 but not 6; a known friend's name
# comes as a "user_persona_name" event (other event 69); the app id reads unsigned; a screenshot
# from the save area goes to Steam's library with Steam's handle, unsigned, one missing gives -1.
# Two screenshot-key presses in one frame count once; the overlay Steam opened shows as active.
# steam: full
# script-line: scenario.txt persona_of 1000 Ann
# script-line: scenario.txt app_id 4294967295
# script-line: scenario.txt screenshot_handle 4294967280
# script-line: scenario.txt raise 2 2302
# script-line: scenario.txt raise 2 2302
# script-line: scenario.txt raise 2 331 active=1
# script-line: data-home/local.txt savecopy
# script-line: local.txt bundlecopy
# env: TARVEX_FAKE_STEAM=@WORK@/scenario.txt
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# run-for: 20
# expect: 1
# expect: hello
# expect: 0
# expect: savecopy
# expect: 4294967295
# expect: 4294967280
# expect: -1
# expect: { "steamid": 1000, "event_type": "user_persona_name", "id": 0.0, "persona_name": "Ann" }
# expect-debug: Failed to find local file missing.txt
# expect-debug: File share failed: "never.txt" does not exist, must write first
# expect-debug: Uploading a.txt to cloud...
# expect-debug: steam_send_screenshot: failed to find file missing.png
# expect-debug: File share success
# expect-debug: Steam overlay now active
# expect-in: steam_calls.log HookScreenshots(1)
# expect-in: steam_calls.log FileForget(a.txt)
# expect-in: steam_calls.log FileWrite(a.txt, 5, hello)
# expect-in: steam_calls.log SetSyncPlatforms(a.txt, 4294967295)
# expect-in: steam_calls.log FileWrite(long.txt, 2, hi)
# expect-in: steam_calls.log FileWrite(copy.txt, 9, savecopy.)
# expect-in: steam_calls.log FileShare(a.txt)
# expect-in: steam_calls.log ActivateGameOverlay(Friends)
# expect-in: steam_calls.log RequestUserInformation(1000, 1)
# expect-in: steam_calls.log data-home/local.txt, (null), 640, 480)
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  steam 250
  rooms 0
end
codes 17
  entry "room_code" room_code
  entry "step" step
  entry "steam_async" steam_async
end
variables 17
  globals 1
  instances 0
end
functions 17
end
objects 17
  object "obj_steam"
  event step code 1
  event other 69 code 2
end
rooms 17
  room "rm_only" code 0 speed 60
  instance 0 0 0 100001
end
strings
asm room_code
  pushi.e 0
  pop.v.i global.frame
  pushi.e 5
  conv.i.v
  push.s "hello"
  conv.s.v
  push.s "a.txt"
  conv.s.v
  call.i steam_file_write 3
  call.i show_debug_message 1
  popz.v
  push.s "a.txt"
  conv.s.v
  call.i steam_file_read 1
  call.i show_debug_message 1
  popz.v
  pushi.e 100
  conv.i.v
  push.s "hi"
  conv.s.v
  push.s "long.txt"
  conv.s.v
  call.i steam_file_write 3
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  push.s "hi"
  conv.s.v
  push.s "neg.txt"
  conv.s.v
  call.i steam_file_write 3
  call.i show_debug_message 1
  popz.v
  push.s "local.txt"
  conv.s.v
  push.s "copy.txt"
  conv.s.v
  call.i steam_file_write_file 2
  call.i show_debug_message 1
  popz.v
  push.s "copy.txt"
  conv.s.v
  call.i steam_file_read 1
  call.i show_debug_message 1
  popz.v
  push.s "missing.txt"
  conv.s.v
  push.s "none.txt"
  conv.s.v
  call.i steam_file_write_file 2
  call.i show_debug_message 1
  popz.v
  push.s "never.txt"
  conv.s.v
  call.i steam_file_share 1
  call.i show_debug_message 1
  popz.v
  push.s "a.txt"
  conv.s.v
  call.i steam_file_share 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i steam_activate_overlay 1
  call.i show_debug_message 1
  popz.v
  pushi.e 6
  conv.i.v
  call.i steam_activate_overlay 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1000
  conv.i.v
  call.i steam_get_user_persona_name 1
  call.i show_debug_message 1
  popz.v
  call.i steam_get_app_id 0
  call.i show_debug_message 1
  popz.v
  pushi.e 480
  conv.i.v
  pushi.e 640
  conv.i.v
  push.s "local.txt"
  conv.s.v
  call.i steam_send_screenshot 3
  call.i show_debug_message 1
  popz.v
  pushi.e 480
  conv.i.v
  pushi.e 640
  conv.i.v
  push.s "missing.png"
  conv.s.v
  call.i steam_send_screenshot 3
  call.i show_debug_message 1
  popz.v
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf later
  call.i steam_is_screenshot_requested 0
  call.i show_debug_message 1
  popz.v
  call.i steam_is_screenshot_requested 0
  call.i show_debug_message 1
  popz.v
  call.i steam_is_overlay_activated 0
  call.i show_debug_message 1
  popz.v
later:
  pushg.v frame
  pushi.e 6
  conv.i.v
  set.v.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
asm steam_async
  push.v self.async_load
  call.i json_encode 1
  call.i show_debug_message 1
  popz.v
end
