# The three leaderboard downloads against the test Steam client, each passing on its own request
# type: steam_download_scores the global table (0) from rank 1 to 10, steam_download_scores_around_user
# the table around the user (1) from 2 above to 3 below, steam_download_friends_scores the user's
# friends (2). The board is found in the first frame step; the queued downloads go then (the
# latest queued first), and each answers with its own "leaderboard_download" event.
# steam: full
# script-line: scenario.txt board top 9001
# script-line: scenario.txt entries 9001 3
# env: TARVEX_FAKE_STEAM=@WORK@/scenario.txt
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# run-for: 20
# expect-in: steam_calls.log FindLeaderboard(top)
# expect-in: steam_calls.log DownloadLeaderboardEntries(9001, 2, 0, 0)
# expect-in: steam_calls.log DownloadLeaderboardEntries(9001, 1, -2, 3)
# expect-in: steam_calls.log DownloadLeaderboardEntries(9001, 0, 1, 10)
# expect: leaderboard_download 3
# expect: leaderboard_download 3
# expect: leaderboard_download 3
# no-other: ^leaderboard_download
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
  pushi.e 10
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "top"
  conv.s.v
  call.i steam_download_scores 3
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e -2
  conv.i.v
  push.s "top"
  conv.s.v
  call.i steam_download_scores_around_user 3
  popz.v
  push.s "top"
  conv.s.v
  call.i steam_download_friends_scores 1
  popz.v
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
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
  push.s "event_type"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  push.s " "
  conv.s.v
  add.v.v
  push.s "num_entries"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
