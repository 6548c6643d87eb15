# Container texts keep every level of nested arrays or are not written. Arrays nested 64 deep
# (the deepest the readers take) in a list are written, read back into another list and come
# back whole: 64 levels around the value 0. With one level more, ds_list_write, ds_map_write and
# ds_grid_write raise a runtime error that the game's try blocks catch, and the containers are
# unchanged.
# expect: levels: 64
# expect: innermost: 0
# expect: ds_list_write caught: Unable to write arrays nested more than 64 deep
# expect: ds_map_write caught: Unable to write arrays nested more than 64 deep
# expect: ds_grid_write caught: Unable to write arrays nested more than 64 deep
# expect: list size: 2
# expect: map size: 1
# expect: grid cell is array: 1
# no-other: ^(levels|innermost|ds_list_write|list size|ds_map_write|map size|ds_grid_write|grid cell)
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "setup" setup
  entry "w_round" w_round
  entry "w_list" w_list
  entry "w_map" w_map
  entry "w_grid" w_grid
  entry "w_sizes" w_sizes
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_setup"
  event create code 0
  object "obj_w_round"
  event create code 1
  object "obj_w_list"
  event create code 2
  object "obj_w_map"
  event create code 3
  object "obj_w_grid"
  event create code 4
  object "obj_w_sizes"
  event create code 5
end
rooms 17
  room "rm_deep"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
  instance 3 0 0 100004
  instance 4 0 0 100005
  instance 5 0 0 100006
end
strings
asm setup
  ; ok = 64 arrays around 0, deep = 65
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.ok
  push.i 1
  pop.v.i self.i
ok_loop:
  push.v self.i
  push.i 64
  set.i.v lt
  bf ok_done
  push.v global.ok
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.ok
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b ok_loop
ok_done:
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i array_create 2
  pop.v.v global.deep
  push.i 1
  pop.v.i self.i
deep_loop:
  push.v self.i
  push.i 65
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
  b deep_loop
deep_done:
  exit.i
end
asm w_round
  call.i ds_list_create 0
  pop.v.v self.a
  push.v global.ok
  push.v self.a
  call.i ds_list_add 2
  popz.v
  push.v self.a
  call.i ds_list_write 1
  pop.v.v self.text
  call.i ds_list_create 0
  pop.v.v self.b
  push.v self.text
  push.v self.b
  call.i ds_list_read 2
  popz.v
  pushi.e 0
  conv.i.v
  push.v self.b
  call.i ds_list_find_value 2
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
  exit.i
end
asm w_list
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "ds_list_write caught: "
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
  call.i ds_list_create 0
  pop.v.v global.list
  pushi.e 1
  conv.i.v
  push.v global.list
  call.i ds_list_add 2
  popz.v
  push.v global.deep
  push.v global.list
  call.i ds_list_add 2
  popz.v
  push.v global.list
  call.i ds_list_write 1
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm w_map
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "ds_map_write caught: "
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
  call.i ds_map_create 0
  pop.v.v global.map
  push.v global.deep
  push.s "k"
  conv.s.v
  push.v global.map
  call.i ds_map_add 3
  popz.v
  push.v global.map
  call.i ds_map_write 1
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm w_grid
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "ds_grid_write caught: "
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
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_grid_create 2
  pop.v.v global.grid
  push.v global.deep
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.grid
  call.i ds_grid_set 4
  popz.v
  push.v global.grid
  call.i ds_grid_write 1
  call.i show_debug_message 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  exit.i
end
asm w_sizes
  push.s "list size: "
  conv.s.v
  push.v global.list
  call.i ds_list_size 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "map size: "
  conv.s.v
  push.v global.map
  call.i ds_map_size 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "grid cell is array: "
  conv.s.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  push.v global.grid
  call.i ds_grid_get 3
  call.i is_array 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
