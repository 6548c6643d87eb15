# The HTTP builtins against a local server (tests/peers/http_server.py). URLs that do not begin
# with "http://" or "https://" (ftp, capital HTTP) give -1 and no event; two gets in a row take
# consecutive ids. Fifteen requests go out at once, and when their events are in, ten requests
# that the server holds open: it answers the lowest held one when eight are held (or when all ten
# have come), so "late" marks the two that had to wait for a worker and "max" the most requests
# ever open at once. Each event becomes a line kept under its place (the first fifteen by id,
# then the held ones by id), printed in that order at the end: status, http_status, the first of the two "X-Twice" headers, the
# buffer form's sizeDownloaded and the result (the body, the saved file's name, the buffer's
# position, or the length of the long body).
# The server's echo shows what arrived: the agent, the form type of a POST, the PUT's header
# lines with the buffer cut to the map's Content-Length of 5 (the header with a line break in its
# value is left out), a text body sent whole with its real length, and a whole buffer when the
# map's Content-Length is negative (a "content-length" entry beside it lowers nothing, and its
# line, too, states the bytes sent). The redirect is followed.
# The reply put into an empty buffer starts "file body". A closed port, a broken status line and
# a Content-Length of 4 GB that the server does not keep are ordinary events; a file name outside
# the save area is refused and the download reports -1. The long body
# without a length arrives with one progress map per frame, growing, its length unknown (-1); the
# server holds its second half until the game, having seen three maps, asks /open (its event is
# passed over), so frames that a busy machine holds back cannot let the whole body go by unseen.
# expect: ftp: -1
# expect: caps: -1
# expect: consecutive: 1
# expect: crossorigin: []
# expect: 0 s=0 h=200 twice=first size=undefined r=GET /echo ua=Tarvex HTTP type=None len=None x=None inj=None body=
# expect: 1 s=0 h=200 twice=first size=undefined r=GET /echo ua=Tarvex HTTP type=None len=None x=None inj=None body=
# expect: 2 s=0 h=200 twice=first size=undefined r=POST /echo ua=Tarvex HTTP type=application/x-www-form-urlencoded len=7 x=None inj=None body=a=1&b=2
# expect: 3 s=0 h=200 twice=first size=undefined r=PUT /echo ua=Tarvex HTTP type=None len=5 x=yes inj=None body=01234
# expect: 4 s=0 h=200 twice=first size=undefined r=POST /echo ua=Tarvex HTTP type=None len=6 x=None inj=None body=hello!
# expect: 5 s=0 h=200 twice=first size=undefined r=PUT /echo ua=Tarvex HTTP type=None len=4 x=None inj=None body=abcd
# expect: 6 s=0 h=200 twice=undefined size=10 r=10
# expect: 7 s=0 h=200 twice=undefined size=undefined r=@WORK@/data-home/dl/sub/got.txt
# expect: 8 s=-1 h=200 twice=undefined size=undefined r=
# expect: 9 s=0 h=200 twice=undefined size=undefined r=@WORK@/data-home/empty.txt
# expect: 10 s=-1 h=0 twice=undefined size=undefined r=
# expect: 11 s=-1 h=0 twice=undefined size=undefined r=
# expect: 12 s=0 h=200 twice=undefined size=undefined r=partial
# expect: 13 s=0 h=200 twice=undefined size=undefined r=307200
# expect: 14 s=-1 h=200 twice=undefined size=undefined r=
# expect: 15 s=0 h=200 twice=undefined size=undefined r=n=0 late=0 max=8
# expect: 16 s=0 h=200 twice=undefined size=undefined r=n=1 late=0 max=8
# expect: 17 s=0 h=200 twice=undefined size=undefined r=n=2 late=0 max=8
# expect: 18 s=0 h=200 twice=undefined size=undefined r=n=3 late=0 max=8
# expect: 19 s=0 h=200 twice=undefined size=undefined r=n=4 late=0 max=8
# expect: 20 s=0 h=200 twice=undefined size=undefined r=n=5 late=0 max=8
# expect: 21 s=0 h=200 twice=undefined size=undefined r=n=6 late=0 max=8
# expect: 22 s=0 h=200 twice=undefined size=undefined r=n=7 late=0 max=8
# expect: 23 s=0 h=200 twice=undefined size=undefined r=n=8 late=1 max=8
# expect: 24 s=0 h=200 twice=undefined size=undefined r=n=9 late=1 max=8
# expect: progress: many=1 growing=1 length=0 sameframe=0 url=1
# expect: buffer: ZmlsZSBib2R5
# expect: ###game_end###0
# no-other: ^[0-9]+ s=
# no-other: ^(ftp|caps|consecutive|crossorigin|progress|buffer):
# no-other: ^ERROR
# expect-debug: http_request: invalid header X-Bad
# expect-debug: Error! not allowing file operation with filename
# expect-debug: HttpError:InternetConnect: 
# bytes: data-home/dl/sub/got.txt 66 69 6c 65 20 62 6f 64 79 0a
# exists: data-home/empty.txt
# peer: http_server.py
# run-for: 30
# exit: 0
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "http_create" http_create
  entry "http_step" http_step
  entry "http_async" http_async
