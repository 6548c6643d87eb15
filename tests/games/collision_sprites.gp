# Instances with sprites read from the SPRT chunk collide by their sprites' boxes and, for
# precise sprites, by their collision masks. Overlapping boxes run both collision events in the
# first frame (printed); a pair whose boxes lie apart and a precise pair whose boxes overlap but
# whose masks do not never collide (their events would end the game with exit code 2). The
# control object ends the game in the second step, before that step's collision pass. The
# instance queued last (placed last) is the first of its pair, and its pair is run first.
# expect: Entering main loop.
# expect: f hits e
# expect: e hits f
# expect: b hits a
# expect: a hits b
# expect: ###game_end###0
# no-other: hits
# no-other: ^###game_end###
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
  sprite "spr_tl" size 8 8 collision precise layout extended version 1
  mask "####...." "####...." "####...." "####...."
  mask "........" "........" "........" "........"
  sprite "spr_br" size 8 8 collision precise
  mask "........" "........" "........" "........"
  mask "....####" "....####" "....####" "....####"
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
  entry "a_hit" a_hit
  entry "b_hit" b_hit
  entry "fail" fail
  entry "e_hit" e_hit
  entry "f_hit" f_hit
end
variables 17
  globals 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
  object "obj_a" sprite 0
  event collision "obj_b" code 2
  object "obj_b" sprite 0
  event collision "obj_a" code 3
  object "obj_far1" sprite 0
  event collision "obj_far2" code 4
  object "obj_far2" sprite 0
  event collision "obj_far1" code 4
  object "obj_c" sprite 1
  event collision "obj_d" code 4
  object "obj_d" sprite 2
  event collision "obj_c" code 4
  object "obj_e" sprite 1
  event collision "obj_f" code 5
  object "obj_f" sprite 2
  event collision "obj_e" code 6
end
rooms 17
  room "rm_sprites"
  instance 0 0 0 100001
  instance 1 10 10 100002
  instance 2 18 18 100003
  instance 3 200 200 100004
  instance 4 216 200 100005
  instance 5 100 100 100006
  instance 6 100 100 100007
  instance 7 150 150 100008
  instance 8 146 146 100009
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
  pushi.e 2
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
asm a_hit
  push.s "a hits b"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm b_hit
  push.s "b hits a"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm e_hit
  push.s "e hits f"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm f_hit
  push.s "f hits e"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm fail
  push.s "collision that must not happen"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i game_end 1
  popz.v
end
