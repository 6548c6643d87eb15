# The window, display and platform builtins in a running game (the offscreen driver): the caption
# and the cursor value are kept (-20, help, shows the arrow: SDL has no help cursor; 5 is only
# stored); the visible rectangles of (100, 100, 200, 200) on the offscreen driver's one display
# of 1024 x 768; another platform's name answers -1, also the name that keeps a space; no
# achievement service; a phone tile given a number complains. browser_width and browser_height
# are the back buffer's size (the room's default 1024 x 768). Going full-screen twice (the second
# call at step 5 changes nothing) resets the display at the start of step 11, which frees the
# surface made at step 1, and the window, fitted inside the display with its frame (1024 x 729),
# then covers the whole display; display_reset with one argument frees the next surface from the
# next step on. With no achievement cached, no cache file is made.
# run-for: 20
# expect: Tarvex window
# expect: 5
# expect: -20
# expect: [ 100,100,200,200,0,0,1024,768 ]
# expect: -1
# expect: -1
# expect: 0
# expect: [ 1024,768 ]
# expect-debug: incorrect arguments to winphone_tile_title( title )
# expect: Entering main loop.
# expect: [ 1024,729 ]
# expect: full 1
# expect: gone 11
# expect: [ 1024,768 ]
# expect: after reset 0
# expect: ###game_end###0
# absent: data-home/playerachievementcache.dat
# no-other: ^gone
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 4
  instances 0
end
functions 17
end
objects 17
  object "obj_window"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_window"
  instance 0 10 10 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.frame
  pushi.e -1
  pop.v.i global.gone
  push.s "Tarvex window"
  conv.s.v
  call.i window_set_caption 1
  popz.v
  call.i window_get_caption 0
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  call.i window_set_cursor 1
  popz.v
  call.i window_get_cursor 0
  call.i show_debug_message 1
  popz.v
  pushi.e -20
  conv.i.v
  call.i window_set_cursor 1
  popz.v
  call.i window_get_cursor 0
  call.i show_debug_message 1
  popz.v
  pushi.e 200
  conv.i.v
  pushi.e 200
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i window_get_visible_rects 4
  call.i show_debug_message 1
  popz.v
  call.i xboxone_get_user_count 0
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  call.i "switch_controller_get_default joycon_assignment" 1
  call.i show_debug_message 1
  popz.v
  call.i achievement_available 0
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  call.i winphone_tile_title 1
  popz.v
  push.v builtin.browser_height
  push.v builtin.browser_width
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf notfirst
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v global.surf
  call.i window_get_height 0
  call.i window_get_width 0
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i window_set_fullscreen 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i window_set_fullscreen 1
  popz.v
  push.s "full "
  conv.s.v
  call.i window_get_fullscreen 0
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
notfirst:
  pushg.v frame
  pushi.e 5
  conv.i.v
  set.v.v eq
  bf notfifth
  pushi.e 1
  conv.i.v
  call.i window_set_fullscreen 1
  popz.v
notfifth:
  pushg.v gone
  pushi.e -1
  conv.i.v
  set.v.v eq
  bf known
  pushg.v surf
  call.i surface_exists 1
  conv.v.b
  bt known
  pushg.v frame
  pop.v.v global.gone
  push.s "gone "
  conv.s.v
  pushg.v frame
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
known:
  pushg.v frame
  pushi.e 12
  conv.i.v
  set.v.v eq
  bf nottwelfth
  call.i window_get_height 0
  call.i window_get_width 0
  call.i "@@NewTXLArray@@" 2
  call.i show_debug_message 1
  popz.v
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  pop.v.v global.surf
  pushi.e 0
  conv.i.v
  call.i display_reset 1
  popz.v
nottwelfth:
  pushg.v frame
  pushi.e 13
  conv.i.v
  set.v.v eq
  bf done
  push.s "after reset "
  conv.s.v
  pushg.v surf
  call.i surface_exists 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
