# A clip mask built by a script, its mask and subject given through its "mask" and "subject"
# properties alone (neither is among its child tracks), draws as one read from the data file: the
# subject is a red 4 x 4 sprite scaled 4 (16 x 16 from the element's place, (8, 8)), the mask a
# white 4 x 4 sprite scaled 2 at (4, 4) from there, so the picture shows red in (12, 12) to
# (19, 19) alone and no white; beside the clip mask, a plain graphic track draws the white sprite
# at (40, 8) from the element.
# expect: ###game_end###0
# no-other: ^ERROR
# image: data-home/sequence_clip_mask_script/clipped.png sequence_clip_mask_draw.png
# run-for: 30
header GEN8
  version 17
  major 2
  project "sequence_clip_mask_script"
  window 64 48
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 2
  instances 15
end
functions 17
end
pages
  page 0 0 4 4 0 0 4 4 4 4 0
  page 4 0 4 4 0 0 4 4 4 4 0
end
textures new
  texture 0 0 raw 8 4 0 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF
end
sprites newer
  sprite "spr_red" size 4 4 pages 0
  sprite "spr_white" size 4 4 pages 1
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_seq" width 64 height 48 colour 0x404040 showcolour true layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
  seqlayer "seqs" 4 0
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
  ; s: 30 frames long, looping, one frame per game frame
  call.i sequence_create 0
  pop.v.v self.s
  pushi.e 30
  conv.i.v
  push.v self.s
  pop.v.v stacktop.length
  pushi.e 1
  conv.i.v
  push.v self.s
  pop.v.v stacktop.loopmode
  pushi.e 1
  conv.i.v
  push.v self.s
  pop.v.v stacktop.playbackSpeed
  pushi.e 1
  conv.i.v
  push.v self.s
  pop.v.v stacktop.playbackSpeedType
  ; hp: "position" 4, 4 for the whole length
  pushi.e 3
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.hp
  push.s "position"
  conv.s.v
  push.v self.hp
  pop.v.v stacktop.name
  pushi.e 3
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.k
  pushi.e 30
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.kx
  pushi.e 0
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.channel
  pushi.e 4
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
  pushi.e 4
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.value
  push.v self.ky
  push.v self.kx
  call.i "@@NewTXLArray@@" 2
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.hp
  pop.v.v stacktop.keyframes
  ; hs: "scale" 2, 2 for the whole length
  pushi.e 3
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.hs
  push.s "scale"
  conv.s.v
  push.v self.hs
  pop.v.v stacktop.name
  pushi.e 3
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.k
  pushi.e 30
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.kx
  pushi.e 0
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.channel
  pushi.e 2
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
  pushi.e 2
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.value
  push.v self.ky
  push.v self.kx
  call.i "@@NewTXLArray@@" 2
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.hs
  pop.v.v stacktop.keyframes
  ; hole: a graphic track showing sprite 1 for the whole length
  pushi.e 1
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.hole
  pushi.e 1
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.d
  pushi.e 1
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
  pushi.e 30
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  push.v self.d
  call.i "@@NewTXLArray@@" 1
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.hole
  pop.v.v stacktop.keyframes
  push.v self.hs
  push.v self.hp
  call.i "@@NewTXLArray@@" 2
  push.v self.hole
  pop.v.v stacktop.tracks
  ; the mask shows the hole; it is the clip mask's through its "mask" property alone
  pushi.e 9
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.mask
  push.v self.hole
  call.i "@@NewTXLArray@@" 1
  push.v self.mask
  pop.v.v stacktop.tracks
  ; asc: "scale" 4, 4 for the whole length
  pushi.e 3
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.asc
  push.s "scale"
  conv.s.v
  push.v self.asc
  pop.v.v stacktop.name
  pushi.e 3
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.k
  pushi.e 30
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.kx
  pushi.e 0
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.channel
  pushi.e 4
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
  pushi.e 4
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.value
  push.v self.ky
  push.v self.kx
  call.i "@@NewTXLArray@@" 2
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.asc
  pop.v.v stacktop.keyframes
  ; area: a graphic track showing sprite 0 for the whole length
  pushi.e 1
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.area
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
  pushi.e 30
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  push.v self.d
  call.i "@@NewTXLArray@@" 1
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.area
  pop.v.v stacktop.keyframes
  push.v self.asc
  call.i "@@NewTXLArray@@" 1
  push.v self.area
  pop.v.v stacktop.tracks
  pushi.e 10
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.subject
  push.v self.area
  call.i "@@NewTXLArray@@" 1
  push.v self.subject
  pop.v.v stacktop.tracks
  pushi.e 8
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.clip
  push.v self.mask
  push.v self.clip
  pop.v.v stacktop.mask
  push.v self.subject
  push.v self.clip
  pop.v.v stacktop.subject
  ; bp: "position" 40, 8 for the whole length
  pushi.e 3
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.bp
  push.s "position"
  conv.s.v
  push.v self.bp
  pop.v.v stacktop.name
  pushi.e 3
  conv.i.v
  call.i sequence_keyframe_new 1
  pop.v.v self.k
  pushi.e 30
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  pushi.e 3
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.kx
  pushi.e 0
  conv.i.v
  push.v self.kx
  pop.v.v stacktop.channel
  pushi.e 40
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
  pushi.e 8
  conv.i.v
  push.v self.ky
  pop.v.v stacktop.value
  push.v self.ky
  push.v self.kx
  call.i "@@NewTXLArray@@" 2
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.bp
  pop.v.v stacktop.keyframes
  ; beside: a graphic track showing sprite 1 for the whole length
  pushi.e 1
  conv.i.v
  call.i sequence_track_new 1
  pop.v.v self.beside
  pushi.e 1
  conv.i.v
  call.i sequence_keyframedata_new 1
  pop.v.v self.d
  pushi.e 1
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
  pushi.e 30
  conv.i.v
  push.v self.k
  pop.v.v stacktop.length
  push.v self.d
  call.i "@@NewTXLArray@@" 1
  push.v self.k
  pop.v.v stacktop.channels
  push.v self.k
  call.i "@@NewTXLArray@@" 1
  push.v self.beside
  pop.v.v stacktop.keyframes
  push.v self.bp
  call.i "@@NewTXLArray@@" 1
  push.v self.beside
  pop.v.v stacktop.tracks
  push.v self.beside
  push.v self.clip
  call.i "@@NewTXLArray@@" 2
  push.v self.s
  pop.v.v stacktop.tracks
  ; play it at (8, 8) on the sequence layer
  push.v self.s
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  push.s "seqs"
  conv.s.v
  call.i layer_sequence_create 4
  popz.v
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 4
  set.i.v lt
  bt done
  push.s "clipped.png"
  conv.s.v
  call.i screen_save 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
