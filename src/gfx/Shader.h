// The game's shaders: the "SHDR" chunk read into the shader table (a script's shader index is a
// position in it), the shader scripts asked for (pending) and the one drawing uses (current),
// and the commit that makes the pending one current and loads the built-in uniforms (the five
// matrices, the lights) into it. Records point into the data file: nothing is copied but the
// attribute-name array. A shader that failed keeps its index and is reported when committed.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Shader {
    int32_t index;
    const char* name;
    int32_t type;
    uint32_t references[6];
    const uint8_t* vertexProgram;  // a blob, or an error text when the pixel program is null
    const uint8_t* pixelProgram;
    size_t vertexAvailable, pixelAvailable;  // data-file bytes from each program to the end
    const uint8_t* blobs[4];
    uint32_t blobSizes[4];
    const uint8_t* extraBlobs[2];
    const char* errorText;  // null: usable
    uint8_t errorStage;     // 0 vertex, 1 pixel
    int32_t attributeCount;
    const char** attributeNames;
    int32_t backEndIndex;
    int32_t baseTextureSlot;
    int32_t uMatrices, uLightsDirection, uLightsPosRange, uLightsColour, uAmbientColour, uLightingEnabled;
};

extern Shader* g_PendingShader;
extern Shader* g_CurrentShader;
extern bool g_ShaderChanged;
extern int32_t g_BaseTextureStage;

// Replaces the table with the chunk's shaders. False (with `why`) when the chunk or a record
// reaches outside the data file; the table is then empty.
bool SHDR_Load(const uint8_t* body, uint32_t size, const uint8_t* image, size_t imageSize, std::string* why);
void Shader_FreeAll();

bool Shader_Exists(int32_t index);
Shader* Shader_Get(int32_t index);
int32_t Shader_Count();
int32_t Shader_FindByName(const char* name);
const char* Shader_GetName(int32_t index);

void Shader_SetPending(Shader* shader);
void Shader_Commit();
void Shader_ReportCompileError(Shader* shader);

// What room drawing calls around a layer with a shader: the shader_set and shader_reset
// behaviour (an invalid index raises "Illegal shader handle").
void Shader_Set(int32_t index);
void Shader_Reset();

// The built-in uniforms of the current shader: the five matrices (also rewritten whenever a
// matrix changes) and the lighting state.
void Shader_UploadMatrices();
