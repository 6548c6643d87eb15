# A crossfade on track 1: a skeletal sprite's instance plays "idle" on track 0 and "old" on
# track 1 (upper bone at 20 degrees, lower at 60); "new" (upper at 100, lower not keyed) replaces
# "old" on track 1 with a mix of 0.4 s. The image index moves 3 images (0.1 s at the sprite's 30
# frames a second) a step, and each step shows the pose the last drawing made: a quarter, a half
# and three quarters through the mix, upper blends towards 100 by the mix's weight while lower,
# which "new" does not key, fades from 60 to the setup pose (0) by what is left of it: no jump to
# the setup pose when the mix starts.
# file: ../data/skeleton/arm.json arm.json
# file: ../data/skeleton/flag.atlas flag.atlas
# file: ../data/skeleton/flag.png flag.png
# expect: upper 20 lower 60
# expect: upper 40 lower 45
# expect: upper 60 lower 30
# expect: upper 80 lower 15
# no-other: ^upper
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
end
variables 17
  globals 2
end
functions 17
end
sprites newer
  sprite "spr_arm" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/arm.json" "../data/skeleton/flag.atlas" "../data/skeleton/flag.png" "../data/skeleton/flag.png"
end
objects 17
  object "obj_arm" sprite 0
  event create code 0
  event step code 1
end
rooms 17
  room "rm_arm"
  instance 0 32 32 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.t
  pushi.e 0
  pop.v.i self.image_speed
  call.i ds_map_create 0
  pop.v.v global.map
  push.s "idle"
  conv.s.v
  call.i skeleton_animation_set 1
  popz.v
  pushi.e 1
  conv.i.v
  push.s "old"
  conv.s.v
  call.i skeleton_animation_set_ext 2
  popz.v
  push.d 0.4
  conv.d.v
  push.s "new"
  conv.s.v
  push.s "old"
  conv.s.v
  call.i skeleton_animation_mix 3
  popz.v
end
asm step
  pushg.v t
  pushi.e 1
  add.i.v
  pop.v.v global.t
  pushg.v t
  pushi.e 2
  set.i.v ge
  bf moved
  push.s "upper "
  conv.s.v
  pushg.v map
  push.s "upper"
  conv.s.v
  call.i skeleton_bone_state_get 2
  popz.v
  push.s "angle"
  conv.s.v
  pushg.v map
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " lower "
  conv.s.v
  add.v.v
  pushg.v map
  push.s "lower"
  conv.s.v
  call.i skeleton_bone_state_get 2
  popz.v
  push.s "angle"
  conv.s.v
  pushg.v map
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
moved:
  pushg.v t
  pushi.e 2
  set.i.v eq
  bf advance
  pushi.e 1
  conv.i.v
  push.s "new"
  conv.s.v
  call.i skeleton_animation_set_ext 2
  popz.v
advance:
  push.v self.image_index
  pushi.e 3
  add.i.v
  pop.v.v self.image_index
  pushg.v t
  pushi.e 5
  set.i.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
