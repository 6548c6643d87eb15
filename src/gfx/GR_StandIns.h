// What the frame cycle and the device use of graphics modules not built yet (matrices and clears,
// surfaces, script vertex buffers), under the names those modules give them, each backed by the
// least code that serves: matrices are kept, clears and read-back act on the screen target.
// src/stand_ins.txt lists them. Main thread only.
#pragma once

#include <cstdint>

struct Matrix;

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

// ---- shaders ----
extern int32_t g_BaseTextureStage;  // the sampler stage that receives each draw's texture

// ---- surfaces ----
void GR_Surface_FreeAll();

// ---- script vertex buffers ----
void VertexBuffer_ReleaseAllGPU();

// ---- shader assets ----
// By name: the first shader whose name equals the text exactly, or -1; by index: whether it
// exists, its name ("<undefined>" when none).
int32_t Shader_FindByName(const char* name);
bool Shader_Exists(int32_t index);
const char* Shader_GetName(int32_t index);
