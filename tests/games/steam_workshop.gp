# A Workshop session on the test Steam client. The game lies in g/, so the item folders in
# items/ are outside both file areas: the start whitelists the folders of the two subscribed
# items (a legacy item by its file's directory) and no sibling; an installed item's folder becomes
# readable once its install information is asked for, another once Steam reports it installed.
# An item is created and updated (tags from an array's strings, content found in the bundle), a
# query of three results of which Steam refuses the second lists two, a download lands in the
# save area and one that would leave it is refused; the "ugc_*" events (other event 69) carry
# the ids as int64.
# steam: full
# copy-as: g/game.win
# nogame
# args: -game @WORK@/g/game.win
# cwd: g
# touch: items/11/mod.txt
# touch: items/13/old.bin
# touch: items/110/mod.txt
# touch: items/12/mod.txt
# touch: items/14/mod.txt
# touch: g/content/x.txt
# script-line: scenario.txt subscribed 11 13
# script-line: scenario.txt item 11 5 300 @WORK@/items/11
# script-line: scenario.txt item 13 7 40 @WORK@/items/13/old.bin
# script-line: scenario.txt item 12 4 70 @WORK@/items/12
# script-line: scenario.txt item 14 4 80 @WORK@/items/14
# script-line: scenario.txt raise 2 3405 file=14
# script-line: scenario.txt raise 2 3405 file=110 app=999
# script-line: scenario.txt raise 2 1321 file=21
# script-line: scenario.txt created_item 81985529216486895
# script-line: scenario.txt legal_agreement 1
# script-line: scenario.txt query_results 3 3
# script-line: scenario.txt refuse_result 1
# script-line: scenario.txt original_filename remote.bin
# env: TARVEX_FAKE_STEAM=@WORK@/scenario.txt
# env: TARVEX_FAKE_STEAM_LOG=@WORK@/steam_calls.log
# run-for: 20
# expect: 1
# expect: 1
# expect: 0
# expect: 0
# expect: 1
# expect: 1
# expect: 1
# expect: 0
# expect: 7000
# expect: 1
# expect: 0
# expect: 1
# expect: 0
# expect: 1
# expect: 1
# expect: 2
# expect: 3
# expect: -1
# expect: 4
# expect: { "published_file_id": "@i64@123456789abcdef$i64$", "legal_agreement_required": 1.0, "event_type": "ugc_create_item", "id": 0.0, "result": 1.0 }
# expect: { "legal_agreement_required": 1.0, "event_type": "ugc_update_item", "id": 1.0, "result": 1.0 }
# expect: { "num_results": 3.0, "ugc_query_handle": 8000, "results_list": [ { "account_id_owner": 22202.0, "consumer_app_id": 250.0, "steam_id_owner": "@i64@1100001000056ba$i64$", "handle_preview_file": 1001, "votes_up": 3.0, "time_created": 1600000000.0, "handle_file": 1000, "time_added_to_user_list": 1600000200.0, "banned": 0.0, "tags_truncated": 0.0, "creator_app_id": 250.0, "url": "", "votes_down": 1.0, "preview_file_size": 10.0, "published_file_id": 100, "time_updated": 1600000100.0, "num_children": 0.0, "title": "Item 100", "filename": "file_100.bin", "score": 0.75, "file_type": 0.0, "accepted_for_use": 1.0, "description": "About 100", "tags": "a,b", "result": 1.0, "file_size": 100.0, "visibility": 0.0 }, { "account_id_owner": 22202.0, "consumer_app_id": 250.0, "steam_id_owner": "@i64@1100001000056ba$i64$", "handle_preview_file": 1021, "votes_up": 3.0, "time_created": 1600000000.0, "handle_file": 1020, "time_added_to_user_list": 1600000200.0, "banned": 0.0, "tags_truncated": 0.0, "creator_app_id": 250.0, "url": "", "votes_down": 1.0, "preview_file_size": 10.0, "published_file_id": 102, "time_updated": 1600000100.0, "num_children": 0.0, "title": "Item 102", "filename": "file_102.bin", "score": 0.75, "file_type": 0.0, "accepted_for_use": 1.0, "description": "About 102", "tags": "a,b", "result": 1.0, "file_size": 100.0, "visibility": 0.0 } ], "cached_data": 0.0, "event_type": "ugc_query", "id": 2.0, "total_matching": 3.0, "result": 1.0 }
# expect: { "dest_filename": "mods\/x.bin", "ugc_handle": 55, "event_type": "ugc_download", "original_filename": "remote.bin", "id": 3.0, "result": 1.0 }
# expect: { "published_file_id": "@i64@123456789abcdef$i64$", "event_type": "ugc_subscribe_item", "id": 4.0, "result": 1.0 }
# expect: { "published_file_id": 14, "event_type": "ugc_item_installed" }
# expect: { "published_file_id": 21, "event_type": "ugc_item_subscribed" }
# expect: 1
# expect-debug: Found 2 subscribed items
# expect-debug: Adding Workshop Item to whitelist: @WORK@/items/11
# expect-debug: Adding Workshop Item to whitelist: @WORK@/items/13
# expect-debug: Adding Workshop Item to whitelist: @WORK@/items/12
# expect-debug: ERROR:failed to find content directory nowhere
# expect-debug: SteamUGC - an item was installed (e)
# expect-debug: Adding Workshop Item to whitelist: @WORK@/items/14
# expect-debug: Steam UGC - an item was subscribed (21)
# expect-in: steam_calls.log GetSubscribedItems(2)
# expect-in: steam_calls.log CreateItem(250, 0)
# expect-in: steam_calls.log StartItemUpdate(250, 5000)
# expect-in: steam_calls.log SetItemTags(7000, a, b)
# expect-in: steam_calls.log SetItemContent(7000, @WORK@/g/content)
# expect-in: steam_calls.log SubmitItemUpdate(7000, first)
# expect-in: steam_calls.log CreateQueryAllUGCRequest(0, 0, 0, 250, 1)
# expect-in: steam_calls.log SetMatchAnyTag(8000, 1)
# expect-in: steam_calls.log SendQueryUGCRequest(8000)
# expect-in: steam_calls.log UGCDownloadToLocation(55, @WORK@/data-home/mods/x.bin, 0)
# expect-in: steam_calls.log SubscribeItem(81985529216486895)
# expect-in: steam_calls.log ReleaseQueryUGCRequest(8000)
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
  globals 5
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
  push.s "../items/11/mod.txt"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "../items/13/old.bin"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "../items/110/mod.txt"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "../items/12/mod.txt"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  call.i ds_map_create 0
  pop.v.v global.m
  push.v global.m
  pushi.e 12
  conv.i.v
  call.i steam_ugc_get_item_install_info 2
  call.i show_debug_message 1
  popz.v
  push.v global.m
  call.i json_encode 1
  call.i show_debug_message 1
  popz.v
  push.s "../items/12/mod.txt"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i steam_ugc_get_item_install_info 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 250
  conv.i.v
  call.i steam_ugc_create_item 2
  call.i show_debug_message 1
  popz.v
  pushi.e 5000
  conv.i.v
  pushi.e 250
  conv.i.v
  call.i steam_ugc_start_item_update 2
  pop.v.v global.h
  push.v global.h
  call.i show_debug_message 1
  popz.v
  ; a = array_create(4, 0); a[2] = array_set(a, 0, 1) (undefined); a[1] = "a"; a[3] = "b"
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i array_create 2
  pop.v.v global.a
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.a
  call.i array_set 3
  pushi.e 2
  conv.i.v
  push.v global.a
  call.i array_set 3
  popz.v
  push.s "a"
  conv.s.v
  pushi.e 1
  conv.i.v
  push.v global.a
  call.i array_set 3
  popz.v
  push.s "b"
  conv.s.v
  pushi.e 3
  conv.i.v
  push.v global.a
  call.i array_set 3
  popz.v
  push.v global.a
  push.v global.h
  call.i steam_ugc_set_item_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "a"
  conv.s.v
  push.v global.h
  call.i steam_ugc_set_item_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "content"
  conv.s.v
  push.v global.h
  call.i steam_ugc_set_item_content 2
  call.i show_debug_message 1
  popz.v
  push.s "nowhere"
  conv.s.v
  push.v global.h
  call.i steam_ugc_set_item_content 2
  call.i show_debug_message 1
  popz.v
  push.s "first"
  conv.s.v
  push.v global.h
  call.i steam_ugc_submit_item_update 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i steam_ugc_create_query_all 3
  pop.v.v global.q
  pushi.e 2
  conv.i.v
  push.v global.q
  call.i steam_ugc_query_set_match_any_tag 2
  call.i show_debug_message 1
  popz.v
  push.v global.q
  call.i steam_ugc_send_query 1
  call.i show_debug_message 1
  popz.v
  push.s "mods/x.bin"
  conv.s.v
  pushi.e 55
  conv.i.v
  call.i steam_ugc_download 2
  call.i show_debug_message 1
  popz.v
  push.s "../x.bin"
  conv.s.v
  pushi.e 55
  conv.i.v
  call.i steam_ugc_download 2
  call.i show_debug_message 1
  popz.v
  push.l 81985529216486895
  conv.l.v
  call.i steam_ugc_subscribe_item 1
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
  push.s "../items/14/mod.txt"
  conv.s.v
  call.i file_exists 1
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
