# The skeleton builtins from a running game (60 frames per second). The hero's create event asks
# its skeleton: its first animation "walk" (1.25 s: 75 frames) and its "step" keys at 0.5 s and
# 1 s (frames 30 and 60; a missing event gives [-1] and one warning), a change of animation, the
# bitmap spr_dot put into the empty slot as an attachment named after it, the colour of the slot
# "body" (ff8040c0: 0xFF4080FF) before and after it is made red, an unknown slot's all-bits
# colour, and its one bounding box "hitbox" (the setup pose about the skeleton's origin, y down
# as drawing and collisions see it, its points and its extremes alike; the rotation of the hip
# leaves x a hair off -10 and 10).
# The bitmap instance has no skeleton: skeleton_animation_set gives 0 and leaves its image,
# _ext gives -1, the box queries give their empty answers, and draw_skeleton_instance of an
# object index and of the bitmap instance says why it draws nothing. The flag shows spr_dot in
# its slot "cloth", coloured green, and its draw event draws its own sprite with draw_skeleton
# (its own skeleton: the green square, scaled 4 times at (24, 32)) and with draw_skeleton_time (a
# skeleton of the sprite's data: the red and blue flag at (64, 32)); the screen of the second step
# must equal the picture beside this file.
# file: ../data/skeleton/hero.json hero.json
# file: ../data/skeleton/hero.atlas hero.atlas
# file: ../data/skeleton/hero.png hero.png
# file: ../data/skeleton/flag.json flag.json
# file: ../data/skeleton/flag.atlas flag.atlas
# file: ../data/skeleton/flag.png flag.png
# expect: anim walk
# expect: frames 75
# expect: set 1
# expect: now idle
# expect: events [ 30,60 ]
# expect: missing [ -1 ]
# expect: attach 1
# expect: shows spr_dot
# expect: colour 4282417407
# expect: red 4278190335
# expect: unknown 4294967295
# expect: count 1
# expect: bounds [ 4,"hitbox",-10.00,-40,10.00,-40,10.00,-90,-10.00,-90 ]
# expect: beyond [ 0,"" ]
# expect: minmax [ -10.00,-90,10.00,-40 ]
# expect: plain set 0
# expect: plain ext -1
# expect: plain image 3
# expect: plain minmax [ 0,0,0,0 ]
# expect: plain bounds [ 0,"" ]
# expect: ###game_end###0
# expect-debug: WARNING: Could not find event with name "jump" in animation "walk"
# expect-debug: skeleton_draw_instance: could not find specified instance 0
# expect-debug: skeleton_draw_instance: specified instance 100003 does not have skeleton data
# no-other: ^ERROR
# image: data-home/skeleton_builtins/shot.png skeleton_builtins.png
# run-for: 30
header GEN8
  version 17
  major 2
  project "skeleton_builtins"
  window 96 64
  rooms 0
end
codes 17
  entry "hero" hero
  entry "plain" plain
  entry "flag_create" flag_create
  entry "flag_draw" flag_draw
  entry "flag_step" flag_step
end
variables 17
  globals 1
  instances 0
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 4 4 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF
end
sprites newer
  sprite "spr_hero" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/hero.json" "../data/skeleton/hero.atlas" "../data/skeleton/hero.png" "../data/skeleton/hero.png"
  sprite "spr_flag" size 32 32 layout extended version 1
  skeleton 2 "../data/skeleton/flag.json" "../data/skeleton/flag.atlas" "../data/skeleton/flag.png"
  sprite "spr_dot" size 4 4 pages 0
end
objects 17
  object "obj_hero" sprite 0
  event create code 0
  object "obj_flag" sprite 1
  event create code 2
  event step code 4
  event draw code 3
  object "obj_plain" sprite 2
  event create code 1
end
rooms 17
  room "rm_skeletons" width 96 height 64 colour 0x404040 showcolour true
  instance 0 100 100 100001
  instance 1 40 32 100002
  instance 2 -20 -20 100003
