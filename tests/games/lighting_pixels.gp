# Lighting in a running game, read back from a surface. Triangles from a vertex buffer of position,
# normal, colour and texture coordinate, coloured (200, 100, 0), under ambient colour (16, 32, 48)
# and a white directional light shining along +z: the face turned to the light (normal -z) reads
# its colour plus the ambient; the face turned away (normal +z) the ambient alone; a face whose
# normal (0, 3, -4) is not unit length and meets the light at 0.8 gets 0.8 of its colour. With the
# light disabled the lit face falls to the ambient. A second, red, light along -z lights the far
# face in red only, and leaves the near one as it was. Without a texture coordinate in the format
# the built-in lit shading is not used: the vertex colour is drawn as it is. With lighting off the
# vertex colour comes through unchanged whichever way a face is turned.
# lit, away, at 0.8:
# expect: 3179736
# expect: 3153936
# expect: 3174576
# light disabled:
# expect: 3153936
# the red light too:
# expect: 3154136
# expect: 3179736
# no texture coordinate:
# expect: 25800
# lighting off:
# expect: 25800
# expect: 25800
# expect: ###game_end###0
# no-other: ^ERROR|^-?[0-9]+$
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
  globals 8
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
  call.i vertex_format_begin 0
  popz.v
  call.i vertex_format_add_position_3d 0
  popz.v
  call.i vertex_format_add_normal 0
  popz.v
  call.i vertex_format_add_colour 0
  popz.v
  call.i vertex_format_add_texcoord 0
  popz.v
  call.i vertex_format_end 0
  pop.v.v global.lit
  call.i vertex_format_begin 0
  popz.v
  call.i vertex_format_add_position_3d 0
  popz.v
  call.i vertex_format_add_normal 0
  popz.v
  call.i vertex_format_add_colour 0
  popz.v
  call.i vertex_format_end 0
  pop.v.v global.notex
  call.i vertex_create_buffer 0
  pop.v.v global.towards
  pushg.v lit
  pushg.v towards
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_position_3d 4
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v towards
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v towards
  call.i vertex_position_3d 4
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v towards
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_position_3d 4
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v towards
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v towards
  call.i vertex_texcoord 3
  popz.v
  pushg.v towards
  call.i vertex_end 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.away
  pushg.v lit
  pushg.v away
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v away
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v away
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v away
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v away
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v away
  call.i vertex_texcoord 3
  popz.v
  pushg.v away
  call.i vertex_end 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.slant
  pushg.v lit
  pushg.v slant
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_position_3d 4
  popz.v
  pushi.e -4
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v slant
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v slant
  call.i vertex_position_3d 4
  popz.v
  pushi.e -4
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v slant
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_texcoord 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_position_3d 4
  popz.v
  pushi.e -4
  conv.i.v
  pushi.e 3
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v slant
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v slant
  call.i vertex_texcoord 3
  popz.v
  pushg.v slant
  call.i vertex_end 1
  popz.v
  call.i vertex_create_buffer 0
  pop.v.v global.plain
  pushg.v notex
  pushg.v plain
  call.i vertex_begin 2
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v plain
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v plain
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v plain
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushg.v plain
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v plain
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v plain
  call.i vertex_colour 3
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 16
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v plain
  call.i vertex_position_3d 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushg.v plain
  call.i vertex_normal 4
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 25800
  conv.i.v
  pushg.v plain
  call.i vertex_colour 3
  popz.v
  pushg.v plain
  call.i vertex_end 1
  popz.v
  pushi.e 16
  conv.i.v
  pushi.e 16
  conv.i.v
  call.i surface_create 2
  pop.v.v self.s
  push.i 3153936
  conv.i.v
  call.i draw_light_define_ambient 1
  popz.v
  push.i 16777215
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
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_light_enable 2
  popz.v
  pushi.e 255
  conv.i.v
  pushi.e -1
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_light_define_direction 5
  popz.v
  pushi.e 1
  conv.i.v
  call.i draw_set_lighting 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v towards
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v away
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v slant
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_light_enable 2
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v towards
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 0
  conv.i.v
  call.i draw_light_enable 2
  popz.v
  pushi.e 1
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_light_enable 2
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v away
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v towards
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  pushi.e 1
  conv.i.v
  call.i draw_light_enable 2
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v plain
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_set_lighting 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v away
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  push.v self.s
  call.i surface_set_target 1
  popz.v
  pushi.e 0
  conv.i.v
  call.i draw_clear 1
  popz.v
  pushi.e -1
  conv.i.v
  pushi.e 4
  conv.i.v
  pushg.v towards
  call.i vertex_submit 3
  popz.v
  call.i surface_reset_target 0
  popz.v
  pushi.e 3
  conv.i.v
  pushi.e 3
  conv.i.v
  push.v self.s
  call.i surface_getpixel 3
  call.i string 1
  call.i show_debug_message 1
  popz.v
  call.i game_end 0
  popz.v
end
