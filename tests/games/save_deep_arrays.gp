# Saved games keep every level of nested arrays or refuse the save. A global holding arrays
# nested 1,024 deep (the deepest a save reads back) is saved; one level more and game_save raises
# a runtime error that the game's try block catches, and the file keeps the first save;
# game_save_buffer raises it too and leaves the buffer's position where it was. Loading the file
# (while the global still holds the deeper arrays) brings back all 1,024 levels with the innermost
# value 0.
# expect: game_save caught: Unable to save arrays nested more than 1024 deep
# expect: game_save_buffer caught: Unable to save arrays nested more than 1024 deep
# expect: buffer position: 0
# expect: levels: 1024
# expect: innermost: 0
# no-other: ^(game_save|buffer position|levels|innermost)
# no-other: ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "setup" setup
  entry "check" check
  entry "s_file" s_file
  entry "s_buffer" s_buffer
  entry "s_after" s_after
end
variables 17
  globals 16
  instances 8
end
functions 17
end
objects 17
  object "obj_setup"
  event create code 0
  event step begin code 1
  object "obj_s_file"
  event create code 2
  object "obj_s_buffer"
  event create code 3
  object "obj_s_after"
  event create code 4
end
rooms 17
  room "rm_deep"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
end
strings
asm setup
  ; deep = 1,024 arrays, the innermost [0]
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.deep
  push.i 1
  pop.v.i self.i
deep:
  push.v self.i
  push.i 1024
  set.i.v lt
  bf deep_done
  push.v global.deep
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.deep
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b deep
deep_done:
  ; the save holds phase 1; the run goes on with phase 5 until the load
  pushi.e 1
  pop.v.i global.phase
  push.s "tarvex_deep_arrays.sav"
  conv.s.v
  call.i game_save 1
  popz.v
  pushi.e 5
  pop.v.i global.phase
  ; one level more
  push.v global.deep
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.deep
  exit.i
end
asm check
  pushg.v phase
  pushi.e 1
  set.i.v eq
  bf out
  push.v global.deep
  pop.v.v self.at
  push.i 0
  pop.v.i self.n
count:
  push.v self.at
  call.i is_array 1
  conv.v.b
  bf counted
  pushi.e 0
  conv.i.v
  push.v self.at
  call.i array_get 2
  pop.v.v self.at
  push.v self.n
  pushi.e 1
  add.i.v
  pop.v.v self.n
  b count
counted:
  push.s "levels: "
  conv.s.v
  push.v self.n
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "innermost: "
  conv.s.v
  push.v self.at
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  pop.v.i global.phase
  call.i game_end 0
  popz.v
out:
  exit.i
end
asm s_file
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "game_save caught: "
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
  push.s "tarvex_deep_arrays.sav"
  conv.s.v
  call.i game_save 1
  popz.v
  push.s "game_save returned"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm s_buffer
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "game_save_buffer caught: "
  conv.s.v
  push.v self.caught
  push.v stacktop.message
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
start:
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  push.i 1024
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.buf
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
  push.v global.buf
  call.i game_save_buffer 1
  popz.v
  push.s "game_save_buffer returned"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm s_after
  push.s "buffer position: "
  conv.s.v
  push.v global.buf
  call.i buffer_tell 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "tarvex_deep_arrays.sav"
  conv.s.v
  call.i game_load 1
  popz.v
  exit.i
end
