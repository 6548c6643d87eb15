// Script vertex buffers: the table, growth, the checked writers' element search, freezing and
// submitting (see VertexBuffer.h). Unfrozen contents reach the GPU through the vertex batch; a
// buffer too large for one reservation goes in chunks, and strips and fans repeat the vertices
// where two chunks join so nothing is dropped.
#include "gfx/VertexBuffer.h"

#include <cstring>
#include <vector>

#include "ds/Buffer_Graphics.h"
#include "gfx/Shader.h"
#include "gfx/VertexFormat.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "vm/VM_Errors.h"

namespace {

std::vector<VertexBuffer*> s_table;
void (*s_writerBinder)(bool) = nullptr;

constexpr uint64_t kMaxCapacity = kVertexBufferMaxBytes;

void FreeRecord(VertexBuffer* vb) {
    if (vb->gpu) {
        GR_D3D_ReleaseVertexBuffer(vb->gpu);
        delete vb->gpu;
    }
    MemFree(vb->data);
    delete vb;
}

// Vertices whose bytes lie inside the block: the fast writers count vertices by values, so a
// script writing values smaller than its format's elements can count more than it stored.
int32_t StoredVertices(const VertexBuffer* vb, int32_t stride) {
    if (stride <= 0) return 0;
    const int64_t fit = int64_t(vb->capacity) / stride;
    return vb->vertexCount < fit ? vb->vertexCount : int32_t(fit);
}

// Vertices per primitive of the list kinds; 0 for strips and fans.
int32_t PerPrimitive(int kind) {
    switch (kind) {
        case kPrimPointList: return 1;
        case kPrimLineList: return 2;
        case kPrimTriangleList: return 3;
        default: return 0;
    }
}

void Reserve(int kind, D3DTexture* texture, int32_t formatId, const uint8_t* from, int32_t n, int32_t stride) {
    if (n <= 0) return;
    if (void* room = GR_D3D_AllocVertices(kind, texture, formatId, n)) std::memcpy(room, from, size_t(n) * size_t(stride));
}

// A buffer larger than one reservation: lists in whole primitives, strips overlapping by the
// vertices they share (an even start keeps a triangle strip's winding), fans repeating their
// first vertex and the last vertex of the chunk before.
void SubmitChunks(int kind, D3DTexture* texture, int32_t formatId, const uint8_t* data, int32_t count, int32_t stride) {
    int32_t chunk = GR_D3D_GetVertexBufferSize() / stride;
    if (chunk > GR_D3D_GetMaxBatchVertices()) chunk = GR_D3D_GetMaxBatchVertices();
    const size_t sz = size_t(stride);
    if (const int32_t per = PerPrimitive(kind)) {
        chunk -= chunk % per;
        if (chunk <= 0) return;
        for (int32_t done = 0; done < count;) {
            const int32_t n = count - done < chunk ? count - done : chunk;
            Reserve(kind, texture, formatId, data + size_t(done) * sz, n, stride);
            done += n;
        }
        return;
    }
    if (kind == kPrimLineStrip || kind == kPrimTriangleStrip) {
        const int32_t shared = kind == kPrimLineStrip ? 1 : 2;
        if (kind == kPrimTriangleStrip) chunk -= chunk % 2;
        if (chunk <= shared) return;
        for (int32_t start = 0; start + shared < count; start += chunk - shared) {
            const int32_t n = count - start < chunk ? count - start : chunk;
            Reserve(kind, texture, formatId, data + size_t(start) * sz, n, stride);
        }
        return;
    }
    if (kind == kPrimTriangleFan) {
        if (chunk < 3) return;
        // Each chunk: the centre, then a run of chunk - 1 rim vertices starting at the last rim
        // vertex of the chunk before.
        for (int32_t start = 1; start + 1 < count; start += chunk - 2) {
            const int32_t run = count - start < chunk - 1 ? count - start : chunk - 1;
            auto* room = static_cast<uint8_t*>(GR_D3D_AllocVertices(kind, texture, formatId, run + 1));
            if (!room) return;
            std::memcpy(room, data, sz);
            std::memcpy(room + sz, data + size_t(start) * sz, size_t(run) * sz);
        }
    }
}

}  // namespace

