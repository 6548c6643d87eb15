# The bundled example game: a general header, the strings, one code entry with its bytecode, the
# variable table and the function table whose chains name the builtin the code calls. The player
# loads it whole and runs "main" once as global initialisation code while preparing the game.
# expect: Hello from the example game
# expect: Entering main loop.
header GEN8
  version 17
  project "hello"
  display "Hello"
  window 640 480
  speed 60
end
codes 17
  entry "main" main
end
variables 17
  globals 1
  instances 2
end
functions 17
end
# The global initialisation code: run once while the game is prepared.
chunk GLOB
  u32 1
  u32 0
end
strings
asm main
  push.s "Hello from the example game"
  pop.v.s global.greeting
  pushg.v greeting
  call.i show_debug_message 1
  popz.v
end
