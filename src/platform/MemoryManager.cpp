#include "platform/MemoryManager.h"

#include "platform/Bytes.h"

#include <malloc.h>
#include <sys/mman.h>
#include <pthread.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/Console.h"

namespace {

constexpr uint32_t kGuard1 = 0xDEADC0DE;
constexpr uint32_t kGuard2 = 0xBAADB00B;
constexpr uint32_t kAlignMarker = 0x1234ABCD;
constexpr uint64_t kHeaderBytes = 32;
constexpr uint64_t kResizeFailed = ~uint64_t(0);  // no block has this size
#ifdef TARVEX_SANITIZE
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif

// Recursive because page allocation re-enters MemAlloc and MemRealloc calls MemAlloc and
// MemFree while holding it. Constant-initialised, so it exists before any constructor runs.
pthread_mutex_t s_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

struct LockGuard {
    LockGuard() { pthread_mutex_lock(&s_lock); }
    ~LockGuard() { pthread_mutex_unlock(&s_lock); }
};

constinit CBucket<8, 131072, 1> s_pool8;
constinit CBucket<16, 262144, 1> s_pool16;
constinit CBucket<32, 262144, 1> s_pool32;
constinit CBucket<64, 524288, 1> s_pool64;
constinit CBucket<128, 524288, 1> s_pool128;
constinit CBucket<256, 1048576, 1> s_pool256;
constinit CBucket<512, 2097152, 1> s_pool512;
constinit CBucket<16384, 262144, 1> s_pool16384;

CBucketBase* const s_pools[8] = {&s_pool8, &s_pool16, &s_pool32, &s_pool64,
                                 &s_pool128, &s_pool256, &s_pool512, &s_pool16384};

bool s_poolsEnabled = false;
bool s_poolsInitialised = false;
bool s_initDone = false;
int s_corruption = 0;
MemOutOfMemoryCallback s_oomCallback = nullptr;
uint64_t s_liveBytes = 0;
uint32_t s_liveBlocks = 0;
uint32_t s_frameCounter = 0;

// Sorted {page start, page end} pairs of every pool page, kept on the C heap.
struct PageRange {
    uintptr_t start;
    uintptr_t end;
};
PageRange* s_pageTable = nullptr;
uint32_t s_pageCount = 0;
uint32_t s_pageCapacity = 0;


inline bool HasGuards(const uint8_t* p) {
    return ReadU32(p - 20) == kGuard1 && ReadU32(p - 16) == kGuard2;
}

// A large block's requested size: the size word at p-24 holds its low half and the otherwise
// unused header word at p-12 its high half, so blocks of 4 GiB and more keep their true size.
inline uint64_t LargeSize(const uint8_t* p) {
    return uint64_t(ReadU32(p - 24)) | uint64_t(ReadU32(p - 12)) << 32;
}
inline void WriteLargeSize(uint8_t* p, uint64_t size) {
    StoreU32(p - 24, uint32_t(size));
    StoreU32(p - 12, uint32_t(size >> 32));
}

// Blocks of 4 MiB and more (script arrays, buffers) are written page after page soon after they
// are made or grown; with transparent huge pages on request ("madvise" mode) each of their
// fresh pages would otherwise cost a fault of its own. Only the whole pages inside the block
// are marked, so no neighbour changes.
constexpr uint64_t kHugePageAdviceBytes = uint64_t(4) << 20;
inline void AdviseHugePages(uint8_t* block, uint64_t bytes) {
    if (bytes < kHugePageAdviceBytes) return;
    const uintptr_t page = 4096;
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Whether MemBucketAlloc serves this size (when the pools are on).
inline bool PoolServes(uint64_t size) {
    return s_poolsEnabled && !kSanitizerBuild && (size <= 512 || size == 16384);
}

// The large block under an aligned pointer, or null when p carries no valid marker.
inline uint8_t* AlignedBase(const uint8_t* p) {
    uint32_t distance = ReadU32(p - 4);
    if (!(distance & 0x80000000u) || ReadU32(p - 8) != kAlignMarker) return nullptr;
    uint8_t* base = const_cast<uint8_t*>(p) - (distance & 0x7FFFFFFFu);
    return HasGuards(base) ? base : nullptr;
}

bool PageTableInsert(uintptr_t start, uintptr_t end) {
    if (!s_pageTable) {
        s_pageTable = static_cast<PageRange*>(std::malloc(16 * sizeof(PageRange)));
        if (!s_pageTable) return false;
        s_pageCapacity = 16;
    }
    if (s_pageCount + 1 >= s_pageCapacity) {
        uint32_t capacity = s_pageCapacity * 3 / 2;
        auto* grown = static_cast<PageRange*>(std::realloc(s_pageTable, capacity * sizeof(PageRange)));
        if (!grown) return false;
        s_pageTable = grown;
        s_pageCapacity = capacity;
    }
    uint32_t i = 0;
    while (i < s_pageCount && s_pageTable[i].start < start) ++i;
    std::memmove(&s_pageTable[i + 1], &s_pageTable[i], (s_pageCount - i) * sizeof(PageRange));
    s_pageTable[i] = {start, end};
    ++s_pageCount;
    return true;
}

CBucketBase* MemFindBucket(const void* p) {
    if (!s_pageTable || s_pageCount == 0) return nullptr;
    auto addr = reinterpret_cast<uintptr_t>(p);
    // The table read as one ascending array start0, end0, start1, end1, ...: the first address
    // not below p sits at an odd position exactly when start < p <= end.
    const uintptr_t* flat = reinterpret_cast<const uintptr_t*>(s_pageTable);
    const uintptr_t* found = std::lower_bound(flat, flat + 2 * s_pageCount, addr);
    size_t pos = size_t(found - flat);
    if (pos >= 2 * s_pageCount || (pos & 1) == 0) return nullptr;
    auto* page = reinterpret_cast<void* const*>(s_pageTable[pos / 2].start);
    return static_cast<CBucketBase*>(page[1]);
}

template <typename Pool>
void* PoolAlloc(Pool& pool, bool clear) {
    void* page = nullptr;
    void* p = pool.Alloc(clear, &page);
    if (page) {
        auto start = reinterpret_cast<uintptr_t>(page);
        if (!PageTableInsert(start, start + Pool::kPageAllocation - 1)) {
            // Without a table entry the page's elements could never be freed; give up on it.
            std::fprintf(stderr, "MemoryManager: unable to record a pool page\n");
            std::abort();
        }
    }
    return p;
}

void* MemBucketAlloc(uint64_t size, bool clear) {
    // The sanitizers must see every block, so their builds pool nothing.
    if (!s_poolsEnabled || kSanitizerBuild) return nullptr;
    if (!s_poolsInitialised) {
        s_poolsInitialised = true;
        if (!s_pageTable) {
            s_pageTable = static_cast<PageRange*>(std::malloc(16 * sizeof(PageRange)));
            s_pageCapacity = s_pageTable ? 16 : 0;
        }
        for (CBucketBase* pool : s_pools) pool->ResetCounters();
    }
    if (size <= 8) return PoolAlloc(s_pool8, clear);
    if (size <= 16) return PoolAlloc(s_pool16, clear);
    if (size <= 32) return PoolAlloc(s_pool32, clear);
    if (size <= 64) return PoolAlloc(s_pool64, clear);
    if (size <= 128) return PoolAlloc(s_pool128, clear);
    if (size <= 256) return PoolAlloc(s_pool256, clear);
    if (size <= 512) return PoolAlloc(s_pool512, clear);
    if (size == 16384) return PoolAlloc(s_pool16384, clear);
    return nullptr;
}

void* MemAllocInternal(uint64_t size, bool clear) {
    LockGuard guard;
    if (void* p = MemBucketAlloc(size, clear)) return p;
    if (size > UINT64_MAX - kHeaderBytes || size + kHeaderBytes > SIZE_MAX) return nullptr;
    auto* block = static_cast<uint8_t*>(clear ? std::calloc(1, size + kHeaderBytes)
                                              : std::malloc(size + kHeaderBytes));
    if (!block) return nullptr;
    AdviseHugePages(block, size + kHeaderBytes);
    std::memset(block, 0, 8);
    WriteLargeSize(block + kHeaderBytes, size);
    StoreU32(block + 12, kGuard1);
    StoreU32(block + 16, kGuard2);
    s_liveBytes += size;
    ++s_liveBlocks;
    return block + kHeaderBytes;
}

// Frees a large block given its caller pointer.
void FreeLarge(uint8_t* p) {
    s_liveBytes -= LargeSize(p);
    --s_liveBlocks;
    std::free(p - kHeaderBytes);
}

int64_t BytesInUseLocked() {
    uint32_t used = 0;
    int64_t reserved = 0;
    Debug_GetHeapUsage(&used, &reserved);
    return int64_t(used);
}

// The out-of-memory path: the report under the lock, then the callback without it.
void ReportOutOfMemory(uint64_t size) {
    if (!s_oomCallback) return;
    {
        LockGuard guard;
        int64_t used = BytesInUseLocked();
        g_ReleaseConsole->Output("Total memory used = %lld(0x%08llx) bytes\n", (long long)used,
                                 (unsigned long long)used);
    }
    char message[1024];
    std::snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  (unsigned long long)size);
    s_oomCallback(message, true);
}

}  // namespace

