# The bundled example game. It grows with the player: for now it is a data file container with
# its strings and one code block, which the player finds and checks.
chunk GEN8
  u8 0 15
  u16 0
  string "hello"
end
chunk CODE
  u32 1
  string "main"
  u32 0
  code main
end
strings
asm main
  push.s "Hello from the example game"
  call.i show_debug_message 1
  popz.v
end
