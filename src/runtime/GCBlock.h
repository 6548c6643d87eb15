// The collector's arrays (the object table's, the remembered sets' slots, the hand-over list,
// the gray queue, the release lists) from a size up live in mappings of their own rather than in
// a malloc arena. An arena keeps a freed or outgrown block's pages resident until a trim, and
// each thread that allocates has its own arena: the sets the collector thread grows and drops
// left free blocks resident in its arena, and every doubling of a list left the old block behind.
// A mapped block gives its pages back when freed, grows in place or is moved by the kernel
// (mremap: no copy, nothing left behind). Smaller blocks come from MemAlloc, where a page of
// their own would waste most of it; which kind a block is follows from its size alone.
// Every function may run on the collector thread.
#pragma once

#include <cstdint>

// Blocks of at least this many bytes are mapped.
inline constexpr uint64_t kGCMappedBlockBytes = 16384;

// A zeroed block; null (memory ran out, reported) for a size of 0 or when it cannot be made.
void* GCBlock_Alloc(uint64_t bytes);
// The block grown or shrunk to newBytes, its first min(old, new) bytes kept and any bytes past
// them zeroed; null, with the old block kept, when memory ran out. A null block is allocated.
void* GCBlock_Resize(void* block, uint64_t oldBytes, uint64_t newBytes);
// Frees a block of that size (null: nothing).
void GCBlock_Free(void* block, uint64_t bytes);
// Whether a block of that size is mapped.
inline bool GCBlock_IsMapped(uint64_t bytes) { return bytes >= kGCMappedBlockBytes; }

template <typename T>
inline T* GCBlock_AllocTyped(uint64_t count) {
    return static_cast<T*>(GCBlock_Alloc(count * sizeof(T)));
}
template <typename T>
inline T* GCBlock_ResizeTyped(T* block, uint64_t oldCount, uint64_t newCount) {
    return static_cast<T*>(GCBlock_Resize(block, oldCount * sizeof(T), newCount * sizeof(T)));
}
template <typename T>
inline void GCBlock_FreeTyped(T* block, uint64_t count) {
    GCBlock_Free(block, count * sizeof(T));
}
