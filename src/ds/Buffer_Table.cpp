// The buffer table: a growable array of entries, each null (free), the reservation marker (a slot
// taken but not yet filled) or a buffer the table owns. Reservation is the only locked step; the
// caller stores its buffer into the reserved entry afterwards, and a concurrent reservation skips
// a marked entry.
#include "ds/Buffer_Table.h"

#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "vm/VM_Errors.h"

BufferTableState g_BufferTable;
char g_BufferReservationMark;  // its address marks a reserved slot

namespace {

IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&g_BufferReservationMark);

Mutex& AllocLock() {
    static Mutex lock("Buffer_Alloc");
    return lock;
}

bool IsBuffer(const IBuffer* entry) { return entry && entry != kReserved; }

// Stores a made buffer into its reserved slot; a buffer without the bytes it asked for is
// dropped and the slot freed (-1).
int32_t Fill(int32_t handle, IBuffer* buffer, int32_t size) {
    if (size > 0 && buffer->Size() != size) {
        delete buffer;
        g_BufferTable.entries[handle] = nullptr;
        return -1;
    }
    g_BufferTable.entries[handle] = buffer;
    return handle;
}

}  // namespace

int32_t AllocBufferSlot() {
    MutexLock hold(AllocLock());
    for (int32_t i = 0; i < g_BufferTable.count; ++i) {
        if (!g_BufferTable.entries[i]) {
            g_BufferTable.entries[i] = kReserved;
            return i;
        }
    }
    const int32_t count = g_BufferTable.count > 0 ? g_BufferTable.count * 2 : 32;
    auto* grown = MemReallocTyped(g_BufferTable.entries, size_t(count));
    if (!grown) return -1;
    for (int32_t i = g_BufferTable.count; i < count; ++i) grown[i] = nullptr;
    g_BufferTable.entries = grown;
    const int32_t handle = g_BufferTable.count;
    g_BufferTable.count = count;
    g_BufferTable.entries[handle] = kReserved;
    return handle;
}

int32_t StoreBuffer(int32_t handle, IBuffer* buffer) {
    g_BufferTable.entries[handle] = buffer;
    return handle;
}

int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment) {
    if (kind < kBufferKindFixed || kind > kBufferKindVertex) {
        RaiseRuntimeError(
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
        return -1;
    }
    // Made before its slot is taken: a block the heap refuses raises from inside the making, and
    // a slot taken first would stay reserved for ever.
    IBuffer* buffer = NewBuffer(size, kind, alignment);
    const int32_t handle = AllocBufferSlot();
    if (handle < 0) {
        delete buffer;
        return -1;
    }
    return Fill(handle, buffer, size);
}

int32_t CreateBufferFromData(uint8_t* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment) {
    if (size < 0 || (!bytes && size > 0)) return -1;
    const int32_t handle = AllocBufferSlot();
    if (handle < 0) return -1;
    if (kind == kBufferKindFast) {
        IBuffer* buffer = NewBuffer(size, kind, alignment);
        if (buffer->Size() == size) buffer->WriteArray(BUFFER_U8, bytes, size);
        return Fill(handle, buffer, size);
    }
    IBuffer* buffer = new Buffer_Standard(bytes, size, kind, alignment, owns);
    buffer->NoteUsedTo(size);
    return Fill(handle, buffer, size);
}

void DeleteBuffer(int32_t handle) {
    if (handle < 0 || handle >= g_BufferTable.count) return;
    IBuffer* entry = g_BufferTable.entries[handle];
    g_BufferTable.entries[handle] = nullptr;
    if (IsBuffer(entry)) delete entry;
}

void FreeAllBuffers() {
    for (int32_t i = 0; i < g_BufferTable.count; ++i) DeleteBuffer(i);
}

void Buffers_ResetTable() {
    FreeAllBuffers();
    MutexLock hold(AllocLock());
    MemFree(g_BufferTable.entries);
    g_BufferTable = BufferTableState{};
}

int32_t CountBuffers(int32_t* slotCount) {
    if (slotCount) *slotCount = g_BufferTable.count;
    int32_t live = 0;
    for (int32_t i = 0; i < g_BufferTable.count; ++i)
        if (IsBuffer(g_BufferTable.entries[i])) ++live;
    return live;
}

int32_t WriteBufferBytes(int32_t handle, const uint8_t* bytes, int32_t count) {
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) {
        RaiseRuntimeError("Illegal Buffer Index %d", handle);
        return -1;
    }
    return buffer->WriteArray(BUFFER_U8, bytes, count);
}

int32_t WriteBufferValue(int32_t handle, int32_t type, const RValue* value) {
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) {
        RaiseRuntimeError("Illegal Buffer Index %d", handle);
        return -1;
    }
    return buffer->Write(type, value);
}

Mutex& Buffer_FrameLock() {
    static Mutex lock("g_pBufferMutex");
    return lock;
}

void BufferTable_InitLocks() {
    Buffer_FrameLock();
    AllocLock();
}
