// Back-end game shaders: a GL program made from the two compiled programs of a shader record,
// with the constant buffers (CPU shadows uploaded to uniform buffers when dirty), the uniform and
// sampler tables and the vertex attribute table that the records' blobs describe; uniform writes
// under the packing and size rules; and input layouts (which vertex-format element feeds which
// attribute) made once per shader and format and cached, failures included. The back-end table
// only grows: a shader's index stays valid for the process, across device loss. No GL types here.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct VertexFormat;
struct Shader;

// Input element of a custom vertex format (made by GR_D3D_CreateVertexFormat): usage code, semantic
// index (earlier elements of that usage), element type (the format's type code) and byte offset.
struct GRInputElement {
    int32_t usage;
    int32_t usageIndex;
    int32_t type;
    int32_t offset;
};
void GR_D3D_CreateVertexFormat(VertexFormat* format);
void GR_D3D_FreeVertexFormat(VertexFormat* format);

// An input layout: which attribute location reads which bytes of a vertex.
inline constexpr int kMaxInputElements = 32;
struct GRInputLayoutElement {
    uint32_t location;
    int32_t components;
    uint32_t glType;
    bool normalised;
    bool integer;
    int32_t offset;
};
struct GRInputLayout {
    int32_t count;
    GRInputLayoutElement elements[kMaxInputElements];
};

// ---- blobs ----
struct ShaderBlobConstantBuffer {
    char* name;
    int32_t slot;
    int32_t size;
};
struct ShaderBlobUniform {
    char* name;
    int32_t buffer, offset, size, type, columns, rows, elements;
};
struct ShaderBlobSampler {
    char* name;
    int32_t slot;
};
struct ShaderBlobAttribute {
    char* name;
    int32_t semanticIndex;
};
struct ShaderBlobInfo {
    uint32_t word0;
    int32_t bufferCount, uniformCount, samplerCount, fourthCount, attributeCount;
    ShaderBlobConstantBuffer* buffers;
    ShaderBlobUniform* uniforms;
    ShaderBlobSampler* samplers;
    ShaderBlobAttribute* attributes;
    uint8_t* bytecode;
    int32_t bytecodeSize;
};
// Parses a blob of at most `available` bytes; false (nothing kept) when a count, offset or name
// reaches past it.
bool ShaderBlob_Parse(const uint8_t* blob, size_t available, ShaderBlobInfo* out);
void ShaderBlob_Free(ShaderBlobInfo* info);

// Usage code of an attribute semantic (case does not matter; unknown names are 4, TEXCOORD) and
// the semantic name of a usage code ("INVALID" outside 0..14).
int32_t GR_D3D_UsageOfSemantic(const char* name);
const char* GR_D3D_SemanticOfUsage(int32_t usage);

// ---- the back-end shader ----
struct ShaderConstantBuffer {
    int32_t slot;
    int32_t size;
    int32_t stage;  // 0 vertex, 1 pixel
    uint8_t* shadow;
    uint32_t buffer;   // GL buffer, 0 when none
    int32_t gpuSize;   // bytes of the GL buffer (at least what the program's block declares)
    bool dirty;
};
struct ShaderSampler {
    char* name;
    int32_t slot;
    int32_t stage;
};
struct ShaderUniform {
    char* name;
    uint8_t* location;
    int32_t buffer, offset, size, type, columns, rows, elements;
};
struct ShaderAttribute {
    int32_t usage;
    int32_t usageIndex;
    int32_t location;      // the vertex input register of that semantic
    uint32_t componentType;  // 1 uint, 2 sint, 3 float
};
struct InputLayoutCacheEntry {
    int32_t formatId;
    GRInputLayout* layout;  // null: creation failed (not tried again)
};
struct InputLayoutCache {
    InputLayoutCacheEntry* entries = nullptr;
    int32_t count = 0;
    int32_t last = -1;
};

struct D3DShader {
    uint32_t vertexShader, pixelShader, program;
    ShaderBlobInfo vertexInfo, pixelInfo;
    int32_t bufferCount;
    ShaderConstantBuffer* buffers;
    int32_t samplerCount;
    ShaderSampler* samplers;
    int32_t uniformCount;
    ShaderUniform* uniforms;
    int32_t attributeCount;
    ShaderAttribute* attributes;
    InputLayoutCache layouts;

    // shaderType 1: 4 x 4 uniforms of type code 5 take each matrix transposed.
    void WriteUniform(int32_t handle, const void* data, int32_t bytes, int32_t shaderType);
    void BindConstantBuffers();
    const GRInputLayout* GetInputLayout(int32_t formatId);
};

// The blobs as the data file has them (at most `*Available` bytes each): the index of the new
// back-end shader, -1 when the vertex program was refused, -2 when the pixel program was (a link
// failure counts as the pixel program's).
int32_t GR_D3D_CreateShaderFromBlobs(const uint8_t* vertexBlob, size_t vertexAvailable, const uint8_t* pixelBlob,
                                     size_t pixelAvailable);
// Builds the shader record's back-end shader and its built-in handles (error text and stage on
// failure); true when it has one.
bool GR_D3D_CreateShader(Shader* shader);
// Frees every shader and empties the table (indices start at 0 again); Shader_FreeAll calls it.
void GR_D3D_FreeAllShaders();
D3DShader* GR_D3D_GetShader(int32_t index);
int32_t GR_D3D_ShaderCount();

int32_t GR_D3D_GetUniformIndex(const Shader* shader, const char* name);
int32_t GR_D3D_GetSamplerIndex(const Shader* shader, const char* name);

// Setters on the current shader; false when the handle is negative or not below its uniform
// count, or there is no current shader with a back-end shader.
bool GR_D3D_SetUniformF(int32_t handle, int32_t n, double a, double b, double c, double d);
bool GR_D3D_SetUniformI(int32_t handle, int32_t n, double a, double b, double c, double d);
bool GR_D3D_SetUniformIntV(int32_t handle, int32_t n, double a, double b, double c, double d);
bool GR_D3D_SetUniformFArray(int32_t handle, int32_t n, const float* values);
bool GR_D3D_SetUniformIArray(int32_t handle, int32_t n, const int32_t* values);
bool GR_D3D_SetUniformMatrix(int32_t handle, int32_t n, const float* values);

// The cache lookup and creation shared by game shaders and the built-in programs.
const GRInputLayout* GR_D3D_GetInputLayout(int32_t formatId, InputLayoutCache* cache, const ShaderAttribute* attributes,
                                           int32_t attributeCount);
void GR_D3D_FreeInputLayoutCache(InputLayoutCache* cache);

// Device loss: GL objects go (tables stay); re-creation rebuilds them in the same order, so the
// handles kept elsewhere stay valid. `contextGone`: the names are only forgotten.
void GR_D3D_ReleaseShaders(bool contextGone = false);
void GR_D3D_RecreateShaders();

// First binding point of game shaders' constant buffers (the built-in programs use those below).
inline constexpr int kGameUboBase = 4;
