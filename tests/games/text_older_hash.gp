# An older-format game (major version 1): "#" breaks a text's lines and "\#" is a plain "#", and
# the default font is the legacy strip, whose advance is the glyph's width (6).
# expect: 24
# expect: 12
# expect: 18
# expect: 6
# no-other: ^[0-9]+$
header GEN8
  version 17
  major 1
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_text"
  event create code 0
end
rooms 17
  room "rm_text"
  instance 0 0 0 100001
end
strings
asm create
  push.s "a#b"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a\\#b"
  conv.s.v
  call.i string_height 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "a\\#b"
  conv.s.v
  call.i string_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "A"
  conv.s.v
  call.i string_width 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v

end
