# An instance whose collision mask is precise and animated is tested in every collision pass,
# though nothing moves. A blinker (8x8, precise, frame 0 empty, frame 1 full, one frame per game
# frame) sits on a still box. The image advance before the event stages shows frame 1 in frames
# 1, 3 and 5 and frame 0 in between: its collision event runs only in the odd frames. Nothing
# moves and no event re-queues the pair after a frame without overlap, so the even frames'
# misses would end the events without the retained precise instance. The event prints
# [frame, image_index]; the begin step of frame 6 prints the event count and ends the game.
# expect: Entering main loop.
# expect: [ "blink",1,1 ]
# expect: [ "blink",3,1 ]
# expect: [ "blink",5,1 ]
# expect: [ "blinks",3 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_blink" size 8 8 collision precise frames 2 layout extended speed 1 speedtype 1
  mask "........" "........" "........" "........" "........" "........" "........" "........"
  mask "########" "########" "########" "########" "########" "########" "########" "########"
  sprite "spr_box" size 8 8 collision box
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "blink" blink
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
  object "obj_blinker" sprite 0
  event collision "obj_box" code 2
  object "obj_box" sprite 1
end
rooms 17
  room "rm_blink" speed 60
  instance 0 0 0 100001
  instance 1 100 100 100002
  instance 2 100 100 100003
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.blinks
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 6
  conv.i.v
  set.v.v eq
  bf not6
  pushi.e 0
  pop.v.i self.p
  push.s "blinks"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v blinks
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not6:
end
asm blink
  pushg.v blinks
  pushi.e 1
  add.i.v
  pop.v.v global.blinks
  pushi.e 0
  pop.v.i self.p
  push.s "blink"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.image_index
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
