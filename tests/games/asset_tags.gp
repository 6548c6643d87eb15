# Asset lookup and tags in a running newer-format game. The "TAGS" chunk tags sprite 0 (enemy,
# boss), object 0 (ctl), path 0 (enemy) and sprite 5, which does not exist (enemy). The room's
# creation code looks names up (an object and a sprite named "shared" give the object, a script
# gives its function id, a constant's name gives the constant for asset_get_index and -1 for
# asset_get_type), reads and queries the chunk's tags (a text no asset carries drops out of
# "all"; an untagged asset answers 0), lists the assets of a tag by name (the missing sprite
# left out) and by index (listed; type -1 mixes types), adds tags (a number in the list is
# skipped, a repeat counts once, case makes two tags), removes and clears them (a number as the
# tag list and an empty array only write their console lines), and ends with asset_has_tags
# called with one argument, a runtime error.
# expect: lookup
# expect: 0
# expect: 1
# expect: 1
# expect: 0
# expect: 100000
# expect: 6
# expect: 255
# expect: -1
# expect: 5
# expect: -1
# expect: tags from the chunk
# expect: [ "enemy","boss" ]
# expect: [ "ctl" ]
# expect: 1
# expect: 0
# expect: 0
# expect: [ "spr_hero","pth_line" ]
# expect: [ 0,5 ]
# expect: [ 0,0,0,5 ]
# expect: changes
# expect: 1
# expect: [ "enemy","fast","Fast" ]
# expect: 0
# expect: 0
# expect: [  ]
# expect: 0
# expect: 0
# expect: 1
# expect: [ "boss" ]
# expect: 1
# expect: 1
# expect: [  ]
# expect: [ "pth_line" ]
# expect: <undefined>
# expect: ERROR!!! :: ############################################################################################
# expect: FATAL ERROR in Room Creation Code for room rm_tags
# expect: asset_has_tag() - wrong number of arguments
# expect-debug: asset_add_tags: parameter 2 should be string or array of strings
# expect-debug: asset_add_tags: array parameter 2 invalid
# exit: 1
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "room_code" room_code
  entry "txl_Script_answer" answer
end
variables 17
  globals 1
end
functions 17
end
scripts
  script "txl_Script_answer" 1
end
sprites newer
  sprite "spr_hero" size 16 16 collision box
  sprite "shared" size 16 16 collision box
end
objects 17
  object "obj_ctl"
  object "shared"
end
paths
  path "pth_line" closed false
  point 0 0
  point 10 0
end
tags
  asset sprite 0 "enemy" "boss"
  asset object 0 "ctl"
  asset path 0 "enemy"
  asset sprite 5 "enemy"
end
rooms 17
  room "rm_tags" code 0
end
strings
asm answer
  pushi.e 42
  conv.i.v
  ret.v
end
asm room_code
  push.s "lookup"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_get_type 1
  call.i show_debug_message 1
  popz.v
  push.s "shared"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "shared"
  conv.s.v
  call.i asset_get_type 1
  call.i show_debug_message 1
  popz.v
  push.s "answer"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "answer"
  conv.s.v
  call.i asset_get_type 1
  call.i show_debug_message 1
  popz.v
  push.s "c_red"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "c_red"
  conv.s.v
  call.i asset_get_type 1
  call.i show_debug_message 1
  popz.v
  push.s "pth_line"
  conv.s.v
  call.i asset_get_type 1
  call.i show_debug_message 1
  popz.v
  push.s "nothing"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "tags from the chunk"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_get_tags 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i asset_get_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "never"
  conv.s.v
  push.s "boss"
  conv.s.v
  call.i "@@NewTXLArray@@" 2
  push.s "spr_hero"
  conv.s.v
  call.i asset_has_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "never"
  conv.s.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_has_any_tag 2
  call.i show_debug_message 1
  popz.v
  push.s "never"
  conv.s.v
  call.i "@@NewTXLArray@@" 1
  push.s "shared"
  conv.s.v
  call.i asset_has_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "enemy"
  conv.s.v
  call.i tag_get_assets 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.s "enemy"
  conv.s.v
  call.i tag_get_asset_ids 2
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  push.s "ctl"
  conv.s.v
  push.s "enemy"
  conv.s.v
  call.i "@@NewTXLArray@@" 2
  call.i tag_get_asset_ids 2
  call.i show_debug_message 1
  popz.v
  push.s "changes"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.s "Fast"
  conv.s.v
  push.s "fast"
  conv.s.v
  pushi.e 2
  conv.i.v
  push.s "fast"
  conv.s.v
  call.i "@@NewTXLArray@@" 4
  push.s "pth_line"
  conv.s.v
  call.i asset_add_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "pth_line"
  conv.s.v
  call.i asset_get_tags 1
  call.i show_debug_message 1
  popz.v
  push.s "fast"
  conv.s.v
  push.s "pth_line"
  conv.s.v
  call.i asset_add_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "a"
  conv.s.v
  push.s "nothing"
  conv.s.v
  call.i asset_add_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "nothing"
  conv.s.v
  call.i asset_get_tags 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i asset_add_tags 3
  call.i show_debug_message 1
  popz.v
  call.i "@@NewTXLArray@@" 0
  push.s "spr_hero"
  conv.s.v
  call.i asset_add_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "enemy"
  conv.s.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_remove_tags 2
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_get_tags 1
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_clear_tags 1
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_clear_tags 1
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_get_tags 1
  call.i show_debug_message 1
  popz.v
  push.s "fast"
  conv.s.v
  call.i tag_get_assets 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  call.i tileset_get_name 1
  call.i show_debug_message 1
  popz.v
  push.s "spr_hero"
  conv.s.v
  call.i asset_has_tags 1
  call.i show_debug_message 1
  popz.v

  exit.i
end