CBucketBase* g_pPropertyCellPool = nullptr;
CBucketBase* g_pVMStackPool = nullptr;

void* MemAlloc(uint64_t size, const char* /*file*/, int /*line*/, bool clear) {
    if (size == 0) return nullptr;
    void* p = MemAllocInternal(size, clear);
    if (!p) ReportOutOfMemory(size);
    return p;
}

void* MemTryAlloc(uint64_t size, const char* /*file*/, int /*line*/, bool clear) {
    return size == 0 ? nullptr : MemAllocInternal(size, clear);
}

void MemFree(void* ptr) {
    if (!ptr) return;
    auto* p = static_cast<uint8_t*>(ptr);
    LockGuard guard;
    if (CBucketBase* pool = MemFindBucket(p)) {
        pool->FreeBlock(p);
        return;
    }
    if (HasGuards(p)) {
        FreeLarge(p);
        return;
    }
    if (uint8_t* base = AlignedBase(p)) {
        FreeLarge(base);
        return;
    }
    std::free(ptr);  // not ours: hand it back unchanged
}

namespace {

// Resizes a large block where the C heap lets it, under the lock. The header travels with the
// block (the C library moves a huge block by remapping its pages, not by copying them), so only
// the size word and the statistics change. Null, with the old block untouched, when the heap
// refuses.
uint8_t* ResizeLarge(uint8_t* p, uint64_t oldSize, uint64_t size, bool clear) {
    if (size > SIZE_MAX - kHeaderBytes) return nullptr;
    auto* block = static_cast<uint8_t*>(std::realloc(p - kHeaderBytes, size + kHeaderBytes));
    if (!block) return nullptr;
    AdviseHugePages(block, size + kHeaderBytes);
    uint8_t* q = block + kHeaderBytes;
    WriteLargeSize(q, size);
    s_liveBytes = s_liveBytes - oldSize + size;
    if (clear && size > oldSize) std::memset(q + oldSize, 0, size - oldSize);
    return q;
}

// MemRealloc with a choice over the bytes beyond the old size: zero, or left as they come for
// callers that write them at once. A large block that stays large is resized in place; every
// other block (pool, aligned, or a large block shrinking into a pool class) moves. The move and
// the failure report run with the lock released, so the out-of-memory callback never runs
// under it.
void* Reallocate(void* ptr, uint64_t size, const char* file, int line, bool clear) {
    if (!ptr) return MemAlloc(size, file, line, clear);
    auto* p = static_cast<uint8_t*>(ptr);
    uint64_t oldSize;
    {
        LockGuard guard;
        bool large = false;
        if (CBucketBase* pool = MemFindBucket(p)) {
            oldSize = pool->ElementSize();
        } else if (HasGuards(p)) {
            oldSize = LargeSize(p);
            large = true;
        } else if (uint8_t* base = AlignedBase(p)) {
            // An aligned block records no size of its own: what lies between it and the end of
            // the large block under it is what it can hold.
            oldSize = LargeSize(base) - uint64_t(p - base);
        } else {
            g_DebugConsole->Output("Why are we reallocing a block that we didn't alloc?!\n");
            return nullptr;
        }
        if (size == oldSize) return p;
        if (size == 0) {
            MemFree(p);
            return nullptr;
        }
        if (large && !PoolServes(size)) {
            if (uint8_t* q = ResizeLarge(p, oldSize, size, clear)) return q;
            oldSize = kResizeFailed;
        }
    }
    if (oldSize == kResizeFailed) {
        ReportOutOfMemory(size);
        return nullptr;
    }
    void* fresh = MemAlloc(size, file, line, clear);
    if (!fresh) return nullptr;
    std::memcpy(fresh, p, std::min(size, oldSize));
    MemFree(p);
    return fresh;
}

}  // namespace

