# The matrix builtins in a newer-format game. matrix_build without rotations is the identity with
# the translation in elements 12 to 14; zrotation 90 turns (1, 0, 0) to about (0, -1, 0); a
# translation multiplied by a scale translates first; matrix_set of the world matrix reads back
# through matrix_get; an orthographic projection of width 0 is the identity. The stack: empty at
# first; a matrix pushed on the empty stack is the top; a scale pushed on it applies before the
# translation below; popping past the base leaves the identity without an error; fifty pushes
# fill it and the fifty-first raises "matrix_stack_push() - stack is full", which ends the game.
# expect: [ 1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1 ]
# expect: [ -0.00,-1,0 ]
# expect: [ 22,0,0 ]
# expect: [ 1,0,0,0,0,1,0,0,0,0,1,0,4,5,6,1 ]
# expect: [ 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 ]
# expect: 1
# expect: [ 1,0,0,0,0,1,0,0,0,0,1,0,5,6,7,1 ]
# expect: 0
# expect: [ 7,8,9 ]
# expect: [ 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 ]
# expect: 1
# expect: 0
# expect: matrix_stack_push() - stack is full
# exit: 1
# no-other: ^\[ |^[0-9]+$
# run-for: 20
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "step" step
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_drawer"
  event step code 0
end
rooms 17
  room "rm_draw"
  instance 0 0 0 100001
end
strings
asm step
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i matrix_build 9
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 90
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  call.i matrix_transform_vertex 4
  pop.v.v self.p
  push.v self.p
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i matrix_build 9
  call.i matrix_multiply 2
  call.i matrix_transform_vertex 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i matrix_build 9
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  pushi.e 2
  conv.i.v
  call.i matrix_get 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i matrix_build_identity 0
  pushi.e 2
  conv.i.v
  call.i matrix_set 2
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 10
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i matrix_build_projection_ortho 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i matrix_stack_is_empty 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 7
  conv.i.v
  pushi.e 6
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i matrix_build 9
  call.i matrix_stack_push 1
  popz.v
  call.i matrix_stack_top 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i matrix_stack_is_empty 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i matrix_build 9
  call.i matrix_stack_push 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i matrix_stack_top 0
  call.i matrix_transform_vertex 4
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i matrix_stack_pop 0
  popz.v
  call.i matrix_stack_pop 0
  popz.v
  call.i matrix_stack_pop 0
  popz.v
  call.i matrix_stack_top 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i matrix_stack_is_empty 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  pop.v.i self.i
  loop1:
  push.v self.i
  pushi.e 50
  conv.i.v
  set.v.v lt
  bf done1
  call.i matrix_stack_push 0
  popz.v
  push.v self.i
  pushi.e 1
  add.i.v
  pop.v.v self.i
  b loop1
  done1:
  call.i matrix_stack_is_empty 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i matrix_stack_push 0
  popz.v
  call.i game_end 0
  popz.v
end
