# A for-in loop in a game of the script-object runtime visits each of the struct's members once
# (in the map's table order, which follows the variable ids: the game joins the names and counts
# each in the joined text, so the check does not depend on that order) and then ends; before,
# the loop never ran because nothing supplied the enumeration.
# expect: 2
# expect: 1
# expect: 1
# expect: loop done
# no-other: ^(alpha|beta|[0-9]+)$
header GEN8
  version 17
  rooms 0
  info 0x8000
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
  object "obj_walk"
  event create code 0
end
rooms 17
  room "rm_walk"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 2
  conv.i.v
  push.s "beta"
  conv.s.v
  pushi.e 1
  conv.i.v
  push.s "alpha"
  conv.s.v
  call.i @@NewObject@@ 4
  pop.v.v self.o
  push.s ""
  conv.s.v
  pop.v.v self.joined
  pushi.e 0
  pop.v.i self.visits
  push.v self.o
  call.i @@ForInIterator@@ 1
loop:
  dup.v 0
  call.i @@ForInIteratorGetNext@@ 1
  pop.v.v self.k
  push.v self.k
  call.i is_undefined 1
  conv.v.b
  bt done
  push.v self.joined
  push.v self.k
  add.v.v
  pop.v.v self.joined
  push.v self.visits
  pushi.e 1
  add.i.v
  pop.v.v self.visits
  b loop
done:
  call.i @@ForInIteratorDelete@@ 1
  popz.v
  push.v self.visits
  call.i show_debug_message 1
  popz.v
  push.v self.joined
  push.s "alpha"
  conv.s.v
  call.i string_count 2
  call.i show_debug_message 1
  popz.v
  push.v self.joined
  push.s "beta"
  conv.s.v
  call.i string_count 2
  call.i show_debug_message 1
  popz.v
  push.s "loop done"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
