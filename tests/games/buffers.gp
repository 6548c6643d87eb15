# Buffers in a running game. The controller's create event makes an empty grow buffer (a u8 makes
# it 4 bytes), writes a u8, a string, an s16 and an f16 (65520 is infinity in half precision) and
# reads them back; writes an aligned u16 into a fixed buffer of 6 bytes with alignment 4 (the next
# write is refused with the position aligned to 8); writes two u32 into a wrap buffer of 6 bytes
# (the second splits over bytes 4, 5, 0 and 1); saves the grow buffer's used part into the save
# area and loads it back (same size, same MD5); fills a fixed buffer with an aligned u32; takes
# the CRC-32 of "abc"; compresses and decompresses the grow buffer (same MD5); reads a fast
# buffer past its end (0, no error); then saves the game into a script-made buffer, changes a
# global and asks for the load. The next frame starts with the load: the global is back and the
# buffer is still there until deleted.
# expect: 4
# expect: 7
# expect: tarvex
# expect: -300
# expect: inf
# expect: 12
# expect: 0
# expect: 6
# expect: -2
# expect: 8
# expect: 258
# expect: 2
# expect: 6
# expect: 7
# expect: 12
# expect: 1
# expect: tarvex
# expect: f48ea81a213414a44bcbbf4ff6b5cdbd
# expect: f48ea81a213414a44bcbbf4ff6b5cdbd
# expect: -1
# expect: BAMCAQAA
# expect: 3403398717
# expect: f48ea81a213414a44bcbbf4ff6b5cdbd
# expect: 1
# expect: 0
# expect: 200
# expect: 5
# expect: 1
# expect: 0
# expect: ###game_end###0
# expect-debug: ERROR!!! :: Failed to open file: tarvex_missing.bin for buffer_load()
# exit: 0
# exists: data-home/tarvex_buffer.bin
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_step" ctl_step
end
variables 17
  globals 12
  instances 0
end
functions 17
end
objects 17
  object "obj_ctl"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_buffers"
  instance 0 0 0 100900
end
strings
asm ctl_create
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.b
  pushi.e 7
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v b
  call.i buffer_write 3
  popz.v
  pushg.v b
  call.i buffer_get_size 1
  call.i show_debug_message 1
  popz.v
  push.s "tarvex"
  conv.s.v
  pushi.e 11
  conv.i.v
  pushg.v b
  call.i buffer_write 3
  popz.v
  pushi.e -300
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v b
  call.i buffer_write 3
  popz.v
  push.d 65520.0
  conv.d.v
  pushi.e 7
  conv.i.v
  pushg.v b
  call.i buffer_write 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i buffer_seek 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v b
  call.i buffer_read 2
  call.i show_debug_message 1
  popz.v
  pushi.e 11
  conv.i.v
  pushg.v b
  call.i buffer_read 2
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushg.v b
  call.i buffer_read 2
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  pushg.v b
  call.i buffer_read 2
  call.i show_debug_message 1
  popz.v
  pushg.v b
  call.i buffer_tell 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.f
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v f
  call.i buffer_seek 3
  popz.v
  pushi.e 258
  conv.i.v
  pushi.e 3
  conv.i.v
  pushg.v f
  call.i buffer_write 3
  call.i show_debug_message 1
  popz.v
  pushg.v f
  call.i buffer_tell 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v f
  call.i buffer_write 3
  call.i show_debug_message 1
  popz.v
  pushg.v f
  call.i buffer_tell 1
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v f
  call.i buffer_peek 3
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 6
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.w
  push.i 16909060
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v w
  call.i buffer_write 3
  popz.v
  push.i 84281096
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v w
  call.i buffer_write 3
  popz.v
  pushg.v w
  call.i buffer_tell 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v w
  call.i buffer_peek 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 5
  conv.i.v
  pushg.v w
  call.i buffer_peek 3
  call.i show_debug_message 1
  popz.v
  push.s "tarvex_buffer.bin"
  conv.s.v
  pushg.v b
  call.i buffer_save 2
  popz.v
  push.s "tarvex_buffer.bin"
  conv.s.v
  call.i buffer_load 1
  pop.v.v global.l
  pushg.v l
  call.i buffer_get_size 1
  call.i show_debug_message 1
  popz.v
  pushg.v l
  call.i buffer_get_type 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v l
  call.i buffer_seek 3
  popz.v
  pushi.e 11
  conv.i.v
  pushg.v l
  call.i buffer_read 2
  call.i show_debug_message 1
  popz.v
  pushi.e 12
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i buffer_md5 3
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v l
  call.i buffer_md5 3
  call.i show_debug_message 1
  popz.v
  push.s "tarvex_missing.bin"
  conv.s.v
  call.i buffer_load 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 6
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.c
  pushi.e 6
  conv.i.v
  push.i 16909060
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v c
  call.i buffer_fill 5
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v c
  call.i buffer_base64_encode 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 3
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.a
  push.s "abc"
  conv.s.v
  pushi.e 13
  conv.i.v
  pushg.v a
  call.i buffer_write 3
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v a
  call.i buffer_crc32 3
  call.i show_debug_message 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v b
  call.i buffer_compress 3
  pop.v.v global.z
  pushg.v z
  call.i buffer_decompress 1
  pop.v.v global.u
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v u
  call.i buffer_md5 3
  call.i show_debug_message 1
  popz.v
  pushg.v u
  call.i buffer_get_type 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.q
  pushi.e 200
  conv.i.v
  pushi.e 1
  conv.i.v
  pushg.v q
  call.i buffer_write 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v q
  call.i buffer_read 2
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v q
  call.i buffer_seek 3
  popz.v
  pushi.e 1
  conv.i.v
  pushg.v q
  call.i buffer_read 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 1024
  conv.i.v
  call.i buffer_create 3
  pop.v.v global.s
  pushi.e 5
  pop.v.i global.v
  pushg.v s
  call.i game_save_buffer 1
  popz.v
  pushi.e 9
  pop.v.i global.v
  pushg.v s
  call.i game_load_buffer 1
  popz.v
  exit.i
end
asm ctl_step
  pushg.v v
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i buffer_exists 1
  call.i show_debug_message 1
  popz.v
  pushg.v s
  call.i buffer_delete 1
  popz.v
  pushg.v s
  call.i buffer_exists 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i game_end 1
  popz.v
  exit.i
end
