# The dialogs of a running game over a fake zenity first on PATH (DISPLAY set): the fake writes
# its argument vector to standard error, one bracketed element each, and answers by the dialog's
# text. get_string gets the typed text and passes the default unchanged (a newer-format game keeps
# its '#'); get_integer reads "12abc" as 12 and is undefined when cancelled; show_question is 1
# for Yes, 0 for No. The file chosen in the open dialog lies outside the game's areas and still
# loads and opens for reading; the save dialog's typed name gets the filter's extension. Two show_message_async calls
# and a get_string_async arrive as dialog events in the order asked, each with its own id.
# env: PATH=@WORK@/bin:@PATH@
# env: DISPLAY=:99
# env: WAYLAND_DISPLAY=
# script-line: bin/zenity #!/bin/sh
# script-line: bin/zenity for a in "$@"; do printf '[%s]' "$a" >&2; done; echo >&2
# script-line: bin/zenity up=$(cd "$(dirname "$0")/.." && pwd)
# script-line: bin/zenity case "$*" in
# script-line: bin/zenity *--file-selection*--save*) echo "$up/notes"; exit 0 ;;
# script-line: bin/zenity *--file-selection*) f="$(dirname "$up")/dialogs_zenity_outside.txt"; printf hello > "$f"; echo "$f"; exit 0 ;;
# script-line: bin/zenity *--text=no*|*--text=cancel*) exit 1 ;;
# script-line: bin/zenity *--text=int*) echo 12abc; exit 0 ;;
# script-line: bin/zenity *--info*) exit 0 ;;
# script-line: bin/zenity *--question*) exit 0 ;;
# script-line: bin/zenity *) echo "typed é"; exit 0 ;;
# script-line: bin/zenity esac
# expect: typed é
# expect: 12
# expect: undefined
# expect: 1
# expect: 0
# expect: 5
# expect: hello
# expect: @WORK@/notes.txt
# expect: [ "dialog",0,1,undefined,undefined ]
# expect: [ "dialog",1,1,undefined,undefined ]
# expect: [ "dialog",2,1,"12abc",12 ]
# expect: ###game_end###0
# no-other: ^\[ "dialog"
# no-other: ^ERROR
# expect-stderr: [--entry][--title=
# expect-stderr: ][--text=plain][--entry-text=def#ault]
# expect-stderr: [--question][--title=
# expect-stderr: ][--text=yes][--ok-label=Yes][--cancel-label=No]
# expect-stderr: [--file-selection][--file-filter=Text | *.txt][--file-filter=All | *.*]
# expect-stderr: [--file-selection][--filename=notes][--file-filter=Text | *.txt][--file-filter=All | *.*][--save][--confirm-overwrite]
# expect-stderr: [--info][--title=
# expect-stderr: ][--text=one]
# expect-stderr: ][--text=two]
# expect-debug: Finished dialog - IDOK
# expect-debug: Finished dialog - IDCANCEL
# run-for: 20
header GEN8
  version 17
  rooms 0
  project "dialogs_zenity"
end
codes 17
  entry "create" create
  entry "dialog" dialog
end
variables 17
  instances 3
end
functions 17
end
objects 17
  object "obj_dialogs"
  event create code 0
  event other 63 code 1
end
rooms 17
  room "rm_dialogs" speed 60
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.n
  push.s "def#ault"
  conv.s.v
  push.s "plain"
  conv.s.v
  call.i get_string 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.s "int"
  conv.s.v
  call.i get_integer 2
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  push.s "cancel"
  conv.s.v
  call.i get_integer 2
  call.i show_debug_message 1
  popz.v
  push.s "yes"
  conv.s.v
  call.i show_question 1
  call.i show_debug_message 1
  popz.v
  push.s "no"
  conv.s.v
  call.i show_question 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "Text|*.txt|All|*.*"
  conv.s.v
  call.i get_open_filename 2
  pop.v.v self.s
  push.v self.s
  call.i buffer_load 1
  call.i buffer_get_size 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i file_text_open_read 1
  call.i file_text_read_string 1
  call.i show_debug_message 1
  popz.v
  push.s "notes"
  conv.s.v
  push.s "Text|*.txt|All|*.*"
  conv.s.v
  call.i get_save_filename 2
  call.i show_debug_message 1
  popz.v
  push.s "one"
  conv.s.v
  call.i show_message_async 1
  popz.v
  push.s "two"
  conv.s.v
  call.i show_message_async 1
  popz.v
  push.s ""
  conv.s.v
  push.s "int"
  conv.s.v
  call.i get_string_async 2
  popz.v
end
asm dialog
  pushi.e 0
  pop.v.i self.p
  push.s "dialog"
  pushi.e 0
  pop.v.s self.p[]
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 2
  pop.v.v self.p[]
  push.s "result"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 3
  pop.v.v self.p[]
  push.s "value"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e 4
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  push.v self.n
  pushi.e 1
  add.i.v
  pop.v.v self.n
  push.v self.n
  pushi.e 3
  conv.i.v
  set.v.v eq
  bf done
  call.i game_end 0
  popz.v
done:
end
