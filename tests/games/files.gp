# Files in a running game, headless. The create event writes a text file (a lone LF arrives as
# CR LF, a real as "%g "), an INI (1.5 as 1.500000) and a binary file with a gap of zeros, then
# reads each back, makes a directory, lists the save area's text files, copies a file, and leaves
# a binary file, a text file and an INI open: the shutdown saves all three. The files under the
# save area (XDG_DATA_HOME, no project name) hold exactly these bytes afterwards.
# expect: 4
# expect: a
# expect: b
# expect: 0.50
# expect: 0
# expect: 1.50
# expect: 1.500000
# expect: 255
# expect: 1
# expect: 1
# expect: notes.txt
# expect: 
# expect: 1
# expect: 0
# no-other: ^ERROR
# exit: 0
# bytes: data-home/notes.txt 61 0d 0a 62 0d 0a 30 2e 35 20
# bytes: data-home/cfg.ini 5b 73 5d 0d 0a 78 3d 22 31 2e 35 30 30 30 30 30 22 0d 0a
# bytes: data-home/data/b.bin 01 00 00 ff
# bytes: data-home/dir/sub/copy.txt 61 0d 0a 62 0d 0a 30 2e 35 20
# bytes: data-home/open.bin 07
# bytes: data-home/open.txt 7a
# bytes: data-home/open.ini 5b 6b 5d 0d 0a 76 3d 22 77 22 0d 0a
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
  object "obj_files"
  event create code 0
end
rooms 17
  room "rm_files"
  instance 0 0 0 100001
end
strings
asm create
  push.s "notes.txt"
  conv.s.v
  call.i file_text_open_write 1
  pop.v.v global.t
  push.s "a\nb"
  conv.s.v
  pushg.v t
  call.i file_text_write_string 2
  popz.v
  pushg.v t
  call.i file_text_writeln 1
  popz.v
  push.d 0.5
  conv.d.v
  pushg.v t
  call.i file_text_write_real 2
  popz.v
  pushg.v t
  call.i file_text_close 1
  popz.v
  push.s "cfg.ini"
  conv.s.v
  call.i ini_open 1
  popz.v
  push.d 1.5
  conv.d.v
  push.s "x"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_write_real 3
  popz.v
  call.i ini_close 0
  popz.v
  pushi.e 1
  conv.i.v
  push.s "data/b.bin"
  conv.s.v
  call.i file_bin_open 2
  pop.v.v global.b
  pushi.e 1
  conv.i.v
  pushg.v b
  call.i file_bin_write_byte 2
  popz.v
  pushi.e 3
  conv.i.v
  pushg.v b
  call.i file_bin_seek 2
  popz.v
  pushi.e 255
  conv.i.v
  pushg.v b
  call.i file_bin_write_byte 2
  popz.v
  pushg.v b
  call.i file_bin_size 1
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i file_bin_close 1
  popz.v
  push.s "notes.txt"
  conv.s.v
  call.i file_text_open_read 1
  pop.v.v global.t
  pushg.v t
  call.i file_text_read_string 1
  call.i show_debug_message 1
  popz.v
  pushg.v t
  call.i file_text_readln 1
  popz.v
  pushg.v t
  call.i file_text_read_string 1
  call.i show_debug_message 1
  popz.v
  pushg.v t
  call.i file_text_readln 1
  popz.v
  pushg.v t
  call.i file_text_read_real 1
  call.i show_debug_message 1
  popz.v
  pushg.v t
  call.i file_text_eof 1
  call.i show_debug_message 1
  popz.v
  pushg.v t
  call.i file_text_close 1
  popz.v
  push.s "cfg.ini"
  conv.s.v
  call.i ini_open 1
  popz.v
  pushi.e 0
  conv.i.v
  push.s "x"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_read_real 3
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "x"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_read_string 3
  call.i show_debug_message 1
  popz.v
  call.i ini_close 0
  popz.v
  pushi.e 0
  conv.i.v
  push.s "data/b.bin"
  conv.s.v
  call.i file_bin_open 2
  pop.v.v global.b
  pushi.e 3
  conv.i.v
  pushg.v b
  call.i file_bin_seek 2
  popz.v
  pushg.v b
  call.i file_bin_read_byte 1
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i file_bin_close 1
  popz.v
  push.s "dir/sub"
  conv.s.v
  call.i directory_create 1
  call.i show_debug_message 1
  popz.v
  push.s "dir/sub"
  conv.s.v
  call.i directory_exists 1
  call.i show_debug_message 1
  popz.v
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
  push.s "cfg.ini"
  conv.s.v
  call.i file_exists 1
  call.i show_debug_message 1
  popz.v
  push.s "dir/sub/copy.txt"
  conv.s.v
  push.s "notes.txt"
  conv.s.v
  call.i file_copy 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.s "open.bin"
  conv.s.v
  call.i file_bin_open 2
  pop.v.v global.b
  pushi.e 7
  conv.i.v
  pushg.v b
  call.i file_bin_write_byte 2
  popz.v
  push.s "open.txt"
  conv.s.v
  call.i file_text_open_write 1
  pop.v.v global.t
  push.s "z"
  conv.s.v
  pushg.v t
  call.i file_text_write_string 2
  popz.v
  push.s "open.ini"
  conv.s.v
  call.i ini_open 1
  popz.v
  push.s "w"
  conv.s.v
  push.s "v"
  conv.s.v
  push.s "k"
  conv.s.v
  call.i ini_write_string 3
  popz.v
  exit.i
end
