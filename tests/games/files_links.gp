# Symbolic links in the save area never lead a game's file builtins out of it. The game lives in
# game/, its save area is data-home/ and outside/ lies beside both; the save area holds link_dir
# (to outside/), link_file (to outside/marker.txt) and link_new (to outside/created.txt, not there
# yet). Every read, write, create, copy, rename, delete and folder walk through them is refused
# with its failure value (the save area's refusal line on the debug console), and afterwards
# outside/ holds its two files as they were and nothing else. The files opened for writing are
# still open at the end, so a handle that had opened would be saved at shutdown.
# nogame
# copy-as: game/game.win
# args: -game @WORK@/game/game.win
# cwd: game
# touch: outside/marker.txt
# touch: outside/victim.txt
# touch: data-home/src.txt
# symlink: data-home/link_dir @WORK@/outside
# symlink: data-home/link_file @WORK@/outside/marker.txt
# symlink: data-home/link_new @WORK@/outside/created.txt
# expect: file_exists: 0
# expect: file_text_open_read: -1
# expect: buffer_load: -1
# expect: file_bin_open read: -1
# expect: file_text_open_write new: -1
# expect: file_text_open_write file: -1
# expect: file_text_open_append: -1
# expect: file_bin_open write: -1
# expect: file_copy: -1
# expect: file_rename: 0
# expect: directory_create: 0
# expect: file_delete: 0
# expect: file_find_first: 
# expect: directory_exists: 0
# no-other: ^[a-z_ ]+: 
# expect-debug: Error! not allowing file operation with filename '@WORK@/game/link_file'.
# expect-debug: Error! not allowing file operation with filename '@WORK@/game/link_new'.
# expect-debug: Error! not allowing file operation with filename '@WORK@/game/link_dir/victim.txt'.
# bytes: outside/marker.txt 78
# bytes: outside/victim.txt 78
# exists: data-home/src.txt
# absent: outside/created.txt
# absent: outside/a.txt
# absent: outside/bin.bin
# absent: outside/b.bin
# absent: outside/c.ini
# absent: outside/copy.txt
# absent: outside/renamed.txt
# absent: outside/newdir
# absent: outside/g.sav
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
  object "obj_links"
  event create code 0
end
rooms 17
  room "rm_links"
  instance 0 0 0 100001
end
strings
asm create
  push.s "file_exists: "
  conv.s.v
  push.s "link_file"
  conv.s.v
  call.i file_exists 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_text_open_read: "
  conv.s.v
  push.s "link_file"
  conv.s.v
  call.i file_text_open_read 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "buffer_load: "
  conv.s.v
  push.s "link_file"
  conv.s.v
  call.i buffer_load 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_bin_open read: "
  conv.s.v
  pushi.e 0
  conv.i.v
  push.s "link_file"
  conv.s.v
  call.i file_bin_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_text_open_write new: "
  conv.s.v
  push.s "link_new"
  conv.s.v
  call.i file_text_open_write 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_text_open_write file: "
  conv.s.v
  push.s "link_file"
  conv.s.v
  call.i file_text_open_write 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_text_open_append: "
  conv.s.v
  push.s "link_dir/a.txt"
  conv.s.v
  call.i file_text_open_append 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_bin_open write: "
  conv.s.v
  pushi.e 1
  conv.i.v
  push.s "link_dir/bin.bin"
  conv.s.v
  call.i file_bin_open 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  push.s "link_dir/b.bin"
  conv.s.v
  pushg.v b
  call.i buffer_save 2
  popz.v
  push.s "link_dir/c.ini"
  conv.s.v
  call.i ini_open 1
  popz.v
  push.s "v"
  conv.s.v
  push.s "k"
  conv.s.v
  push.s "s"
  conv.s.v
  call.i ini_write_string 3
  popz.v
  call.i ini_close 0
  popz.v
  push.s "file_copy: "
  conv.s.v
  push.s "link_dir/copy.txt"
  conv.s.v
  push.s "src.txt"
  conv.s.v
  call.i file_copy 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_rename: "
  conv.s.v
  push.s "link_dir/renamed.txt"
  conv.s.v
  push.s "src.txt"
  conv.s.v
  call.i file_rename 2
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "directory_create: "
  conv.s.v
  push.s "link_dir/newdir"
  conv.s.v
  call.i directory_create 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "link_dir/g.sav"
  conv.s.v
  call.i game_save 1
  popz.v
  push.s "file_delete: "
  conv.s.v
  push.s "link_dir/victim.txt"
  conv.s.v
  call.i file_delete 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "file_find_first: "
  conv.s.v
  pushi.e 0
  conv.i.v
  push.s "link_dir/*"
  conv.s.v
  call.i file_find_first 2
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i file_find_close 0
  popz.v
  push.s "directory_exists: "
  conv.s.v
  push.s "link_dir"
  conv.s.v
  call.i directory_exists 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
