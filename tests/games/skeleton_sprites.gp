# Skeletal sprites in a running game. The data file holds the hand-written hero skeleton twice:
# spr_hero in a block of layout 2 with both page images, spr_one in layout 1 with one image that
# both pages share. Both load without a skeleton error, as skeletal sprites of 2147483647 frames
# whose atlases have two page textures. sprite_add of "hero.json" reads "hero.atlas" and
# "hero.json" beside the game (announcing the first region, the first page and the default skin
# on the debug console); "walk/HERO.JSON" counts as a skeleton too and reads
# "walk/HERO.atlas" and "walk/HERO.json". A ".json" whose skeleton is broken says why and adds
# no sprite (-1), as does a skeleton whose files are missing.
# file: ../data/skeleton/hero.json hero.json
# file: ../data/skeleton/hero.atlas hero.atlas
# file: ../data/skeleton/hero.png hero.png
# file: ../data/skeleton/hero2.png hero2.png
# file: ../data/skeleton/hero.json walk/HERO.JSON
# file: ../data/skeleton/hero.json walk/HERO.json
# file: ../data/skeleton/hero.atlas walk/HERO.atlas
# file: ../data/skeleton/hero.png walk/hero.png
# file: ../data/skeleton/broken.json broken.json
# file: ../data/skeleton/hero.atlas broken.atlas
# expect: 2147483647
# expect: 2
# expect: 2147483647
# expect: 2
# expect: 2
# expect: 2147483647
# expect: 3
# expect: -1
# expect: -1
# expect-debug: First region name: head, x: 2, y: 4
# expect-debug: First page name: hero.png, size: 64, 32
# expect-debug: Default skin name: default
# expect-debug: First region name: head, x: 2, y: 4
# expect-debug: Default skin name: default
# expect-debug: Error: bones[0].parent: "body" is not a bone defined before it
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# no-other: Spine
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  globals 2
  instances 0
end
functions 17
end
sprites newer
  sprite "spr_hero" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/hero.json" "../data/skeleton/hero.atlas" "../data/skeleton/hero.png" "../data/skeleton/hero2.png"
  sprite "spr_one" size 32 32 layout extended version 2
  skeleton 1 "../data/skeleton/hero.json" "../data/skeleton/hero.atlas" "../data/skeleton/hero.png"
end
objects 17
  object "obj_bones"
  event step code 0
end
rooms 17
  room "rm_bones"
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "num_atlas"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i sprite_get_info 1
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "num_atlas"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i sprite_get_info 1
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "hero.json"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.s
  push.v global.s
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.s
  call.i sprite_get_number 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "walk/HERO.JSON"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "broken.json"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.s "gone.json"
  conv.s.v
  call.i sprite_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
