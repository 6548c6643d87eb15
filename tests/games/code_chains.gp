# Code, variables and functions load together: every occurrence chain (here walking backwards)
# lies inside the bytecode, names resolve, and the game starts.
# expect-debug: Code_Load()
# expect-debug: VARI_Load()
# expect-debug: Process Chunk: FUNC
# expect: Entering main loop.
# exit: 0
header GEN8
  version 17
end
codes 17
  entry "first" a
  entry "second" b
end
variables 17
  globals 2
  instances 3
  reversed
end
functions 17
  reversed
end
strings
asm a
  pushg.v total
  pushi.e 1
  add.i.v
  pop.v.v global.total
  push.v self.x
  call.i show_debug_message 1
  popz.v
end
asm b
  pushg.v total
  call.i show_debug_message 1
  popz.v
end
