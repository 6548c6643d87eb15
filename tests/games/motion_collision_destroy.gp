# Destroying the other instance in a collision event stops every later pair of the same pass
# that involves it. Two bullets (16x16 boxes) fly at a target at x 100 from x 60 (hspeed 4) and
# x 140 (hspeed -4); both first overlap it in frame 7 (at x 88 and x 112). The bullet moved last
# is handled first: its event prints [hit, frame, x] and destroys the target (whose destroy
# event prints), so the other bullet's pair is dropped. The controller's begin step of frame 9
# prints the number of hits (1) and ends the game.
# expect: Entering main loop.
# expect: [ "hit",7,112 ]
# expect: [ "target destroyed",7 ]
# expect: [ "hits",1 ]
# expect: ###game_end###0
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "bullet_hit" bullet_hit
  entry "target_destroy" target_destroy
  entry "left_create" left_create
  entry "right_create" right_create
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
  object "obj_bullet" sprite 0
  event collision "obj_target" code 2
  object "obj_target" sprite 0
  event destroy code 3
  object "obj_left" sprite 0 parent "obj_bullet"
  event create code 4
  object "obj_right" sprite 0 parent "obj_bullet"
  event create code 5
end
rooms 17
  room "rm_bullets" speed 60
  instance 0 0 0 100001
  instance 3 60 100 100002
  instance 4 140 100 100003
  instance 2 100 100 100004
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.hits
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 9
  conv.i.v
  set.v.v eq
  bf not9
  pushi.e 0
  pop.v.i self.p
  push.s "hits"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v hits
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not9:
end
asm bullet_hit
  pushg.v hits
  pushi.e 1
  add.i.v
  pop.v.v global.hits
  pushi.e 0
  pop.v.i self.p
  push.s "hit"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.v other.id
  call.i instance_destroy 1
  popz.v
end
asm target_destroy
  pushi.e 0
  pop.v.i self.p
  push.s "target destroyed"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm left_create
  pushi.e 4
  pop.v.i self.hspeed
end
asm right_create
  pushi.e -4
  pop.v.i self.hspeed
end
