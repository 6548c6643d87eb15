# A windowed run (the offscreen driver) that draws text into the back buffer in its first step and
# reads the pixels back: txl_Script_lit counts the pixels of a rectangle that are not black,
# txl_Script_white those that are white, txl_Script_diff those that differ from the pixel dy
# below. The built-in font's "A" lights pixels inside its quad only; draw_text of the number
# 3.14159 draws exactly what "3.14" draws and differs from the text "3.14159". Measures: the
# built-in advance 7; breaks (CR LF, LF CR, two LFs, a trailing LF); "#" in a newer game (no
# break); wrapping (two words on two lines; sep does not change the width; one long word stays
# one line); a character the font lacks without U+25AF adds nothing. The alignment setters keep
# 1 and 2 only; a missing font leaves -1. Right alignment ends three lines at x; middle alignment
# starts them 18 pixels above y. The data file's font: its properties and asset name, glyph A at
# 20..23 and B, kerned 3 further, at 28..31; its width without the kerning; the colour form in
# red; the transformed form at twice the size. A sprite font of three frames and an added space
# (first 32, last 36): the letters before and after the space light pixels, the space's advance
# none. A TrueType font from the bundle keeps
# 0..255, draws "H" and reports its file name and whole-texture coordinates; a missing file gives
# -1. Last, deleting a font that does not exist ends the game with its error.
# file: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf DejaVuSans.ttf
# expect: 1
# expect: 1
# expect: 0
# expect: 42
# expect: 28
# expect: 12
# expect: 0
# expect: 24
# expect: 24
# expect: 36
# expect: 12
# expect: 12
# expect: 32
# expect: 28
# expect: 12
# expect: 7
# expect: 0
# expect: 2
# expect: 1
# expect: -1
# expect: 0
# expect: 0
# expect: 33
# expect: 1
# expect: fnt_test
# expect: Test Face
# expect: 14.50
# expect: 65
# expect: 66
# expect: 0
# expect: 0
# expect: 0
# expect: 32
# expect: 16
# expect: 16
# expect: 10
# expect: 4
# expect: 255
# expect: 64
# expect: __newfont1
# expect: 32
# expect: 36
# expect: 0
# expect: 1
# expect: 1
# expect: 32
# expect: 0
# expect: 255
# expect: DejaVuSans.ttf
# expect: 1
# expect: [ 0,0,1,1 ]
# expect: -1
# expect: 1
# expect: 0
# expect: Trying to delete non-existing font.
# exit: 1
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "step" step
  entry "txl_Script_lit" lit args 4
  entry "txl_Script_diff" diff args 5
  entry "txl_Script_white" white args 4
end
scripts
  script "txl_Script_lit" code 1
  script "txl_Script_diff" code 2
  script "txl_Script_white" code 3
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_text"
  event step code 0
end
rooms 17
  room "rm_text"
  instance 0 0 0 100001
end
fonts 17 pages
  font "fnt_test" face "Test Face" size -14.5 first 65 last 66 aa 1 page 0 0 8 8 0 0 8 8 8 8 0
  glyph 65 1 1 4 4 5 0
  glyph 66 1 1 4 4 5 0 kern 65 3 70 -1
end
textures new
  texture 0 0 raw 8 8 0 0 0 0 0 0 0 0 0 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0 0 0 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0 0 0 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0 0 0 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0
