# Skeleton blocks that cannot be read are reported per sprite at start-up, and start-up then ends
# the game with a runtime error counting them: a block of layout version 4 holds no skeleton this
# player reads, and a skeleton whose bone names a parent defined after it is refused with the
# reader's reason.
# expect: Spine Error Detected: spr_future - unknown skeleton data version
# expect: Spine Error Detected: spr_broken - bones[0].parent: "body" is not a bone defined before it
# exit: 1
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
end
variables 17
  globals 0
  instances 0
end
functions 17
end
sprites newer
  sprite "spr_future" size 32 32 layout extended version 1
  skeleton 4 "../data/skeleton/hero.json" "../data/skeleton/hero.atlas" "../data/skeleton/hero.png"
  sprite "spr_broken" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/broken.json" "../data/skeleton/hero.atlas" "../data/skeleton/hero.png"
end
rooms 17
  room "rm_bones"
end
strings
