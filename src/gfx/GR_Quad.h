// Textured quads: a whole texture or a texture page entry (a trimmed image on a shared page)
// placed by origin, scale and rotation, cut to a part, stretched onto four points or tiled, with
// one colour or four corner colours and an alpha. Every draw asks the batch for its vertices and
// fills them (24-byte textured format, z the draw depth); nothing is drawn at once and nothing is
// allocated. Angles are radians, counter-clockwise on screen; colours 0xBBGGRR; alpha 0..1.
// Each draw answers true when its texture is valid (also when clipping leaves nothing to draw)
// and false, drawing nothing, for a null entry or a texture id that names no texture.
// Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;
struct TexturePageEntry;

// Corner-id mode (the shader builtins switch it): quad corner colours carry the corner's number
// in the low bits of red and blue (top-left 0/0, top-right red 1, bottom-right blue 1,
// bottom-left both 1).
extern bool g_CornerIdMode;

// The four corner colours (top-left, top-right, bottom-right, bottom-left) of a quad: the alpha
// byte (alpha x 255 truncated, clamped to 0..255) over the colour, corner ids in corner-id mode.
// The array is the caller's to read until the next call.
const uint32_t* GR_QuadColours(uint32_t colour, float alpha);

bool GR_Texture_Draw(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                     float angle, uint32_t colour, float alpha);
bool GR_TPE_Draw(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                 float yScale, float angle, uint32_t colour, float alpha);
// The rectangle (left, top, width, height) of the texture with its top-left corner at (x, y).
bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour, float alpha);
// The rectangle of the untrimmed frame, clipped to the trimmed image.
bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y,
                     float xScale, float yScale, float angle, uint32_t colour, float alpha);
// As the part draws, with colours at top-left, top-right, bottom-right, bottom-left.
bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                        float y, float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                        uint32_t colour3, uint32_t colour4, float alpha);
// The source rectangle onto the points top-left, top-right, bottom-right, bottom-left.
bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, uint32_t colour, float alpha);
// Unscaled, top-left at (x, y), white at the draw alpha.
bool GR_Texture_DrawSimple(int32_t id, float x, float y);
bool GR_TPE_DrawSimple(TexturePageEntry* entry, float x, float y);
// Copies of the whole texture over the area, repeated along the flagged axes.
bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool horizontal, bool vertical, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha);
// Copies of the frame over the current view bounds, repeated along the flagged axes.
bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y, float xScale,
                      float yScale, bool horizontal, bool vertical, uint32_t colour, float alpha);
// One quad (corners top-left, top-right, bottom-right, bottom-left) with its texture extent and
// four corner colours, as two triangles of the batch.
void GR_EmitTexturedQuad(D3DTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, float uMin, float vMin, float uMax, float vMax, const uint32_t colours[4]);