end
sprites newer
  sprite "spr_square" size 6 6 frames 3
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
  push.s "A"
  conv.s.v
  pushi.e 20
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 33
  conv.i.v
  pushi.e 27
  conv.i.v
  pushi.e 19
  conv.i.v
  pushi.e 19
  conv.i.v
  call.i txl_Script_lit 4
  pop.v.v self.inside
  pushi.e 60
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i txl_Script_lit 4
  push.v self.inside
  set.v.v eq
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.inside
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.d 3.14159
  conv.d.v
  pushi.e 70
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text 3
  popz.v
  push.s "3.14"
  conv.s.v
  pushi.e 100
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 30
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 70
  conv.i.v
  pushi.e 65
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i txl_Script_diff 5
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "3.14159"
  conv.s.v
  pushi.e 130
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 60
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 70
  conv.i.v
  pushi.e 65
  conv.i.v
  pushi.e 15
  conv.i.v
  call.i txl_Script_diff 5
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "3.14"
  conv.s.v
  call.i string_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a\r\nb"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a\n\rb"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a\n\nb"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a\n"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a#b"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 40
  conv.i.v
  pushi.e 20
  conv.i.v
  push.s "abcd efgh"
  conv.s.v
  call.i string_height_ext 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 40
  conv.i.v
  pushi.e -5
  conv.i.v
  push.s "abcd efgh"
  conv.s.v
  call.i string_width_ext 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 40
  conv.i.v
  pushi.e -1
  conv.i.v
  push.s "abcdefgh"
  conv.s.v
  call.i string_height_ext 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a▯"
  conv.s.v
  call.i string_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  call.i draw_set_halign 1
  popz.v
  call.i draw_get_halign 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i draw_set_halign 1
  popz.v
  call.i draw_get_halign 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_valign 1
  popz.v
  call.i draw_get_valign 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 99
  conv.i.v
  call.i draw_set_font 1
  popz.v
  call.i draw_get_font 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.s "I\nI\nI"
  conv.s.v
  pushi.e 100
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 140
  conv.i.v
  pushi.e 140
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 100
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 81
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 60
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 140
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 81
  conv.i.v
  pushi.e 60
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_set_halign 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_set_valign 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i font_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i font_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i font_get_fontname 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i font_get_size 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i font_get_first 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i font_get_last 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i font_get_bold 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "fnt_test"
  conv.s.v
  call.i asset_get_index 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_set_font 1
  popz.v
  call.i draw_get_font 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.s "AB"
  conv.s.v
  pushi.e 100
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 120
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i txl_Script_white 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 104
  conv.i.v
  pushi.e 24
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i txl_Script_white 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 104
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 100
  conv.i.v
  pushi.e 28
  conv.i.v
  call.i txl_Script_white 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "AB"
  conv.s.v
  call.i string_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "A"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.d 1.0
  conv.d.v
  pushi.e 255
  conv.i.v
  pushi.e 255
  conv.i.v
  pushi.e 255
  conv.i.v
  pushi.e 255
  conv.i.v
  push.s "A"
  conv.s.v
  pushi.e 100
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text_colour 8
  popz.v
  pushi.e 101
  conv.i.v
  pushi.e 21
  conv.i.v
  call.i draw_getpixel 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.d 0.0
  conv.d.v
  push.d 2.0
  conv.d.v
  push.d 2.0
  conv.d.v
  push.s "A"
  conv.s.v
  pushi.e 100
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text_transformed 6
  popz.v
  pushi.e 120
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i txl_Script_white 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 65
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i font_add_sprite 4
  pop.v.v self.sf
  push.v self.sf
  call.i font_get_name 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.sf
  call.i font_get_first 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.sf
  call.i font_get_last 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.sf
  call.i draw_set_font 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.s "AB C"
  conv.s.v
  pushi.e 150
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 170
  conv.i.v
  pushi.e 44
  conv.i.v
  pushi.e 140
  conv.i.v
  pushi.e 36
  conv.i.v
  call.i txl_Script_lit 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 170
  conv.i.v
  pushi.e 34
  conv.i.v
  pushi.e 140
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i txl_Script_lit 4
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 170
  conv.i.v
  pushi.e 50
  conv.i.v
  pushi.e 140
  conv.i.v
  pushi.e 44
  conv.i.v
  call.i txl_Script_lit 4
  pushi.e 0
  conv.i.v
  set.v.v gt
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "AB C"
  conv.s.v
  call.i string_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  call.i draw_set_font 1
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
  pop.v.v self.tt
  push.v self.tt
  call.i font_get_first 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.tt
  call.i font_get_last 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.tt
  call.i font_get_fontname 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.tt
  call.i draw_set_font 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  push.s "H"
  conv.s.v
  pushi.e 100
  conv.i.v
  pushi.e 20
  conv.i.v
  call.i draw_text 3
  popz.v
  pushi.e 130
  conv.i.v
  pushi.e 60
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 10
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
  push.v self.tt
  call.i font_get_uvs 2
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
  push.v self.sf
  call.i font_delete 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.sf
  call.i font_exists 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 42
  conv.i.v
  call.i font_delete 1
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
asm diff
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
  push.v self.py
  push.v argument.argument4
  add.v.v
  push.v self.px
  call.i draw_getpixel 2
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
asm white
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
  push.i 16777215
  conv.i.v
  set.v.v eq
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