end
variables 17
  globals 25
  instances 8
end
functions 17
end
objects 17
  object "obj_http"
  event create code 0
  event step code 1
  event other 62 code 2
end
rooms 17
  room "rm_http" speed 60
  instance 0 0 0 100001
end
strings
asm http_create
  push.s "http://127.0.0.1:@PORT@"
  pop.v.s global.base
  pushi.e 0
  pop.v.i global.done
  pushi.e 0
  pop.v.i global.frame
  pushi.e 0
  pop.v.i global.phase
  pushi.e 0
  pop.v.i global.progress
  pushi.e 0
  pop.v.i global.lastsize
  pushi.e 1
  pop.v.i global.growing
  pushi.e 0
  pop.v.i global.badlength
  pushi.e 0
  pop.v.i global.sameframe
  pushi.e 1
  pop.v.i global.goodurl
  pushi.e -1
  pop.v.i global.progressframe
  pushi.e 0
  pop.v.i global.lines
  push.d 1e9
  pop.v.d global.holdfirst
  pushi.e -1
  pop.v.i global.opener

  ; refused URLs: -1 and no request
  push.s "ftp: "
  conv.s.v
  push.s "ftp://127.0.0.1/x"
  conv.s.v
  call.i http_get 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "caps: "
  conv.s.v
  push.s "HTTP://127.0.0.1:@PORT@/echo"
  conv.s.v
  call.i http_get 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; 0: GET; 1: a redirect to the same
  pushg.v base
  push.s "/echo"
  conv.s.v
  add.v.v
  call.i http_get 1
  pop.v.v global.first
  pushg.v base
  push.s "/redirect"
  conv.s.v
  add.v.v
  call.i http_get 1
  pop.v.v global.second
  push.s "consecutive: "
  conv.s.v
  pushg.v second
  pushg.v first
  sub.v.v
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v

  ; 2: POST of a form
  push.s "a=1&b=2"
  conv.s.v
  pushg.v base
  push.s "/echo"
  conv.s.v
  add.v.v
  call.i http_post_string 2
  popz.v

  ; 3: PUT with header lines and ten bytes of a buffer cut to Content-Length 5
  call.i ds_map_create 0
  pop.v.v global.h
  push.s "yes"
  conv.s.v
  push.s "X-Test"
  conv.s.v
  pushg.v h
  call.i ds_map_add 3
  popz.v
  pushi.e 5
  conv.i.v
  push.s "Content-Length"
  conv.s.v
  pushg.v h
  call.i ds_map_add 3
  popz.v
  push.s "v\r\nInjected: 1"
  conv.s.v
  push.s "X-Bad"
  conv.s.v
  pushg.v h
  call.i ds_map_add 3
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 10
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b10
  push.s "0123456789"
  conv.s.v
  pushi.e 13
  conv.i.v
  pushg.v b10
  call.i buffer_write 3
  popz.v
  pushg.v b10
  pushg.v h
  push.s "PUT"
  conv.s.v
  pushg.v base
  push.s "/echo"
  conv.s.v
  add.v.v
  call.i http_request 4
  popz.v

  ; 4: a text body goes whole, whatever the map's Content-Length says
  call.i ds_map_create 0
  pop.v.v global.h2
  pushi.e 3
  conv.i.v
  push.s "Content-Length"
  conv.s.v
  pushg.v h2
  call.i ds_map_add 3
  popz.v
  push.s "hello!"
  conv.s.v
  pushg.v h2
  push.s "POST"
  conv.s.v
  pushg.v base
  push.s "/echo"
  conv.s.v
  add.v.v
  call.i http_request 4
  popz.v

  ; 5: a Content-Length that is no count of bytes says nothing, and another spelling lowers
  ; nothing: the whole buffer goes, and both lines say so
  call.i ds_map_create 0
  pop.v.v global.h3
  push.s "-3"
  conv.s.v
  push.s "Content-Length"
  conv.s.v
  pushg.v h3
  call.i ds_map_add 3
  popz.v
  push.s "2"
  conv.s.v
  push.s "content-length"
  conv.s.v
  pushg.v h3
  call.i ds_map_add 3
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 4
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b4
  push.s "abcd"
  conv.s.v
  pushi.e 13
  conv.i.v
  pushg.v b4
  call.i buffer_write 3
  popz.v
  pushg.v b4
  pushg.v h3
  push.s "PUT"
  conv.s.v
  pushg.v base
  push.s "/echo"
  conv.s.v
  add.v.v
  call.i http_request 4
  popz.v

  ; 6: the reply into an empty buffer
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.be
  pushg.v be
  pushi.e -1
  conv.i.v
  push.s "GET"
  conv.s.v
  pushg.v base
  push.s "/file"
  conv.s.v
  add.v.v
  call.i http_request 4
  popz.v

  ; 7: into a file of a new subfolder
  push.s "dl/sub/got.txt"
  conv.s.v
  pushg.v base
  push.s "/file"
  conv.s.v
  add.v.v
  call.i http_get_file 2
  popz.v

  ; 8, 9: an empty reply as text and as a file
  pushg.v base
  push.s "/empty"
  conv.s.v
  add.v.v
  call.i http_get 1
  popz.v
  push.s "empty.txt"
  conv.s.v
  pushg.v base
  push.s "/empty"
  conv.s.v
  add.v.v
  call.i http_get_file 2
  popz.v

  ; 10: nobody listens; 11: a broken status line; 12: an announced 4 GB that never comes
  push.s "http://127.0.0.1:1/"
  conv.s.v
  call.i http_get 1
  popz.v
  pushg.v base
  push.s "/broken"
  conv.s.v
  add.v.v
  call.i http_get 1
  popz.v
  pushg.v base
  push.s "/huge"
  conv.s.v
  add.v.v
  call.i http_get 1
  popz.v

  ; 13: a long body without a length, in pieces, its second half held until /open
  pushg.v base
  push.s "/slow?gate"
  conv.s.v
  add.v.v
  call.i http_get 1
  pop.v.v global.slow

  ; 14: a file name outside the save area is refused: nothing is written
  push.s "../outside.txt"
  conv.s.v
  pushg.v base
  push.s "/file"
  conv.s.v
  add.v.v
  call.i http_get_file 2
  popz.v

  push.s "crossorigin: ["
  conv.s.v
  call.i http_get_request_crossorigin 0
  add.v.v
  push.s "]"
  conv.s.v
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "https://example.invalid"
  conv.s.v
  call.i http_set_request_crossorigin 1
  popz.v
