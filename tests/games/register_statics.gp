# Static counters, default arguments and arguments read by their index, as game code writes them,
# called from a loop of the create event (so on the script machine's register form where it is on;
# scripts/test.sh runs every game a second time with it off). cost(a, b = 2) fills its default in
# where b is undefined and counts its calls in a static: a * b + 100 * calls, called as cost(k)
# and cost(k, 3); grow() appends "x" to a static text that starts as "a"; sum_all(...) adds
# argument[j] for j below argument_count, called as sum_all(k, 2, 4); keep(a) stores 7 into a
# while its old value is still to be added: a + 10 * 7. Each line: k, then cost(k), cost(k, 3),
# grow(), sum_all(k, 2, 4) and keep(k).
# expect: 0:100 200 ax 6 70
# expect: 1:302 403 axx 7 71
# expect: 2:504 606 axxx 8 72
# expect: 3:706 809 axxxx 9 73
# expect: 4:908 1012 axxxxx 10 74
# expect: ###game_end###0
# no-other: ^[0-9]+:
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create locals 1
  entry "txl_Script_cost" cost args 2
  entry "txl_Script_grow" grow
  entry "txl_Script_sum_all" sum_all locals 2
  entry "txl_Script_keep" keep args 1
end
scripts
  script "txl_Script_cost" code 1
  script "txl_Script_grow" code 2
  script "txl_Script_sum_all" code 3
  script "txl_Script_keep" code 4
end
variables 17
  instances 1
  locals 2
end
functions 17
end
objects 17
  object "obj_statics"
  event create code 0
end
rooms 17
  room "rm_statics"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i local.k
loop:
  pushl.v k
  pushi.e 5
  set.i.v lt
  bf done
  pushl.v k
  call.i string 1
  push.s ":"
  conv.s.v
  add.v.v
  pushl.v k
  call.i txl_Script_cost 1
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushi.e 3
  conv.i.v
  pushl.v k
  call.i txl_Script_cost 2
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  call.i txl_Script_grow 0
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushi.e 4
  conv.i.v
  pushi.e 2
  conv.i.v
  pushl.v k
  call.i txl_Script_sum_all 3
  call.i string 1
  add.v.v
  push.s " "
  conv.s.v
  add.v.v
  pushl.v k
  call.i txl_Script_keep 1
  call.i string 1
  add.v.v
  call.i show_debug_message 1
  popz.v
  pushl.v k
  pushi.e 1
  add.i.v
  pop.v.v local.k
  b loop
done:
  call.i game_end 0
  popz.v
end
asm cost
  push.v argument.argument1
  pushb.v undefined
  set.v.v eq
  bf given
  pushi.e 2
  pop.v.i argument.argument1
given:
  break.e isstaticok
  bt ready
  pushi.e 0
  pop.v.i static.calls
  break.e setstatic
ready:
  push.v static.calls
  pushi.e 1
  add.i.v
  pop.v.v static.calls
  push.v argument.argument0
  push.v argument.argument1
  mul.v.v
  push.v static.calls
  pushi.e 100
  mul.i.v
  add.v.v
  ret.v
end
asm grow
  break.e isstaticok
  bt ready
  push.s "a"
  conv.s.v
  pop.v.v static.s
  break.e setstatic
ready:
  push.v static.s
  push.s "x"
  conv.s.v
  add.v.v
  pop.v.v static.s
  push.v static.s
  ret.v
end
asm sum_all
  pushi.e 0
  pop.v.i local.s
  pushi.e 0
  pop.v.i local.j
more:
  pushl.v j
  pushb.v argument_count
  set.v.v lt
  bf summed
  pushl.v s
  pushl.v j
  conv.v.i
  push.v argument.argument[]
  add.v.v
  pop.v.v local.s
  pushl.v j
  pushi.e 1
  add.i.v
  pop.v.v local.j
  b more
summed:
  pushl.v s
  ret.v
end
asm keep
  push.v argument.argument0
  pushi.e 7
  pop.v.i argument.argument0
  push.v argument.argument0
  pushi.e 10
  mul.i.v
  add.v.v
  ret.v
end
