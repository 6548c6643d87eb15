# Leaderboards and statistics in a running game on the test Steam client. The upload and the
# download made at start wait for the board "top", which Steam finds in the first frame step;
# both then go, and their results come back as Steam asynchronous events (other event 69): the
# upload's post id 1, the download's entries as JSON text with the persona name escaped. The
# stats refuse a change until Steam has delivered them (frame 1); then steam_set_stat_float
# passes 0.1 as the float 0.1f, steam_stats_ready answers 1, steam_reset_all_stats answers
# nothing (undefined), and the frame step after the changes stores once.
# steam: full
# script-line: scenario.txt board top 9001
# script-line: scenario.txt raise 1 1101 result=1
# script-line: scenario.txt entry 9001 1000 10 1 258
# script-line: scenario.txt persona_of 1000 Ann "A"
# env: TARVEX_FAKE_STEAM=@WORK@/scenario.txt
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# run-for: 20
# expect: 1
# expect: 0
# expect: { "entries": "{\n\"entries\": [\n{ \"name\":\"Ann \\\"A\\\"\" , \"score\":10 , \"rank\":1, \"data\":\"AgEAAA==\" }\n]}", "lb_name": "top", "event_type": "leaderboard_download", "id": 0.0, "num_entries": 1.0, "status": 0.0 }
# expect: { "updated": 1.0, "lb_name": "top", "success": 1.0, "event_type": "leaderboard_upload", "score": 10.0, "post_id": 1.0 }
# expect: 1
# expect: 1
# expect: undefined
# expect-debug: Received stats and achievements from Steam
# expect-debug: found leaderboard: top
# expect-debug: StoreStats called
# expect-in: steam_calls.log FindLeaderboard(top)
# expect-in: steam_calls.log DownloadLeaderboardEntries(9001, 0, 1, 10)
# expect-in: steam_calls.log UploadLeaderboardScore(9001, 1, 10, 0:)
# expect-in: steam_calls.log SetStat(time, 0.100000001)
# expect-in: steam_calls.log ResetAllStats(0)
# expect-in: steam_calls.log StoreStats()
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
  globals 2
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
  pushi.e 10
  conv.i.v
  push.s "top"
  conv.s.v
  call.i steam_upload_score 2
  call.i show_debug_message 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "top"
  conv.s.v
  call.i steam_download_scores 3
  pop.v.v global.download
  push.d 0.1
  conv.d.v
  push.s "time"
  conv.s.v
  call.i steam_set_stat_float 2
  call.i show_debug_message 1
  popz.v
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf later
  push.d 0.1
  conv.d.v
  push.s "time"
  conv.s.v
  call.i steam_set_stat_float 2
  call.i show_debug_message 1
  popz.v
  call.i steam_stats_ready 0
  call.i show_debug_message 1
  popz.v
  call.i steam_reset_all_stats 0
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
