# The drawing benchmark's scene for the player: obj_control makes as many obj_ball instances as
# TARVEX_BENCH_SPRITES says, each a 32 x 32 frame cut from one 64 x 64 texture page with soft
# alpha edges, moving at its own speed and turned back at the room's edges by its step event; the
# room draws them (default drawing, alpha blending on). The game runs unpaced: speed 0 is real
# time, so the loop never waits and the collector thread paces its passes by the frames actually
# made, as in a game running at 60 (at a speed of 10000 it woke every 100 us, a tenth of a core
# taken from the rasteriser threads). It prints the microseconds between consecutive steps of
# obj_control from its second step on, one "frame N" line each, and ends after
# TARVEX_BENCH_FRAMES steps. bench_draw reads the lines.
header GEN8
  version 17
  major 2
  project "benchdraw"
  window 640 480
  rooms 0
end
codes 17
  entry "control_create" control_create
  entry "control_step" control_step
  entry "ball_create" ball_create
  entry "ball_step" ball_step
end
variables 17
  globals 2
  instances 8
end
functions 17
end
pages
  page 32 32 32 32 0 0 32 32 32 32 0
end
textures new
  texture 0 0 file ball.png
end
sprites newer
  sprite "spr_ball" size 32 32 origin 16 16 pages 0
end
objects 17
  object "obj_control"
  event create code 0
  event step code 1
  object "obj_ball" sprite 0
  event create code 2
  event step code 3
end
rooms 17
  room "rm_bench" width 640 height 480 speed 60 colour 0x302020 showcolour true
  instance 0 0 0 100001
end
strings
asm control_create
  push.s "TARVEX_BENCH_SPRITES"
  conv.s.v
  call.i environment_get_variable 1
  call.i real 1
  pop.v.v global.count
  push.s "TARVEX_BENCH_FRAMES"
  conv.s.v
  call.i environment_get_variable 1
  call.i real 1
  pop.v.v global.frames
  pushi.e 1
  conv.i.v
  call.i random_set_seed 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i game_set_speed 2
  popz.v
  pushi.e 0
  pop.v.i self.frame
  pushi.e 0
  pop.v.i self.i
make:
  push.v self.i
  pushg.v count
  set.v.v lt
  bf made
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 448
  conv.i.v
  call.i random 1
  pushi.e 16
  add.i.v
  pushi.e 608
  conv.i.v
  call.i random 1
  pushi.e 16
  add.i.v
  call.i instance_create_depth 4
  popz.v
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b make
made:
end
# The time since the last step, printed from the second step on; the game ends after the last.
asm control_step
  call.i get_timer 0
  pop.v.v self.now
  push.v self.frame
  pushi.e 1
  add.i.v
  pop.v.v self.frame
  push.v self.frame
  pushi.e 1
  set.i.v gt
  bf first
  push.s "frame "
  conv.s.v
  push.v self.now
  push.v self.last
  sub.v.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
first:
  push.v self.now
  pop.v.v self.last
  push.v self.frame
  pushg.v frames
  set.v.v lt
  bt done
  call.i game_end 0
  popz.v
done:
end
asm ball_create
  pushi.e 4
  conv.i.v
  call.i random 1
  pushi.e 2
  sub.i.v
  pop.v.v self.hspeed
  pushi.e 4
  conv.i.v
  call.i random 1
  pushi.e 2
  sub.i.v
  pop.v.v self.vspeed
end
# Turned back at the edges: the room is 640 x 480, the frame's origin its centre.
asm ball_step
  push.v self.x
  pushi.e 16
  set.i.v lt
  bt flip_h
  push.v self.x
  pushi.e 624
  set.i.v gt
  bf vertical
flip_h:
  push.v self.hspeed
  neg.v.v
  pop.v.v self.hspeed
vertical:
  push.v self.y
  pushi.e 16
  set.i.v lt
  bt flip_v
  push.v self.y
  pushi.e 464
  set.i.v gt
  bf done
flip_v:
  push.v self.vspeed
  neg.v.v
  pop.v.v self.vspeed
done:
end
