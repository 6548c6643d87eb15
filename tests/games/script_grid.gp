# Arrays of arrays in a running game: the room's code fills a global grid g[i][j] = 10 * i + j
# (3 x 3, the rows made by the first writes), reads g[2][1] back, overwrites g[1][1] with a text
# and grows row 1 past its end, then a script with a loop sums the row argument0[r] of the grid it
# is given (a two-level read of an argument), called for rows 0 and 2.
# expect: 21
# expect: [ 10,"x",12,0,99 ]
# expect: 3
# expect: 63
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "room_code" room_code locals 2
  entry "txl_Script_rowsum" rowsum locals 2
end
scripts
  script "txl_Script_rowsum" code 1
end
variables 17
  globals 1
  locals 2
end
functions 17
end
rooms 17
  room "rm_grid" code 0
end
strings
asm room_code
  pushi.e 0
  conv.i.v
  pop.v.v global.grid
  pushi.e 0
  pop.v.i local.i
rows:
  pushl.v i
  pushi.e 3
  set.i.v lt
  bf filled
  pushi.e 0
  pop.v.i local.j
cols:
  pushl.v j
  pushi.e 3
  set.i.v lt
  bf nextrow
  pushl.v i
  pushi.e 10
  mul.i.v
  pushl.v j
  add.v.v
  pushl.v i
  conv.v.i
  push.v global.grid*
  pushl.v j
  conv.v.i
  break.e popaf
  pushl.v j
  pushi.e 1
  add.i.v
  pop.v.v local.j
  b cols
nextrow:
  pushl.v i
  pushi.e 1
  add.i.v
  pop.v.v local.i
  b rows
filled:
  pushi.e 2
  push.v global.grid[]*
  pushi.e 1
  break.e pushaf
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  pushi.e 1
  push.v global.grid*
  pushi.e 1
  break.e popaf
  pushi.e 99
  conv.i.v
  pushi.e 1
  push.v global.grid*
  pushi.e 4
  break.e popaf
  pushi.e 1
  push.v global.grid[]
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.v global.grid
  call.i txl_Script_rowsum 2
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  push.v global.grid
  call.i txl_Script_rowsum 2
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
asm rowsum
  pushi.e 0
  conv.i.v
  pop.v.v local.s
  pushi.e 0
  pop.v.i local.k
loop:
  pushl.v k
  pushi.e 3
  set.i.v lt
  bf done
  pushl.v s
  push.v argument.argument1
  conv.v.i
  push.v argument.argument0[]*
  pushl.v k
  conv.v.i
  break.e pushaf
  add.v.v
  pop.v.v local.s
  pushl.v k
  pushi.e 1
  add.i.v
  pop.v.v local.k
  b loop
done:
  pushl.v s
  ret.v
end
