# A sequence built by a script plays on a layer: a graphic track keyed to a sprite for its whole
# length, with a position child track of two interpolated keyframes (x 0 to 100, y 0 to 50 over
# ten frames), and a moment keyframe at frame 3 (of the new keyframe's length 0) whose "event" is
# a method of a script. Before it plays the builtins read it back: its length, its one top-level
# track (a graphic track) with one child, and the position track's two keyframes, the second at
# frame 10. Played one frame per game frame by layer_sequence_create, the head stands at the
# step's number; the moment is met once, by the step from 3 to 4, and runs with the sequence
# instance as self: it prints the head there and the graphic track's x position at that head. At
# the sixth step the instance's head is 6; the element and then the sequence are destroyed, after
# which the sequence no longer exists.
# expect: 10
# expect: 1
# expect: 1
# expect: 1
# expect: 2
# expect: 10
# expect: moment
# expect: 4
# expect: 40
# expect: head
# expect: 6
# expect: 0
# expect: ###game_end###0
# no-other: ^moment
# no-other: ^head
# no-other: ^-?[0-9.]+$
# no-other: ^ERROR
# exit: 0
# run-for: 30
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "txl_Script_scr_moment" scr_moment
end
scripts
  script "txl_Script_scr_moment" code 2
end
variables 17
  globals 4
  instances 16
end
functions 17
end
sprites newer
  sprite "spr_hero" size 16 16 collision box
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_seq" layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
  ; s = sequence_create(): 10 frames long, one frame per game frame
  call.i sequence_create 0
  pop.v.v global.s
  pushi.e 10
  conv.i.v
  pushg.v s
  call.i sequence_length 2
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v s
  call.i sequence_fps 2
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v s
  pop.v.v stacktop.playbackSpeedType
  ; g: a graphic track whose one keyframe (length 10) shows spr_hero
  pushi.e 1
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.g
  pushi.e 1
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.d
  pushi.e 0
  conv.i.v
  push.v self.d
  pop.v.v stacktop.spriteIndex
  pushi.e 0
  conv.i.v
  push.v self.d
  pop.v.v stacktop.channel
  pushi.e 1
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.k
  pushi.e 10
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  push.v self.d
  call.i "@@NewTXLArray@@" 1
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.g
  pop.v.v stacktop.keyframes
  ; p: its position, x 0 and y 0 at frame 0, x 100 and y 50 at frame 10, interpolated
  pushi.e 3
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.p
  push.s "position"
  conv.s.v
  push.v self.p
  pop.v.v stacktop.name
  pushi.e 1
  conv.i.v
  push.v self.p
  pop.v.v stacktop.interpolation
  pushi.e 3
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.k0
  pushi.e 0
  conv.i.v
  push.v self.k0
  pop.v.v stacktop.frame
  pushi.e 1
  conv.i.v
  push.v self.k0
  pop.v.v stacktop.length
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.kx
  pushi.e 0
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.channel
  pushi.e 0
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.value
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.ky
  pushi.e 1
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.channel
  pushi.e 0
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.value
  push.v self.ky
  push.v self.kx
  call.i "@@NewTXLArray@@" 2
  push.v self.k0
  pop.v.v stacktop.channels
  pushi.e 3
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.k1
  pushi.e 10
  conv.i.v
  push.v self.k1
  pop.v.v stacktop.frame
  pushi.e 1
  conv.i.v
  push.v self.k1
  pop.v.v stacktop.length
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.kx
  pushi.e 0
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.channel
  pushi.e 100
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.value
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.ky
  pushi.e 1
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.channel
  pushi.e 50
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.value
  push.v self.ky
  push.v self.kx
  call.i "@@NewTXLArray@@" 2
  push.v self.k1
  pop.v.v stacktop.channels
  push.v self.k1
  push.v self.k0
  call.i "@@NewTXLArray@@" 2
  push.v self.p
  pop.v.v stacktop.keyframes
  push.v self.p
  call.i "@@NewTXLArray@@" 1
  push.v self.g
  pop.v.v stacktop.tracks
  ; m: a moment at frame 3 whose event is a method of scr_moment
  pushi.e 16
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.m
  pushi.e 3
  conv.i.v
  push.v self.m
  pop.v.v stacktop.frame
  pushi.e 16
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.md
  pushi.e 0
  conv.i.v
  push.v self.md
  pop.v.v stacktop.channel
  push.i 100000
  conv.i.v
  call.i @@This@@ 0
  call.i method 2
  push.v self.md
  pop.v.v stacktop.event
  push.v self.md
  call.i "@@NewTXLArray@@" 1
  push.v self.m
  pop.v.v stacktop.channels
  pushg.v s
  pop.v.v self.tmp
  push.v self.m
  call.i "@@NewTXLArray@@" 1
  push.v self.tmp
  pop.v.v stacktop.momentKeyframes
  push.v self.g
  call.i "@@NewTXLArray@@" 1
  push.v self.tmp
  pop.v.v stacktop.tracks
  ; read back through the builtins: length, the one top-level track and its type, its child,
  ; the position track's keyframe count and its second keyframe's frame
  pushg.v s
  call.i sequence_get_length 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i sequence_get_tracks 1
  pop.v.v self.ids
  push.v self.ids
  call.i array_length 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.ids
  call.i array_get 2
  call.i sequence_track_get_type 1
  call.i show_debug_message 1
  popz.v
  push.v self.g
  call.i sequence_track_get_tracks 1
  call.i array_length 1
  call.i show_debug_message 1
  popz.v
  push.v self.p
  call.i sequence_track_get_numkeyframes 1
  call.i show_debug_message 1
  popz.v
  push.s "key"
  conv.s.v
  pushi.e 1
  conv.i.v
  push.v self.p
  call.i sequence_track_get_keyframe 2
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  ; play it
  pushg.v s
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.s "Control"
  conv.s.v
  call.i layer_sequence_create 4
  pop.v.v global.e
  pushg.v e
  call.i layer_sequence_get_instance 1
  pop.v.v global.i
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 6
  set.i.v eq
  bf done
  push.s "head"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushg.v i
  push.v stacktop.headPosition
  call.i show_debug_message 1
  popz.v
  pushg.v e
  call.i layer_sequence_destroy 1
  popz.v
  pushg.v s
  call.i sequence_destroy 1
  popz.v
  pushg.v s
  call.i sequence_exists 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm scr_moment
  push.s "moment"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.headPosition
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.activeTracks
  call.i array_get 2
  push.v stacktop.posx
  call.i show_debug_message 1
  popz.v
  exit.i
end
