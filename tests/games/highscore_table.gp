# A windowed run (the offscreen driver) that draws the high-score table into the back buffer in
# its first step and reads the pixels back (txl_Script_lit counts the pixels of a rectangle that
# are not black). The table holds A 5 and C 3 over eight "<nobody>" 0 entries after a clear;
# place 11 reads "". draw_highscore(0, 0, 100, 95) lights pixels only left of x2; drawing each
# name at x1 and each value ending at x2 in black, rows 9 apart from y = 0, leaves nothing lit, so
# the table was drawn exactly there. With x2 = 250 left of x1 = 300 the values still end at x2:
# nothing between the two, and the same black overdraw clears everything.
# expect: A
# expect: 5
# expect: 
# expect: 1
# expect: 0
# expect: 0
# expect: 0
# expect: 1
# expect: 1
# expect: 0
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "step" step
  entry "txl_Script_lit" lit args 4
end
scripts
  script "txl_Script_lit" code 1
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_scores"
  event step code 0
end
rooms 17
  room "rm_scores"
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.i 16777215
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 9
  conv.i.v
  push.s "Z"
  conv.s.v
  call.i highscore_add 2
  popz.v
  call.i highscore_clear 0
  popz.v
  pushi.e 3
  conv.i.v
  push.s "C"
  conv.s.v
  call.i highscore_add 2
  popz.v
  pushi.e 5
  conv.i.v
  push.s "A"
  conv.s.v
  call.i highscore_add 2
  popz.v
  pushi.e 1
  conv.i.v
  call.i highscore_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i highscore_value 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 11
  conv.i.v
  call.i highscore_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 95
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_highscore 4
  popz.v
  pushi.e 120
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i txl_Script_lit 4
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 200
  conv.i.v
  pushi.e 160
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  push.s "A"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "5"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "5"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "C"
  conv.s.v
  pushi.e 9
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "3"
  conv.s.v
  pushi.e 9
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "3"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 18
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 18
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 27
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 27
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 36
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 36
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 45
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 45
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 54
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 54
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 63
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 63
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 72
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 72
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 81
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 81
  conv.i.v
  pushi.e 100
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  pushi.e 200
  conv.i.v
  pushi.e 160
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.i 16777215
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  pushi.e 95
  conv.i.v
  pushi.e 250
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_highscore 4
  popz.v
  pushi.e 200
  conv.i.v
  pushi.e 300
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 250
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 120
  conv.i.v
  pushi.e 250
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 200
  conv.i.v
  call.i txl_Script_lit 4
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 120
  conv.i.v
  pushi.e 400
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i txl_Script_lit 4
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_set_colour 1
  popz.v
  push.s "A"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "5"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "5"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "C"
  conv.s.v
  pushi.e 9
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "3"
  conv.s.v
  pushi.e 9
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "3"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 18
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 18
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 27
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 27
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 36
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 36
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 45
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 45
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 54
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 54
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 63
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 63
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 72
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 72
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  push.s "<nobody>"
  conv.s.v
  pushi.e 81
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "0"
  conv.s.v
  pushi.e 81
  conv.i.v
  pushi.e 250
  conv.i.v
  push.s "0"
  conv.s.v
  call.i string_width 1
  sub.v.v
  call.i draw_text 3
  popz.v
  pushi.e 200
  conv.i.v
  pushi.e 480
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 160
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm lit
  pushi.e 0
  conv.i.v
  pop.v.v self.n
  push.v argument.argument1
  pop.v.v self.py
rows:
  push.v self.py
  push.v argument.argument3
  set.v.v lt
  bf done
  push.v argument.argument0
  pop.v.v self.px
cols:
  push.v self.px
  push.v argument.argument2
  set.v.v lt
  bf nextrow
  push.v self.py
  push.v self.px
  call.i draw_getpixel 2
  pushi.e 0
  conv.i.v
  set.v.v ne
  bf skip
  push.v self.n
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v self.n
skip:
  push.v self.px
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v self.px
  b cols
nextrow:
  push.v self.py
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v self.py
  b rows
done:
  push.v self.n
  ret.v

end
