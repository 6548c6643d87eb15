# Builtins that act on their caller, called with a struct as self: in a with-block over a plain
# struct, in a constructor and in a struct's method. None takes the struct for an instance: each
# raises its error (caught by the try block around it), and nothing changes. Afterwards the
# instance that ran them still stands where it was with no motion, the two objects keep one
# instance each, neither struct gained a member, the grid's cell under the instance is free, and
# the game goes on to its end.
# expect: with a struct
# expect: motion_set: current self is not an instance
# expect: motion_add: current self is not an instance
# expect: destroy_none: not an instance
# expect: destroy_self: not an instance
# expect: deactivate_self: current self is not an instance
# expect: grid_add_self: current self is not an instance
# expect: distance_point: current self is not an instance
# expect: distance_object: current self is not an instance
# expect: copy: current self is not an instance
# expect: change: not an instance
# expect: in a constructor
# expect: motion_add: current self is not an instance
# expect: copy: current self is not an instance
# expect: distance_object: current self is not an instance
# expect: change: not an instance
# expect: deactivate_self: current self is not an instance
# expect: in a method
# expect: motion_set: current self is not an instance
# expect: destroy_none: not an instance
# expect: grid_add_self: current self is not an instance
# expect: [ 40,40,0,0,1,1,0,0,0 ]
# expect: the game goes on
# no-other: ^ERROR
# no-other: : no error$
header GEN8
  version 17
  rooms 0
end
sprites newer
  sprite "spr_box" size 16 16 collision box
end
codes 17
  entry "runner_create" runner_create
  entry "txl_Script_Maker" Maker
  entry "txl_Script_try_motion_set" try_motion_set
  entry "txl_Script_try_motion_add" try_motion_add
  entry "txl_Script_try_destroy_none" try_destroy_none
  entry "txl_Script_try_destroy_self" try_destroy_self
  entry "txl_Script_try_deactivate_self" try_deactivate_self
  entry "txl_Script_try_grid_add_self" try_grid_add_self
  entry "txl_Script_try_distance_point" try_distance_point
  entry "txl_Script_try_distance_object" try_distance_object
  entry "txl_Script_try_copy" try_copy
  entry "txl_Script_try_change" try_change
end
scripts
  script "txl_Script_Maker" code 1 constructor
  script "txl_Script_try_motion_set" code 2
  script "txl_Script_try_motion_add" code 3
  script "txl_Script_try_destroy_none" code 4
  script "txl_Script_try_destroy_self" code 5
  script "txl_Script_try_deactivate_self" code 6
  script "txl_Script_try_grid_add_self" code 7
  script "txl_Script_try_distance_point" code 8
  script "txl_Script_try_distance_object" code 9
  script "txl_Script_try_copy" code 10
  script "txl_Script_try_change" code 11
end
variables 17
  globals 2
  instances 4
end
functions 17
end
objects 17
  object "obj_runner" sprite 0
  event create code 0
  object "obj_other" sprite 0
end
rooms 17
  room "rm_struct_self"
  instance 0 40 40 100001
  instance 1 200 200 100002
end
strings
asm runner_create
  push.d 16
  conv.d.v
  push.d 16
  conv.d.v
  push.d 10
  conv.d.v
  push.d 10
  conv.d.v
  push.d 0
  conv.d.v
  push.d 0
  conv.d.v
  call.i mp_grid_create 6
  pop.v.v global.grid
  call.i "@@NewObject@@" 0
  pop.v.v self.held
  push.s "with a struct"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.held
  pushenv wend struct
wbody:
  call.i txl_Script_try_motion_set 0
  popz.v
  call.i txl_Script_try_motion_add 0
  popz.v
  call.i txl_Script_try_destroy_none 0
  popz.v
  call.i txl_Script_try_destroy_self 0
  popz.v
  call.i txl_Script_try_deactivate_self 0
  popz.v
  call.i txl_Script_try_grid_add_self 0
  popz.v
  call.i txl_Script_try_distance_point 0
  popz.v
  call.i txl_Script_try_distance_object 0
  popz.v
  call.i txl_Script_try_copy 0
  popz.v
  call.i txl_Script_try_change 0
  popz.v
wend:
  popenv wbody
  push.s "in a constructor"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 1
  pop.v.v self.made
  push.s "in a method"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.i 100001
  conv.i.v
  push.v self.held
  call.i method 2
  pop.v.v self.m
  push.v self.held
  push.v self.m
  callv.v 0
  popz.v
  push.i 100003
  conv.i.v
  push.v self.held
  call.i method 2
  pop.v.v self.m
  push.v self.held
  push.v self.m
  callv.v 0
  popz.v
  push.i 100006
  conv.i.v
  push.v self.held
  call.i method 2
  pop.v.v self.m
  push.v self.held
  push.v self.m
  callv.v 0
  popz.v
  push.d 2
  conv.d.v
  push.d 2
  conv.d.v
  push.v global.grid
  call.i mp_grid_get_cell 3
  push.v self.made
  call.i variable_struct_names_count 1
  push.v self.held
  call.i variable_struct_names_count 1
  push.d 1
  conv.d.v
  call.i instance_number 1
  push.d 0
  conv.d.v
  call.i instance_number 1
  push.v self.direction
  push.v self.speed
  push.v self.y
  push.v self.x
  call.i @@NewTXLArray@@ 9
  call.i show_debug_message 1
  popz.v
  push.s "the game goes on"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm Maker
  call.i txl_Script_try_motion_add 0
  popz.v
  call.i txl_Script_try_copy 0
  popz.v
  call.i txl_Script_try_distance_object 0
  popz.v
  call.i txl_Script_try_change 0
  popz.v
  call.i txl_Script_try_deactivate_self 0
  popz.v
  exit.i
end
asm try_motion_set
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "motion_set: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d 2
  conv.d.v
  push.d 90
  conv.d.v
  call.i motion_set 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "motion_set: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_motion_add
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "motion_add: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d 2
  conv.d.v
  push.d 0
  conv.d.v
  call.i motion_add 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "motion_add: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_destroy_none
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "destroy_none: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  call.i instance_destroy 0
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "destroy_none: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_destroy_self
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "destroy_self: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d -1
  conv.d.v
  call.i instance_destroy 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "destroy_self: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_deactivate_self
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "deactivate_self: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d -1
  conv.d.v
  call.i instance_deactivate_object 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "deactivate_self: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_grid_add_self
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "grid_add_self: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d 0
  conv.d.v
  push.d -1
  conv.d.v
  push.v global.grid
  call.i mp_grid_add_instances 3
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "grid_add_self: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_distance_point
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "distance_point: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d 1
  conv.d.v
  push.d 1
  conv.d.v
  call.i distance_to_point 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "distance_point: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_distance_object
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "distance_object: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d 0
  conv.d.v
  call.i distance_to_object 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "distance_object: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_copy
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "copy: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d 1
  conv.d.v
  call.i instance_copy 1
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "copy: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
asm try_change
  b start
  pop.v.v global.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
  push.s "change: "
  conv.s.v
  push.s "message"
  conv.s.v
  push.v global.caught
  call.i variable_struct_get 2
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
  push.d 1
  conv.d.v
  push.d 1
  conv.d.v
  call.i instance_change 2
  popz.v
  call.i @@try_unhook@@ 0
  popz.v
  push.s "change: no error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
