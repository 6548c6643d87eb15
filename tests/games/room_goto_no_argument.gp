# room_goto called with no argument (compiled code may push fewer than the builtin takes) reads the
# missing room as undefined: the game ends with the reader's runtime error, and no room change is
# asked for.
# expect: ERROR!!! :: ############################################################################################
# expect: FATAL ERROR in Room Creation Code for room rm_only
# expect: room_goto argument 1 incorrect type (undefined) expecting a Number (KQWI32)
# expect: at room_code
# no-other: Moving to
# exit: 1
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
end
functions 17
end
rooms 17
  room "rm_only" code 0
end
strings
asm room_code
  call.i room_goto 0
  popz.v
end
