# A named pipe in the save area is no file, and no builtin waits on it: file_exists answers 0,
# file_text_open_read, buffer_load and file_bin_open -1, ini_open makes an empty INI (the default
# comes back) and game_load warns that the file is not found; all at once, and the game ends.
# fifo: data-home/fifo
# expect: file_exists: 0
# expect: file_text_open_read: -1
# expect: buffer_load: -1
# expect: file_bin_open: -1
# expect: ini_read_string: none
# expect: done
# no-other: ^[a-z_ ]+: 
# expect-debug: ERROR!!! :: Failed to open file: fifo for buffer_load()
# expect-debug: WARNING: Game load failed, @WORK@/fifo not found
# exists: data-home/fifo
# exit: 0
header GEN8
  version 17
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
  object "obj_special"
  event create code 0
end
rooms 17
  room "rm_special"
  instance 0 0 0 100001
end
strings
asm create
  push.s "file_exists: "
  conv.s.v
  push.s "fifo"
  conv.s.v
  call.i file_exists 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_text_open_read: "
  conv.s.v
  push.s "fifo"
  conv.s.v
  call.i file_text_open_read 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "buffer_load: "
  conv.s.v
  push.s "fifo"
  conv.s.v
  call.i buffer_load 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_bin_open: "
  conv.s.v
  pushi.e 0
  conv.i.v
  push.s "fifo"
  conv.s.v
  call.i file_bin_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "fifo"
  conv.s.v
  call.i ini_open 1
  popz.v
  push.s "ini_read_string: "
  conv.s.v
  push.s "none"
  conv.s.v
  push.s "k"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_read_string 3
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i ini_close 0
  popz.v
  push.s "fifo"
  conv.s.v
  call.i game_load 1
  popz.v
  push.s "done"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
