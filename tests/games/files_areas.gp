# The save and bundle areas seen by the file-system builtins in a running game, headless. The
# game's directory holds a.txt and b.txt, the save area a.txt and the folder sub. The text files
# are listed once each, save area first, then "" on every further call; sub appears only when
# directories are asked for. A bundle file is never deleted (0) while the save area's a.txt is (1,
# and the bundle's a.txt still exists). An INI made from a text reads its quoted value and a
# default number as text. load_csv of a number is an uncaught error: the game stops there.
# touch: a.txt
# touch: b.txt
# touch: data-home/a.txt
# touch: data-home/sub/x
# expect: a.txt
# expect: b.txt
# expect: 
# expect: 
# expect: 
# expect: sub
# expect: 0
# expect: 1
# expect: 1
# expect: 1
# expect: a.b.txt
# expect: abc.txt
# expect: atxt
# expect: v w
# expect: 3
# expect: load_csv - parameter should be a filename
# no-other: ^after
# exit: 1
# absent: data-home/a.txt
# exists: a.txt
# exists: b.txt
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  globals 2
  instances 0
end
functions 17
end
objects 17
  object "obj_areas"
  event create code 0
end
rooms 17
  room "rm_areas"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  push.s "*.txt"
  conv.s.v
  call.i file_find_first 2
  call.i show_debug_message 1
  popz.v
  call.i file_find_next 0
  call.i show_debug_message 1
  popz.v
  call.i file_find_next 0
  call.i show_debug_message 1
  popz.v
  call.i file_find_next 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.s "s*"
  conv.s.v
  call.i file_find_first 2
  call.i show_debug_message 1
  popz.v
  pushi.e 16
  conv.i.v
  push.s "s*"
  conv.s.v
  call.i file_find_first 2
  call.i show_debug_message 1
  popz.v
  call.i file_find_close 0
  popz.v
  push.s "b.txt"
  conv.s.v
  call.i file_delete 1
  call.i show_debug_message 1
  popz.v
  push.s "b.txt"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "a.txt"
  conv.s.v
  call.i file_delete 1
  call.i show_debug_message 1
  popz.v
  push.s "a.txt"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  push.s ".txt"
  conv.s.v
  push.s "a.b.c"
  conv.s.v
  call.i filename_change_ext 2
  call.i show_debug_message 1
  popz.v
  push.s "txt"
  conv.s.v
  push.s "abc"
  conv.s.v
  call.i filename_change_ext 2
  call.i show_debug_message 1
  popz.v
  push.s "txt"
  conv.s.v
  push.s "a.b"
  conv.s.v
  call.i filename_change_ext 2
  call.i show_debug_message 1
  popz.v
  push.s "[a]\nk = \"v w\"\n"
  conv.s.v
  call.i ini_open_from_string 1
  popz.v
  push.s "none"
  conv.s.v
  push.s "k"
  conv.s.v
  push.s "a"
  conv.s.v
  call.i ini_read_string 3
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  push.s "K"
  conv.s.v
  push.s "a"
  conv.s.v
  call.i ini_read_string 3
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  push.s "K"
  conv.s.v
  push.s "a"
  conv.s.v
  call.i ini_write_string 3
  popz.v
  call.i ini_close 0
  popz.v
  pushi.e 5
  conv.i.v
  call.i load_csv 1
  call.i show_debug_message 1
  popz.v
  push.s "after"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
