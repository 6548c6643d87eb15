# Room end releases the elements of the room's layers: a persistent instance on layer
# "Instances" (id 7) of the first room is carried to the second room, whose layer of that name
# has id 9, and is on that layer there. Before, the first room's elements were never released:
# the instance still counted as on a layer, never joined the new one and read -1.
# expect: 7
# expect: 9
# expect: ###game_end###0
# run-for: 20
header GEN8
  version 17
  rooms 0 1
end
codes 17
  entry "step" step
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_traveller" persistent true
  event step code 0
end
rooms 17
  room "rm_first"
  instance 0 0 0 100001
  layer "Instances" 7 0 100001
  room "rm_second"
  layer "Instances" 9 0
end
strings
asm step
  push.v self.layer
  call.i show_debug_message 1
  popz.v
  pushb.v room
  pushi.e 0
  set.i.v eq
  bf second
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
  exit.i
second:
  call.i game_end 0
  popz.v
end