int32_t VertexBuffer_Create(uint32_t capacity) {
    auto* data = static_cast<uint8_t*>(MemTryAlloc(capacity ? capacity : 1, __FILE__, __LINE__, true));
    if (!data) return -1;
    auto* vb = new VertexBuffer{};
    vb->data = data;
    vb->capacity = capacity;
    vb->writingFormat = -1;
    vb->contentsFormat = -1;
    for (size_t i = 0; i < s_table.size(); ++i) {
        if (!s_table[i]) {
            s_table[i] = vb;
            return int32_t(i);
        }
    }
    const size_t id = s_table.size();
    s_table.resize(id == 0 ? 32 : id * 2, nullptr);
    s_table[id] = vb;
    return int32_t(id);
}

VertexBuffer* VertexBuffer_Get(int32_t id) { return uint32_t(id) < s_table.size() ? s_table[size_t(id)] : nullptr; }

bool VertexBuffer_Delete(int32_t id) {
    VertexBuffer* vb = VertexBuffer_Get(id);
    if (!vb) return false;
    // A buffer's bytes may still sit in the open batch only as a copy; the GPU buffer of a frozen
    // one is drawn at once, so it can go now.
    FreeRecord(vb);
    s_table[size_t(id)] = nullptr;
    return true;
}

void VertexBuffer_DeleteAll() {
    for (VertexBuffer*& vb : s_table) {
        if (vb) FreeRecord(vb);
        vb = nullptr;
    }
    s_table.clear();
    s_table.shrink_to_fit();
}

int32_t VertexBuffer_TableSize() { return int32_t(s_table.size()); }

bool VertexBuffer_Grow(VertexBuffer* vb, uint32_t bytes) {
    if (uint64_t(vb->writeOffset) + bytes <= vb->capacity) return true;
    uint64_t grown = uint64_t(bytes) + vb->capacity + vb->capacity / 2;
    // The rule adds one vertex; a value wider than the stride (fast writers) still has to fit.
    if (grown < uint64_t(vb->writeOffset) + bytes) grown = uint64_t(vb->writeOffset) + bytes;
    if (grown > kMaxCapacity) return false;
    auto* data = static_cast<uint8_t*>(MemTryAlloc(grown, __FILE__, __LINE__, false));
    if (!data) return false;
    if (vb->data) std::memcpy(data, vb->data, vb->capacity);
    std::memset(data + vb->capacity, 0, size_t(grown - vb->capacity));
    MemFree(vb->data);
    vb->data = data;
    vb->capacity = uint32_t(grown);
    return true;
}

void VertexBuffer_Begin(VertexBuffer* vb, int32_t formatId, VertexFormat* format) {
    vb->writtenMask = 0;
    vb->writingFormat = formatId;
    vb->writeOffset = 0;
    vb->vertexCount = 0;
    vb->elementIndex = 0;
    vb->elementCount = format->elementCount;
    vb->format = format;
    vb->writingStride = format->stride;
}

void VertexBuffer_End(VertexBuffer* vb) {
    vb->contentsFormat = vb->writingFormat;
    vb->writingFormat = -1;
    vb->format = nullptr;
    vb->writtenMask = 0;
}

