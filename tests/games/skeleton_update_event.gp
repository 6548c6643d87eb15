# Script code in a skeleton's animation-update event, which runs inside the pose that drawing
# asks for. The hero walks right 4 pixels a step from (100, 100); its update event prints x,
# collision_point 67 above it on the hero itself (inside its box polygon once a pose has shown
# one) and place_meeting with the block beside it, which pose the hero again: that nested pose
# does not run the event once more. From x 112 the event turns the hero into the bitmap block
# sprite, under the pose still running; from then on it is drawn as a bitmap and the event stays
# silent. Its step prints x and sprite_index.
# run-for: 40
# expect: step 104 0
# expect: update 104 -4 0
# expect: step 108 0
# expect: update 108 100001 1
# expect: step 112 0
# expect: update 112 100001 1
# expect: step 116 1
# expect: step 120 1
# expect: step 124 1
# no-other: ^(step|update)
# no-other: ^ERROR
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "step" step
  entry "update" update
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
  event other 58 code 1
  object "obj_block" sprite 1
end
rooms 17
  room "rm_update"
  instance 0 100 100 100001
  instance 1 110 20 100002
end
strings
asm step
  push.v self.x
  push.d 4
  conv.d.v
  add.v.v
  pop.v.v self.x
  push.s "step "
  conv.s.v
  push.v self.x
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.sprite_index
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.x
  pushi.e 124
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm update
  push.s "update "
  conv.s.v
  push.v self.x
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.d 0
  conv.d.v
  push.d 1
  conv.d.v
  push.d 0
  conv.d.v
  push.v self.y
  push.d 67
  conv.d.v
  sub.v.v
  push.v self.x
  call.i collision_point 5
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
  call.i show_debug_message 1
  popz.v
  push.v self.x
  pushi.e 112
  conv.i.v
  set.v.v ge
  bf keep
  pushi.e 1
  pop.v.i self.sprite_index
keep:
end
