# Fonts added while the game runs. The anti-aliasing switch for new fonts is on at start. A
# TrueType font asked for the characters -5 to 300 keeps 0 to 255; a file in neither area gives
# -1. A font index without a font answers size 0, first and last -1, the name "<undefined>" and
# an empty face name. A sprite font of a 10-frame sprite starting at "0" covers "0" to "9" (and
# the space it adds, its first character), and drawing "0123456789" shows the frames in turn, 2
# pixels apart (frame i has red 20 i + 10). Replacing it (with "A" onwards) from a sprite that
# does not exist raises the error and leaves the font as it was: the drawing after it still maps
# the digits.
# file: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf DejaVuSans.ttf
# file: images/digits.png digits.png
# expect: 1
# expect: 0
# expect: 0
# expect: 255
# expect: -1
# expect: 0
# expect: -1
# expect: -1
# expect: name <undefined>
# expect: fontname []
# expect: 1
# expect: 32
# expect: caught: Trying to replace font from non-existing sprite.
# expect: 32
# expect: 1
# expect: 10
# expect: 30
# expect: 50
# expect: 70
# expect: 90
# expect: 110
# expect: 130
# expect: 150
# expect: 170
# expect: 190
# no-other: ^-?[0-9]+$
# no-other: ^ERROR
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
  entry "replace" replace
  entry "step" step
end
variables 17
  globals 4
  instances 1
end
functions 17
end
objects 17
  object "obj_fonts"
  event create code 0
  event step code 2
  object "obj_replace"
  event create code 1
end
rooms 17
  room "rm_fonts"
  instance 0 0 0 100001
  instance 1 0 0 100002
end
strings
asm create
  call.i font_add_get_enable_aa 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 300
  conv.i.v
  pushi.e -5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 12
  conv.i.v
  push.s "DejaVuSans.ttf"
  conv.s.v
  call.i font_add 6
  pop.v.v global.f
  push.v global.f
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.f
  call.i font_get_first 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.f
  call.i font_get_last 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 127
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 12
  conv.i.v
  push.s "missing.ttf"
  conv.s.v
  call.i font_add 6
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i font_get_size 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i font_get_first 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i font_get_last 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "name "
  conv.s.v
  pushi.e 99
  conv.i.v
  call.i font_get_name 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "fontname ["
  conv.s.v
  pushi.e 99
  conv.i.v
  call.i font_get_fontname 1
  push.s "]"
  conv.s.v
  add.v.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  push.s "digits.png"
  conv.s.v
  call.i sprite_add 6
  pop.v.v global.d
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 48
  conv.i.v
  push.v global.d
  call.i font_add_sprite 4
  pop.v.v global.fs
  push.v global.fs
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.fs
  call.i font_get_first 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
asm replace
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 65
  conv.i.v
  pushi.e 999
  conv.i.v
  push.v global.fs
  call.i font_replace_sprite 5
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm step
  push.v global.fs
  call.i font_get_first 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v global.fs
  call.i font_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.v global.fs
  call.i draw_set_font 1
  popz.v
  push.s "0123456789"
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 6
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 12
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 14
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 18
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
