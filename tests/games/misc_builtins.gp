# Dates, variables by name, events run by hand, alarms, the collector budget and the game speed
# in a running game. The room holds obj_lone (no parent, no hp), obj_holder (hp 3) and obj_main
# (child of obj_base). obj_lone's create runs event_inherited (nothing: no parent) and
# event_user(3) (its object has no user event 3). obj_main's create runs its user event 3 by
# event_user, event_perform and event_perform_object, checks the alarms, reads and writes
# variables of instances, of the global object and of a struct, makes dates in UTC mode (where
# current_year and current_hour agree with the fields of date_current_datetime, as "now" shows) and
# reads the speed of the 60-frame room, then ends the game. Bools print as 1 and 0;
# the user event prints its object_index (self stays obj_main in the parent's event).
# expect: [ "lone" ]
# expect: [ "user" ]
# expect: [ "main user",1 ]
# expect: [ "base user",1 ]
# expect: [ "perform" ]
# expect: [ "main user",1 ]
# expect: [ "base user",1 ]
# expect: [ "perform_object" ]
# expect: [ "base user",1 ]
# expect: [ "alarm",-1,7,-1 ]
# expect: [ "get",10,undefined,undefined,3 ]
# expect: [ "exists",1,0,1 ]
# expect: [ "global",0,undefined,9,1,10 ]
# expect: [ "struct",2,5,7,1 ]
# expect: [ "undefined member",1,2,0 ]
# expect: [ "removed",0,1,[ "n" ],-1 ]
# expect: [ "date",2000,0,3,3,6,1 ]
# expect: [ "now",0,0 ]
# expect: [ "speed",60,16666.67,0 ]
# expect: [ "speed2",50 ]
# expect: ###game_end###0
# no-other: ^\[ "
# no-other: ^ERROR
# exit: 0
# run-for: 10
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "main_create" main_create
  entry "main_user" main_user
  entry "base_user" base_user
  entry "lone_create" lone_create
  entry "holder_create" holder_create
  entry "txl_Script_counter" counter
end
scripts
  script "txl_Script_counter" code 5 constructor
end
variables 17
  instances 8
end
functions 17
end
objects 17
  object "obj_base"
  event other 13 code 2
  object "obj_main" parent "obj_base"
  event create code 0
  event other 13 code 1
  object "obj_lone"
  event create code 3
  object "obj_holder"
  event create code 4
end
rooms 17
  room "rm_misc" speed 60
  instance 2 0 0 100001
  instance 3 0 0 100002
  instance 1 0 0 100003
end
strings
asm counter
  pushi.e 2
  pop.v.i self.n
  exit.i
