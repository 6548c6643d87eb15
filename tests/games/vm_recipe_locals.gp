# A recipe book in a running game: three recipes made with `new Recipe(out, needs)`, needs an
# array of [name, count] pairs. Every step (three frames, then the game ends) reads each
# recipe's needs and name into locals (needs = rec.needs over the previous recipe's needs,
# out = rec.out), walks the needs up to array_length(needs), each pair read into a local holding
# the pair before it (need = needs[j]), and adds the counts and joins the names; the step prints
# the total, the names, the last pair's name and the last needs' length, the same in every frame.
# expect: Entering main loop.
# expect: [ 8,"torchstickcoalpickstickstoneplankwood","wood",1 ]
# expect: [ 8,"torchstickcoalpickstickstoneplankwood","wood",1 ]
# expect: [ 8,"torchstickcoalpickstickstoneplankwood","wood",1 ]
# expect: ###game_end###0
# no-other: ^\[
# no-other: ^ERROR
# exit: 0
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step locals 10
  entry "txl_Script_Recipe" recipe
end
scripts
  script "txl_Script_Recipe" code 2 constructor
end
variables 17
  instances 1
  locals 10
end
functions 17
end
objects 17
  object "obj_book"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_book"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  pop.v.i self.frames
end
asm step
  ; recipes = [torch: [["stick", 1], ["coal", 1]], pick: [["stick", 2], ["stone", 3]], plank: [["wood", 1]]]
  ; (an array's last value pushed is its first element)
  pushi.e 1
  conv.i.v
  push.s "wood"
  conv.s.v
  call.i @@NewTXLArray@@ 2
  call.i @@NewTXLArray@@ 1
  push.s "plank"
  conv.s.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 3
  pushi.e 3
  conv.i.v
  push.s "stone"
  conv.s.v
  call.i @@NewTXLArray@@ 2
  pushi.e 2
  conv.i.v
  push.s "stick"
  conv.s.v
  call.i @@NewTXLArray@@ 2
  call.i @@NewTXLArray@@ 2
  push.s "pick"
  conv.s.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 3
  pushi.e 1
  conv.i.v
  push.s "coal"
  conv.s.v
  call.i @@NewTXLArray@@ 2
  pushi.e 1
  conv.i.v
  push.s "stick"
  conv.s.v
  call.i @@NewTXLArray@@ 2
  call.i @@NewTXLArray@@ 2
  push.s "torch"
  conv.s.v
  push.i 100000
  conv.i.v
  call.i @@NewTXLObject@@ 3
  call.i @@NewTXLArray@@ 3
  pop.v.v local.recipes
  pushi.e 0
  pop.v.i local.total
  push.s ""
  conv.s.v
  pop.v.v local.names
  ; for (k = 0; k < array_length(recipes); k++)
  pushi.e 0
  pop.v.i local.k
recipe:
  pushl.v k
  pushl.v recipes
  call.i array_length 1
  set.v.v lt
  bf done
  pushl.v k
  conv.v.i
  push.v local.recipes[]
  pop.v.v local.rec
  pushl.v rec
  push.v stacktop.needs
  pop.v.v local.needs
  pushl.v rec
  push.v stacktop.out
  pop.v.v local.out
  pushl.v names
  pushl.v out
  add.v.v
  pop.v.v local.names
  ; for (j = 0; j < array_length(needs); j++) { need = needs[j]; total += need[1]; names += need[0] }
  pushi.e 0
  pop.v.i local.j
pair:
  pushl.v j
  pushl.v needs
  call.i array_length 1
  set.v.v lt
  bf paired
  pushl.v j
  conv.v.i
  push.v local.needs[]
  pop.v.v local.need
  pushl.v total
  pushi.e 1
  push.v local.need[]
  add.v.v
  pop.v.v local.total
  pushl.v names
  pushi.e 0
  push.v local.need[]
  add.v.v
  pop.v.v local.names
  pushl.v j
  pushi.e 1
  add.i.v
  pop.v.v local.j
  b pair
paired:
  pushl.v k
  pushi.e 1
  add.i.v
  pop.v.v local.k
  b recipe
done:
  ; [total, names, need[0], array_length(needs)]
  pushl.v needs
  call.i array_length 1
  pushi.e 0
  push.v local.need[]
  pushl.v names
  pushl.v total
  call.i @@NewTXLArray@@ 4
  call.i show_debug_message 1
  popz.v
  ; the third frame ends the game
  push.v self.frames
  pushi.e 1
  add.i.v
  pop.v.v self.frames
  push.v self.frames
  pushi.e 3
  set.i.v ge
  bf more
  call.i game_end 0
  popz.v
more:
end
asm recipe
  push.v argument.argument0
  pop.v.v self.out
  push.v argument.argument1
  pop.v.v self.needs
  exit.i
end
