# A saved game round trip. In the persistent first room the controller makes an item and goes to
# the second room; there it sets score, lives, health and the score caption, makes two items,
# saves, changes all of it (a third item too), and asks for the load twice (the second is
# refused). The next frame starts with the load: the values and the two items are back, and the
# items report their positions. Then a load of a missing file warns, and the first room, kept in
# the save with its own item, is entered again. The save file is left in the player's save area.
# expect: 3
# expect: 10
# expect: 3
# expect: 55.50
# expect: Points: 
# expect: 2
# expect: 21
# expect: 23
# expect: back in rm_a
# expect: 1
# expect: ###game_end###0
# no-other: ^([0-9.]+|Points: .*|back in rm_a)$
# no-other: ^ERROR
# expect-debug: WARNING: Load game being ignored due to load game already queued
# expect-debug: tarvex_test_missing.sav not found
# exit: 0
# exists: data-home/tarvex_test_save_load.sav
# run-for: 20
header GEN8
  version 17
  rooms 0 1
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "ctl_end" ctl_end
  entry "item_step" item_step
end
variables 17
  globals 1
  instances 0
end
functions 17
end
objects 17
  object "obj_ctl" persistent true
  event create code 0
  event step begin code 1
  event step end code 2
  object "obj_item"
  event step code 3
end
rooms 17
  room "rm_a" persistent true
  instance 0 0 0 100900
  room "rm_b"
end
strings
asm ctl_create
  pushi.e 0
  pop.v.i global.phase
end
asm ctl_begin
  pushg.v phase
  pushi.e 0
  set.i.v eq
  bf not0
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 12
  conv.i.v
  pushi.e 11
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  pushi.e 1
  pop.v.i global.phase
  pushi.e 1
  conv.i.v
  call.i room_goto 1
  popz.v
  b done
not0:
  pushg.v phase
  pushi.e 1
  set.i.v eq
  bf not1
  pushi.e 10
  pop.v.i self.score
  pushi.e 3
  pop.v.i self.lives
  push.d 55.5
  pop.v.d self.health
  push.s "Points: "
  pop.v.s self.caption_score
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 22
  conv.i.v
  pushi.e 21
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 24
  conv.i.v
  pushi.e 23
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  pushi.e 2
  pop.v.i global.phase
  push.s "tarvex_test_save_load.sav"
  conv.s.v
  call.i game_save 1
  popz.v
  pushi.e 99
  pop.v.i self.score
  pushi.e 0
  pop.v.i self.lives
  pushi.e 1
  pop.v.i self.health
  push.s "Changed"
  pop.v.s self.caption_score
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 32
  conv.i.v
  pushi.e 31
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  call.i show_debug_message 1
  popz.v
  push.s "tarvex_test_save_load.sav"
  conv.s.v
  call.i game_load 1
  popz.v
  push.s "tarvex_test_save_load.sav"
  conv.s.v
  call.i game_load 1
  popz.v
  b done
not1:
  pushg.v phase
  pushi.e 2
  set.i.v eq
  bf not2
  push.v self.score
  call.i show_debug_message 1
  popz.v
  push.v self.lives
  call.i show_debug_message 1
  popz.v
  push.v self.health
  call.i show_debug_message 1
  popz.v
  push.v self.caption_score
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  pop.v.i global.phase
  b done
not2:
  pushg.v phase
  pushi.e 4
  set.i.v eq
  bf done
  push.s "back in rm_a"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i instance_number 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
  exit.i
end
asm ctl_end
  pushg.v phase
  pushi.e 3
  set.i.v eq
  bf out
  push.s "tarvex_test_missing.sav"
  conv.s.v
  call.i game_load 1
  popz.v
  pushi.e 4
  pop.v.i global.phase
  pushi.e 0
  conv.i.v
  call.i room_goto 1
  popz.v
out:
  exit.i
end
asm item_step
  pushg.v phase
  pushi.e 3
  set.i.v eq
  bf skip
  push.v self.x
  call.i show_debug_message 1
  popz.v
skip:
  exit.i
end