end
asm http_step
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  ; once the first fifteen are in: ten held requests
  pushg.v phase
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf notzero
  pushg.v done
  pushi.e 15
  conv.i.v
  set.v.v eq
  bf notzero
  pushi.e 1
  pop.v.i global.phase
  pushi.e 0
  pop.v.i global.i
holdloop:
  pushg.v base
  push.s "/hold?total=10&n="
  conv.s.v
  add.v.v
  pushg.v i
  call.i string 1
  add.v.v
  call.i http_get 1
  pop.v.v self.hid
  pushg.v i
  pushi.e 0
  conv.i.v
  set.v.v eq
  bf notfirst
  push.v self.hid
  pop.v.v global.holdfirst
notfirst:
  pushg.v i
  pushi.e 1
  add.i.v
  pop.v.v global.i
  pushg.v i
  pushi.e 10
  conv.i.v
  set.v.v lt
  bt holdloop
notzero:
  ; all in: the lines in id order
  pushg.v phase
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf done
  pushg.v done
  pushi.e 25
  conv.i.v
  set.v.v eq
  bf done
  pushi.e 2
  pop.v.i global.phase
  pushi.e 0
  pop.v.i global.i
showloop:
  pushg.v i
  conv.v.i
  push.v global.lines[]
  call.i show_debug_message 1
  popz.v
  pushg.v i
  pushi.e 1
  add.i.v
  pop.v.v global.i
  pushg.v i
  pushi.e 25
  conv.i.v
  set.v.v lt
  bt showloop
  ; progress: at least three maps, sizes never falling, length unknown, one per frame, the url
  push.s "progress: many="
  conv.s.v
  pushg.v progress
  pushi.e 3
  conv.i.v
  set.v.v ge
  conv.b.v
  call.i string 1
  add.v.v
  push.s " growing="
  conv.s.v
  add.v.v
  pushg.v growing
  call.i string 1
  add.v.v
  push.s " length="
  conv.s.v
  add.v.v
  pushg.v badlength
  call.i string 1
  add.v.v
  push.s " sameframe="
  conv.s.v
  add.v.v
  pushg.v sameframe
  call.i string 1
  add.v.v
  push.s " url="
  conv.s.v
  add.v.v
  pushg.v goodurl
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  push.s "buffer: "
  conv.s.v
  pushi.e 9
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v be
  call.i buffer_base64_encode 3
  add.v.v
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
done:
end
asm http_async
  push.s "id"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.rid
  push.s "status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.st
  push.v self.st
  pushi.e 1
  conv.i.v
  set.v.v eq
  bf finished
  ; a progress map: only the long body's are looked at
  push.v self.rid
  pushg.v slow
  set.v.v eq
  bf out
  pushg.v progress
  pushi.e 1
  add.i.v
  pop.v.v global.progress
  push.s "sizeDownloaded"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.sz
  push.v self.sz
  pushg.v lastsize
  set.v.v lt
  bf notfalling
  pushi.e 0
  pop.v.i global.growing
