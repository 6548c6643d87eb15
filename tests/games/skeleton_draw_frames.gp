# A skeletal sprite drawn by its instance's default draw: the flag skeleton's one region (32 x 32,
# left half red, right half blue) hangs on the bone "pole", which its animation "wave" turns from
# 0 to 90 degrees and moves 20 units right over a second. The instance stands at (40, 32) over
# the grey room; screen_save in steps 2 and 17 keeps the screens of frames 0 (the setup pose,
# unturned about the instance) and 15 (the pole turned and moved on), which must equal the
# pictures beside this file.
# file: ../data/skeleton/flag.json flag.json
# file: ../data/skeleton/flag.atlas flag.atlas
# file: ../data/skeleton/flag.png flag.png
# expect: ###game_end###0
# no-other: ^ERROR
# image: data-home/skeleton_draw_frames/f0.png skeleton_draw_frames_0.png
# image: data-home/skeleton_draw_frames/f15.png skeleton_draw_frames_15.png
# run-for: 30
header GEN8
  version 17
  major 2
  project "skeleton_draw_frames"
  window 96 64
  rooms 0
end
codes 17
  entry "step" step
  entry "create" create
end
variables 17
  globals 1
  instances 0
end
functions 17
end
sprites newer
  sprite "spr_flag" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/flag.json" "../data/skeleton/flag.atlas" "../data/skeleton/flag.png"
end
objects 17
  object "obj_flag" sprite 0
  event create code 1
  event step code 0
end
rooms 17
  room "rm_flag" width 96 height 64 colour 0x404040 showcolour true
  instance 0 40 32 100001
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
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf later
  push.s "f0.png"
  conv.s.v
  call.i screen_save 1
  popz.v
later:
  pushg.v t
  pushi.e 17
  conv.i.v
  set.v.v eq
  bf done
  push.s "f15.png"
  conv.s.v
  call.i screen_save 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
