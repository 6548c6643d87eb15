// The back-end operations between draws: the matrix block, the fixed-function lights, clears of
// the current targets, pixel read-back from a texture or the screen target, pixel writes into a
// texture and the copy of a texture rectangle into the current target. No GL types here.
// Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;
struct Matrix;

// ---- matrices ----
// The block: 0 view, 1 projection, 2 world, 3 world x view, 4 world x view x projection. 0 to 2
// are set, 3 and 4 follow. Every setter flushes the batch first (its vertices were written for
// the old matrices); without a device the setters do nothing.
inline constexpr int kMatrixView = 0;
inline constexpr int kMatrixProjection = 1;
inline constexpr int kMatrixWorld = 2;
inline constexpr int kMatrixWorldView = 3;
inline constexpr int kMatrixWorldViewProjection = 4;

// Index outside 0..4 reads the view.
const Matrix& GR_D3D_GetMatrix(int index);
void GR_D3D_GetMatrix(int index, Matrix* out);
// Index 0..2; any other index changes nothing.
void GR_D3D_SetMatrix(int index, const Matrix& matrix);
// The same, then the view bounds are marked stale (also without a device).
void GR_D3D_SetMatrixAndInvalidate(int index, const Matrix& matrix);
// Each pointer may be null (that matrix is kept).
void GR_D3D_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection);

// ---- lights ----
// Colours are 0xBBGGRR; an index above 7 is ignored by the light setters.
void GR_D3D_SetLightDirectional(uint32_t index, float dx, float dy, float dz, uint32_t colour);
void GR_D3D_SetLightPoint(uint32_t index, float x, float y, float z, float range, uint32_t colour);
// No index check of its own: the light builtins refuse indices outside 0..7 before calling.
void GR_D3D_EnableLight(uint32_t index, bool on);
void GR_D3D_SetAmbient(uint32_t colour);

// ---- clear, read, write, copy ----
inline constexpr uint32_t kClearColour = 1;
inline constexpr uint32_t kClearDepthStencil = 2;
// Colour: red in the low byte, alpha in the top byte. A viewport covering the whole target clears
// directly (depth to 1.0, stencil to 0); a smaller viewport is cleared by drawing a quad over it
// at the given depth (stencil untouched). The stencil argument is not used.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// A w x h block (RGBA bytes, rows top first, MemAlloc'd; the caller frees it) of the texture at
// (x, y); what lies outside the texture is transparent black. Null when the rectangle misses the
// texture or nothing could be read.
uint8_t* GR_D3D_ReadTexture(D3DTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
uint8_t* GR_D3D_ReadTextureRect(D3DTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// The same from the screen target; the first two arguments are not used.
uint8_t* GR_D3D_ReadScreen(int32_t unused1, int32_t unused2, int32_t x, int32_t y, int32_t w, int32_t h);
// Writes the w x h block (RGBA bytes, rows top first) into the texture at (x, y), clipped to it.
void GR_D3D_WriteTexture(const uint8_t* pixels, D3DTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h);
// Draws the source rectangle into the current target at (x, y), which the caller has made the
// destination (of size destination's width x height).
void GR_D3D_CopyTextureRect(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sourceX,
                            int32_t sourceY, int32_t width, int32_t height);
