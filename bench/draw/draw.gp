# The drawing benchmark's scene for the player: obj_control makes as many obj_ball instances as
# TARVEX_BENCH_SPRITES says, each a 32 x 32 frame cut from one 64 x 64 texture page with soft
# alpha edges, moving at its own speed and turned back at the room's edges by its step event; the
# room draws them (default drawing, alpha blending on). The game runs unpaced: speed 0 is real
# time, so the loop never waits and the collector thread paces its passes by the frames actually
# made, as in a game running at 60 (at a speed of 10000 it woke every 100 us, a tenth of a core
# taken from the rasteriser threads). It prints the microseconds between consecutive steps of
# obj_control from its second step on, one "frame N" line each, and ends after
# TARVEX_BENCH_FRAMES steps. bench_draw reads the lines.
# The balls' places and speeds come from the generator of draw/love/main.lua, computed exactly on
# both sides: seed = seed * 16807 mod 2147483647 from seed 1, four numbers a ball (x = 16 + seed
# mod 609, y = 16 + seed mod 449, then the speeds seed mod 5 - 2), whole pixels throughout. At its
# last step obj_control reads back the pixels TARVEX_BENCH_PROBE_X0, _Y0, ... name (as many as
# TARVEX_BENCH_PROBES) from the application surface, the picture of the frame before, and prints
# "pixel X Y ABGR" for each.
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
  globals 4
  instances 12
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
  push.d 1
  pop.v.d global.seed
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
  pushg.v seed
  push.d 16807
  mul.d.v
  push.d 2147483647
  mod.d.v
  pop.v.v global.seed
  pushg.v seed
  push.d 609
  mod.d.v
  push.d 16
  add.d.v
  pop.v.v self.bx
  pushg.v seed
  push.d 16807
  mul.d.v
  push.d 2147483647
  mod.d.v
  pop.v.v global.seed
  pushg.v seed
  push.d 449
  mod.d.v
  push.d 16
  add.d.v
  pop.v.v self.by
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.by
  push.v self.bx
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
  push.s "TARVEX_BENCH_PROBES"
  conv.s.v
  call.i environment_get_variable 1
  call.i real 1
  pop.v.v self.probes
  pushi.e 0
  pop.v.i self.p
probe:
  push.v self.p
  push.v self.probes
  set.v.v lt
  bf probed
  push.s "TARVEX_BENCH_PROBE_X"
  conv.s.v
  push.v self.p
  call.i string 1
  add.v.v
  call.i environment_get_variable 1
  call.i real 1
  pop.v.v self.px
  push.s "TARVEX_BENCH_PROBE_Y"
  conv.s.v
  push.v self.p
  call.i string 1
  add.v.v
  call.i environment_get_variable 1
  call.i real 1
  pop.v.v self.py
  push.s "pixel "
  conv.s.v
  push.v self.px
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.py
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  push.v self.py
  push.v self.px
  pushb.v application_surface
  call.i surface_getpixel_ext 3
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.v self.p
  pushi.e 1
  add.i.v
  pop.v.v self.p
  b probe
probed:
  call.i game_end 0
  popz.v
done:
end
asm ball_create
  pushg.v seed
  push.d 16807
  mul.d.v
  push.d 2147483647
  mod.d.v
  pop.v.v global.seed
  pushg.v seed
  push.d 5
  mod.d.v
  push.d 2
  sub.d.v
  pop.v.v self.hspeed
  pushg.v seed
  push.d 16807
  mul.d.v
  push.d 2147483647
  mod.d.v
  pop.v.v global.seed
  pushg.v seed
  push.d 5
  mod.d.v
  push.d 2
  sub.d.v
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
