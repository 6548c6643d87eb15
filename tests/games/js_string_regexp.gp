# A game of the script-object runtime (information flag 0x8000) uses String objects and regular
# expressions: case mapping keeps a sharp s that has no single upper-case form, a replacement
# text's "$" codes, a global replace, a split that keeps the captured separators, a byte offset
# from search (the e with an accent takes two bytes), exec's match index, and a pattern that runs
# into the match limit: the error is reported on the debug console and counts as no match. A
# String method called on a plain text (through Function.prototype.call) gets a String object.
# Global replaces at their edges: "$" codes that are not codes ("$<", a "$" at the end, a second
# digit where the match has fewer than ten entries), an empty match found once, and a character of
# four bytes copied whole by "$&".
# expect: upper: STRAßE
# expect: replace: a[a|c]c
# expect: global: aaaaaa
# expect: split: a,1,b,2,c
# expect: search: 3
# expect: exec index: 1
# expect: match limit: false
# expect: call: ABC
# expect: codes: a[$<n>|$|bb0|b]$c
# expect: empty: a-ba-b
# expect: emoji: x😀😀x
# expect: ###game_end###0
# expect-debug: unkown error
# no-other: ERROR
# exit: 0
header GEN8
  version 17
  rooms 0
  info 0x8000
end
codes 17
  entry "create" create
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_js"
  event create code 0
end
rooms 17
  room "rm_js"
  instance 0 0 0 100001
end
strings
asm create
  push.s ""
  conv.s.v
  push.s "straße"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.toUpperCase
  callv.v 0
  push.s "upper: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "[$`|$']"
  conv.s.v
  push.s "b"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 2
  push.s "abc"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.replace
  callv.v 2
  push.s "replace: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "$&$&"
  conv.s.v
  push.s "g"
  conv.s.v
  push.s "a"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 3
  push.s "aaa"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.replace
  callv.v 2
  push.s "global: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s ","
  conv.s.v
  push.s "(\\d)"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 2
  push.s "a1b2c"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.split
  callv.v 1
  dup.v 0
  push.v stacktop.join
  callv.v 1
  push.s "split: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "b"
  conv.s.v
  push.s "aéb"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.search
  callv.v 1
  push.s "search: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "abc"
  conv.s.v
  push.s "b"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.exec
  callv.v 1
  push.v stacktop.index
  push.s "exec index: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"
  conv.s.v
  push.s "^(\\w+\\s?)*$"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.test
  callv.v 1
  push.s "match limit: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "abc"
  conv.s.v
  push.s "x"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  push.v stacktop.toUpperCase
  dup.v 0
  push.v stacktop.call
  callv.v 1
  push.s "call: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "[$<n>|$$|$1$10|$&]$"
  conv.s.v
  push.s "g"
  conv.s.v
  push.s "(b)"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 3
  push.s "abc"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.replace
  callv.v 2
  push.s "codes: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "-"
  conv.s.v
  push.s "g"
  conv.s.v
  push.s "(?=b)|b"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 3
  push.s "abab"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.replace
  callv.v 2
  push.s "empty: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  push.s ""
  conv.s.v
  push.s "$&$&"
  conv.s.v
  push.s "g"
  conv.s.v
  push.s "😀"
  conv.s.v
  push.v global.RegExp
  call.i "@@new@@" 3
  push.s "x😀x"
  conv.s.v
  push.v global.String
  call.i "@@new@@" 2
  dup.v 0
  push.v stacktop.replace
  callv.v 2
  push.s "emoji: "
  conv.s.v
  call.i "@@NewArray@@" 2
  dup.v 0
  push.v stacktop.join
  callv.v 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
