# Instances moving by their speed get their collision events in the first frame their boxes
# overlap, and the solid rule puts a solid pair back. All sprites are 16x16 boxes with the
# origin at the top left, so a box covers x..x+15. Three movers start at x 0 with hspeed 4 (x is
# 4 x frame after the frame's motion stage):
# - row 100: a runner against a post at x 40 (not solid): the boxes first overlap in frame 7 at
#   x 28 (at 24 the runner ends at 39); the event repeats while they overlap;
# - row 200: a runner against a solid block at x 44: first overlap in frame 8 at x 32; the pair
#   is put back before the events run (the event sees x 28), moved again and, still colliding,
#   put back: the runner stays at 28 and collides in every later frame;
# - row 300: a bouncer against a solid block at x 48: first overlap in frame 9 at x 36; put back
#   to 32, its event turns hspeed to -4, the second move (to 28) no longer collides and stays;
# - row 400: a ghost whose object has no collision event passes a watcher at x 40 that has one
#   for the ghost's object: the watcher gets its event from frame 7 on (other.x 28, 32, 36).
# Collision events print ["hit" or "bounce", frame, x, y]; end step events from frame 6 on print
# ["end", frame, x, y], the watcher's event ["watched", frame, other.x]. In each pass the
# instance queued last (moved last: the ghost, then the bouncer, ...) is handled first.
# expect: Entering main loop.
# expect: [ "end",6,24,100 ]
# expect: [ "end",6,24,200 ]
# expect: [ "end",6,24,300 ]
# expect: [ "watched",7,28 ]
# expect: [ "hit",7,28,100 ]
# expect: [ "end",7,28,100 ]
# expect: [ "end",7,28,200 ]
# expect: [ "end",7,28,300 ]
# expect: [ "watched",8,32 ]
# expect: [ "hit",8,28,200 ]
# expect: [ "hit",8,32,100 ]
# expect: [ "end",8,32,100 ]
# expect: [ "end",8,28,200 ]
# expect: [ "end",8,32,300 ]
# expect: [ "watched",9,36 ]
# expect: [ "bounce",9,32,300 ]
# expect: [ "hit",9,28,200 ]
# expect: [ "hit",9,36,100 ]
# expect: [ "end",9,36,100 ]
# expect: [ "end",9,28,200 ]
# expect: [ "end",9,28,300 ]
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
  entry "mover_create" mover_create
  entry "hit" hit
  entry "bounce" bounce
  entry "report_end" report_end
  entry "watched" watched
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  object "obj_runner" sprite 0
  event create code 2
  event collision "obj_post" code 3
  event collision "obj_block" code 3
  event step end code 5
  object "obj_bouncer" sprite 0
  event create code 2
  event collision "obj_block" code 4
  event step end code 5
  object "obj_post" sprite 0
  object "obj_block" sprite 0 solid true
  object "obj_ghost" sprite 0
  event create code 2
  object "obj_watcher" sprite 0
  event collision "obj_ghost" code 6
end
rooms 17
  room "rm_collide" speed 60
  instance 0 0 0 100001
  instance 1 0 100 100002
  instance 1 0 200 100003
  instance 2 0 300 100004
  instance 3 40 100 100005
  instance 4 44 200 100006
  instance 4 48 300 100007
  instance 5 0 400 100008
  instance 6 40 400 100009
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
  pushi.e 10
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm mover_create
  pushi.e 4
  pop.v.i self.hspeed
end
asm hit
  push.s "hit"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.y
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
asm bounce
  push.s "bounce"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.y
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  pushi.e -4
  pop.v.i self.hspeed
end
asm report_end
  pushg.v frame
  pushi.e 6
  conv.i.v
  set.v.v ge
  bf done
  push.s "end"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.y
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
done:
end
asm watched
  pushi.e 0
  pop.v.i self.p
  push.s "watched"
  pushi.e 0
  pop.v.s self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v other.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
