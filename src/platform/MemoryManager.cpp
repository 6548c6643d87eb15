#include "platform/MemoryManager.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/MemoryReport.h"
#include "platform/Timing.h"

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

// Guards the shared pool lists, page creation, the out-of-memory report and the settings; never
// taken by an allocation or free that its thread's cache serves. Recursive because the report
// writes to a console, which may allocate. Constant-initialised, so it exists before any
// constructor runs.
pthread_mutex_t s_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

struct LockGuard {
    LockGuard() { pthread_mutex_lock(&s_lock); }
    ~LockGuard() { pthread_mutex_unlock(&s_lock); }
};

// ---- size-class pools ----
// Twelve classes of headerless elements: the powers of two from 8 to 512 and 16384, and between
// them 48, 96, 192 and 384, where short strings, small arrays' items and array records (176
// bytes) land and would otherwise waste up to a third of their block. An element is aligned to the
// largest power of two dividing its size (at least 16 above 8 bytes): a request that needs more
// (MemAllocAligned) takes a power-of-two class. Classes of 128 bytes and more stay aligned to 64,
// so an object's header never spans more cache lines than its size needs: the collector reads
// every live object's header at each marking (with a 224-byte class for function objects, 216
// bytes, the collector soak at a million objects ran slower and peaked no lower). Pool pages are
// aligned to 64 KB and a whole number of 64 KB granules long, so a lock-free two-level map from
// granule to class tells a pool element from any other block. Each thread keeps a short free list
// per class (its cache): allocation and free touch only that list, and a batch moves between it
// and the class's shared list under the lock when the cache runs empty or grows past twice the
// batch. A page, once made, stays a page of its class for the life of the process, so the map only
// grows and a reader never sees an entry disappear. The collector thread's frees land in its own
// cache and reach the main thread's allocations through the shared lists.
constexpr int kClassCount = 12;
constexpr uint32_t kClassSize[kClassCount] = {8, 16, 32, 48, 64, 96, 128, 192, 256, 384, 512, 16384};
// Each class holds up to a page it has not handed out (address space: its untouched part is not
// made resident): 256 KB pages (128 KB for the smallest) keep that slack near 3 MB over all
// classes, where pages of 1 and 2 MB for the larger classes cost a process that makes few of them
// that much each once huge pages back them.
constexpr uint32_t kClassPage[kClassCount] = {131072, 262144, 262144, 262144, 262144, 262144,
                                              262144, 262144, 262144, 262144, 262144, 262144};
// Elements moved per transfer: 64 KB worth, at least 4 and at most 128.
constexpr uint32_t kClassBatch[kClassCount] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 4};
constexpr int kPageClass = kClassCount - 1;  // 16384 bytes

// The smallest class of each 16-byte step up to 512 bytes (index (size + 15) / 16).
struct ClassSteps {
    int8_t cls[512 / 16 + 1];
    constexpr ClassSteps() : cls() {
        int c = 1;
        for (uint32_t step = 0; step <= 512 / 16; ++step) {
            while (kClassSize[c] < step * 16) ++c;
            cls[step] = int8_t(c);
        }
    }
};
constexpr ClassSteps kClassSteps;

constexpr int kGranuleShift = 16;
constexpr uintptr_t kGranule = uintptr_t(1) << kGranuleShift;
constexpr int kLeafBits = 16;
constexpr int kRootBits = 47 - kGranuleShift - kLeafBits;  // user addresses are below 2^47

// Granule -> class + 1 (0: not a pool page).
struct GranuleLeaf {
    std::atomic<uint8_t> entry[size_t(1) << kLeafBits];
};
constinit std::atomic<GranuleLeaf*> s_granules[size_t(1) << kRootBits] = {};

