# room_goto to an index that is no room raises "Unexisting room number: " with the index and
# quits; room_goto_next in the last room would raise its own error, which the quit never reaches.
# expect: ERROR!!! :: ############################################################################################
# expect: FATAL ERROR in Room Creation Code for room rm_only
# expect: Unexisting room number: 7
# expect: at room_code
# no-other: ERROR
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
  pushi.e 7
  conv.i.v
  call.i room_goto 1
  popz.v
end
