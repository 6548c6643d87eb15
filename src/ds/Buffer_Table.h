// The process-wide buffer table through which scripts name buffers by integer handles, the
// operations other subsystems use to make and reach script-visible buffers, and the two buffer
// locks. The table hands out the lowest free handle and grows 32, 64, 128, ... slots; it never
// shrinks. Slot reservation is locked ("Buffer_Alloc"); everything else relies on the frame lock
// "g_pBufferMutex", which the main loop holds for the whole of each frame, so other threads touch
// buffers only between frames. GetBuffer reads the table without a lock.
#pragma once

#include <cstdint>

#include "ds/Buffer.h"

class Mutex;

// Reserves the lowest free slot (growing the table when none is free); the handle.
int32_t AllocBufferSlot();
// Stores a buffer made outside the table into a slot AllocBufferSlot reserved; the handle.
int32_t StoreBuffer(int32_t handle, IBuffer* buffer);
// A new buffer of that size, kind and alignment in a new slot. An unknown kind raises "Unknown
// buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast,
// buffer_vbuffer", frees the slot again and answers -1.
int32_t CreateBuffer(int32_t size, int32_t kind, int32_t alignment);
// A buffer holding the given bytes: a fast one gets a copy (its position at its end), the others
// are made over the bytes themselves (`owns` hands them over, a MemAlloc'd block). Used size =
// size. The handle, or -1.
int32_t CreateBufferFromData(uint8_t* bytes, int32_t size, bool owns, int32_t kind, int32_t alignment);
// The table as GetBuffer reads it: written by Buffer_Table.cpp alone. An entry is null (free), the
// reservation mark's address (a slot taken but not yet filled) or a buffer.
struct BufferTableState {
    IBuffer** entries = nullptr;
    int32_t count = 0;
};
extern BufferTableState g_BufferTable;
extern char g_BufferReservationMark;
// The buffer of a handle, or none (negative, past the table, or a free slot).
inline IBuffer* GetBuffer(int32_t handle) {
    if (uint32_t(handle) >= uint32_t(g_BufferTable.count)) return nullptr;
    IBuffer* entry = g_BufferTable.entries[handle];
    return entry != reinterpret_cast<IBuffer*>(&g_BufferReservationMark) ? entry : nullptr;
}
// Destroys the buffer of the handle, if any, and frees its slot (the reference count is not read).
void DeleteBuffer(int32_t handle);
// Shutdown: every buffer destroyed, every slot freed (the slot count stays).
void FreeAllBuffers();
// FreeAllBuffers, then the table itself forgotten: the first handle is 0 again.
void Buffers_ResetTable();
// Slots holding a buffer; the slot count in `slotCount` when given.
int32_t CountBuffers(int32_t* slotCount);
// The GIF writer's output: WriteArray's code, or -1 (an invalid handle raises "Illegal Buffer
// Index %d").
int32_t WriteBufferBytes(int32_t handle, const uint8_t* bytes, int32_t count);
// A typed write for other subsystems: Write's code, or -1 (an invalid handle raises as above).
int32_t WriteBufferValue(int32_t handle, int32_t type, const RValue* value);

// The frame lock "g_pBufferMutex" (made at first use, never destroyed).
Mutex& Buffer_FrameLock();
// Makes "g_pBufferMutex", then "Buffer_Alloc" (the buffer builtins' registration makes them first).
void BufferTable_InitLocks();
