# A "TAGS" chunk of version 2 is reported on the release console and leaves no tags; the game
# runs on, and a tag added at run time works on the empty tables.
# expect: unknown TAGS_VERSION:2 expected:1
# expect: [  ]
# expect: 1
# expect: [ "a" ]
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
end
functions 17
end
tags 2
  asset sprite 0 "enemy"
end
rooms 17
  room "rm_tags" code 0
end
strings
asm room_code
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i asset_get_tags 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.s "a"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i asset_add_tags 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i asset_get_tags 2
  call.i show_debug_message 1
  popz.v
  exit.i
end
