# Script errors around the builtins run by hand. Writing the read-only builtin variable id by
# name raises its error, which the surrounding try block catches. event_perform_object lets the
# error of the event it runs reach the caller's try block. event_perform hands the error of its
# event to the uncaught-error report even inside a try block (the block never catches it): the
# game stops there with exit code 1 and the code after the call never runs. (The machine's error text of a builtin
# variable ends with a line feed, so the caught message spans two lines.)
# expect: [ "readonly caught","unable to set built in variable id
# expect: [ "thrower",1 ]
# expect: [ "passes caught","boom" ]
# expect: [ "thrower",2 ]
# expect: Unable to find a handler for exception boom
# no-other: ^\[ "
# exit: 1
# run-for: 10
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "readonly_create" readonly_create
  entry "passes_create" passes_create
  entry "safe_create" safe_create
  entry "thrower_user" thrower_user
end
variables 17
  instances 4
end
functions 17
end
objects 17
  object "obj_readonly"
  event create code 0
  object "obj_passes"
  event create code 1
  object "obj_safe"
  event create code 2
  event other 10 code 3
  object "obj_thrower"
  event other 10 code 3
end
rooms 17
  room "rm_errors"
  instance 0 0 0 100001
  instance 1 0 0 100002
  instance 2 0 0 100003
end
strings
asm readonly_create
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
pushi.e 0
pop.v.i self.p
push.s "readonly caught"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.s "message"
conv.s.v
push.v self.caught
call.i variable_struct_get 2
pushi.e 1
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
pushi.e 5
conv.i.v
push.s "id"
conv.s.v
push.v self.id
call.i variable_instance_set 3
popz.v
  call.i @@try_unhook@@ 0
  popz.v
pushi.e 0
pop.v.i self.p
push.s "readonly_create not caught"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
  exit.i
end
asm passes_create
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
pushi.e 0
pop.v.i self.p
push.s "passes caught"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.caught
pushi.e 1
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
pushi.e 10
conv.i.v
pushi.e 7
conv.i.v
pushi.e 3
conv.i.v
call.i event_perform_object 3
popz.v
  call.i @@try_unhook@@ 0
  popz.v
pushi.e 0
pop.v.i self.p
push.s "passes_create not caught"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
  exit.i
end
asm safe_create
  b start
  pop.v.v self.caught
  call.i @@try_unhook@@ 0
  popz.v
  call.i @@finish_catch@@ 0
  popz.v
pushi.e 0
pop.v.i self.p
push.s "safe caught"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
  exit.i
start:
  push.i -1
  conv.i.v
  push.i 4
  conv.i.v
  call.i @@try_hook@@ 2
  popz.v
pushi.e 10
conv.i.v
pushi.e 7
conv.i.v
call.i event_perform 2
popz.v
  call.i @@try_unhook@@ 0
  popz.v
pushi.e 0
pop.v.i self.p
push.s "after event_perform"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
  exit.i
end
asm thrower_user
pushi.e 0
pop.v.i self.p
push.s "thrower"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.object_index
pushi.e 1
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
push.s "boom"
conv.s.v
call.i @@throw@@ 1
popz.v
end

