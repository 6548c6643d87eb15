# Containers in a running game, from the room's creation code: a list (sort, search of a text by a
# number, insert, delete, a negative set that only writes a console line, a set past the end), a
# map (the add, set_post and replace answers; 0 and -0 as two keys, the int32 5 and the real 5 as
# one), a one-bucket map that keeps insertion order, a stack, a queue, a priority queue with a tie,
# a list owned by a map that goes when the map is destroyed, a map destroyed twice without a word,
# the lowest free handle reused, and a stack destroyed twice, which is a runtime error.
# expect: lists
# expect: 0
# expect: 1
# expect: 5
# expect: 3
# expect: 4
# expect: LIST 0 index is negative (-1)
# expect: 10
# expect: maps
# expect: 0
# expect: 1
# expect: 0
# expect: 1
# expect: 0
# expect: 1
# expect: 3
# expect: 1
# expect: 1
# expect: 1
# expect: 0
# expect: 5
# expect: 1
# expect: z
# expect: a
# expect: m
# expect: m
# expect: stacks and queues
# expect: 0
# expect: 3
# expect: 2
# expect: 0
# expect: 1
# expect: 3
# expect: 2
# expect: priorities
# expect: 0
# expect: a
# expect: a
# expect: c
# expect: b
# expect: 1
# expect: nesting
# expect: 1
# expect: 0
# expect: 0
# expect: 0
# expect: stack destroyed
# expect: ERROR!!! :: ############################################################################################
# expect: FATAL ERROR in Room Creation Code for room rm_containers
# expect: Data structure with index does not exist.
# exit: 1
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "room_code" room_code
end
variables 17
end
functions 17
end
rooms 17
  room "rm_containers" code 0
end
strings
asm room_code
  push.s "lists"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i ds_list_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_add 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_sort 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_find_value 2
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "3"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_list_add 2
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_find_index 2
  call.i show_debug_message 1
  popz.v
  pushi.e 9
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_insert 3
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_delete 2
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_list_size 1
  call.i show_debug_message 1
  popz.v
  pushi.e 7
  conv.i.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_set 3
  popz.v
  pushi.e 7
  conv.i.v
  pushi.e 9
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_list_set 3
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_list_size 1
  call.i show_debug_message 1
  popz.v
  push.s "maps"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i ds_map_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  push.s "k"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_map_add 3
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  push.s "k"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_map_add 3
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  push.s "k"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_map_set_post 3
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  push.s "n"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_map_replace 3
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  push.s "n"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_map_replace 3
  call.i show_debug_message 1
  popz.v
  push.s "k"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_map_find_value 2
  call.i show_debug_message 1
  popz.v
  push.s "zero"
  conv.s.v
  push.d 0.0
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i ds_map_add 3
  call.i show_debug_message 1
  popz.v
  push.s "minus"
  conv.s.v
  push.d -0.0
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i ds_map_add 3
  call.i show_debug_message 1
  popz.v
  push.s "five"
  conv.s.v
  pushi.e 5
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_map_add 3
  call.i show_debug_message 1
  popz.v
  push.s "real"
  conv.s.v
  push.d 5.0
  conv.d.v
  pushi.e 0
  conv.i.v
  call.i ds_map_add 3
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_map_size 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_map_create 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  push.s "z"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_add 3
  popz.v
  pushi.e 0
  conv.i.v
  push.s "a"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_add 3
  popz.v
  pushi.e 0
  conv.i.v
  push.s "m"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_add 3
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_map_find_first 1
  call.i show_debug_message 1
  popz.v
  push.s "z"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_find_next 2
  call.i show_debug_message 1
  popz.v
  push.s "a"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_find_next 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_map_find_last 1
  call.i show_debug_message 1
  popz.v
  push.s "stacks and queues"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i ds_stack_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_stack_push 4
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_stack_pop 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_stack_top 1
  call.i show_debug_message 1
  popz.v
  call.i ds_queue_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_queue_enqueue 4
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_queue_dequeue 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_queue_tail 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_queue_size 1
  call.i show_debug_message 1
  popz.v
  push.s "priorities"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  call.i ds_priority_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 5
  conv.i.v
  push.s "a"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_add 3
  popz.v
  pushi.e 1
  conv.i.v
  push.s "b"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_add 3
  popz.v
  pushi.e 5
  conv.i.v
  push.s "c"
  conv.s.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_add 3
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_find_max 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_delete_max 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_find_max 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_delete_min 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_priority_size 1
  call.i show_debug_message 1
  popz.v
  push.s "nesting"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.d 0.0
  conv.d.v
  push.s "owned"
  conv.s.v
  pushi.e 1
  conv.i.v
  call.i ds_map_add_list 3
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_map_destroy 1
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i ds_exists 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i ds_exists 2
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i ds_map_destroy 1
  popz.v
  call.i ds_list_create 0
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_stack_destroy 1
  popz.v
  push.s "stack destroyed"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i ds_stack_destroy 1
  popz.v
  push.s "never printed"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