// Whole batches a thread gave back (Drain) are kept as they came: a chain ending in null, with
// its length, so a refill takes one in a single step. Walking a list of elements that another
// thread freed, one dependent cache miss after another, cost more than everything else an
// allocation does.
constexpr uint32_t kKeptBatches = 512;
struct FreeBatch {
    void* head;
    uint32_t count;
};
struct SharedClass {
    void* freeList = nullptr;  // a free element's first 8 bytes hold the next free element
    // The newest page's elements never handed out: [untakenLow, untakenHigh), taken from the top
    // down a batch at a time, so that a page's elements are written (and its memory made
    // resident) only as they are first taken, not all when the page is made.
    uintptr_t untakenLow = 0;
    uintptr_t untakenHigh = 0;
    uint32_t free = 0;   // on the list, in the kept batches and untaken
    uint32_t inUse = 0;  // handed out, counting the elements held in thread caches
    uint32_t batchCount = 0;
    FreeBatch batches[kKeptBatches] = {};
};
constinit SharedClass s_classes[kClassCount];

// Pool element class of p, or -1. Safe without the lock on any thread.
inline int ClassOf(const void* p) {
    const uintptr_t granule = reinterpret_cast<uintptr_t>(p) >> kGranuleShift;
    if (granule >> (kRootBits + kLeafBits)) return -1;
    const GranuleLeaf* leaf = s_granules[granule >> kLeafBits].load(std::memory_order_acquire);
    if (!leaf) return -1;
    return int(leaf->entry[granule & ((uintptr_t(1) << kLeafBits) - 1)].load(std::memory_order_relaxed)) - 1;
}

inline int ClassForSize(uint64_t size) {
    if (size <= 8) return 0;
    if (size <= 512) return kClassSteps.cls[(size + 15) >> 4];
    return size == 16384 ? kPageClass : -1;
}

// The alignment every element of the class has: pages start on 64 KB, elements follow each other.
constexpr uint32_t ClassAlignment(int cls) { return kClassSize[cls] & (0u - kClassSize[cls]); }

struct ThreadCache {
    void* head[kClassCount];
    uint32_t count[kClassCount];
    bool registered;  // the thread-exit flush is set up
    bool exited;      // flushed at thread exit: later frees go to the shared lists
};
constinit thread_local ThreadCache t_cache __attribute__((tls_model("initial-exec"))) = {};

pthread_key_t s_exitKey;
bool s_exitKeyMade = false;

