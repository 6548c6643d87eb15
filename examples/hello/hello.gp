# The bundled example game: a ship (arrow keys) collects coins bouncing round a 640 x 480 room;
# Space beeps, Escape ends the game. Sprites from one texture page (sprites.png), text in the
# built-in font, a WAVE sound (beep.wav) and the keyboard. scripts/play.sh runs it in a window.
# With TARVEX_EXAMPLE_SCREENSHOT naming a file, the game saves the screen to that file in its save
# area at its 90th step, says so and ends: scripts/play.sh does this where there is no display, and
# this test compares the picture with expected.png (the coins move by whole pixels, so the scene is
# exact).
# expect: Hello from the example game
# expect: Entering main loop.
# expect: screenshot saved: shot.png
# expect: ###game_end###0
# no-other: ^(Hello|screenshot)
# no-other: ^ERROR
# env: TARVEX_EXAMPLE_SCREENSHOT=shot.png
# image: data-home/hello/shot.png expected.png
# exit: 0
# run-for: 30
header GEN8
  version 17
  major 2
  project "hello"
  display "tarvex example"
  window 640 480
  speed 60
  rooms 0
end
options words
  flags 2
end
codes 17
  entry "game_create" game_create
  entry "game_step" game_step
  entry "game_draw" game_draw
  entry "ship_step" ship_step
  entry "coin_create" coin_create
  entry "coin_step" coin_step
  entry "coin_taken" coin_taken
end
variables 17
  globals 4
  instances 1
end
functions 17
end
pages
  page 0 0 32 32 0 0 32 32 32 32 0
  page 32 0 16 16 0 0 16 16 16 16 0
end
textures new
  texture 0 0 file sprites.png
end
sprites newer
  sprite "spr_ship" size 32 32 origin 16 16 bbox 4 2 27 29 pages 0
  sprite "spr_coin" size 16 16 origin 8 8 pages 1
end
sounds
  sound "snd_beep" kind 0 file "beep.wav" audio 0
end
audio
  file beep.wav
end
objects 17
  object "obj_game" depth -100
  event create code 0
  event step code 1
  event draw code 2
  object "obj_ship" sprite 0
  event step code 3
  object "obj_coin" sprite 1
  event create code 4
  event step code 5
  event collision "obj_ship" code 6
end
rooms 17
  room "rm_example" width 640 height 480 speed 60 caption "tarvex example" colour 0x402010 showcolour true
  instance 0 0 0 100001
  instance 1 320 400 100002
  instance 2 100 150 100003
  instance 2 540 150 100004
  instance 2 200 260 100005
  instance 2 440 260 100006
  instance 2 320 120 100007
  instance 2 120 380 100008
end
strings
asm game_create
  push.s "Hello from the example game"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i global.score
  pushi.e 0
  pop.v.i global.beeps
  pushi.e 0
  pop.v.i global.frame
  push.s "TARVEX_EXAMPLE_SCREENSHOT"
  conv.s.v
  call.i environment_get_variable 1
  pop.v.v global.shot
end
# Escape ends the game; in screenshot mode the 90th step saves the screen and ends it.
asm game_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushi.e 27
  conv.i.v
  call.i keyboard_check_pressed 1
  conv.v.b
  bf no_escape
  call.i game_end 0
  popz.v
  b done
no_escape:
  pushg.v shot
  push.s ""
  conv.s.v
  set.v.v eq
  bt done
  pushg.v frame
  pushi.e 90
  set.i.v eq
  bf done
  pushg.v shot
  call.i screen_save 1
  popz.v
  push.s "screenshot saved: "
  conv.s.v
  pushg.v shot
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm game_draw
  push.i 16777215
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  push.s "tarvex example game"
  conv.s.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "arrows: move   space: beep   escape: quit"
  conv.s.v
  pushi.e 36
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i draw_text 3
  popz.v
  push.i 0x28D2FF
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  push.s "coins "
  conv.s.v
  pushg.v score
  call.i string 1
  add.v.v
  push.s "   beeps "
  conv.s.v
  add.v.v
  pushg.v beeps
  call.i string 1
  add.v.v
  pushi.e 56
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i draw_text 3
  popz.v
end
# Four pixels a step in the direction of each arrow key held, kept inside the room; Space beeps.
asm ship_step
  pushi.e 37
  conv.i.v
  call.i keyboard_check 1
  conv.v.b
  bf no_left
  push.v self.x
  pushi.e 4
  sub.i.v
  pop.v.v self.x
no_left:
  pushi.e 39
  conv.i.v
  call.i keyboard_check 1
  conv.v.b
  bf no_right
  push.v self.x
  pushi.e 4
  add.i.v
  pop.v.v self.x
no_right:
  pushi.e 38
  conv.i.v
  call.i keyboard_check 1
  conv.v.b
  bf no_up
  push.v self.y
  pushi.e 4
  sub.i.v
  pop.v.v self.y
no_up:
  pushi.e 40
  conv.i.v
  call.i keyboard_check 1
  conv.v.b
  bf no_down
  push.v self.y
  pushi.e 4
  add.i.v
  pop.v.v self.y
no_down:
  pushi.e 624
  conv.i.v
  pushi.e 16
  conv.i.v
  push.v self.x
  call.i clamp 3
  pop.v.v self.x
  pushi.e 464
  conv.i.v
  pushi.e 96
  conv.i.v
  push.v self.y
  call.i clamp 3
  pop.v.v self.y
  pushi.e 32
  conv.i.v
  call.i keyboard_check_pressed 1
  conv.v.b
  bf done
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i audio_play_sound 3
  popz.v
  pushg.v beeps
  pushi.e 1
  add.i.v
  pop.v.v global.beeps
done:
end
# Whole-pixel speeds from the instance's own id, so every run draws the same frames.
asm coin_create
  push.v self.id
  pushi.e 2
  mod.i.v
  pushi.e 4
  mul.i.v
  pushi.e 2
  sub.i.v
  pop.v.v self.hspeed
  push.v self.id
  pushi.e 3
  mod.i.v
  pushi.e 1
  add.i.v
  pop.v.v self.vspeed
end
# Turned back at the room's edges, below the text.
asm coin_step
  push.v self.x
  pushi.e 8
  set.i.v lt
  bt flip_h
  push.v self.x
  pushi.e 632
  set.i.v gt
  bf vertical
flip_h:
  push.v self.hspeed
  neg.v.v
  pop.v.v self.hspeed
vertical:
  push.v self.y
  pushi.e 88
  set.i.v lt
  bt flip_v
  push.v self.y
  pushi.e 472
  set.i.v gt
  bf done
flip_v:
  push.v self.vspeed
  neg.v.v
  pop.v.v self.vspeed
done:
end
# A coin the ship touches counts, beeps and comes back at the top of the field.
asm coin_taken
  pushg.v score
  pushi.e 1
  add.i.v
  pop.v.v global.score
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i audio_play_sound 3
  popz.v
  pushi.e 100
  pop.v.i self.y
end
