# The physics layer's drawing in a running game, saved by screen_save: the controller's create
# event makes a world (scale 0.1 m per pixel, gravity 10 down), a static floor (half extents
# 32 x 4 pixels at (32, 44)) and a crate (6 x 6, density 1) falling from (16, 10), and four water
# particles of radius 2 pixels, 8 apart and without gravity (so they keep their places), coloured
# 0xFF8000; floor and crate meet through their collision events. Its draw event draws the world's debug shapes (physics_world_draw_debug 1) and the
# particles as a white 4 x 4 sprite with origin (2, 2) (physics_particle_draw). At frame 100 the
# crate rests on the floor (centre y 34) and the screen shows the floor in the static debug green,
# the sleeping crate in the debug grey and four 4 x 4 squares tinted by the particles' colour.
# expect: Entering main loop.
# expect: [ "rest",16,34,4 ]
# expect: ###game_end###0
# no-other: ^ERROR
# no-other: ^\[
# image: data-home/physics_draw/physics_draw.png physics_draw.png
# run-for: 20
header GEN8
  version 17
  major 2
  project "physics_draw"
  window 64 48
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "ctl_draw" ctl_draw
  entry "hit" hit
end
variables 17
  globals 1
  instances 1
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
  sprite "spr_drop" size 4 4 origin 2 2 pages 0
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
  event draw code 2
  object "obj_floor" physics true
  event collision "obj_crate" code 3
  object "obj_crate" physics true
  event collision "obj_floor" code 3
end
rooms 17
  room "rm_draw" width 64 height 48 colour 0 showcolour true speed 60
  instance 0 0 0 100001
  instance 1 32 44 100002
  instance 2 16 10 100003
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  push.d 0.1
  conv.d.v
  call.i physics_world_create 1
  popz.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i physics_world_gravity 2
  popz.v
; the floor
  call.i physics_fixture_create 0
  pop.v.v global.ff
  pushi.e 4
  conv.i.v
  pushi.e 32
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_box_shape 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind 2
  popz.v
  pushg.v ff
  call.i physics_fixture_delete 1
  popz.v
; the crate
  call.i physics_fixture_create 0
  pop.v.v global.ff
  pushi.e 6
  conv.i.v
  pushi.e 6
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_box_shape 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v ff
  call.i physics_fixture_set_density 2
  popz.v
  pushi.e 2
  conv.i.v
  pushg.v ff
  call.i physics_fixture_bind 2
  popz.v
  pushg.v ff
  call.i physics_fixture_delete 1
  popz.v
; the water: four particles (flags 0) of radius 2, no gravity
  pushi.e 2
  conv.i.v
  call.i physics_particle_set_radius 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i physics_particle_set_gravity_scale 1
  popz.v
  pushi.e 0
  pop.v.i self.i
more:
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  push.i 16744448
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v self.i
  pushi.e 2
  div.i.v
  call.i floor 1
  pushi.e 8
  mul.i.v
  pushi.e 20
  add.i.v
  push.v self.i
  pushi.e 2
  mod.i.v
  pushi.e 8
  mul.i.v
  pushi.e 44
  add.i.v
  pushi.e 0
  conv.i.v
  call.i physics_particle_create 8
  popz.v
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  push.v self.i
  pushi.e 4
  conv.i.v
  set.v.v lt
  bt more
end
asm ctl_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 100
  conv.i.v
  set.v.v eq
  bf going
  push.s "physics_draw.png"
  conv.s.v
  call.i screen_save 1
  popz.v
  pushi.e 0
  pop.v.i self.p
  push.s "rest"
  pushi.e 0
  pop.v.s self.p[]
  push.v 2.x
  call.i round 1
  pushi.e 1
  pop.v.v self.p[]
  push.v 2.y
  call.i round 1
  pushi.e 2
  pop.v.v self.p[]
  call.i physics_particle_count 0
  pushi.e 3
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
going:
end
asm ctl_draw
  pushi.e 1
  conv.i.v
  call.i physics_world_draw_debug 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i physics_particle_draw 4
  popz.v
end
asm hit
  pushi.e 1
  pop.v.i global.hits
end
