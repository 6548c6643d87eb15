# Digests, base64 and URL refusals in a running game: MD5 and SHA-1 of "abc", the 16-bit form
# of "abc" (six bytes) and of U+1F600 (the units F600, 1), base64 both ways (decoding stops at
# "=" and at a decoded zero byte), the digest of a missing file (empty) and of a bundle file
# holding "x" (the harness's touch), and a file URL, which a game may not open: an uncaught runtime error.
# touch: one.txt
# expect: 900150983cd24fb0d6963f7d28e17f72
# expect: a9993e364706816aba3e25717850c26c9cd0d89d
# expect: ce1473cf80c6b3fda8e3dfc006adc315
# expect: 3a027bf5e5541e10f98dc576cc42b991
# expect: aGVsbG8=
# expect: hello
# expect: hel
# expect: he
# expect: 
# expect: 9dd4e461268c8034f5c8564e155c67a6
# expect: 11f6ad8ec52a2984abaafd7c3b516503785c2072
# expect: localhost
# expect: ERROR!!! :: ############################################################################################
# expect: file URI protocol not support.
# no-other: ^after
# exit: 1
header GEN8
  version 17
  rooms 0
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
  object "obj_hash"
  event create code 0
end
rooms 17
  room "rm_hash"
  instance 0 0 0 100001
end
strings
asm create
  push.s "abc"
  conv.s.v
  call.i md5_string_utf8 1
  call.i show_debug_message 1
  popz.v
  push.s "abc"
  conv.s.v
  call.i sha1_string_utf8 1
  call.i show_debug_message 1
  popz.v
  push.s "abc"
  conv.s.v
  call.i md5_string_unicode 1
  call.i show_debug_message 1
  popz.v
  push.s "😀"
  conv.s.v
  call.i md5_string_unicode 1
  call.i show_debug_message 1
  popz.v
  push.s "hello"
  conv.s.v
  call.i base64_encode 1
  call.i show_debug_message 1
  popz.v
  push.s "aGVsbG8="
  conv.s.v
  call.i base64_decode 1
  call.i show_debug_message 1
  popz.v
  push.s "aGVs=bG8"
  conv.s.v
  call.i base64_decode 1
  call.i show_debug_message 1
  popz.v
  push.s "aGUAbG8="
  conv.s.v
  call.i base64_decode 1
  call.i show_debug_message 1
  popz.v
  push.s "no_such_file.txt"
  conv.s.v
  call.i md5_file 1
  call.i show_debug_message 1
  popz.v
  push.s "one.txt"
  conv.s.v
  call.i md5_file 1
  call.i show_debug_message 1
  popz.v
  push.s "one.txt"
  conv.s.v
  call.i sha1_file 1
  call.i show_debug_message 1
  popz.v
  push.s "x"
  conv.s.v
  call.i url_get_domain 1
  call.i show_debug_message 1
  popz.v
  push.s "FILE:/x"
  conv.s.v
  call.i url_open 1
  popz.v
  push.s "after"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  exit.i
end
