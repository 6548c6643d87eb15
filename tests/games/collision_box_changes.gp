# Every change of an instance's box through the builtin variables hands it to the spatial index,
# so the next collision pass sees it without any motion. Four still instances (16x16 boxes) wait
# beside walls at x 100 (the teleporter at x 0, the others at x 60, box 60..75) and change one
# thing each in their step event: x = 100 in frame 2, image_xscale = 3 in frame 3 (box
# 60..107), mask_index = a 64-wide sprite in frame 4, sprite_index = that sprite in frame 5.
# Each gets its collision event in that frame ([what, frame, x]); the event moves it to x 0 and
# resets the scale, mask and sprite.
# expect: Entering main loop.
# expect: [ "tele",2,100 ]
# expect: [ "grow",3,60 ]
# expect: [ "mask",4,60 ]
# expect: [ "sprite",5,60 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
  sprite "spr_long" size 64 16 collision box
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "hit" hit
  entry "tele_step" tele_step
  entry "grow_step" grow_step
  entry "mask_step" mask_step
  entry "sprite_step" sprite_step
end
variables 17
  globals 2
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  object "obj_base" sprite 0
  event collision "obj_wall" code 2
  object "obj_wall" sprite 0
  object "obj_tele" sprite 0 parent "obj_base"
  event step code 3
  object "obj_grow" sprite 0 parent "obj_base"
  event step code 4
  object "obj_mask" sprite 0 parent "obj_base"
  event step code 5
  object "obj_sprite" sprite 0 parent "obj_base"
  event step code 6
end
rooms 17
  room "rm_boxes" speed 60
  instance 0 0 0 100001
  instance 3 0 0 100002
  instance 2 100 0 100003
  instance 4 60 100 100004
  instance 2 100 100 100005
  instance 5 60 200 100006
  instance 2 100 200 100007
  instance 6 60 300 100008
  instance 2 100 300 100009
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 7
  conv.i.v
  set.v.v eq
  bf not7
  call.i game_end 0
  popz.v
not7:
end
asm hit
  pushi.e 0
  pop.v.i self.p
  push.v self.tag
  pushi.e 0
  pop.v.v self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.x
  pushi.e 1
  pop.v.i self.image_xscale
  pushi.e -1
  pop.v.i self.mask_index
  pushi.e 0
  pop.v.i self.sprite_index
end
asm tele_step
  push.s "tele"
  pop.v.s self.tag
  pushg.v frame
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf n
  pushi.e 100
  pop.v.i self.x
n:
end
asm grow_step
  push.s "grow"
  pop.v.s self.tag
  pushg.v frame
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf n
  pushi.e 3
  pop.v.i self.image_xscale
n:
end
asm mask_step
  push.s "mask"
  pop.v.s self.tag
  pushg.v frame
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf n
  pushi.e 1
  pop.v.i self.mask_index
n:
end
asm sprite_step
  push.s "sprite"
  pop.v.s self.tag
  pushg.v frame
  pushi.e 5
  conv.i.v
  set.v.v eq
  bf n
  pushi.e 1
  pop.v.i self.sprite_index
n:
end
