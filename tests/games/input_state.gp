# The keyboard and mouse state in a running game (the window made on the offscreen driver, no
# input arriving): what a script sets in the first step lives on as the input rules say in the
# second: keyboard_string and keyboard_lastchar (the first byte of the text set) stay, because
# their setters write the pending copy too; keyboard_key is replaced by the pending key (none); the mouse has not
# moved, so it is at the room's origin.
# run-for: 20
# expect-debug: CreateWindowEx
# expect: Entering main loop.
# expect: 65
# expect: [ "typed",0,"A",0,0 ]
# expect: ###game_end###0
# no-other: ^ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  globals 1
  instances 1
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_input"
  instance 0 10 10 100001
end
strings
asm create
  pushi.e 0
  pop.v.i global.frame
end
asm step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf second
  push.s "typed"
  pop.v.s builtin.keyboard_string
  pushi.e 65
  pop.v.i builtin.keyboard_key
  push.s "Ab"
  pop.v.s builtin.keyboard_lastchar
  push.v builtin.keyboard_key
  call.i show_debug_message 1
  popz.v
  b done
second:
  push.v builtin.keyboard_string
  pushi.e 0
  pop.v.v self.p[]
  push.v builtin.keyboard_key
  pushi.e 1
  pop.v.v self.p[]
  push.v builtin.keyboard_lastchar
  pushi.e 2
  pop.v.v self.p[]
  pushb.v mouse_x
  pushi.e 3
  pop.v.v self.p[]
  pushb.v mouse_y
  pushi.e 4
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
