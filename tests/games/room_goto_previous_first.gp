# room_goto_previous in the first room of the room order raises its error and quits.
# expect: ERROR!!! :: ############################################################################################
# expect: FATAL ERROR in Room Creation Code for room rm_only
# expect: Moving to previous room before the first room.
# expect: at room_code
# no-other: ERROR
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
  call.i room_goto_previous 0
  popz.v
end