end
asm main_create
pushi.e 0
pop.v.i self.p
push.s "user"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 3
conv.i.v
call.i event_user 1
popz.v
pushi.e 0
pop.v.i self.p
push.s "perform"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 13
conv.i.v
pushi.e 7
conv.i.v
call.i event_perform 2
popz.v
pushi.e 0
pop.v.i self.p
push.s "perform_object"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 13
conv.i.v
pushi.e 7
conv.i.v
pushi.e 0
conv.i.v
call.i event_perform_object 3
popz.v
pushi.e 5
conv.i.v
pushi.e 12
conv.i.v
call.i alarm_set 2
popz.v
pushi.e 7
conv.i.v
pushi.e 0
conv.i.v
call.i alarm_set 2
popz.v
pushi.e 0
pop.v.i self.p
push.s "alarm"
conv.s.v
pushi.e 0
pop.v.v self.p[]
pushi.e 12
conv.i.v
call.i alarm_get 1
pushi.e 1
pop.v.v self.p[]
pushi.e 0
conv.i.v
call.i alarm_get 1
pushi.e 2
pop.v.v self.p[]
pushi.e 1
conv.i.v
call.i alarm_get 1
pushi.e 3
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 10
pop.v.i self.x
pushi.e 0
pop.v.i self.p
push.s "get"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.s "x"
conv.s.v
push.v self.id
call.i variable_instance_get 2
pushi.e 1
pop.v.v self.p[]
push.s "room"
conv.s.v
push.v self.id
call.i variable_instance_get 2
pushi.e 2
pop.v.v self.p[]
push.s "hp"
conv.s.v
pushi.e -3
conv.i.v
call.i variable_instance_get 2
pushi.e 3
pop.v.v self.p[]
push.s "hp"
conv.s.v
push.i 100002
conv.i.v
call.i variable_instance_get 2
pushi.e 4
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 0
pop.v.i self.p
push.s "exists"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.s "hp"
conv.s.v
pushi.e -3
conv.i.v
call.i variable_instance_exists 2
pushi.e 1
pop.v.v self.p[]
push.s "hp"
conv.s.v
push.v self.id
call.i variable_instance_exists 2
pushi.e 2
pop.v.v self.p[]
push.s "x"
conv.s.v
push.v self.id
call.i variable_instance_exists 2
pushi.e 3
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 5
conv.i.v
push.s "x"
conv.s.v
call.i variable_global_set 2
popz.v
pushi.e 9
conv.i.v
push.s "score_total"
conv.s.v
call.i variable_global_set 2
popz.v
pushi.e 0
pop.v.i self.p
push.s "global"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.s "x"
conv.s.v
call.i variable_global_exists 1
pushi.e 1
pop.v.v self.p[]
push.s "x"
conv.s.v
call.i variable_global_get 1
pushi.e 2
pop.v.v self.p[]
push.s "score_total"
conv.s.v
call.i variable_global_get 1
pushi.e 3
pop.v.v self.p[]
push.s "score_total"
conv.s.v
call.i variable_global_exists 1
pushi.e 4
pop.v.v self.p[]
push.v self.x
pushi.e 5
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
push.i 100000
conv.i.v
call.i @@NewTXLObject@@ 1
pop.v.v self.st
pushi.e 0
pop.v.i self.p
push.s "struct"
conv.s.v
pushi.e 0
pop.v.v self.p[]
pushi.e 5
conv.i.v
push.s "n"
conv.s.v
push.v self.st
call.i variable_struct_set_post 3
pushi.e 1
pop.v.v self.p[]
push.s "n"
conv.s.v
push.v self.st
call.i variable_struct_get 2
pushi.e 2
pop.v.v self.p[]
pushi.e 7
conv.i.v
push.s "n"
conv.s.v
push.v self.st
call.i variable_struct_set_pre 3
pushi.e 3
pop.v.v self.p[]
push.v self.st
call.i variable_struct_names_count 1
pushi.e 4
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
push.s "room"
conv.s.v
push.v self.id
call.i variable_instance_get 2
push.s "gone"
conv.s.v
push.v self.st
call.i variable_struct_set 3
popz.v
pushi.e 0
pop.v.i self.p
push.s "undefined member"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.s "gone"
conv.s.v
push.v self.st
call.i variable_struct_exists 2
pushi.e 1
pop.v.v self.p[]
push.v self.st
call.i variable_struct_names_count 1
pushi.e 2
pop.v.v self.p[]
push.s "never"
conv.s.v
push.v self.id
call.i variable_instance_exists 2
pushi.e 3
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
push.s "gone"
conv.s.v
push.v self.st
call.i variable_struct_remove 2
popz.v
pushi.e 0
pop.v.i self.p
push.s "removed"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.s "gone"
conv.s.v
push.v self.st
call.i variable_struct_exists 2
pushi.e 1
pop.v.v self.p[]
push.v self.st
call.i variable_struct_names_count 1
pushi.e 2
pop.v.v self.p[]
push.v self.st
call.i variable_struct_get_names 1
pushi.e 3
pop.v.v self.p[]
push.i 99999
conv.i.v
call.i variable_instance_names_count 1
pushi.e 4
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 1
conv.i.v
call.i date_set_timezone 1
popz.v
pushi.e 0
conv.i.v
pushi.e 0
conv.i.v
pushi.e 0
conv.i.v
pushi.e 1
conv.i.v
pushi.e 1
conv.i.v
pushi.e 2000
conv.i.v
call.i date_create_datetime 6
pop.v.v self.d
pushi.e 1
conv.i.v
pushi.e 0
conv.i.v
pushi.e 0
conv.i.v
pushi.e 0
conv.i.v
pushi.e 31
conv.i.v
pushi.e 1
conv.i.v
pushi.e 2001
conv.i.v
call.i date_create_datetime 6
call.i date_inc_month 2
pop.v.v self.e
pushi.e 0
pop.v.i self.p
push.s "date"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.d
call.i date_get_year 1
pushi.e 1
pop.v.v self.p[]
push.v self.d
call.i date_get_second 1
pushi.e 2
pop.v.v self.p[]
push.v self.e
call.i date_get_month 1
pushi.e 3
pop.v.v self.p[]
push.v self.e
call.i date_get_day 1
pushi.e 4
pop.v.v self.p[]
push.v self.d
call.i date_get_weekday 1
pushi.e 5
pop.v.v self.p[]
call.i date_get_timezone 0
pushi.e 6
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 0
pop.v.i self.p
push.s "now"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v builtin.current_year
call.i date_current_datetime 0
call.i date_get_year 1
sub.v.v
pushi.e 1
pop.v.v self.p[]
push.v builtin.current_hour
call.i date_current_datetime 0
call.i date_get_hour 1
sub.v.v
pushi.e 2
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e -5
conv.i.v
call.i gc_target_frame_time 1
popz.v
pushi.e 0
pop.v.i self.p
push.s "speed"
conv.s.v
pushi.e 0
pop.v.v self.p[]
pushi.e 0
conv.i.v
call.i game_get_speed 1
pushi.e 1
pop.v.v self.p[]
pushi.e 1
conv.i.v
call.i game_get_speed 1
pushi.e 2
pop.v.v self.p[]
pushi.e 0
conv.i.v
call.i gc_get_target_frame_time 1
pushi.e 3
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
pushi.e 2
conv.i.v
pushi.e 30
conv.i.v
call.i game_set_speed 2
popz.v
pushi.e 1
conv.i.v
pushi.e 20000
conv.i.v
call.i game_set_speed 2
popz.v
pushi.e 0
pop.v.i self.p
push.s "speed2"
conv.s.v
pushi.e 0
pop.v.v self.p[]
pushi.e 0
conv.i.v
call.i game_get_speed 1
pushi.e 1
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
call.i game_end 0
popz.v
end
asm main_user
pushi.e 0
pop.v.i self.p
push.s "main user"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.object_index
pushi.e 1
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
call.i event_inherited 0
popz.v
end
asm base_user
pushi.e 0
pop.v.i self.p
push.s "base user"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.object_index
pushi.e 1
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
end
asm lone_create
call.i event_inherited 0
popz.v
pushi.e 3
conv.i.v
call.i event_user 1
popz.v
pushi.e 0
pop.v.i self.p
push.s "lone"
conv.s.v
pushi.e 0
pop.v.v self.p[]
push.v self.p
call.i show_debug_message 1
popz.v
end
asm holder_create
pushi.e 3
pop.v.i self.hp
end

