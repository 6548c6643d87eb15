// What the frame cycle and the device use of graphics modules not built yet (shaders, surfaces,
// script vertex buffers), under the names those modules give them, each backed by the least code
// that serves. src/stand_ins.txt lists them. Main thread only.
#pragma once

#include <cstdint>

// ---- shaders ----
extern int32_t g_BaseTextureStage;  // the sampler stage that receives each draw's texture

// ---- game shaders (no shader exists yet: a layer's shader id names none) ----
void Shader_Set(int32_t shaderId);
void Shader_Reset();

// ---- layer effects ----
void Effects_StepLayerEffects();

// ---- script vertex buffers ----
void VertexBuffer_ReleaseAllGPU();

// ---- shader assets ----
// By name: the first shader whose name equals the text exactly, or -1; by index: whether it
// exists, its name ("<undefined>" when none).
int32_t Shader_FindByName(const char* name);
bool Shader_Exists(int32_t index);
const char* Shader_GetName(int32_t index);
