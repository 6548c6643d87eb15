# Font information. The data file's font has the glyphs "A" and "é" on a page that starts at
# x 8 of its texture; font_get_info keys its glyphs by their characters written in UTF-8, gives
# each glyph's place on the texture (offset plus the page's position) and, for the glyph with
# three kerning pairs, the six numbers of "kerning" (a glyph without pairs has none). A TrueType
# font drawn from its glyph cache has the coordinates [0, 0, 1, 1], and asking it to cache a
# character it lacks answers for the fallback character U+25AF. The data file's font has the
# coordinates of its page on the 16 x 8 texture.
# file: /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf DejaVuSans.ttf
# expect: 2
# expect: 233
# expect: 9
# expect: [ 65,3,66,-1,67,2 ]
# expect: 0
# expect: Test Face
# expect: undefined
# expect: [ 0,0,1,1 ]
# expect: 1
# expect: 1
# expect: [ 0.50,0,1,1 ]
# no-other: ^ERROR
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  globals 1
  instances 0
end
functions 17
end
objects 17
  object "obj_fonts"
  event create code 0
end
rooms 17
  room "rm_fonts"
  instance 0 0 0 100001
end
fonts 17 pages
  font "fnt_test" face "Test Face" size 10 first 65 last 233 page 8 0 8 8 0 0 8 8 8 8 0
  glyph 65 1 1 4 4 5 0
  glyph 233 1 1 4 4 5 0 kern 65 3 66 -1 67 2
end
textures new
  texture 0 0 raw 16 8 0 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF 0xFFFFFFFF
end
strings
asm create
  push.s "glyphs"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i font_get_info 1
  call.i variable_struct_get 2
  call.i variable_struct_names_count 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "char"
  conv.s.v
  push.s "é"
  conv.s.v
  push.s "glyphs"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i font_get_info 1
  call.i variable_struct_get 2
  call.i variable_struct_get 2
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  push.s "é"
  conv.s.v
  push.s "glyphs"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i font_get_info 1
  call.i variable_struct_get 2
  call.i variable_struct_get 2
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "kerning"
  conv.s.v
  push.s "é"
  conv.s.v
  push.s "glyphs"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i font_get_info 1
  call.i variable_struct_get 2
  call.i variable_struct_get 2
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "kerning"
  conv.s.v
  push.s "A"
  conv.s.v
  push.s "glyphs"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i font_get_info 1
  call.i variable_struct_get 2
  call.i variable_struct_get 2
  call.i variable_struct_exists 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "name"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i font_get_info 1
  call.i variable_struct_get 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  call.i font_get_info 1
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
  push.s "DejaVuSans.ttf"
  conv.s.v
  call.i font_add 6
  pop.v.v global.f
  pushi.e 0
  conv.i.v
  push.v global.f
  call.i font_get_uvs 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20013
  conv.i.v
  push.v global.f
  call.i font_cache_glyph 2
  call.i string 1
  pushi.e 9647
  conv.i.v
  push.v global.f
  call.i font_cache_glyph 2
  call.i string 1
  set.v.v eq
  conv.b.v
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 20013
  conv.i.v
  push.v global.f
  call.i font_cache_glyph 2
  call.i is_struct 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i font_get_uvs 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
