# Without a display nobody could answer a dialog: each is answered at once as Cancel or No (a
# message as OK) and nothing waits. get_string gives "", get_integer undefined, show_question 0 and
# the file dialogs ""; show_message writes its text to standard error (a newer-format game keeps
# "#"; 2.5 shows as 2.50). The asynchronous message, question and login still get their dialog
# events, in the order asked: the message's status is 1, the question's and the login's 0 with no
# password. show_info and load_info report they are not supported (load_info gives 0), and
# show_error raises its message unchanged, "%" and all, as the dialog event's error.
# env: DISPLAY=
# env: WAYLAND_DISPLAY=
# expect: [ "modal","",undefined,0,"","",0 ]
# expect: [ "dialog",0,1,undefined,undefined ]
# expect: [ "dialog",1,0,"",undefined ]
# expect: [ "dialog",2,0,undefined,"" ]
# no-other: ^\[ "(modal|dialog)"
# expect-stderr: a#b
# expect-stderr: 2.50
# expect: of Async Event: Dialog
# expect: 100% %s sure
# expect-debug: load_info(str) not supported
# expect-debug: show_info(str) not supported
# exit: 1
# run-for: 20
header GEN8
  version 17
  rooms 0
  project "dialogs_headless"
end
codes 17
  entry "create" create
  entry "dialog" dialog
end
variables 17
  instances 2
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
  pushi.e 0
  pop.v.i self.p
  push.s "modal"
  pushi.e 0
  pop.v.s self.p[]
  push.s "d"
  conv.s.v
  push.s "p"
  conv.s.v
  call.i get_string 2
  pushi.e 1
  pop.v.v self.p[]
  push.s "7"
  conv.s.v
  push.s "p"
  conv.s.v
  call.i get_integer 2
  pushi.e 2
  pop.v.v self.p[]
  push.s "q"
  conv.s.v
  call.i show_question 1
  pushi.e 3
  pop.v.v self.p[]
  push.s ""
  conv.s.v
  push.s "Text|*.txt"
  conv.s.v
  call.i get_open_filename 2
  pushi.e 4
  pop.v.v self.p[]
  push.s "x"
  conv.s.v
  push.s "Text|*.txt"
  conv.s.v
  call.i get_save_filename 2
  pushi.e 5
  pop.v.v self.p[]
  pushi.e 1
  conv.i.v
  call.i load_info 1
  pushi.e 6
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
  call.i show_info 0
  popz.v
  push.s "a#b"
  conv.s.v
  call.i show_message 1
  popz.v
  push.d 2.5
  conv.d.v
  call.i show_message 1
  popz.v
  push.s "m"
  conv.s.v
  call.i show_message_async 1
  popz.v
  push.s "q"
  conv.s.v
  call.i show_question_async 1
  popz.v
  push.s "pw"
  conv.s.v
  push.s "user"
  conv.s.v
  call.i get_login_async 2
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
  push.s "password"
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
  pushi.e 1
  conv.i.v
  push.s "100% %s sure"
  conv.s.v
  call.i show_error 2
  popz.v
done:
end