std::atomic<bool> s_poolsEnabled{false};
bool s_initDone = false;
int s_corruption = 0;
MemOutOfMemoryCallback s_oomCallback = nullptr;
std::atomic<uint64_t> s_liveBytes{0};
std::atomic<uint32_t> s_liveBlocks{0};
uint32_t s_frameCounter = 0;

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
// fresh pages would otherwise cost a fault of its own. The advice covers every page the block
// touches, its first and last partial pages included: a block the C library maps on its own then
// stays one mapping, which it can move by remapping when the block grows. Marking only the whole
// pages inside split the mapping in three, the remap failed and every growth copied the block
// (41 s for 4 GiB, every page made resident). Advice changes no neighbour's contents.
constexpr uint64_t kHugePageAdviceBytes = uint64_t(4) << 20;
inline void AdviseHugePages(uint8_t* block, uint64_t bytes) {
    if (bytes < kHugePageAdviceBytes) return;
    const uintptr_t page = 4096;
    uintptr_t start = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Whether a pool serves this size (when the pools are on).
inline bool PoolServes(uint64_t size) {
    return s_poolsEnabled.load(std::memory_order_relaxed) && !kSanitizerBuild && (size <= 512 || size == 16384);
}

// The large block under an aligned pointer, or null when p carries no valid marker.
inline uint8_t* AlignedBase(const uint8_t* p) {
    uint32_t distance = ReadU32(p - 4);
    if (!(distance & 0x80000000u) || ReadU32(p - 8) != kAlignMarker) return nullptr;
    uint8_t* base = const_cast<uint8_t*>(p) - (distance & 0x7FFFFFFFu);
    return HasGuards(base) ? base : nullptr;
}

// Records a new page's granules; under the lock. False when a map leaf cannot be made.
bool MapPage(uintptr_t start, uint32_t bytes, int cls) {
    for (uintptr_t g = start >> kGranuleShift, end = (start + bytes) >> kGranuleShift; g < end; ++g) {
        if (g >> (kRootBits + kLeafBits)) return false;
        std::atomic<GranuleLeaf*>& root = s_granules[g >> kLeafBits];
        GranuleLeaf* leaf = root.load(std::memory_order_relaxed);
        if (!leaf) {
            leaf = static_cast<GranuleLeaf*>(std::calloc(1, sizeof(GranuleLeaf)));
            if (!leaf) return false;
            root.store(leaf, std::memory_order_release);
        }
        leaf->entry[g & ((uintptr_t(1) << kLeafBits) - 1)].store(uint8_t(cls + 1), std::memory_order_relaxed);
    }
    return true;
}

// ---- pool pages ----
// The pools' pages (the size classes' and CBucket's) are never given back, so they are cut in
// turn from large private mappings instead of the C heap, and the mappings ask for transparent
// huge pages: on this kind of machine each 4 KB page's first touch costs tens of microseconds,
// which a frame that made more objects than ever before paid a thousand times over. One huge page
// holds 512 of them for about the cost of clearing it. The first megabytes stay ordinary pages
// (kOrdinaryPageBytes): there a size class's page is written only as its elements are first
// taken, and only the pages made resident ahead of use are resident beyond what was taken, where
// huge pages would round each class's untaken rest and the window ahead up to 2 MB each. Each of
// that part's huge pages that is cut whole and nearly all resident is collapsed into a huge page
// in the collector's waits (MemPrefaultPages): it costs no more memory, and the marking and the
// sweep then miss the TLB for the live objects on it no more than on the rest of the heap.
constexpr uint64_t kPageChunkBytes = uint64_t(64) << 20;
constexpr uintptr_t kHugePageBytes = uintptr_t(2) << 20;
// The first pool bytes of the process, left in ordinary pages (a whole number of huge pages).
constexpr uint64_t kOrdinaryPageBytes = uint64_t(32) << 20;
// The least window made resident ahead while the pools' next page is an ordinary one.
constexpr uint64_t kOrdinaryAheadBytes = uint64_t(512) << 10;
// The ordinary part of the first mapping, [s_ordinaryFrom, s_ordinaryTo): one bit per huge page
// of it collapsed, and the pools' cut when it was last looked at.
uintptr_t s_ordinaryFrom = 0;
uintptr_t s_ordinaryTo = 0;
uint32_t s_ordinaryCollapsed = 0;
uint64_t s_ordinaryLookedAt = 0;
uint32_t s_callsSinceLook = 0;
bool s_collapseRefused = false;  // the kernel does not collapse on request
static_assert(kOrdinaryPageBytes / kHugePageBytes <= 32, "a bit per huge page of the ordinary part");
uintptr_t s_pageChunkNext = 0;
uintptr_t s_pageChunkEnd = 0;
std::atomic<uint64_t> s_pageBytes{0};  // cut so far
// Made resident ahead of its use (MemPrefaultPages): the mapping's pages below this address.
uintptr_t s_residentUpTo = 0;
// How far ahead of the next page, after the largest recent demand between two calls.
uint64_t s_residentAhead = kHugePageBytes;
uint64_t s_pageBytesAtLastCall = 0;
bool s_populateRefused = false;  // the kernel does not populate on request
uint32_t s_mappingsMade = 0;

// A page of `bytes` aligned to `alignment` (a power of two up to a huge page); under the lock.
// Null when no mapping can be made.
void* TakePageLocked(uint64_t bytes, uintptr_t alignment) {
    uintptr_t at = (s_pageChunkNext + alignment - 1) & ~(alignment - 1);
    if (s_pageChunkNext == 0 || at + bytes > s_pageChunkEnd || at + bytes < at) {
        const uint64_t span = bytes > kPageChunkBytes ? (bytes + kHugePageBytes - 1) & ~uint64_t(kHugePageBytes - 1)
                                                      : kPageChunkBytes;
        void* mapped = mmap(nullptr, span + kHugePageBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        // Trimmed to whole huge pages: the head and tail beyond them go back.
        const auto base = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t start = (base + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        if (start > base) munmap(mapped, start - base);
        if (base + span + kHugePageBytes > start + span)
            munmap(reinterpret_cast<void*>(start + span), base + span + kHugePageBytes - (start + span));
        // The first mapping's first pages stay ordinary pages: a process whose pools hold a few
        // megabytes (a small game, a tool) then has only the pages it wrote resident, where one
        // huge page would make 2 MB resident for its first element.
        const uintptr_t advised =
            s_mappingsMade == 0 ? start + std::min<uint64_t>(span, kOrdinaryPageBytes) : start;
        if (s_mappingsMade == 0) {
            s_ordinaryFrom = start;
            s_ordinaryTo = advised;
        }
        if (advised < start + span)
            madvise(reinterpret_cast<void*>(advised), start + span - advised, MADV_HUGEPAGE);
        s_pageChunkNext = start;
        s_pageChunkEnd = start + span;
        s_residentUpTo = start;
        ++s_mappingsMade;
        at = start;
    }
    s_pageChunkNext = at + bytes;
    s_pageBytes.fetch_add(bytes, std::memory_order_relaxed);
    return reinterpret_cast<void*>(at);
}

// Adds a page to a class's shared list; under the lock. False when no page can be made.
bool AddPage(int cls) {
    void* page = TakePageLocked(kClassPage[cls], kGranule);
    if (!page) return false;
    if (!MapPage(reinterpret_cast<uintptr_t>(page), kClassPage[cls], cls)) {
        // Without its map entries the page's elements could never be freed.
        std::fprintf(stderr, "MemoryManager: unable to record a pool page\n");
        std::abort();
    }
    MemNotePageAlloc(kClassPage[cls]);
    const uint32_t size = kClassSize[cls];
    const uint32_t n = kClassPage[cls] / size;
    // Left untouched: Refill takes its elements from the highest address down.
    SharedClass& c = s_classes[cls];
    c.untakenLow = reinterpret_cast<uintptr_t>(page);
    c.untakenHigh = c.untakenLow + uintptr_t(n) * size;
    c.free += n;
    return true;
}

// Up to `want` (at least 1) untaken elements of the class's newest page, highest first, linked
// in that order and ended with null; the first is returned, *last is the last. Under the lock;
// the page must have one.
void* TakeUntaken(SharedClass& c, uint32_t size, uint32_t want, void** last, uint32_t* taken) {
    const uint32_t left = uint32_t((c.untakenHigh - c.untakenLow) / size);
    const uint32_t n = want < left ? want : left;
    const uintptr_t first = c.untakenHigh - size;
    c.untakenHigh -= uintptr_t(n) * size;
    for (uintptr_t at = first; at > c.untakenHigh; at -= size)
        *reinterpret_cast<void**>(at) = reinterpret_cast<void*>(at - size);
    *reinterpret_cast<void**>(c.untakenHigh) = nullptr;
    *last = reinterpret_cast<void*>(c.untakenHigh);
    *taken = n;
    return reinterpret_cast<void*>(first);
}

// Hands every cached element of the calling thread back to the shared lists.
void FlushThreadCache(ThreadCache& cache) {
    LockGuard guard;
    for (int cls = 0; cls < kClassCount; ++cls) {
        SharedClass& c = s_classes[cls];
        while (void* elem = cache.head[cls]) {
            cache.head[cls] = *static_cast<void**>(elem);
            *static_cast<void**>(elem) = c.freeList;
            c.freeList = elem;
            ++c.free;
            --c.inUse;
        }
        cache.count[cls] = 0;
    }
}

void ThreadExit(void*) {
    t_cache.exited = true;
    FlushThreadCache(t_cache);
}

// The slow half of an allocation: a batch from the shared list (a new page when it is empty)
// into the thread's cache, then one element from it. Null only when a page cannot be made.
void* Refill(int cls) {
    ThreadCache& cache = t_cache;
    LockGuard guard;
    if (!cache.registered && !cache.exited) {
        cache.registered = true;
        if (!s_exitKeyMade) s_exitKeyMade = pthread_key_create(&s_exitKey, ThreadExit) == 0;
        if (s_exitKeyMade) pthread_setspecific(s_exitKey, &cache);
    }
    SharedClass& c = s_classes[cls];
    if (c.batchCount > 0 && !cache.exited && !cache.head[cls]) {
        const FreeBatch batch = c.batches[--c.batchCount];
        c.free -= batch.count;
        c.inUse += batch.count;
        cache.head[cls] = *static_cast<void**>(batch.head);
        cache.count[cls] += batch.count - 1;
        return batch.head;
    }
    if (!c.freeList && c.batchCount > 0) {
        // A thread past its exit flush: the last batch becomes the list.
        const FreeBatch batch = c.batches[--c.batchCount];
        c.freeList = batch.head;
    }
    if (!c.freeList && c.untakenHigh == c.untakenLow && !AddPage(cls)) return nullptr;
    // A thread past its exit flush takes one element at a time.
    const uint32_t want = cache.exited ? 1 : kClassBatch[cls];
    void* first;
    void* last;
    uint32_t taken;
    if (c.freeList) {
        first = c.freeList;
        last = first;
        taken = 1;
        while (taken < want && *static_cast<void**>(last)) {
            last = *static_cast<void**>(last);
            ++taken;
        }
        c.freeList = *static_cast<void**>(last);
    } else {
        first = TakeUntaken(c, kClassSize[cls], want, &last, &taken);
    }
    c.free -= taken;
    c.inUse += taken;
    // first is handed out; the rest of the run, first's successor to last, joins the cache.
    *static_cast<void**>(last) = cache.head[cls];
    cache.head[cls] = *static_cast<void**>(first);
    cache.count[cls] += taken - 1;
    return first;
}

// The slow half of a free: the element and a batch of the cache go back to the shared lists,
// as one kept batch while there is room for it.
void Drain(int cls, void* elem) {
    ThreadCache& cache = t_cache;
    LockGuard guard;
    SharedClass& c = s_classes[cls];
    if (c.batchCount < kKeptBatches && cache.head[cls]) {
        // elem, then up to a batch of the cache's head, cut off with a null.
        void* last = cache.head[cls];
        uint32_t count = 2;
        while (count <= kClassBatch[cls] && *static_cast<void**>(last)) {
            last = *static_cast<void**>(last);
            ++count;
        }
        *static_cast<void**>(elem) = cache.head[cls];
        cache.head[cls] = *static_cast<void**>(last);
        *static_cast<void**>(last) = nullptr;
        cache.count[cls] -= count - 1;
        c.batches[c.batchCount++] = FreeBatch{elem, count};
        c.free += count;
        c.inUse -= count;
        return;
    }
    *static_cast<void**>(elem) = c.freeList;
    c.freeList = elem;
    ++c.free;
    --c.inUse;
    for (uint32_t n = kClassBatch[cls]; n > 0 && cache.head[cls]; --n) {
        void* e = cache.head[cls];
        cache.head[cls] = *static_cast<void**>(e);
        --cache.count[cls];
        *static_cast<void**>(e) = c.freeList;
        c.freeList = e;
        ++c.free;
        --c.inUse;
    }
}

inline void* PoolAlloc(int cls, bool clear) {
    ThreadCache& cache = t_cache;
    void* p = cache.head[cls];
    if (p) {
        void* next = *static_cast<void**>(p);
        cache.head[cls] = next;
        --cache.count[cls];
        // The next allocation of the class reads that element's link: fetch it while this
        // element is being filled.
        __builtin_prefetch(next, 1);
    } else {
        p = Refill(cls);
        if (!p) return nullptr;
    }
    if (clear) std::memset(p, 0, kClassSize[cls]);
    return p;
}

inline void PoolFree(int cls, void* p) {
    ThreadCache& cache = t_cache;
    if (cache.count[cls] >= 2 * kClassBatch[cls] || cache.exited) return Drain(cls, p);
    *static_cast<void**>(p) = cache.head[cls];
    cache.head[cls] = p;
    ++cache.count[cls];
}

void* MemAllocInternal(uint64_t size, bool clear) {
    if (PoolServes(size)) {
        if (void* p = PoolAlloc(ClassForSize(size), clear)) return p;
    }
    if (size > UINT64_MAX - kHeaderBytes || size + kHeaderBytes > SIZE_MAX) return nullptr;
    auto* block = static_cast<uint8_t*>(clear ? std::calloc(1, size + kHeaderBytes)
                                              : std::malloc(size + kHeaderBytes));
    if (!block) return nullptr;
    AdviseHugePages(block, size + kHeaderBytes);
    std::memset(block, 0, 8);
    WriteLargeSize(block + kHeaderBytes, size);
    StoreU32(block + 12, kGuard1);
    StoreU32(block + 16, kGuard2);
    s_liveBytes.fetch_add(size, std::memory_order_relaxed);
    s_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block + kHeaderBytes;
}

// Frees a large block given its caller pointer.
void FreeLarge(uint8_t* p) {
    s_liveBytes.fetch_sub(LargeSize(p), std::memory_order_relaxed);
    s_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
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

bool CBucketBase::InPage(const void* block, size_t pageSize) const {
    const auto b = reinterpret_cast<uintptr_t>(block);
    // The last start at or below b.
    const uintptr_t* first = m_pageStarts;
    const uintptr_t* after = std::upper_bound(first, first + m_pageCount, b);
    if (after == first) return false;
    const uintptr_t start = after[-1];
    return b >= start + 16 && b < start + 16 + pageSize;
}

bool CBucketBase::NotePage(const void* page) {
    if (m_pageCount == m_pageCapacity) {
        const uint32_t capacity = m_pageCapacity ? m_pageCapacity * 2 : 16;
        auto* grown = static_cast<uintptr_t*>(std::realloc(m_pageStarts, capacity * sizeof(uintptr_t)));
        if (!grown) return false;
        m_pageStarts = grown;
        m_pageCapacity = capacity;
    }
    const auto start = reinterpret_cast<uintptr_t>(page);
    uintptr_t* at = std::upper_bound(m_pageStarts, m_pageStarts + m_pageCount, start);
    std::memmove(at + 1, at, size_t(m_pageStarts + m_pageCount - at) * sizeof(uintptr_t));
    *at = start;
    ++m_pageCount;
    return true;
}

void* MemAllocPage(uint64_t bytes) {
    if (bytes == 0) return nullptr;
    LockGuard guard;
    return TakePageLocked((bytes + 15) & ~uint64_t(15), 16);
}

uint64_t MemPageBytes() { return s_pageBytes.load(std::memory_order_relaxed); }

namespace {
constexpr uint64_t kMostResidentAhead = uint64_t(16) << 20;

// The next part of the mapping to make resident ahead, at most a huge page; under the lock.
// False when the window ahead is resident.
bool NextPartAhead(uintptr_t* from, uintptr_t* to) {
    if (s_populateRefused || s_pageChunkNext == 0) return false;
    const uintptr_t begin = s_residentUpTo > s_pageChunkNext ? s_residentUpTo : s_pageChunkNext & ~(kHugePageBytes - 1);
    // The kernel populates whole pages only and refuses a range that starts inside one, and the
    // next page and the window are no page multiples (16-byte cuts; a window shrunk by sixteenths):
    // the end is rounded up to a page, so the next range starts on one.
    constexpr uintptr_t kPage = 4096;
    uintptr_t end = (s_pageChunkNext + s_residentAhead + kPage - 1) & ~(kPage - 1);
    if (end > s_pageChunkEnd) end = s_pageChunkEnd;
    if (begin >= end) return false;
    *from = begin;
    *to = (begin & ~(kHugePageBytes - 1)) + kHugePageBytes < end ? (begin & ~(kHugePageBytes - 1)) + kHugePageBytes : end;
    return true;
}

#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;  // the kernel's number (6.1 on); an older kernel refuses it
#endif

// Whether at least seven eighths of the huge page at `from` are resident.
bool MostlyResident(uintptr_t from) {
    constexpr size_t kPages = kHugePageBytes / 4096;
    unsigned char in[kPages];
    if (mincore(reinterpret_cast<void*>(from), kHugePageBytes, in) != 0) return false;
    size_t resident = 0;
    for (unsigned char c : in) resident += c & 1;
    return resident >= kPages - kPages / 8;
}

// The ordinary part's next huge page at or after `from` that is cut whole and not collapsed yet;
// under the lock. False when there is none.
bool NextOrdinaryToCollapse(uintptr_t* from) {
    // Past the first mapping, all of it is cut.
    const uintptr_t cutTo = s_mappingsMade > 1 ? s_ordinaryTo : s_pageChunkNext;
    for (uintptr_t at = *from; at + kHugePageBytes <= s_ordinaryTo && at + kHugePageBytes <= cutTo;
         at += kHugePageBytes) {
        if (s_ordinaryCollapsed & (1u << ((at - s_ordinaryFrom) / kHugePageBytes))) continue;
        *from = at;
        return true;
    }
    return false;
}

// Collapses into huge pages those of the ordinary part that are cut whole and nearly all resident
// (a few untaken elements or pages ahead in them become resident), one at a time until the
// deadline; true when done. Looked at again when the pools have cut more, else every 64th call:
// a page fills as classes take their pages' untaken rests, which cuts nothing. The contents stay,
// so the threads using the pages lose nothing. The part is not advised for huge pages, which
// would let the kernel's background collapsing take mostly untouched ones too. A page the kernel
// cannot collapse now (no huge page free) is asked again at the next look.
bool CollapseOrdinaryPages(int64_t deadline) {
    uintptr_t from = 0;
    {
        LockGuard guard;
        const uint64_t cut = s_pageBytes.load(std::memory_order_relaxed);
        if (s_ordinaryTo == 0 || s_collapseRefused || (cut == s_ordinaryLookedAt && ++s_callsSinceLook < 64))
            return true;
        s_ordinaryLookedAt = cut;
        s_callsSinceLook = 0;
        from = s_ordinaryFrom;
    }
    for (;;) {
        {
            LockGuard guard;
            if (!NextOrdinaryToCollapse(&from)) return true;
        }
        if (MostlyResident(from)) {
            const bool collapsed = madvise(reinterpret_cast<void*>(from), kHugePageBytes, MADV_COLLAPSE) == 0;
            const bool refused = !collapsed && errno == EINVAL;
            LockGuard guard;
            if (collapsed) s_ordinaryCollapsed |= 1u << ((from - s_ordinaryFrom) / kHugePageBytes);
            // A kernel without the request refuses a resident range: not asked again.
            if (refused) s_collapseRefused = true;
        }
        from += kHugePageBytes;
        if (TimeMicroseconds() > deadline) {
            // The rest waits for the next look.
            LockGuard guard;
            s_ordinaryLookedAt = 0;
            return false;
        }
    }
}
}  // namespace

bool MemPrefaultPages(int64_t deadline) {
#ifndef MADV_POPULATE_WRITE
    (void)deadline;
    return true;
#else
    {
        LockGuard guard;
        // The window follows the largest demand between two calls, shrinking slowly after it.
        const uint64_t cut = s_pageBytes.load(std::memory_order_relaxed);
        const uint64_t demand = (cut - s_pageBytesAtLastCall + kHugePageBytes - 1) & ~uint64_t(kHugePageBytes - 1);
        s_pageBytesAtLastCall = cut;
        // The window never exceeds an eighth of what the pools have cut (at least a huge page, or
        // kOrdinaryAheadBytes while the next page is an ordinary one): pages made resident ahead
        // stay resident, so a small heap's start-up burst must not leave it 16 MB of pages it
        // never uses.
        const uint64_t least = s_pageChunkNext >= s_ordinaryFrom && s_pageChunkNext < s_ordinaryTo
                                   ? kOrdinaryAheadBytes
                                   : kHugePageBytes;
        const uint64_t most = std::clamp<uint64_t>(cut / 8, least, kMostResidentAhead);
        if (demand > s_residentAhead) {
            s_residentAhead = demand < most ? demand : most;
        } else {
            const uint64_t less = s_residentAhead - (s_residentAhead - demand) / 16;
            s_residentAhead = less > least ? less : least;
        }
    }
    for (;;) {
        uintptr_t from = 0, to = 0;
        uint32_t mapping = 0;
        {
            LockGuard guard;
            if (!NextPartAhead(&from, &to)) break;
            mapping = s_mappingsMade;
        }
        // Populating leaves the contents as they are, so pages cut meanwhile by another thread
        // and written there lose nothing; the lock is not held across the faults.
        if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) {
            LockGuard guard;
            s_populateRefused = true;
            return true;
        }
        {
            LockGuard guard;
            if (s_mappingsMade == mapping && to > s_residentUpTo) s_residentUpTo = to;
        }
        if (TimeMicroseconds() > deadline) return false;
    }
    return CollapseOrdinaryPages(deadline);
#endif
}

CBucketBase* g_pPropertyCellPool = nullptr;
CBucketBase* g_pVMStackPool = nullptr;

char* MemCopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n, MEM_SITE, false));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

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
    if (const int cls = ClassOf(p); cls >= 0) return PoolFree(cls, p);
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
    s_liveBytes.fetch_add(size - oldSize, std::memory_order_relaxed);
    if (clear && size > oldSize) std::memset(q + oldSize, 0, size - oldSize);
    return q;
}

