# Animation events exactly at a step's end: a skeletal sprite's instance plays "beat" (1 s,
# looping; event "start" at 0 s and "mid" at 0.5 s), its image index moved by hand 7.5 images
# (0.25 s at the sprite's 30 frames a second) a step. Every event is met in the step that reaches
# its time: "mid" when the track time reaches 0.5 s, "start" when the loop wraps exactly at a
# step's end, once a pass, none lost.
# file: ../data/skeleton/arm.json arm.json
# file: ../data/skeleton/flag.atlas flag.atlas
# file: ../data/skeleton/flag.png flag.png
# expect: event start at 1
# expect: event mid at 2
# expect: event start at 4
# expect: event mid at 6
# expect: event start at 8
# no-other: ^event
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
  entry "animation" animation
end
variables 17
  globals 1
end
functions 17
end
sprites newer
  sprite "spr_arm" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/arm.json" "../data/skeleton/flag.atlas" "../data/skeleton/flag.png" "../data/skeleton/flag.png"
end
objects 17
  object "obj_beat" sprite 0
  event create code 0
  event step code 1
  event other 59 code 2
end
rooms 17
  room "rm_beat"
  instance 0 32 32 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.t
  pushi.e 0
  pop.v.i self.image_speed
  push.s "beat"
  conv.s.v
  call.i skeleton_animation_set 1
  popz.v
end
asm step
  pushg.v t
  pushi.e 1
  add.i.v
  pop.v.v global.t
  push.v self.image_index
  push.d 7.5
  conv.d.v
  add.v.v
  pop.v.v self.image_index
  pushg.v t
  pushi.e 9
  set.i.v eq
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
  push.s " at "
  conv.s.v
  add.v.v
  pushg.v t
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
