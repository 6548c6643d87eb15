// Script vertex buffers: CPU blocks of vertices in a vertex format, filled element by element,
// submitted through the vertex batch, or frozen into one static GPU buffer that draws in one call.
// Ids are positions in a table that reuses the lowest empty slot. Invariants: a frozen buffer has
// no data block; `writingFormat` is -1 outside vertex_begin .. vertex_end; the write offset never
// passes the capacity. Main thread only.
#pragma once

#include <cstdint>

struct D3DTexture;
struct D3DVertexBuffer;
struct VertexFormat;

struct VertexBuffer {
    uint8_t* data;           // none once frozen
    uint32_t capacity;       // bytes of data
    uint32_t writeOffset;    // checked writers: start of the current vertex; fast: next value
    int32_t elementIndex;    // fast writers: values written of the current vertex
    int32_t elementCount;    // elements of the format given to vertex_begin
    uint32_t writtenMask;    // checked writers: element bits of the current vertex written
    int32_t vertexCount;     // complete vertices
    bool frozen;
    bool lostReported;       // the "GPU copy gone" line was written for this buffer
    int32_t writingFormat;   // between vertex_begin and vertex_end; -1 otherwise
    int32_t contentsFormat;  // of the finished contents; -1 before
    VertexFormat* format;    // found at vertex_begin; none after vertex_end
    int32_t writingStride;   // the stride of `format`, kept so the fast writers never read it
    D3DVertexBuffer* gpu;    // a frozen buffer's GPU buffer
};

inline constexpr uint32_t kVertexBufferDefaultBytes = 32768;
inline constexpr uint32_t kVertexBufferMinBytes = 256;
// The largest capacity a buffer may have: offsets stay within int32 for the batch and the buffers.
inline constexpr uint32_t kVertexBufferMaxBytes = 0x7FFFFFFF;

// A new buffer of `capacity` zeroed bytes in the first empty slot: its id, or -1 when the block
// cannot be had.
int32_t VertexBuffer_Create(uint32_t capacity);
// The buffer at `id`, or null (outside the table, or an empty slot).
VertexBuffer* VertexBuffer_Get(int32_t id);
// Frees the data, the GPU buffer and the record; false when `id` names no buffer.
bool VertexBuffer_Delete(int32_t id);
void VertexBuffer_DeleteAll();
// Slots in the table (empty ones included).
int32_t VertexBuffer_TableSize();

// Makes room for one more `bytes` at the write offset (the growth rule: stride plus half again);
// false when the block cannot grow so far.
bool VertexBuffer_Grow(VertexBuffer* vb, uint32_t bytes);

// vertex_begin and vertex_end after their checks.
void VertexBuffer_Begin(VertexBuffer* vb, int32_t formatId, VertexFormat* format);
void VertexBuffer_End(VertexBuffer* vb);

// The checked writers' steps after their argument count: buffer, begun, growth at a vertex's
// start, then the element the call writes (by usage and type, or by type alone when usage is 0),
// its bit and the out-of-order warnings. Where to store the values, or null after raising the
// error. The vertex is counted complete before the caller stores (the place stays valid).
uint8_t* VertexBuffer_CheckWrite(int32_t id, int32_t usage, int32_t type, const char* name);

// Moves the vertices into a static GPU buffer and frees the data; false (the buffer unchanged)
// when the back end cannot make one.
bool VertexBuffer_Freeze(VertexBuffer* vb);
// Draws the buffer: a frozen one in one call, the others through the batch (in chunks when large;
// strips and fans repeat their joining vertices). Kinds outside 1..6, a fan of a frozen buffer and
// contents in no format draw nothing.
void VertexBuffer_Submit(VertexBuffer* vb, int kind, D3DTexture* texture);
// Graphics shutdown: every GPU buffer goes; the buffers stay frozen.
void VertexBuffer_ReleaseAllGPU();

// What buffers read of vertex buffers (the binary buffer exchanges), installed at start-up.
void VertexBuffer_InstallBufferHost();

// The builtins' writer sets: the builtin family installs its binder; txl_release_mode calls
// SwapVertexWriters (checks on: the checked set).
void VertexBuffer_SetWriterBinder(void (*binder)(bool checks));
void SwapVertexWriters(bool checks);
