# A game opens URLs through the system's opener, here a fake xdg-open first on PATH that writes
# each argument it gets to standard error in brackets: a URL with a space arrives as exactly one
# argument (no shell splits it), backslashes become slashes and a doubled slash after the host
# collapses, and a file of the save area arrives as a file:// URL of its percent-encoded absolute
# path. The locale environment gives the language and region: Danish and Denmark.
# touch: data-home/url_open/my page.html
# env: PATH=@WORK@/bin:@PATH@
# env: LC_ALL=
# env: LC_MESSAGES=
# env: LANG=da_DK.UTF-8
# script-line: bin/xdg-open #!/bin/sh
# script-line: bin/xdg-open for a in "$@"
# script-line: bin/xdg-open do printf '[%s]\n' "$a" >&2
# script-line: bin/xdg-open done
# expect: 0
# expect: 0
# expect: 0
# expect: da
# expect: DK
# expect-stderr: [https://h/a b' "--x"]
# expect-stderr: [http://h/x/y]
# expect-stderr: [file:///
# expect-stderr: /url_open_launch/data-home/url_open/my%20page.html]
# no-other: ^ERROR
header GEN8
  version 17
  rooms 0
  project "url_open"
end
codes 17
  entry "create" create
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_url"
  event create code 0
end
rooms 17
  room "rm_url"
  instance 0 0 0 100001
end
strings
asm create
  push.s "https://h/a b' \"--x\""
  conv.s.v
  call.i url_open 1
  call.i show_debug_message 1
  popz.v
  push.s "http://h//x\\y"
  conv.s.v
  call.i url_open 1
  call.i show_debug_message 1
  popz.v
  push.s "my page.html"
  conv.s.v
  call.i url_open 1
  call.i show_debug_message 1
  popz.v
  call.i os_get_language 0
  call.i show_debug_message 1
  popz.v
  call.i os_get_region 0
  call.i show_debug_message 1
  popz.v
  exit.i
end