// MemRealloc with a choice over the bytes beyond the old size: zero, or left as they come for
// callers that write them at once. A large block that stays large is resized in place; every
// other block (pool, aligned, or a large block shrinking into a pool class) moves.
void* Reallocate(void* ptr, uint64_t size, const char* file, int line, bool clear) {
    if (!ptr) return MemAlloc(size, file, line, clear);
    auto* p = static_cast<uint8_t*>(ptr);
    uint64_t oldSize;
    {
        bool large = false;
        if (const int cls = ClassOf(p); cls >= 0) {
            oldSize = kClassSize[cls];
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
    // A pool element is handed out whole (freeing finds its start by its class, and an interior
    // pointer carries no marker it could be told by), so the request goes to a class whose every
    // element is aligned enough: a power of two at least as large.
    uint64_t request = size + alignment - 1;
    if (const int cls = PoolServes(request) ? ClassForSize(request) : -1;
        cls >= 0 && ClassAlignment(cls) < alignment)
        request = std::bit_ceil(request);
    auto* base = static_cast<uint8_t*>(MemAllocInternal(request, false));
    if (!base) return nullptr;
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

uint64_t MemUsableSize(const void* ptr) {
    if (!ptr) return 0;
    auto* p = static_cast<const uint8_t*>(ptr);
    if (const int cls = ClassOf(p); cls >= 0) return kClassSize[cls];
    if (HasGuards(p)) return LargeSize(p);
    if (const uint8_t* base = AlignedBase(p)) return LargeSize(base) - uint64_t(p - base);
    return 0;
}

bool MemIsManagedBlock(const void* ptr) {
    if (!ptr) return false;
    auto* p = static_cast<const uint8_t*>(ptr);
    return ClassOf(p) >= 0 || HasGuards(p) || AlignedBase(p) != nullptr;
}

void MemoryManager_Init() {
    LockGuard guard;
    // Large blocks come from the C library's heap. By default it maps every block above 128 KB
    // on its own and gives freed heap tops back to the system, so a game that makes and drops
    // large strings or arrays every frame pays page faults on fresh pages each time. Blocks up to
    // 32 MB stay in the heap and up to 64 MB of free top is kept for reuse.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    s_poolsEnabled.store(true, std::memory_order_relaxed);
    s_initDone = true;
}

void MemReportOutOfMemory(uint64_t size) { ReportOutOfMemory(size); }

void MemSetOutOfMemoryCallback(MemOutOfMemoryCallback callback) {
    LockGuard guard;
    s_oomCallback = callback;
}

int64_t MemBucketTotal() {
    int64_t total = 0;
    for (int cls = 0; cls < kClassCount; ++cls) total += int64_t(s_classes[cls].free) * kClassSize[cls];
    if (g_pVMStackPool) total += int64_t(g_pVMStackPool->FreeCount()) * int64_t(g_pVMStackPool->ElementSize());
    return total;
}

void Debug_GetHeapUsage(uint32_t* used, int64_t* reserved) {
    struct mallinfo2 info = mallinfo2();
    int64_t free = MemBucketTotal();
    if (g_pPropertyCellPool)
        free += int64_t(g_pPropertyCellPool->FreeCount()) * int64_t(g_pPropertyCellPool->ElementSize());
    int64_t inUse = int64_t(info.uordblks) + int64_t(info.hblkhd) + int64_t(MemPageBytes()) - free;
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
uint64_t MemLiveLargeBytes() { return s_liveBytes.load(std::memory_order_relaxed); }
uint32_t MemLiveLargeBlocks() { return s_liveBlocks.load(std::memory_order_relaxed); }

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
