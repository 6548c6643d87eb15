# A skeletal instance collides through the bounding box of its skeleton, which its walk
# animation turns and scales a little every frame. The hero stands at (100, 100); its box hangs
# on the hip, so after the first draw has posed it the instance box is about 82..120 by 8..58
# (before that the sprite's own 32 x 32 box stands). A 4 x 4 probe crosses it at y 33, 4 pixels a
# step, and prints its x, then collision_point at its position, collision_line 30 above to 30
# below it, collision_rectangle 2 and collision_ellipse 3 around it (each the hero's id or -4),
# and place_meeting at its position. The point and the line hit inside the box polygon only;
# the rectangle, the ellipse and the probe's own box reach it from two pixels further out.
# run-for: 40
# expect: probe 64 -4 -4 -4 -4 0
# expect: probe 68 -4 -4 -4 -4 0
# expect: probe 72 -4 -4 -4 -4 0
# expect: probe 76 -4 -4 -4 -4 0
# expect: probe 80 -4 -4 100001 100001 1
# expect: probe 84 100001 100001 100001 100001 1
# expect: probe 88 100001 100001 100001 100001 1
# expect: probe 92 100001 100001 100001 100001 1
# expect: probe 96 100001 100001 100001 100001 1
# expect: probe 100 100001 100001 100001 100001 1
# expect: probe 104 100001 100001 100001 100001 1
# expect: probe 108 100001 100001 100001 100001 1
# expect: probe 112 100001 100001 100001 100001 1
# expect: probe 116 100001 100001 100001 100001 1
# expect: probe 120 -4 -4 100001 100001 0
# expect: probe 124 -4 -4 -4 -4 0
# expect: probe 128 -4 -4 -4 -4 0
# expect: probe 132 -4 -4 -4 -4 0
# expect: probe 136 -4 -4 -4 -4 0
# expect: probe 140 -4 -4 -4 -4 0
# expect: probe 144 -4 -4 -4 -4 0
# expect: probe 148 -4 -4 -4 -4 0
# expect: probe 152 -4 -4 -4 -4 0
# expect: probe 156 -4 -4 -4 -4 0
# expect: probe 160 -4 -4 -4 -4 0
# no-other: ^probe
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "probe" probe
  entry "hero" hero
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
  sprite "spr_probe" size 4 4 collision box
end
objects 17
  object "obj_hero" sprite 0
  event step code 1
  object "obj_probe" sprite 1
  event step code 0
end
rooms 17
  room "rm_probe"
  instance 0 100 100 100001
  instance 1 60 33 100002
end
strings
asm probe
  push.v self.x
  push.d 4
  conv.d.v
  add.v.v
  pop.v.v self.x
  push.s "probe"
  conv.s.v
  push.s " "
  conv.s.v
  add.v.v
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
  push.v self.x
  call.i collision_point 5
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
  push.d 30
  conv.d.v
  add.v.v
  push.v self.x
  push.v self.y
  push.d 30
  conv.d.v
  sub.v.v
  push.v self.x
  call.i collision_line 7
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
  push.d 2
  conv.d.v
  add.v.v
  push.v self.x
  push.d 2
  conv.d.v
  add.v.v
  push.v self.y
  push.d 2
  conv.d.v
  sub.v.v
  push.v self.x
  push.d 2
  conv.d.v
  sub.v.v
  call.i collision_rectangle 7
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
  push.d 3
  conv.d.v
  add.v.v
  push.v self.x
  push.d 3
  conv.d.v
  add.v.v
  push.v self.y
  push.d 3
  conv.d.v
  sub.v.v
  push.v self.x
  push.d 3
  conv.d.v
  sub.v.v
  call.i collision_ellipse 7
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.d 0
  conv.d.v
  push.v self.y
  push.v self.x
  call.i place_meeting 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.x
  pushi.e 160
  conv.i.v
  set.v.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
asm hero
  push.s "hero"
  conv.s.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.bbox_left
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.bbox_top
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.bbox_right
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.bbox_bottom
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.image_index
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