notfalling:
  push.v self.sz
  pop.v.v global.lastsize
  push.s "contentLength"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushi.e -1
  conv.i.v
  set.v.v ne
  bf lengthok
  pushi.e 1
  pop.v.i global.badlength
lengthok:
  pushg.v progressframe
  pushg.v frame
  set.v.v eq
  bf frameok
  pushi.e 1
  pop.v.i global.sameframe
frameok:
  pushg.v frame
  pop.v.v global.progressframe
  push.s "url"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pushg.v base
  push.s "/slow?gate"
  conv.s.v
  add.v.v
  set.v.v ne
  bf urlok
  pushi.e 0
  pop.v.i global.goodurl
urlok:
  ; three maps seen: the server may send the rest
  pushg.v opener
  pushi.e -1
  conv.i.v
  set.v.v eq
  bf out
  pushg.v progress
  pushi.e 3
  conv.i.v
  set.v.v ge
  bf out
  pushg.v base
  push.s "/open"
  conv.s.v
  add.v.v
  call.i http_get 1
  pop.v.v global.opener
  b out
finished:
  push.v self.rid
  pushg.v opener
  set.v.v eq
  bt out
  push.s "result"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.r
  push.v self.rid
  pushg.v slow
  set.v.v eq
  bf notslow
  push.v self.r
  call.i string_length 1
  call.i string 1
  pop.v.v self.r
notslow:
  push.s "response_headers"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  pop.v.v self.hdr
  ; the line's place: the first fifteen by id, then the held ones after them (other records
  ; may have taken ids in between)
  push.v self.rid
  pushg.v first
  sub.v.v
  pop.v.v self.place
  push.v self.rid
  pushg.v holdfirst
  set.v.v ge
  bf placed
  push.v self.rid
  pushg.v holdfirst
  sub.v.v
  pushi.e 15
  add.i.v
  pop.v.v self.place
placed:
  push.v self.place
  call.i string 1
  push.s " s="
  conv.s.v
  add.v.v
  push.v self.st
  call.i string 1
  add.v.v
  push.s " h="
  conv.s.v
  add.v.v
  push.s "http_status"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " twice="
  conv.s.v
  add.v.v
  push.s "X-Twice"
  conv.s.v
  push.v self.hdr
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " size="
  conv.s.v
  add.v.v
  push.s "sizeDownloaded"
  conv.s.v
  push.v self.async_load
  call.i ds_map_find_value 2
  call.i string 1
  add.v.v
  push.s " r="
  conv.s.v
  add.v.v
  push.v self.r
  call.i string 1
  add.v.v
  push.v self.place
  conv.v.i
  pop.v.v global.lines[]
  pushg.v done
  pushi.e 1
  add.i.v
  pop.v.v global.done
out:
end
