// The drawing builtins of the graphics family and the drawing switches they set, which sprite,
// text and skeleton drawing read. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/BuiltinFamily.h"

// Registers the family's builtins (every game).
void Builtins_RegisterGraphics();
// The surface builtins (Function_Surface.cpp).
void Builtins_RegisterSurface();
// The window and display builtins (Function_Window.cpp).
void Builtins_RegisterWindow();
// The skeleton builtins (Function_Skeleton.cpp).
void Builtins_RegisterSkeleton();
// Hands tileset_get_texture and tileset_get_uvs to the layer registration, which gives them their
// place among the tile builtins.
void Builtins_InstallTilesetTextures();
// The sprite drawing builtins of the family (draw_sprite and its forms, draw_self).
void Builtins_RegisterGraphicsSprite();

// While on, the four vertex colours of each sprite or text quad carry the corner index in the
// lowest bit of red and of blue.
bool Draw_CornerIdEnabled();
bool Draw_SwfAntialiasEnabled();
float Draw_SwfAntialiasLevel();  // 0..1
bool Draw_SkeletonBlendModesEnabled();

struct TexturePageEntry;
// The texture coordinates texture_get_uvs answers for a page entry: left, top, right, bottom on
// its page, the trim offset and the trimmed share of the frame; {0, 0, 1, 1, 0, 0, 1, 1} for null.
void TexturePageEntryUVs(const TexturePageEntry* entry, double uvs[8]);

// A script value as a texture: a texture id (a number, or a pointer value of -1 or within the
// texture table) or a texture page entry that a sprite frame, background or font owns. A pointer
// naming neither is no texture (valid false).
struct RValue;
struct TextureValue {
    int32_t id = -1;
    TexturePageEntry* entry = nullptr;
    bool valid = false;
};
TextureValue ReadTextureArg(const RValue* args, int argc, int i);

// The text drawing, measuring, font and alignment builtins.
void Builtins_RegisterText();
// The font builtins (fonts added, replaced and deleted at run time; font properties).
void Builtins_RegisterFont();
// The information builtins of sprites (description, frame textures and coordinates) and of fonts
// (description, texture, coordinates, glyph positions), in that order.
void Builtins_RegisterSpriteInfo();
void Builtins_RegisterFontInfo();
// Effects and texture groups: newer-format games only.
void Builtins_RegisterFx();
void Builtins_RegisterTextureGroup();

// The shader builtins (selection, uniforms, samplers, texture stages and texel sizes).
void Builtins_RegisterShader();

// The matrix builtins (the stack ones only for newer-format games).
void Builtins_RegisterMatrix();
// The GPU render and sampler state builtins, the state stack and state maps (newer-format games).
void Builtins_RegisterGpu();
// The light builtins (newer-format games) and draw_flush and draw_texture_flush (every game).
void Builtins_RegisterLighting();