void* MemRealloc(void* ptr, uint64_t size, const char* file, int line) {
    return Reallocate(ptr, size, file, line, true);
}

void* MemReallocUncleared(void* ptr, uint64_t size, const char* file, int line) {
    return Reallocate(ptr, size, file, line, false);
}

void* MemReallocPtr(void** pp, uint64_t size, const char* file, int line) {
    *pp = MemRealloc(*pp, size, file, line);
    return *pp;
}

void* MemAllocAligned(uint64_t size, uint32_t alignment, const char* /*file*/, int /*line*/, bool clear) {
    if (size == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    auto* base = static_cast<uint8_t*>(MemAllocInternal(size + alignment - 1, false));
    if (!base) return nullptr;
    LockGuard guard;
    auto addr = reinterpret_cast<uintptr_t>(base);
    uintptr_t aligned = (addr + alignment - 1) & ~uintptr_t(alignment - 1);
    auto* p = reinterpret_cast<uint8_t*>(aligned);
    if (clear) std::memset(p, 0, size);
    if (aligned != addr) {
        StoreU32(p - 4, uint32_t(aligned - addr) | 0x80000000u);
        StoreU32(p - 8, kAlignMarker);
    }
    return p;
}

bool MemIsManagedBlock(const void* ptr) {
    if (!ptr) return false;
    auto* p = static_cast<const uint8_t*>(ptr);
    LockGuard guard;
    return MemFindBucket(p) != nullptr || HasGuards(p) || AlignedBase(p) != nullptr;
}

void MemoryManager_Init() {
    LockGuard guard;
    // Large blocks come from the C library's heap. By default it maps every block above 128 KB
    // on its own and gives freed heap tops back to the system, so a game that makes and drops
    // large strings or arrays every frame pays page faults on fresh pages each time. Blocks up to
    // 32 MB stay in the heap and up to 64 MB of free top is kept for reuse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    s_poolsEnabled = true;
    s_initDone = true;
}

void MemSetOutOfMemoryCallback(MemOutOfMemoryCallback callback) {
    LockGuard guard;
    s_oomCallback = callback;
}

int64_t MemBucketTotal() {
    int64_t total = 0;
    for (CBucketBase* pool : s_pools) total += int64_t(pool->FreeCount()) * int64_t(pool->ElementSize());
    if (g_pVMStackPool) total += int64_t(g_pVMStackPool->FreeCount()) * int64_t(g_pVMStackPool->ElementSize());
    return total;
}

void Debug_GetHeapUsage(uint32_t* used, int64_t* reserved) {
    struct mallinfo2 info = mallinfo2();
    int64_t free = MemBucketTotal();
    if (g_pPropertyCellPool)
        free += int64_t(g_pPropertyCellPool->FreeCount()) * int64_t(g_pPropertyCellPool->ElementSize());
    int64_t inUse = int64_t(info.uordblks) + int64_t(info.hblkhd) - free;
    if (used) *used = uint32_t(inUse < 0 ? 0 : inUse);
    if (reserved) *reserved = free;
}

void MemReportTotal(MemReportCallback callback, void* user) {
    LockGuard guard;
    int64_t used = BytesInUseLocked();
    if (callback) callback(user, "totalUsed", used);
    g_ReleaseConsole->Output("Total memory used = %lld(0x%08llx) bytes\n", (long long)used,
                             (unsigned long long)used);
}

void MemReportBucketCorruption(void*, size_t, size_t) {
    if (s_corruption == 0) s_corruption = 1;
}

bool MemCorruptionDetected() { return s_corruption != 0; }

void MemFreeListCorrupt(void* block, size_t pageSize, size_t elementSize, bool trusted) {
    if (!trusted) MemReportBucketCorruption(block, pageSize, elementSize);
    if (s_corruption == 0) s_corruption = 1;
    std::fprintf(stderr, "MemoryManager: free list corrupt: element %p outside the pages of its %zu-byte pool\n",
                 block, elementSize);
    std::abort();
}

void MemTrackFrame() { ++s_frameCounter; }
uint64_t MemLiveLargeBytes() {
    LockGuard guard;
    return s_liveBytes;
}
uint32_t MemLiveLargeBlocks() {
    LockGuard guard;
    return s_liveBlocks;
}

void MemDumpStats(int, const char*) {}
void MemPushTag(const char*) {}
void MemPopTag() {}
void MemNotePageAlloc(size_t) {}
void MemTrackEvent(const char*, ...) {}

// ---- global operators new and delete -------------------------------------------------------
// C++ assumes new never returns null: storage is zero-filled and a failure first runs the
// out-of-memory callback, then throws. new of 0 bytes gives a unique minimal block.
#ifndef TARVEX_SANITIZE
namespace {
inline void* NewBlock(size_t size) {
    void* p = MemAlloc(size ? size : 1, __FILE__, __LINE__, true);
    if (!p) throw std::bad_alloc();
    return p;
}
inline void* NewAligned(size_t size, std::align_val_t align) {
    void* p = MemAllocAligned(size ? size : 1, uint32_t(align), __FILE__, __LINE__, true);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t size) { return NewBlock(size); }
void* operator new[](size_t size) { return NewBlock(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return MemAlloc(size ? size : 1, __FILE__, __LINE__, true);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return MemAlloc(size ? size : 1, __FILE__, __LINE__, true);
}
void* operator new(size_t size, std::align_val_t align) { return NewAligned(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return NewAligned(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return MemAllocAligned(size ? size : 1, uint32_t(align), __FILE__, __LINE__, true);
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return MemAllocAligned(size ? size : 1, uint32_t(align), __FILE__, __LINE__, true);
}
void operator delete(void* p) noexcept { MemFree(p); }
void operator delete[](void* p) noexcept { MemFree(p); }
void operator delete(void* p, size_t) noexcept { MemFree(p); }
void operator delete[](void* p, size_t) noexcept { MemFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { MemFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { MemFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemFree(p); }
#endif
