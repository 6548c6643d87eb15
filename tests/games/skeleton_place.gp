# place_meeting with skeletal instances on either side. The hero walks right 4 pixels a step
# from (100, 100); its box polygon hangs on the hip, about 18 pixels left and 20 right of it
# and from y 8 to 58, far from its sprite's own 32 x 32 box below the origin. A rival skeleton
# stands at (200, 100) and an 8 x 8 block at (150, 20), both within the polygons' height only.
# Each step the hero prints its x and place_meeting at its own position with the rival and with
# the block; then the rival and the block each print place_meeting at theirs with the hero. A
# placed skeleton is tested with its pose box moved with it, so all four follow the polygons.
# run-for: 40
# expect: hero 104 0 0
# expect: rival 0
# expect: block 0
# expect: hero 108 0 0
# expect: rival 0
# expect: block 0
# expect: hero 112 0 0
# expect: rival 0
# expect: block 0
# expect: hero 116 0 0
# expect: rival 0
# expect: block 0
# expect: hero 120 0 0
# expect: rival 0
# expect: block 0
# expect: hero 124 0 0
# expect: rival 0
# expect: block 0
# expect: hero 128 0 0
# expect: rival 0
# expect: block 0
# expect: hero 132 0 1
# expect: rival 0
# expect: block 1
# expect: hero 136 0 1
# expect: rival 0
# expect: block 1
# expect: hero 140 0 1
# expect: rival 0
# expect: block 1
# expect: hero 144 0 1
# expect: rival 0
# expect: block 1
# expect: hero 148 0 1
# expect: rival 0
# expect: block 1
# expect: hero 152 0 1
# expect: rival 0
# expect: block 1
# expect: hero 156 0 1
# expect: rival 0
# expect: block 1
# expect: hero 160 0 1
# expect: rival 0
# expect: block 1
# expect: hero 164 0 1
# expect: rival 0
# expect: block 1
# expect: hero 168 1 1
# expect: rival 1
# expect: block 1
# expect: hero 172 1 1
# expect: rival 1
# expect: block 1
# expect: hero 176 1 0
# expect: rival 1
# expect: block 0
# expect: hero 180 1 0
# expect: rival 1
# expect: block 0
# expect: hero 184 1 0
# expect: rival 1
# expect: block 0
# expect: hero 188 1 0
# expect: rival 1
# expect: block 0
# expect: hero 192 1 0
# expect: rival 1
# expect: block 0
# expect: hero 196 1 0
# expect: rival 1
# expect: block 0
# expect: hero 200 1 0
# expect: rival 1
# expect: block 0
# no-other: ^(hero|rival|block)
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "hero" hero
  entry "rival" rival
  entry "block" block
end
variables 17
  globals 0
  instances 0
end
functions 17
end
sprites newer
  sprite "spr_hero" size 32 32 collision precise layout extended version 1
  skeleton 2 "../data/skeleton/hero.json" "../data/skeleton/hero.atlas" "../data/skeleton/hero.png" "../data/skeleton/hero.png"
  sprite "spr_block" size 8 8 collision box
end
objects 17
  object "obj_hero" sprite 0
  event step code 0
  object "obj_rival" sprite 0
  event step code 1
  object "obj_block" sprite 1
  event step code 2
end
rooms 17
  room "rm_place"
  instance 0 100 100 100001
  instance 1 200 100 100002
  instance 2 150 20 100003
end
strings
asm hero
  push.v self.x
  push.d 4
  conv.d.v
  add.v.v
  pop.v.v self.x
  push.s "hero "
  conv.s.v
  push.v self.x
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.d 1
  conv.d.v
  push.v self.y
  push.v self.x
  call.i place_meeting 3
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.d 2
  conv.d.v
  push.v self.y
  push.v self.x
  call.i place_meeting 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm rival
  push.s "rival "
  conv.s.v
  push.d 0
  conv.d.v
  push.v self.y
  push.v self.x
  call.i place_meeting 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm block
  push.s "block "
  conv.s.v
  push.d 0
  conv.d.v
  push.v self.y
  push.v self.x
  call.i place_meeting 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v 100001.x
  pushi.e 200
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
