# A save that fails part way keeps the earlier file whole. The first run (no limit) writes 20,000
# bytes of "a" through each way a game saves: game_save (the text in a global), buffer_save, an INI
# closed with ini_close and a text file; a marker file tells the second run apart. The second run
# may write no file beyond 16 KB (as on a full disk) and saves 30,000 bytes of "b" the same four
# ways: each write fails (the text file says so on the debug console), and every earlier file still
# reads back whole: the buffer, the INI's two keys, the text file's two lines, and the saved game,
# loaded at the next frame, whose global holds the first run's 20,000 bytes again.
# first-run
# file-size-limit: 16384
# expect: second run
# expect: buffer_save: 0
# expect: buffer size: 20000
# expect: ini m: first
# expect: ini k: 20000
# expect: text line: 20000
# expect: text tail: first
# expect: loaded big: 20000
# no-other: ^(buffer|ini|text|loaded)
# expect-debug: ERROR!!! :: Failed to save file:
# exists: data-home/first.done
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 6
  instances 0
end
functions 17
end
objects 17
  object "obj_saver"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_saver"
  instance 0 0 0 100001
end
strings
asm create
  push.s "first.done"
  conv.s.v
  call.i file_exists 1
  pop.v.v global.second
  pushg.v second
  conv.v.b
  bt second
  pushi.e 20000
  conv.i.v
  push.s "a"
  conv.s.v
  call.i string_repeat 2
  pop.v.v global.big
  push.s "first"
  conv.s.v
  pop.v.v global.tail
  b save
second:
  push.s "second run"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 30000
  conv.i.v
  push.s "b"
  conv.s.v
  call.i string_repeat 2
  pop.v.v global.big
  push.s "second"
  conv.s.v
  pop.v.v global.tail
save:
  push.s "game.sav"
  conv.s.v
  call.i game_save 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  pushg.v big
  pushi.e 13
  conv.i.v
  pushg.v b
  call.i buffer_write 3
  popz.v
  push.s "buffer_save: "
  conv.s.v
  push.s "data.bin"
  conv.s.v
  pushg.v b
  call.i buffer_save 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i buffer_delete 1
  popz.v
  push.s "cfg.ini"
  conv.s.v
  call.i ini_open 1
  popz.v
  pushg.v big
  push.s "k"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_write_string 3
  popz.v
  pushg.v tail
  push.s "m"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_write_string 3
  popz.v
  call.i ini_close 0
  popz.v
  push.s "notes.txt"
  conv.s.v
  call.i file_text_open_write 1
  pop.v.v global.t
  pushg.v big
  pushg.v t
  call.i file_text_write_string 2
  popz.v
  pushg.v t
  call.i file_text_writeln 1
  popz.v
  pushg.v tail
  pushg.v t
  call.i file_text_write_string 2
  popz.v
  pushg.v t
  call.i file_text_close 1
  popz.v
  pushg.v second
  conv.v.b
  bt check
  push.s "first.done"
  conv.s.v
  call.i file_text_open_write 1
  pop.v.v global.t
  push.s "done"
  conv.s.v
  pushg.v t
  call.i file_text_write_string 2
  popz.v
  pushg.v t
  call.i file_text_close 1
  popz.v
  call.i game_end 0
  popz.v
  exit.i
check:
  ; the earlier files, read back
  push.s "data.bin"
  conv.s.v
  call.i buffer_load 1
  pop.v.v global.b
  push.s "buffer size: "
  conv.s.v
  pushg.v b
  call.i buffer_get_size 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "cfg.ini"
  conv.s.v
  call.i ini_open 1
  popz.v
  push.s "ini m: "
  conv.s.v
  push.s "none"
  conv.s.v
  push.s "m"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_read_string 3
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "ini k: "
  conv.s.v
  push.s ""
  conv.s.v
  push.s "k"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_read_string 3
  call.i string_length 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i ini_close 0
  popz.v
  push.s "notes.txt"
  conv.s.v
  call.i file_text_open_read 1
  pop.v.v global.t
  push.s "text line: "
  conv.s.v
  pushg.v t
  call.i file_text_read_string 1
  call.i string_length 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushg.v t
  call.i file_text_readln 1
  popz.v
  push.s "text tail: "
  conv.s.v
  pushg.v t
  call.i file_text_read_string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushg.v t
  call.i file_text_close 1
  popz.v
  push.s "game.sav"
  conv.s.v
  call.i game_load 1
  popz.v
  exit.i
end
asm step
  push.s "loaded big: "
  conv.s.v
  pushg.v big
  call.i string_length 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
  exit.i
end
