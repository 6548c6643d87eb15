// The vertex batch: callers ask for room for n vertices of a primitive kind, texture and vertex
// format, write them, and consecutive requests that agree in all of these (and in render state)
// go to the GPU as one draw. A flush copies the batch into a ring of streaming vertex buffers
// (fans become lists on the way), picks the built-in program for the format, brings the back-end
// states up to date and draws. No GL types here. Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;

// Primitive kinds.
inline constexpr int kPrimPointList = 1;
inline constexpr int kPrimLineList = 2;
inline constexpr int kPrimLineStrip = 3;
inline constexpr int kPrimTriangleList = 4;
inline constexpr int kPrimTriangleStrip = 5;
inline constexpr int kPrimTriangleFan = 6;

// The two fixed formats' vertices: 16 bytes (position and colour) and 24 bytes (texture
// coordinate, colour and position).
struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
struct Vertex24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(Vertex16) == 16 && sizeof(Vertex24) == 24);

// Room for n vertices (written before the next batcher call), or null when the format is unknown.
void* GR_D3D_AllocVertices(int kind, D3DTexture* texture, int formatId, int n);
// Room for n quads of a triangle list, six vertices each, written as the triangles (v0 v1 v2) and
// (v2 v4 v0): the fourth vertex repeats the third and the sixth the first. A batch of nothing but
// such quads reaches the GPU as four vertices a quad drawn through a shared index buffer (the
// same triangles, a third less vertex work); mixed with other triangles it is drawn as it stands.
void* GR_D3D_AllocQuads(D3DTexture* texture, int formatId, int n);
// Gives back the last n vertices of the batch.
void GR_D3D_UnallocVertices(int n);
void GR_D3D_FlushBatch();
// One GPU vertex buffer: the ring's streaming buffers and the frozen buffers of script vertex
// buffers (whose owner frees the record).
struct D3DVertexBuffer {
    uint32_t buffer;  // the GL buffer name
    int32_t formatId;
    int32_t stride;
    int32_t flags;  // 2: dynamic, written by the CPU
    int32_t used;
    int32_t size;
    uint32_t lastFrame;
};
// Sets the record's format, stride, flags and size and makes its buffer; true.
bool GR_D3D_CreateVertexBuffer(D3DVertexBuffer* record, int32_t formatId, int32_t count, int32_t flags);
// Copies min(bytes, size) bytes to the start of the record's buffer.
void GR_D3D_UpdateVertexBuffer(D3DVertexBuffer* record, const void* data, int32_t bytes);
void GR_D3D_ReleaseVertexBuffer(D3DVertexBuffer* record);
// Draws `count` vertices from byte `offset` of a record's buffer with `texture` (one draw call);
// without a record nothing.
void GR_D3D_DrawVertexBuffer(int kind, int32_t count, int32_t offset, int32_t formatId, D3DTexture* texture,
                             D3DVertexBuffer* record);

// End of the batcher's frame (the scene's end): every ring buffer becomes free for reuse.
void GR_D3D_EndBatchFrame();
bool GR_D3D_CanFreezePrimitive(int kind);
bool GR_D3D_FrozenBufferValid();
bool GR_D3D_CanEmulateFormat(uint32_t usageMask);
int32_t GR_D3D_GetMaxBatchVertices();
int32_t GR_D3D_GetVertexBufferSize();
// (Re)creates the built-in programs and layouts; the release drops them with the ring.
void GR_D3D_CreateBuiltinShaders();
void GR_D3D_ReleaseVertexResources();
// The context is gone: forget every name without deleting.
void GR_D3D_ForgetVertexResources();
void GR_D3D_ShutdownHook();

// Draw calls made this frame by batch flushes; the debug overlay resets and shows it.
extern int32_t g_GR_DrawCalls;

// What the open batch holds (kind -1 when none), for the code and tests that look at it.
struct GRBatchView {
    int32_t kind;
    D3DTexture* texture;
    int32_t formatId;
    int32_t stride;
    int32_t count;
    const uint8_t* vertices;
};
GRBatchView GR_D3D_BatchView();

// The ring of streaming buffers, for the tests of its reuse rule.
struct GRRingBufferView {
    int32_t size;
    int32_t used;
    uint32_t lastFrame;
};
int32_t GR_D3D_RingCount();
GRRingBufferView GR_D3D_RingBuffer(int index);
int32_t GR_D3D_RingCurrent();
uint32_t GR_D3D_BatchFrame();
