# No game beside the player and none named: the player asks for one in an open-file dialog
# (zenity, faked first on PATH with a display set; it writes its argument vector to standard error,
# one bracketed element each) and runs the game chosen there.
# nogame
# env: PATH=@WORK@/bin:@PATH@
# env: DISPLAY=:99
# env: WAYLAND_DISPLAY=
# script-line: bin/zenity #!/bin/sh
# script-line: bin/zenity for a in "$@"; do printf '[%s]' "$a" >&2; done; echo >&2
# script-line: bin/zenity echo "$(cd "$(dirname "$0")/.." && pwd)/game.win"
# expect-stderr: [--file-selection][--file-filter=All Files (*.*) | *.*]
# expect: the chosen game runs
# expect: ###game_end###0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
end
functions 17
end
objects 17
  object "obj_chosen"
  event create code 0
end
rooms 17
  room "rm_chosen"
  instance 0 0 0 100001
end
strings
asm create
  push.s "the chosen game runs"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
