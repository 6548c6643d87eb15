# A room's sequence element draws its graphic track's sprite where the track's position child puts
# it: a 4 x 4 red sprite scaled 2 by the scale child, moved from (0, 0) at frame 0 to (40, 20) at
# frame 10, on an element at (8, 8). Paused at head 4, the sprite covers (24, 16) to (31, 23) of the
# grey room in the picture saved four steps later.
# expect: [ 4,1 ]
# expect: ###game_end###0
# no-other: ^ERROR
# image: data-home/sequence_graphic_draw/moved.png sequence_graphic_draw.png
# run-for: 30
header GEN8
  version 17
  major 2
  project "sequence_graphic_draw"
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
end
textures new
  texture 0 0 raw 4 4 0 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF 0xFF0000FF
end
sprites newer
  sprite "spr_red" size 4 4 pages 0
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
sequences
  sequence "seq_slide" length 30 speed 1 speedtype 1
  track GraphicTrack "slider"
    keyframe 0 length 30
      channel 0 0
    track RealTrack "position" subtype 14
      interpolation 1
      keyframe 0 length 1
        channel 0 0
        channel 1 0
      keyframe 10 length 1
        channel 0 40
        channel 1 20
    endtrack
    track RealTrack "scale" subtype 15
      interpolation 1
      keyframe 0 length 30
        channel 0 2
        channel 1 2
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
  push.s "seqs"
  conv.s.v
  call.i layer_get_all_elements 1
  pop.v.v self.els
  pushi.e 0
  push.v self.els[]
  pop.v.v global.e
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 4
  set.i.v eq
  bf notpause
  pushg.v e
  call.i layer_sequence_pause 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  pushg.v e
  call.i layer_sequence_get_headpos 1
  pushi.e 0
  pop.v.v self.p[]
  pushg.v e
  call.i layer_sequence_is_paused 1
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
notpause:
  pushg.v steps
  pushi.e 8
  set.i.v lt
  bt done
  push.s "moved.png"
  conv.s.v
  call.i screen_save 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
