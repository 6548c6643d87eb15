# An older-format game (major version 1) over a fake zenity first on PATH that writes its argument
# vector to standard error: the default text of a prompt has "#" as a line feed and "\#" as "#",
# the prompt itself is used as given, and the title is the window caption (the default display name here). show_message
# (no display for the message box here) writes "a#b" as two lines.
# env: PATH=@WORK@/bin:@PATH@
# env: DISPLAY=:99
# env: WAYLAND_DISPLAY=
# script-line: bin/zenity #!/bin/sh
# script-line: bin/zenity for a in "$@"; do printf '[%s]' "$a" >&2; done; echo >&2
# script-line: bin/zenity echo "answer"
# expect: answer
# expect-stderr: [--entry][--title=Made with Tarvex: Pandim][--text=p#q &lt;b&gt;][--entry-text=d
# expect-stderr: e#f]
# expect-stderr: a
# expect-stderr: b
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  major 1
  rooms 0
  project "dialogs_older"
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
  object "obj_dialogs"
  event create code 0
end
rooms 17
  room "rm_dialogs" speed 60
  instance 0 0 0 100001
end
strings
asm create
  push.s "d#e\\#f"
  conv.s.v
  push.s "p#q <b>"
  conv.s.v
  call.i get_string 2
  call.i show_debug_message 1
  popz.v
  push.s "a#b"
  conv.s.v
  call.i show_message 1
  popz.v
  call.i game_end 0
  popz.v
end
