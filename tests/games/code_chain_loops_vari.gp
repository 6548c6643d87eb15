# A variable whose occurrence chain comes back to its own occurrence (a distance of 0) fails the
# load before anything is patched: patching would read the id it wrote there as the next distance
# and walk out of the code. (CODE comes first, so its body starts at offset 16 and the bytecode of
# "main" at 44: the access to x is the word at 44, its reference word at 48.)
# expect: Corrupt game data, chunk VARI: the chain of x comes back to its occurrence at offset 44
# no-other: Corrupt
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
chunk VARI
  u32 0 1 0
  string "x"
  i32 -1 0
  u32 3 44
end
strings
asm main
  push.v self.x
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  popz.v
end
