# sprite_get_info of a skeletal sprite describes its skeleton: the data file holds a skeleton of
# its own (duo.json over the one-region flag atlas) with two bones, two slots, two animations and
# two skins. After the common keys and the atlas ("num_atlas", "atlas_textures") come
# "premultiplied", the animation and skin names in data order (not sorted), one bone struct per
# bone (the root's parent undefined; arm: length 12 at (3, -4), turned 30, scaled 2 by 0.5,
# sheared 5 and -6, transform mode 3 for "noScale") and one slot struct per slot (body: on root,
# showing "flag" in magenta at alpha 128/255, blend 0, no dark colour; hand: on arm, no setup
# attachment, white, the dark colour green with alpha 1, blend 1 for "additive"). Each struct's
# members are read by name: the root's "parent" is there and undefined, the body slot has no dark
# members at all (9 members, against 13 for the hand slot).
# expect: keys: [ "animation_names","atlas_textures","bbox_bottom","bbox_left","bbox_right","bbox_top","bones","frame_speed","frame_type","height","name","nineslice","num_atlas","num_masks","num_subimages","preload","premultiplied","skin_names","slots","smooth","transparent","type","use_mask","width","xoffset","yoffset" ]
# expect: type: 2
# expect: num_atlas: 1
# expect: premultiplied: 0
# expect: animation_names: [ "wave","idle" ]
# expect: skin_names: [ "default","blue" ]
# expect: bones count: 2
# expect: bones 0 keys: 12
# expect: bones 0 parent: undefined
# expect: bones 0 name: root
# expect: bones 0 index: 0
# expect: bones 0 length: 0
# expect: bones 0 x: 0
# expect: bones 0 y: 0
# expect: bones 0 rotation: 0
# expect: bones 0 scale_x: 1
# expect: bones 0 scale_y: 1
# expect: bones 0 shear_x: 0
# expect: bones 0 shear_y: 0
# expect: bones 0 transform_mode: 0
# expect: bones 1 keys: 12
# expect: bones 1 parent: root
# expect: bones 1 name: arm
# expect: bones 1 index: 1
# expect: bones 1 length: 12
# expect: bones 1 x: 3
# expect: bones 1 y: -4
# expect: bones 1 rotation: 30
# expect: bones 1 scale_x: 2
# expect: bones 1 scale_y: 0.50
# expect: bones 1 shear_x: 5
# expect: bones 1 shear_y: -6
# expect: bones 1 transform_mode: 3
# expect: slots count: 2
# expect: slots 0 keys: 9
# expect: slots 0 name: body
# expect: slots 0 index: 0
# expect: slots 0 bone: root
# expect: slots 0 attachment: flag
# expect: slots 0 red: 1
# expect: slots 0 green: 0
# expect: slots 0 blue: 1
# expect: slots 0 alpha: 0.50
# expect: slots 0 blend_mode: 0
# expect: slots 0 dark_red: undefined
# expect: slots 0 dark_green: undefined
# expect: slots 0 dark_blue: undefined
# expect: slots 0 dark_alpha: undefined
# expect: slots 1 keys: 13
# expect: slots 1 name: hand
# expect: slots 1 index: 1
# expect: slots 1 bone: arm
# expect: slots 1 attachment: 
# expect: slots 1 red: 1
# expect: slots 1 green: 1
# expect: slots 1 blue: 1
# expect: slots 1 alpha: 1
# expect: slots 1 blend_mode: 1
# expect: slots 1 dark_red: 0
# expect: slots 1 dark_green: 1
# expect: slots 1 dark_blue: 0
# expect: slots 1 dark_alpha: 1
# expect: ###game_end###0
# no-other: ^ERROR|^(keys|type|num_atlas|premultiplied|animation_names|skin_names|bones|slots)
# run-for: 20
header GEN8
  version 17
  major 2
  window 64 48
  rooms 0
end
codes 17
  entry "create" create
end
variables 17
  instances 4
end
functions 17
end
sprites newer
  sprite "spr_duo" size 32 32 layout extended version 2
  skeleton 1 "../data/skeleton/duo.json" "../data/skeleton/flag.atlas" "../data/skeleton/flag.png"
end
objects 17
  object "obj_info"
  event create code 0
end
rooms 17
  room "rm_info"
  instance 0 0 0 100001
