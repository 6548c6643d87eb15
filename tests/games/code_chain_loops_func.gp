# A function whose occurrence chain comes back to its own occurrence (a distance of 0) fails the
# load before anything is patched: patching would read the id it wrote there as the next distance
# and write it wherever that leads. (CODE comes first, so its body starts at offset 16 and the
# bytecode of "main" at 44: the call is the word at 52, its function operand at 56.)
# expect: Corrupt game data, chunk FUNC: the chain of show_debug_message comes back to its occurrence at offset 56
# no-other: Corrupt
# no-other: ^hello
# expect-debug: Failed to load the game
# exit: 1
chunk CODE
  u32 1 24
  string "main"
  u32 28
  u16 0 0
  u32 8 0
  code main
end
header GEN8
end
chunk FUNC
  u32 1
  string "show_debug_message"
  u32 3 56
end
strings
asm main
  push.s "hello"
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  popz.v
end
