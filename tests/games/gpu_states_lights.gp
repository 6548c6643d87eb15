# The GPU state and light builtins in a running newer-format game. gpu_set_blendmode(7) is the
# normal mode (0); after four different factors the mode is -1; fog switched off keeps its colour,
# which reads back with alpha 0xFF; gpu_set_ztestenable(2) reads back as 1. gpu_get_state gives a
# map of 98 entries (mipmip7 among them) that gpu_set_state takes back after other changes, and
# gpu_pop_state undoes what came after gpu_push_state. A directional light towards +z in red reads
# back as coming from -z with alpha 0xFF in its colour; the ambient colour starts white and takes
# 0x404040 as given; lighting is off until switched on. A getter given an argument ends the game.
# expect: 0
# expect: -1
# expect: [ 0,4278255360,10,100 ]
# expect: 1
# expect: 98
# expect: 0
# expect: [ 5,6,2,4 ]
# expect: 1
# expect: [ 5,6,2,4 ]
# expect: [ 1,0,0,0,-1,1,4278190335 ]
# expect: 4294967295
# expect: 4210752
# expect: 0
# expect: 1
# expect: gpu_get_zfunc() - shouldn't take any arguments
# exit: 1
# no-other: ^-?[0-9]+$|^\[
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "draw" draw
end
variables 17
  instances 3
end
functions 17
end
objects 17
  object "obj_drawer"
  event draw code 0
end
rooms 17
  room "rm" width 64 height 48 colour 0
  instance 0 0 0 100001
end
strings
asm draw
  pushi.e 7
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  call.i gpu_get_blendmode 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 4
  conv.i.v
  pushi.e 2
  conv.i.v
  pushi.e 6
  conv.i.v
  pushi.e 5
  conv.i.v
  call.i gpu_set_blendmode_ext_sepalpha 4
  popz.v
  call.i gpu_get_blendmode 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 100
  conv.i.v
  pushi.e 10
  conv.i.v
  push.i 65280
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_fog 4
  popz.v
  pushi.e 2
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 255
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_fog 4
  popz.v
  call.i gpu_get_fog 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 2
  conv.i.v
  call.i gpu_set_ztestenable 1
  popz.v
  call.i gpu_get_ztestenable 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_texfilter 1
  popz.v
  call.i gpu_get_state 0
  pop.v.v self.m
  push.v self.m
  call.i ds_map_size 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.s "mipmip7"
  conv.s.v
  push.v self.m
  call.i ds_map_find_value 2
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i gpu_set_texfilter 1
  popz.v
  push.v self.m
  call.i gpu_set_state 1
  popz.v
  call.i gpu_get_blendmode_ext_sepalpha 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i gpu_get_texfilter 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i gpu_push_state 0
  popz.v
  pushi.e 3
  conv.i.v
  call.i gpu_set_blendmode 1
  popz.v
  call.i gpu_pop_state 0
  popz.v
  call.i gpu_get_blendmode_ext_sepalpha 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_light_enable 2
  popz.v
  pushi.e 255
  conv.i.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_light_define_direction 5
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_light_get 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i draw_light_get_ambient 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.i 4210752
  conv.i.v
  call.i draw_light_define_ambient 1
  popz.v
  call.i draw_light_get_ambient 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i draw_get_lighting 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_lighting 1
  popz.v
  call.i draw_get_lighting 0
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  call.i gpu_get_zfunc 1
  call.i string 1
  call.i show_debug_message 1
  popz.v
end
