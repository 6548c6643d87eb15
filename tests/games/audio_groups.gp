# Audio groups in a running game. Group 0 is loaded (100) from the start. Loads of group 0, of a
# negative index, of the group count (5), of a group without sounds (2), of a group whose file is
# empty (3: a format error) and of one without a file (4) are refused. A sound of group 1 is not
# played before its group is loaded. Group 1 ("music") then loads on its thread from
# "audiogroup1.dat" (packed by gamepack); a second request is refused; while it loads the
# progress never falls and is always a whole percent. The tick after the thread ends makes it
# Loaded and posts one subtype-72 event {"type": "audiogroup_load", "group_id": 1}. A sound of the
# group plays; the unload is accepted, the group is not loaded from that moment and a load is
# refused until the voices have stopped and the buffers gone; then it loads again, with its event.
# pack-as: audiogroup1.dat audio_groups.group1
# touch: audiogroup3.dat
# expect: 1
# expect: 100
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: 0
# expect: music
# expect: -1
# expect: 1
# expect: 0
# expect: 0
# expect: audiogroup_load
# expect: 1
# expect: loaded
# expect: 1
# expect: 100
# expect: 400001
# expect: 1
# expect: 1
# expect: 0
# expect: 0
# expect: loading again
# expect: audiogroup_load
# expect: 1
# expect: 1
# expect: ###game_end###0
# no-other: ^audiogroup_load
# no-other: ^fraction
# no-other: ^fell
# no-other: ^ERROR
# expect-debug: AudioGroup_Load()
# expect-debug: Format error loading audiogroup3.dat
# expect-debug: Failed to load audiogroup4.dat
# expect-debug: snd_a: Audio Group 1 is not loaded
# expect-debug: Audio group 1 -> Loading...
# expect-debug: Audio group 1 -> Loaded
# expect-debug: Audio group 1 -> Unloading...
# expect-debug: Audio group 1 -> Unloaded
# expect-debug: Audio group 1 -> Loading...
# expect-debug: Audio group 1 -> Loaded
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
options words
  flags 2
end
codes 17
  entry "create" create
  entry "step" step
  entry "loaded" loaded
end
variables 17
  globals 6
end
functions 17
end
audiogroups
  group "audiogroup_default"
  group "music"
  group "empty"
  group "broken"
  group "missing"
end
sounds
  sound "snd_main" group 0 audio 0
  sound "snd_a" group 1 audio 0
  sound "snd_b" group 1 audio 1
  sound "snd_c" group 3 audio 0
  sound "snd_d" group 4 audio 0
end
audio
  wave 1 16 48000 480 500
end
objects 17
  object "obj_player"
  event create code 0
  event step code 1
  event other 72 code 2
end
rooms 17
  room "rm_groups" speed 60
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  call.i audio_group_is_loaded 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_group_load_progress 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_name 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i audio_play_sound 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_is_loaded 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pop.v.v global.phase
  pushi.e 0
  conv.i.v
  pop.v.v global.last
  pushi.e 0
  conv.i.v
  pop.v.v global.events
end
asm step
  pushg.v phase
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf notloading
  pushi.e 1
  conv.i.v
  call.i audio_group_load_progress 1
  pop.v.v global.p
  pushg.v p
  pushg.v p
  call.i floor 1
  set.v.v ne
  bf whole
  push.s "fraction"
  conv.s.v
  call.i show_debug_message 1
  popz.v
whole:
  pushg.v p
  pushg.v last
  set.v.v lt
  bf rising
  push.s "fell"
  conv.s.v
  call.i show_debug_message 1
  popz.v
rising:
  pushg.v p
  pop.v.v global.last
  pushg.v events
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf notloading
  push.s "loaded"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_is_loaded 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_load_progress 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i audio_play_sound 3
  pop.v.v global.v
  pushg.v v
  call.i show_debug_message 1
  popz.v
  pushg.v v
  call.i audio_is_playing 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_unload 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_is_loaded 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i audio_group_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pop.v.v global.phase
notloading:
  pushg.v phase
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf notunloading
  pushi.e 1
  conv.i.v
  call.i audio_group_load 1
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf notunloading
  push.s "loading again"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pop.v.v global.phase
notunloading:
  pushg.v phase
  pushi.e 4
  conv.i.v
  set.v.v eq
  bf notreloading
  pushg.v events
  pushi.e 2
  conv.i.v
  set.v.v eq
  bf notreloading
  pushi.e 1
  conv.i.v
  call.i audio_group_is_loaded 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
notreloading:
end
asm loaded
  push.s "type"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "group_id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  pushg.v events
  pushi.e 1
  conv.i.v
  add.v.v
  pop.v.v global.events
end
