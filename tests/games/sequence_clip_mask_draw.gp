# A clip mask track of a room's sequence element draws its subject only where its mask draws: the
# subject is a red 4 x 4 sprite scaled 4 (16 x 16 from the element's place, (8, 8)), the mask a
# white 4 x 4 sprite scaled 2 at (4, 4) from there, so the picture shows red in (12, 12) to
# (19, 19) alone and no white; beside the clip mask, a plain graphic track draws the white sprite
# at (40, 8) from the element.
# expect: ###game_end###0
# no-other: ^ERROR
# image: data-home/sequence_clip_mask_draw/clipped.png sequence_clip_mask_draw.png
# run-for: 30
header GEN8
  version 17
  major 2
  project "sequence_clip_mask_draw"
  window 64 48
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 2
  instances 2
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
sequences
  sequence "seq_clip" length 30 loop 1 speed 1 speedtype 1
  track ClipMaskTrack "clip"
    track ClipMask_Mask "mask"
      track GraphicTrack "hole"
        keyframe 0 length 30
          channel 0 1
        track RealTrack "position" subtype 14
          keyframe 0 length 30
            channel 0 4
            channel 1 4
        endtrack
        track RealTrack "scale" subtype 15
          keyframe 0 length 30
            channel 0 2
            channel 1 2
        endtrack
      endtrack
    endtrack
    track ClipMask_Subject "subject"
      track GraphicTrack "area"
        keyframe 0 length 30
          channel 0 0
        track RealTrack "scale" subtype 15
          keyframe 0 length 30
            channel 0 4
            channel 1 4
        endtrack
      endtrack
    endtrack
  endtrack
  track GraphicTrack "beside"
    keyframe 0 length 30
      channel 0 1
    track RealTrack "position" subtype 14
      keyframe 0 length 30
        channel 0 40
        channel 1 8
    endtrack
  endtrack
end
rooms 17
  room "rm_seq" width 64 height 48 colour 0x404040 showcolour true layerformat 3
  instance 0 0 0 100001
  layer "Control" 3 -100 100001
  seqlayer "seqs" 4 0
  seqelement "el" 0 8 8
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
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
