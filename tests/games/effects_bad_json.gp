# A description in FEDS that is no JSON raises "JSON parse error" while the data file is read: the
# error report ends the game.
# expect: JSON parse error############################################################################################
# exit: 1
header GEN8
  version 17
  major 2
  rooms 0
end
effects
  effect "_filter_bad" "{\"type\":"
  effect "_filter_ok" "{\"type\":\"filter\"}"
end
codes 17
end
variables 17
end
functions 17
end
objects 17
end
rooms 17
  room "rm"
end
strings
