// What the frame cycle and the device use of graphics modules not built yet (matrices and clears,
// the texture table, surfaces, textures and render targets, script vertex buffers), under the
// names those modules give them, each backed by the least code that serves: matrices are kept,
// clears and read-back act on the screen target, the batch's texture is the white one.
// src/stand_ins.txt lists them.
// Main thread only.
#pragma once

#include <cstdint>

struct Matrix;
struct D3DTexture;

// ---- matrices, clears and read-back ----
// Matrix 0 view, 1 projection, 2 world; 3 world x view and 4 world x view x projection follow.
void GR_D3D_SetMatrix(int which, const Matrix& matrix);
const Matrix& GR_D3D_GetMatrix(int which);
void GR_D3D_SetMatrices(const Matrix* world, const Matrix* view, const Matrix* projection);
// Flags: bit 0 colour, bit 1 depth and stencil (stencil to 0). Colour: red in the low byte.
// Only the viewport's area is cleared.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// A w x h block of the screen target at (x, y), RGBA bytes, rows top first, MemAlloc'd; null
// when nothing could be read.
uint8_t* GR_D3D_ReadScreen(int x, int y, int w, int h);

// ---- texture table ----
// Forgets the table's entries without touching back-end textures.
void GR_Texture_ClearEntries();
// A texture from w x h RGBA pixels; its id, or -1.
int32_t GR_Texture_CreateFromRGBA(int w, int h, const uint8_t* pixels);
void GR_Texture_Free(int32_t id);
bool GR_Texture_Exists(int32_t id);

// ---- shaders ----
extern int32_t g_BaseTextureStage;  // the sampler stage that receives each draw's texture

// ---- surfaces, textures, render targets ----
void GR_Surface_FreeAll();
void GR_D3D_SetTexture(int stage, int32_t textureId);
// Every stage gets the white texture.
void GR_D3D_BindTextures();
// The screen target becomes colour target 0.
void GR_D3D_SetScreenRenderTarget();
void GR_D3D_CreateScreenTarget(int w, int h);
void GR_D3D_FreeScreenTarget();
void GR_D3D_CreateWhiteTexture();
void GR_D3D_FreeWhiteTexture();
// The batch's texture record at `stage` (the white texture until records carry GPU textures).
void GR_D3D_SetBatchTexture(int stage, D3DTexture* texture);

// ---- script vertex buffers ----
void VertexBuffer_ReleaseAllGPU();
