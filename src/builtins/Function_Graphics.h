// The drawing builtins of the graphics family and the drawing switches they set, which sprite,
// text and skeleton drawing read. Main thread only.
#pragma once

#include <cstdint>

// Registers the family's builtins (every game).
void InitGraphicsFunctions();
// The surface builtins (Function_Surface.cpp).
void Builtins_RegisterSurface();
// tileset_get_texture and tileset_get_uvs, which register after the layer builtins.
void Builtins_RegisterTilesetTextures();
// The sprite drawing builtins of the family (draw_sprite and its forms, draw_self).
void Graphics_RegisterSpriteBuiltins();

// While on, the four vertex colours of each sprite or text quad carry the corner index in the
// lowest bit of red and of blue.
bool Draw_CornerIdEnabled();
bool Draw_SwfAntialiasEnabled();
float Draw_SwfAntialiasLevel();  // 0..1
bool Draw_SkeletonBlendModesEnabled();

struct RValue;
// Makes `result` a new array of `count` reals with the given values.
void CreateRealArray(RValue* result, int32_t count, const double* values);

// The matrix builtins (the stack ones only for newer-format games).
void Builtins_RegisterMatrix();