end
strings
asm hero
  pushi.e 0
  pop.v.i self.visible
  push.s "anim "
  conv.s.v
  call.i skeleton_animation_get 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "frames "
  conv.s.v
  push.s "walk"
  conv.s.v
  call.i skeleton_animation_get_frames 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "set "
  conv.s.v
  push.s "idle"
  conv.s.v
  call.i skeleton_animation_set 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "now "
  conv.s.v
  call.i skeleton_animation_get 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "walk"
  conv.s.v
  call.i skeleton_animation_set 1
  popz.v
  push.s "events "
  conv.s.v
  push.s "step"
  conv.s.v
  push.s "walk"
  conv.s.v
  call.i skeleton_animation_get_event_frames 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "missing "
  conv.s.v
  push.s "jump"
  conv.s.v
  push.s "walk"
  conv.s.v
  call.i skeleton_animation_get_event_frames 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "attach "
  conv.s.v
  pushi.e 2
  conv.i.v
  push.s "empty"
  conv.s.v
  call.i skeleton_attachment_set 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "shows "
  conv.s.v
  pushi.e 0
  conv.i.v
  push.s "empty"
  conv.s.v
  call.i skeleton_attachment_get 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "colour "
  conv.s.v
  push.s "body"
  conv.s.v
  call.i skeleton_slot_colour_get 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 255
  conv.i.v
  push.s "body"
  conv.s.v
  call.i skeleton_slot_colour_set 3
  popz.v
  push.s "red "
  conv.s.v
  push.s "body"
  conv.s.v
  call.i skeleton_slot_colour_get 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "unknown "
  conv.s.v
  push.s "nope"
  conv.s.v
  call.i skeleton_slot_color_get 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "count "
  conv.s.v
  call.i skeleton_get_num_bounds 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "bounds "
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i skeleton_get_bounds 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "beyond "
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i skeleton_get_bounds 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "minmax "
  conv.s.v
  call.i skeleton_get_minmax 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
end
asm plain
  pushi.e 3
  pop.v.i self.image_index
  push.s "plain set "
  conv.s.v
  push.s "walk"
  conv.s.v
  call.i skeleton_animation_set 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "plain ext "
  conv.s.v
  pushi.e 1
  conv.i.v
  push.s "walk"
  conv.s.v
  call.i skeleton_animation_set_ext 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "plain image "
  conv.s.v
  push.v self.image_index
  call.i string 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "plain minmax "
  conv.s.v
  call.i skeleton_get_minmax 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "plain bounds "
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i skeleton_get_bounds 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.d 16777215
  conv.d.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "default"
  conv.s.v
  push.s "walk"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i draw_skeleton_instance 11
  popz.v
  pushi.e 1
  conv.i.v
  push.d 16777215
  conv.d.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "default"
  conv.s.v
  push.s "walk"
  conv.s.v
  push.d 100003
  conv.d.v
  call.i draw_skeleton_instance 11
  popz.v
end
asm flag_create
  pushi.e 0
  pop.v.i global.t
  pushi.e 2
  conv.i.v
  push.s "cloth"
  conv.s.v
  call.i skeleton_attachment_set 2
  popz.v
  pushi.e 1
  conv.i.v
  push.d 65280
  conv.d.v
  push.s "cloth"
  conv.s.v
  call.i skeleton_slot_colour_set 3
  popz.v
end
asm flag_draw
  pushi.e 1
  conv.i.v
  push.d 16777215
  conv.d.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 4
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 24
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "default"
  conv.s.v
  push.s "wave"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i draw_skeleton 11
  popz.v
  pushi.e 1
  conv.i.v
  push.d 16777215
  conv.d.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 64
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "default"
  conv.s.v
  push.s "wave"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i draw_skeleton_time 11
  popz.v
end
asm flag_step
  pushg.v t
  pushi.e 1
  add.i.v
  pop.v.v global.t
  pushg.v t
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf done
  push.s "shot.png"
  conv.s.v
  call.i screen_save 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
