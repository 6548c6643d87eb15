# The debug overlay over full frames, read back from the screen: with "-debug" the bar strip
# fills rows 10 to 19 from the left edge (the frame's "Total" mark starts there; the window's 1,024
# pixels stand for 66,666 us) and the frame-rate line is drawn at (0, 0) in white over a black
# shadow; show_debug_overlay(false) takes both away and show_debug_overlay(true) brings them back. fps_real reads the rate the overlay
# measured. The room is drawn straight into the back buffer (no application surface), and each
# step reads what the frame before it left there. Each step first waits 3 ms on get_timer, so every
# frame's strip reaches well past the pixels read however fast the machine draws.
# nogame
# args: -debug -game @GAME@
# expect: frame 4: strip 1 below 1 white 1 black 1 fps_real 1
# expect: frame 6: strip 0 below 1 white 0 black 0
# expect: frame 8: strip 1 below 1 white 1 black 1
# expect: ###game_end###0
# no-other: ^frame
# no-other: ^ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  major 2
  window 1024 48
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 9
end
functions 17
end
objects 17
  object "obj_reader"
  event create code 0
  event step code 1
end
rooms 17
  room "rm" width 1024 height 48 colour 8421504
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  call.i application_surface_enable 1
  popz.v
  pushi.e 0
  pop.v.i global.frames
end
asm step
  call.i get_timer 0
  pop.v.v global.t0
wait:
  call.i get_timer 0
  pushg.v t0
  sub.v.v
  push.i 3000
  conv.i.v
  set.v.v lt
  bt wait
  pushg.v frames
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.frames
  pushi.e 0
  pop.v.i global.w
  pushi.e 0
  pop.v.i global.b
  pushi.e 0
  pop.v.i global.y
yloop:
  pushg.v y
  pushi.e 14
  conv.i.v
  set.v.v lt
  bf ydone
  pushi.e 0
  pop.v.i global.x
xloop:
  pushg.v x
  pushi.e 40
  conv.i.v
  set.v.v lt
  bf xdone
  pushg.v y
  pushg.v x
  call.i draw_getpixel 2
  pop.v.v global.p
  pushg.v p
  push.i 16777215
  conv.i.v
  set.v.v eq
  bf notwhite
  pushg.v w
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.w
notwhite:
  pushg.v p
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf notblack
  pushg.v b
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.b
notblack:
  pushg.v x
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.x
  b xloop
xdone:
  pushg.v y
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.y
  b yloop
ydone:
  push.s "frame "
  conv.s.v
  pushg.v frames
  call.i string 1
  add.v.v
  push.s ": strip "
  conv.s.v
  add.v.v
  pushi.e 16
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_getpixel 2
  push.i 8421504
  conv.i.v
  set.v.v ne
  conv.b.v
  call.i string 1
  add.v.v
  push.s " below "
  conv.s.v
  add.v.v
  pushi.e 25
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_getpixel 2
  push.i 8421504
  conv.i.v
  set.v.v eq
  conv.b.v
  call.i string 1
  add.v.v
  push.s " white "
  conv.s.v
  add.v.v
  pushg.v w
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  add.v.v
  push.s " black "
  conv.s.v
  add.v.v
  pushg.v b
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  add.v.v
  pop.v.v global.line
  pushg.v frames
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf not4
  pushg.v line
  push.s " fps_real "
  conv.s.v
  add.v.v
  pushb.v fps_real
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i show_debug_overlay 1
  popz.v
not4:
  pushg.v frames
  pushi.e 6
  conv.i.v
  set.v.v eq
  bf not6
  pushg.v line
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i show_debug_overlay 1
  popz.v
not6:
  pushg.v frames
  pushi.e 8
  conv.i.v
  set.v.v eq
  bf not8
  pushg.v line
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
not8:
end
