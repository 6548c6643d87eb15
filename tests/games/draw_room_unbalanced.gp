# A draw event that sets a surface target and never resets it: after the post-draw event the
# frame ends with the unbalanced-stack error (raised outside any script, so the report's rule of
# hashes follows the text on its line), and no GUI event runs in that frame.
# expect: Unbalanced surface stack. You MUST use surface_reset_target() for each set.############################################################################################
# exit: 1
# no-other: ^gui$
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "draw" draw
  entry "gui" gui
end
variables 17
  instances 1
end
functions 17
end
objects 17
  object "obj_painter"
  event draw code 0
  event draw 64 code 1
end
rooms 17
  room "rm" width 64 height 48
  instance 0 0 0 100001
end
strings
asm draw
  pushi.e 8
  conv.i.v
  pushi.e 8
  conv.i.v
  call.i surface_create 2
  call.i surface_set_target 1
  popz.v
end
asm gui
  push.s "gui"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
