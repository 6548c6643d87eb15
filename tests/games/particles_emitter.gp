# An emitter bursts from a seeded generator: each step part_emitter_burst with -2 makes one
# particle of a three-step life with chance one in two, and part_particles_count shows those made
# in the last three steps (here bursts come in steps 2, 4, 5 and 8). part_emitter_stream reports a missing system and an emitter id out of
# range on the debug console; part_emitter_create on a missing system answers -1 and
# part_particles_count 0. Then the effect presets: a small explosion below makes 21 particles in
# the below system (the next free id, 1), effect_clear empties it, one above fills the above
# system (2), and the next room starts with it empty though it still exists.
# expect: -1
# expect: 0
# expect: 0
# expect: 1
# expect: 1
# expect: 2
# expect: 2
# expect: 2
# expect: 1
# expect: 1
# expect: 21
# expect: 0
# expect: 21
# expect: 0
# expect: 1
# expect: ###game_end###0
# expect-debug: part_emitter_stream :: particle system does not exist!
# expect-debug: part_emitter_stream :: specified emitter does not exist
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0 1
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 4
end
functions 17
end
objects 17
  object "obj_ctl" persistent true
  event create code 0
  event step code 1
end
rooms 17
  room "rm_first"
  instance 0 0 0 100001
  room "rm_second"
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.steps
  pushi.e 7
  conv.i.v
  call.i random_set_seed 1
  popz.v
  call.i part_system_create 0
  pop.v.v global.sys
  call.i part_type_create 0
  pop.v.v global.t
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  pushg.v t
  call.i part_type_life 3
  popz.v
  pushg.v sys
  call.i part_emitter_create 1
  pop.v.v global.e
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v e
  pushg.v sys
  call.i part_emitter_region 8
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v t
  pushg.v e
  pushi.e 9
  conv.i.v
  call.i part_emitter_stream 4
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v t
  pushi.e 9
  conv.i.v
  pushg.v sys
  call.i part_emitter_stream 4
  popz.v
  pushi.e 9
  conv.i.v
  call.i part_emitter_create 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  call.i part_particles_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
asm ctl_step
  pushg.v steps
  pushi.e 1
  add.i.v
  pop.v.v global.steps
  pushg.v steps
  pushi.e 8
  set.i.v le
  bf effects
  pushi.e -2
  conv.i.v
  pushg.v t
  pushg.v e
  pushg.v sys
  call.i part_emitter_burst 4
  popz.v
  pushg.v sys
  call.i part_particles_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  b done
effects:
  pushg.v steps
  pushi.e 9
  set.i.v eq
  bf last
  pushi.e 255
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i effect_create_below 5
  popz.v
  pushi.e 1
  conv.i.v
  call.i part_particles_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i effect_clear 0
  popz.v
  pushi.e 1
  conv.i.v
  call.i part_particles_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 255
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i effect_create_above 5
  popz.v
  pushi.e 2
  conv.i.v
  call.i part_particles_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
  b done
last:
  pushi.e 2
  conv.i.v
  call.i part_particles_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i part_system_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
