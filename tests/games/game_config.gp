# A game with its header, options, textures, pages and languages loads: the page item's texture
# field outside the texture records is reported and left, and the options' constant is defined.
# expect-debug: Get Header Information
# expect-debug: InitTXLFunctions
# expect-debug: Process Chunk: OPTN
# expect-debug: what!!!!
# expect-debug: Finished PrepareGame() 
# expect: Entering main loop.
# exit: 0
header GEN8
  version 17
  project "config"
  display "Config Test"
  window 320 240
  info 0x10
  rooms 0
  speed 30
end
options words
  flags 4 9
  constant "@@SleepMargin" "2"
  constant "DEBUG_BUILD" "1"
end
pages
  page 0 0 16 16 0 0 16 16 16 16 0
  page 0 0 16 16 0 0 16 16 16 16 5
end
textures new
  texture 0 0 hex 524157200000
end
languages
  entries "hello"
  language "English" "US" "Hello"
  language "English" "" "Hi"
end
strings
