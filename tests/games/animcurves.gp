# The "ACRV" chunk's curves become the game's animation curves, numbered from 0 in chunk order:
# the room's creation code finds both by name, answers their type (12, animation curve) and, through
# a tag on curve 1, the curve's name by its index; a name no curve has gives -1.
# expect: 0
# expect: 1
# expect: 12
# expect: -1
# expect: [ "ac_wave" ]
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  major 2
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
  globals 1
end
functions 17
end
animcurves
  curve "ac_ramp"
  channel "x" type 0
  point 0 0
  point 1 10
  channel "y" type 1 iterations 8
  point 0 0
  point 0.5 1
  point 1 0
  curve "ac_wave"
  channel "v" type 2 iterations 4
  point 0 0 0 0 0.2 1
  point 1 0 -0.2 -1 0 0
end
tags
  asset animationcurve 1 "motion"
end
rooms 17
  room "rm_curves" code 0
end
strings
asm room_code
  push.s "ac_ramp"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "ac_wave"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "ac_wave"
  conv.s.v
  call.i asset_get_type 1
  call.i show_debug_message 1
  popz.v
  push.s "AC_RAMP"
  conv.s.v
  call.i asset_get_index 1
  call.i show_debug_message 1
  popz.v
  push.s "motion"
  conv.s.v
  call.i tag_get_assets 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