end
strings
asm create
  pushi.e 0
  conv.i.v
  call.i sprite_get_info 1
  pop.v.v self.info
  push.v self.info
  call.i variable_struct_get_names 1
  pop.v.v self.keys
  push.b 1
  conv.b.v
  push.v self.keys
  call.i array_sort 2
  popz.v
  push.s "keys: "
  conv.s.v
  push.v self.keys
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "type: "
  conv.s.v
  push.s "type"
  conv.s.v
  push.v self.info
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "num_atlas: "
  conv.s.v
  push.s "num_atlas"
  conv.s.v
  push.v self.info
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "premultiplied: "
  conv.s.v
  push.s "premultiplied"
  conv.s.v
  push.v self.info
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "animation_names: "
  conv.s.v
  push.s "animation_names"
  conv.s.v
  push.v self.info
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "skin_names: "
  conv.s.v
  push.s "skin_names"
  conv.s.v
  push.v self.info
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones"
  conv.s.v
  push.v self.info
  call.i variable_struct_get 2
  pop.v.v self.list
  push.s "bones count: "
  conv.s.v
  push.v self.list
  call.i array_length 1
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  push.v self.list[]
  pop.v.v self.item
  push.s "bones 0 keys: "
  conv.s.v
  push.v self.item
  call.i variable_struct_names_count 1
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 parent: "
  conv.s.v
  push.s "parent"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 name: "
  conv.s.v
  push.s "name"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 index: "
  conv.s.v
  push.s "index"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 length: "
  conv.s.v
  push.s "length"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 x: "
  conv.s.v
  push.s "x"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 y: "
  conv.s.v
  push.s "y"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 rotation: "
  conv.s.v
  push.s "rotation"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 scale_x: "
  conv.s.v
  push.s "scale_x"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 scale_y: "
  conv.s.v
  push.s "scale_y"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 shear_x: "
  conv.s.v
  push.s "shear_x"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 shear_y: "
  conv.s.v
  push.s "shear_y"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 0 transform_mode: "
  conv.s.v
  push.s "transform_mode"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  push.v self.list[]
  pop.v.v self.item
  push.s "bones 1 keys: "
  conv.s.v
  push.v self.item
  call.i variable_struct_names_count 1
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 parent: "
  conv.s.v
  push.s "parent"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 name: "
  conv.s.v
  push.s "name"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 index: "
  conv.s.v
  push.s "index"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 length: "
  conv.s.v
  push.s "length"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 x: "
  conv.s.v
  push.s "x"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 y: "
  conv.s.v
  push.s "y"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 rotation: "
  conv.s.v
  push.s "rotation"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 scale_x: "
  conv.s.v
  push.s "scale_x"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 scale_y: "
  conv.s.v
  push.s "scale_y"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 shear_x: "
  conv.s.v
  push.s "shear_x"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 shear_y: "
  conv.s.v
  push.s "shear_y"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "bones 1 transform_mode: "
  conv.s.v
  push.s "transform_mode"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots"
  conv.s.v
  push.v self.info
  call.i variable_struct_get 2
  pop.v.v self.list
  push.s "slots count: "
  conv.s.v
  push.v self.list
  call.i array_length 1
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  push.v self.list[]
  pop.v.v self.item
  push.s "slots 0 keys: "
  conv.s.v
  push.v self.item
  call.i variable_struct_names_count 1
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 name: "
  conv.s.v
  push.s "name"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 index: "
  conv.s.v
  push.s "index"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 bone: "
  conv.s.v
  push.s "bone"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 attachment: "
  conv.s.v
  push.s "attachment"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 red: "
  conv.s.v
  push.s "red"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 green: "
  conv.s.v
  push.s "green"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 blue: "
  conv.s.v
  push.s "blue"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 alpha: "
  conv.s.v
  push.s "alpha"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 blend_mode: "
  conv.s.v
  push.s "blend_mode"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 dark_red: "
  conv.s.v
  push.s "dark_red"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 dark_green: "
  conv.s.v
  push.s "dark_green"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 dark_blue: "
  conv.s.v
  push.s "dark_blue"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 0 dark_alpha: "
  conv.s.v
  push.s "dark_alpha"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  push.v self.list[]
  pop.v.v self.item
  push.s "slots 1 keys: "
  conv.s.v
  push.v self.item
  call.i variable_struct_names_count 1
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 name: "
  conv.s.v
  push.s "name"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 index: "
  conv.s.v
  push.s "index"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 bone: "
  conv.s.v
  push.s "bone"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 attachment: "
  conv.s.v
  push.s "attachment"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 red: "
  conv.s.v
  push.s "red"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 green: "
  conv.s.v
  push.s "green"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 blue: "
  conv.s.v
  push.s "blue"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 alpha: "
  conv.s.v
  push.s "alpha"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 blend_mode: "
  conv.s.v
  push.s "blend_mode"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 dark_red: "
  conv.s.v
  push.s "dark_red"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 dark_green: "
  conv.s.v
  push.s "dark_green"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 dark_blue: "
  conv.s.v
  push.s "dark_blue"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  push.s "slots 1 dark_alpha: "
  conv.s.v
  push.s "dark_alpha"
  conv.s.v
  push.v self.item
  call.i variable_struct_get 2
  call.i string 1
  add.v.v 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