uint8_t* VertexBuffer_CheckWrite(int32_t id, int32_t usage, int32_t type, const char* name) {
    VertexBuffer* vb = VertexBuffer_Get(id);
    if (!vb || vb->frozen) {
        RaiseRuntimeError("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    if (vb->writingFormat == -1) {
        RaiseRuntimeError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    // The format is looked up by its id again: a script may have deleted it since vertex_begin.
    const VertexFormat* format = VertexFormat_Find(vb->writingFormat);
    if (!format) {
        RaiseRuntimeError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    if (vb->writtenMask == 0 && !VertexBuffer_Grow(vb, uint32_t(format->stride))) {
        RaiseRuntimeError("VERTEX BUILDER: vertex buffer is too large");
        return nullptr;
    }
    const VertexElement* taken = nullptr;
    bool passedOver = false;
    for (int32_t i = 0; i < format->elementCount; ++i) {
        const VertexElement& e = format->elements[i];
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        if (vb->writtenMask & e.bit) {
            passedOver = true;
            continue;
        }
        taken = &e;
        break;
    }
    if (!taken) {
        RaiseRuntimeError(passedOver ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                                     : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return nullptr;
    }
    vb->writtenMask |= taken->bit;
    if (usage != 0) {
        for (uint32_t bit = 1; bit && bit < taken->bit; bit <<= 1)
            if (!(vb->writtenMask & bit))
                g_ReleaseConsole->Output(
                    "warning - %s - vertex buffer is being filled out of order, should be filled in same order as "
                    "format declaration\n",
                    name);
    }
    uint8_t* at = vb->data + vb->writeOffset + taken->offset;
    if (vb->writtenMask == format->elementMask) {
        vb->writtenMask = 0;
        ++vb->vertexCount;
        vb->writeOffset += uint32_t(format->stride);
    }
    return at;
}

bool VertexBuffer_Freeze(VertexBuffer* vb) {
    auto* record = new D3DVertexBuffer{};
    if (!GR_D3D_CreateVertexBuffer(record, vb->contentsFormat, vb->vertexCount, 0)) {
        GR_D3D_ReleaseVertexBuffer(record);
        delete record;
        return false;
    }
    GR_D3D_UpdateVertexBuffer(record, vb->data, int32_t(vb->writeOffset));
    vb->gpu = record;
    vb->frozen = true;
    vb->lostReported = false;
    MemFree(vb->data);
    vb->data = nullptr;
    return true;
}

void VertexBuffer_Submit(VertexBuffer* vb, int kind, D3DTexture* texture) {
    if (kind < kPrimPointList || kind > kPrimTriangleFan) return;
    if (vb->frozen) {
        if (!GR_D3D_CanFreezePrimitive(kind)) return;
        if (!vb->gpu) {
            // Graphics shut down since the freeze took the only CPU copy: nothing to draw from.
            if (!vb->lostReported)
                g_ReleaseConsole->Output("vertex_submit: frozen vertex buffer lost its GPU copy when graphics shut down; "
                                         "it draws nothing\n");
            vb->lostReported = true;
            return;
        }
        GR_D3D_FlushBatch();
        if (vb->vertexCount > 0)
            GR_D3D_DrawVertexBuffer(kind, vb->vertexCount, 0, vb->contentsFormat, texture, vb->gpu);
        return;
    }
    const VertexFormat* format = VertexFormat_Find(vb->contentsFormat);
    if (!format || !vb->data) return;
    const int32_t stride = format->stride;
    const int32_t count = StoredVertices(vb, stride);
    if (count <= 0) return;
    if (int64_t(count) * stride < GR_D3D_GetVertexBufferSize() && count < GR_D3D_GetMaxBatchVertices()) {
        Reserve(kind, texture, vb->contentsFormat, vb->data, count, stride);
        return;
    }
    SubmitChunks(kind, texture, vb->contentsFormat, vb->data, count, stride);
}

void VertexBuffer_ReleaseAllGPU() {
    for (VertexBuffer* vb : s_table) {
        if (!vb || !vb->gpu) continue;
        GR_D3D_ReleaseVertexBuffer(vb->gpu);
        delete vb->gpu;
        vb->gpu = nullptr;
    }
}

namespace {

bool BufferVertexAnswer(int32_t id, BufferVertexSource* out) {
    const VertexBuffer* vb = VertexBuffer_Get(id);
    if (!vb) return false;
    const int32_t format = vb->contentsFormat;
    const VertexFormat* f = format != -1 ? VertexFormat_Find(format) : nullptr;
    out->data = vb->data;
    // Only vertices whose bytes the block holds are offered for copying.
    out->vertexCount = f ? StoredVertices(vb, f->stride) : vb->vertexCount;
    out->frozen = vb->frozen;
    out->formatId = format;
    return true;
}

int32_t BufferFormatSize(int32_t formatId) {
    const VertexFormat* f = VertexFormat_Find(formatId);
    return f ? f->stride : -1;
}

}  // namespace

void VertexBuffer_InstallBufferHost() {
    g_BufferGraphicsHost.vertexBuffer = BufferVertexAnswer;
    g_BufferGraphicsHost.vertexFormatSize = BufferFormatSize;
}

void VertexBuffer_SetWriterBinder(void (*binder)(bool checks)) { s_writerBinder = binder; }

void SwapVertexWriters(bool checks) {
    if (s_writerBinder) s_writerBinder(checks);
}
