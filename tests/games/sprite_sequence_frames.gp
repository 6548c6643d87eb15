# A newer-format sprite's embedded sequence times its frames: its track list's head is a
# sprite-frames track whose keys at frames 0, 1, 2 and 3 (one frame long each) show the images 2, 0,
# 3 and 1, in a looping sequence of length 4 played one frame per game frame. The instance's step
# prints [frame, image_index]: the keys' images in turn, and at the loop's wrap (frame 4) the first
# key's again, with the animation end event between. The sprite's origin is the sequence's.
# expect: Entering main loop.
# expect: [ 1,0 ]
# expect: [ 2,3 ]
# expect: [ 3,1 ]
# expect: animation end
# expect: [ 4,2 ]
# expect: [ 5,0 ]
# expect: [ "origin",3,5 ]
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
spritesequence "frames"
  sequence "spr_frames" length 4 loop 1 speed 1 speedtype 1 origin 3 5
  track SpriteFramesTrack "frames"
    keyframe 0 length 1
      channel 0 2
    keyframe 1 length 1
      channel 0 0
    keyframe 2 length 1
      channel 0 3
    keyframe 3 length 1
      channel 0 1
  endtrack
end
sprites newer
  sprite "spr_frames" size 8 8 frames 4 layout extended version 2 speed 1 speedtype 1 sequence "frames"
end
codes 17
  entry "anim_step" anim_step
  entry "anim_end" anim_end
  entry "anim_create" anim_create
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_anim" sprite 0
  event create code 2
  event step code 0
  event other 7 code 1
end
rooms 17
  room "rm_frames" speed 60
  instance 0 0 0 100001
end
strings
asm anim_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushi.e 0
  pop.v.i self.p
  pushg.v frame
  pushi.e 0
  pop.v.v self.p[]
  push.v self.image_index
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushg.v frame
  pushi.e 5
  conv.i.v
  set.v.v eq
  bf go_on
  pushi.e 0
  pop.v.i self.p
  push.s "origin"
  pushi.e 0
  pop.v.s self.p[]
  pushi.e 0
  conv.i.v
  call.i sprite_get_xoffset 1
  pushi.e 1
  pop.v.v self.p[]
  pushi.e 0
  conv.i.v
  call.i sprite_get_yoffset 1
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
go_on:
end
asm anim_end
  push.s "animation end"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm anim_create
  pushi.e 0
  pop.v.i global.frame
end
