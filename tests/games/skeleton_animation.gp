# A skeletal sprite's instance animates. The hero's first animation "walk" lasts 1.25 seconds, so
# at the sprite's 30 frames per second the instance has 37.5 images; its image index advances half
# an image a step (the game runs at 60); after 120 steps it has gone round once. Drawing the
# instance poses its skeleton at that index: the event keys of "walk" reach it as animation
# events, with async_load holding the key's name, track, integer, float and text (the key's own
# text, else the event's), once per pass, and async_load is -1 outside them.
# file: ../data/skeleton/hero.json hero.json
# file: ../data/skeleton/hero.atlas hero.atlas
# file: ../data/skeleton/hero.png hero.png
# expect: images 37.50 index 1.50
# expect: after -1
# expect: event step 0 7 0.25 stomp at 15
# expect: event step 0 9 0.25 thud at 30
# expect: event shout 0 0 1.50 hey at 30
# expect: event step 0 7 0.25 stomp at 15
# no-other: ^event
# no-other: ^ERROR
# run-for: 130
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "step" step
  entry "animation" animation
  entry "create" create
end
variables 17
  globals 1
  instances 0
end
functions 17
end
sprites newer
  sprite "spr_hero" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/hero.json" "../data/skeleton/hero.atlas" "../data/skeleton/hero.png" "../data/skeleton/hero.png"
end
objects 17
  object "obj_hero" sprite 0
  event create code 2
  event step code 0
  event other 59 code 1
end
rooms 17
  room "rm_bones"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.t
end
asm step
  pushg.v t
  pushi.e 1
  add.i.v
  pop.v.v global.t
  pushg.v t
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf later
  push.s "images "
  conv.s.v
  push.v self.image_number
  call.i string 1
  add.v.v
  push.s " index "
  conv.s.v
  add.v.v
  push.v self.image_index
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "after "
  conv.s.v
  push.v self.async_load
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
later:
  pushg.v t
  pushi.e 120
  conv.i.v
  set.v.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
asm animation
  push.s "event "
  conv.s.v
  push.s "name"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "track"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "integer"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "float"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.s "string"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  add.v.v
  push.s " at "
  conv.s.v
  add.v.v
  push.v self.image_index
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
