# A message keyframe of a sprite's embedded sequence reaches the broadcast event from a sprite
# element made by layer_sprite_create: the sequence (length 8, ping-pong, two frames per game frame
# at the element's image speed 1) carries "bang" at frame 3. The element's head stands at 2, 4, 6,
# 8 after the first four steps, bounces back down to 0 and up again, so "bang" is met once going up
# (steps 2 and 10) and once coming down (steps 7 and 15), with event_data {"event_type": "sprite
# event", "element_id": the element, "message": "bang"}. The broadcast prints [event_type,
# message, whether element_id is the element, the step].
# expect: Entering main loop.
# expect: [ "sprite event","bang",1,2 ]
# expect: [ "sprite event","bang",1,7 ]
# expect: [ "sprite event","bang",1,10 ]
# expect: [ "sprite event","bang",1,15 ]
# expect: ###game_end###0
# no-other: ^\[
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
spritesequence "frames"
  sequence "spr_frames" length 8 loop 2 speed 2 speedtype 1
  message 3 length 0
    channel 0 "bang"
  track SpriteFramesTrack "frames"
    keyframe 0 length 1
      channel 0 0
    keyframe 1 length 1
      channel 0 1
    keyframe 2 length 1
      channel 0 2
    keyframe 3 length 1
      channel 0 3
  endtrack
end
sprites newer
  sprite "spr_frames" size 8 8 frames 4 layout extended version 2 speed 2 speedtype 1 sequence "frames"
end
codes 17
  entry "anim_step" anim_step
  entry "anim_create" anim_create
  entry "anim_broadcast" anim_broadcast
end
variables 17
  globals 2
  instances 1
end
functions 17
end
objects 17
  object "obj_anim"
  event create code 1
  event step code 0
  event other 76 code 2
end
rooms 17
  room "rm_messages" layerformat 3
  instance 0 0 0 100001
  layer "Instances" 3 0 100001
end
strings
asm anim_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 16
  conv.i.v
  set.v.v eq
  bf go_on
  call.i game_end 0
  popz.v
go_on:
end
asm anim_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Instances"
  conv.s.v
  call.i layer_sprite_create 4
  pop.v.v global.el
end
asm anim_broadcast
  pushi.e 0
  pop.v.i self.p
  push.s "event_type"
  conv.s.v
  push.v self.event_data
  call.i ds_map_find_value 2
  pushi.e 0
  pop.v.v self.p[]
  push.s "message"
  conv.s.v
  push.v self.event_data
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "element_id"
  conv.s.v
  push.v self.event_data
  call.i ds_map_find_value 2
  pushg.v el
  set.v.v eq
  conv.b.v
  pushi.e 2
  pop.v.v self.p[]
  pushg.v frame
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
