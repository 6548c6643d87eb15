# The achievement cache is read at start and written back at shutdown: the game deletes the file
# holding two records (kinds 1 and 2), and the end of the run writes the same bytes again. The
# achievement builtins answer without a service: achievement_available 0, achievement_post 0,
# achievement_event announced on the console.
# file: achievements/playerachievementcache.dat data-home/playerachievementcache.dat
# expect: 1
# expect: 0
# expect: 0
# expect: Calling F_Ondrel_AchievementEvent
# bytes: data-home/playerachievementcache.dat 01000000 6669727374 00 07000000 02000000 626f617264 00 0000803f
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  instances 0
end
functions 17
end
objects 17
  object "obj_cache"
  event create code 0
end
rooms 17
  room "rm_cache"
  instance 0 0 0 100001
end
strings
asm create
  push.s "playerachievementcache.dat"
  conv.s.v
  call.i file_delete 1
  call.i show_debug_message 1
  popz.v
  call.i achievement_available 0
  call.i show_debug_message 1
  popz.v
  push.d 1.0
  conv.d.v
  push.s "first"
  conv.s.v
  call.i achievement_post 2
  call.i show_debug_message 1
  popz.v
  push.s "first"
  conv.s.v
  call.i achievement_event 1
  popz.v
end
