// Process-wide allocator. Small requests come from fourteen size-class pools whose elements carry
// no header (16-byte aligned above 8 bytes, or as MemAllocAligned asks), served from a per-thread
// cache without a lock; everything else is a C-heap block with a 32-byte tagged header (size at
// p-24 with its high half at p-12, guards at p-20 and p-16), which a reallocation resizes in place
// when it stays large. Blocks are told apart by the pools' granule map or the header, never by
// when they were made, so a block allocated before the pools were enabled is freed correctly
// afterwards. One recursive lock guards the pools' shared lists and the settings; it is the
// innermost lock of the process. The state is constant-initialised so static objects of any file
// may allocate before main. CBucket below is the pool a subsystem keeps for one thread of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Caller site for allocation calls; the manager does not keep it.
#define MEM_SITE __FILE__, __LINE__

class CBucketBase {
public:
    constexpr CBucketBase() = default;
    virtual int ResetCounters() = 0;
    virtual void VerifyFreeList() = 0;
    virtual size_t ElementSize() const = 0;
    virtual bool FreeBlock(void* block) = 0;

    // Free-list head and counts are kept in the base so the statistics can read any pool.
    uint32_t InUseCount() const { return m_inUse; }
    // Free elements: the free list's and the newest page's never handed out.
    uint32_t FreeCount() const { return m_free; }
    // Whether no element was given back since the free list last ran dry (what Alloc hands out
    // then is the newest page's next element, or a new page's).
    bool FreeListEmpty() const { return m_freeList == nullptr; }

protected:
    ~CBucketBase() = default;
    // Whether `block` lies in the element area [start + 16, start + 16 + pageSize) of a page:
    // a binary search of the sorted page starts, so a free costs the same with any page count.
    bool InPage(const void* block, size_t pageSize) const;
    // Records a new page's start in the sorted list; false when the list cannot grow.
    bool NotePage(const void* page);
    void ForgetPages() { m_pageCount = 0; }
    void* m_pages = nullptr;     // newest page first; a page starts with {next page, owner}
    void* m_freeList = nullptr;  // a free element's first 8 bytes hold the next free element
    // The newest page's elements not handed out yet, from m_fresh up (taken before a new page
    // is added, after the free list).
    char* m_fresh = nullptr;
    uint32_t m_freshLeft = 0;
    uint32_t m_inUse = 0;
    uint32_t m_free = 0;
    uintptr_t* m_pageStarts = nullptr;  // ascending, on the C heap
    uint32_t m_pageCount = 0;
    uint32_t m_pageCapacity = 0;
};

// A fixed-size block pool. Trusted pools (the allocator's own) are only handed blocks that the
// page table already proved to be theirs; untrusted pools check their own pages on free.
template <size_t ElemSize, size_t PageSize, int Trusted>
class CBucket final : public CBucketBase {
    static_assert(ElemSize >= 8 && (ElemSize & (ElemSize - 1)) == 0, "element size is a power of two");

public:
    static constexpr size_t kElementsPerPage = PageSize / ElemSize - 1;
    static constexpr size_t kPageAllocation = PageSize + ElemSize + 16;

    constexpr CBucket() = default;

    int ResetCounters() override {
        m_pages = nullptr;
        m_freeList = nullptr;
        m_fresh = nullptr;
        m_freshLeft = 0;
        m_inUse = 0;
        ForgetPages();
        return 0;
    }
    void VerifyFreeList() override;
    size_t ElementSize() const override { return ElemSize; }
    bool FreeBlock(void* block) override;
    // Returns `count` elements already linked to each other through their first 8 bytes (head
    // to tail), all taken from this pool, in one step: the tail is linked to the free list.
    void FreeChain(void* head, void* tail, uint32_t count) {
        *static_cast<void**>(tail) = m_freeList;
        m_freeList = head;
        m_free += count;
        m_inUse -= count;
    }

    // Pops a free element (the free list's, else the newest page's next), adding a page when
    // none is free. Null only when the page allocation fails. `newPage` (optional) receives the
    // page when one was added.
    void* Alloc(bool clear, void** newPage = nullptr);
    // `count` elements into `out`, the ones `count` calls of Alloc (not clearing) would hand out,
    // in that order. How many were taken: fewer only when a page allocation failed.
    uint32_t AllocMany(void** out, uint32_t count);

    bool OwnsBlock(const void* block) const;

private:
    void* AddPage();
};

// Allocation entry points.
void* MemAlloc(uint64_t size, const char* file, int line, bool clear);
void MemFree(void* p);
// A copy of a NUL-terminated text in a MemAlloc block (MemFree it); null for null.
char* MemCopyText(const char* text);
// MemAlloc for sizes a script chose: null, with nothing reported, when the heap refuses, so the
// caller can raise its own error and keep what it had.
void* MemTryAlloc(uint64_t size, const char* file, int line, bool clear);
void* MemRealloc(void* p, uint64_t size, const char* file, int line);
void* MemReallocPtr(void** pp, uint64_t size, const char* file, int line);
// MemRealloc that leaves the bytes beyond the old size as they come (not zeroed): for callers
// that write them at once, such as a growing array's new elements.
void* MemReallocUncleared(void* p, uint64_t size, const char* file, int line);
void* MemAllocAligned(uint64_t size, uint32_t alignment, const char* file, int line, bool clear);
bool MemIsManagedBlock(const void* p);
// A zeroed block for a pool's page, 16-byte aligned, never freed (pools keep their pages for the
// life of the process): cut from mappings that ask for transparent huge pages. Null when no
// mapping can be made. MemPageBytes: the bytes handed out so far.
void* MemAllocPage(uint64_t bytes);
uint64_t MemPageBytes();
// The pages the pools will be cut from next, made resident ahead of their use by a thread with
// time to spare (the collector thread while the main thread waits for its next frame), so that a
// frame that makes more objects than ever before does not pay their first touches. The window
// ahead follows the largest growth between two calls (at most 32 MB), shrinking slowly after it.
// It stops once the clock (TimeMicroseconds) passes the deadline: false then, true when the
// window is resident.
bool MemPrefaultPages(int64_t deadline);
// The bytes a block from MemAlloc can hold (its size class, or a large block's size; at least the
// size asked for); 0 for null or a block this manager did not make.
uint64_t MemUsableSize(const void* p);
void MemoryManager_Init();

// Statistics and reports.
using MemReportCallback = void (*)(void* user, const char* name, int64_t bytes);
void MemReportTotal(MemReportCallback callback, void* user);
int64_t MemBucketTotal();
void MemReportBucketCorruption(void* block, size_t pageSize, size_t elementSize);
bool MemCorruptionDetected();
void MemTrackFrame();
uint64_t MemLiveLargeBytes();
uint32_t MemLiveLargeBlocks();

// Hooks kept for callers; they have no effect.
void MemDumpStats(int level, const char* title);
void MemPushTag(const char* name);
void MemPopTag();
void MemNotePageAlloc(size_t pageSize);
void MemTrackEvent(const char* format, ...);

// Out-of-memory callback: (message text, flag). Installed at start-up; its result is ignored.
using MemOutOfMemoryCallback = void (*)(const char* message, bool flag);
void MemSetOutOfMemoryCallback(MemOutOfMemoryCallback callback);

// Pools owned by other subsystems whose free elements count as reserved memory in the figures:
// the script runtime's property cells and the virtual machine's value stacks. Null until made.
extern CBucketBase* g_pPropertyCellPool;
extern CBucketBase* g_pVMStackPool;

// Bytes the C heap holds for blocks in use, minus what sits in free pool elements (reserved).
void Debug_GetHeapUsage(uint32_t* used, int64_t* reserved);

// Typed helpers for containers: they pass this header's site and always clear.
template <typename T>
inline T* MemAllocTyped(size_t count) {
    return static_cast<T*>(MemAlloc(uint64_t(count) * sizeof(T), MEM_SITE, true));
}
template <typename T>
inline T* MemReallocTyped(T* p, size_t count) {
    return static_cast<T*>(MemRealloc(p, uint64_t(count) * sizeof(T), MEM_SITE));
}
template <typename T>
inline T* MemAllocAlignedTyped(size_t count, uint32_t alignment) {
    return static_cast<T*>(MemAllocAligned(uint64_t(count) * sizeof(T), alignment, MEM_SITE, true));
}

// ---- CBucket template bodies -------------------------------------------------------------

template <size_t E, size_t P, int T>
bool CBucket<E, P, T>::OwnsBlock(const void* block) const {
    return InPage(block, P);
}

template <size_t E, size_t P, int T>
void* CBucket<E, P, T>::AddPage() {
    auto* page = static_cast<uint8_t*>(MemAllocPage(kPageAllocation));
    if (!page) return nullptr;
    // A page that cannot be recorded stays unused (pages are never given back).
    if (!NotePage(page)) return nullptr;
    MemNotePageAlloc(P);
    void** record = reinterpret_cast<void**>(page);
    record[0] = m_pages;
    record[1] = this;
    m_pages = page;
    // Elements are aligned to their own size, handed out in address order as they are needed
    // (the page is touched an element at a time, not all at once; it comes zeroed). A page is
    // added only once the last one's elements are all handed out.
    m_fresh = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(page) + 16 + E) & ~uintptr_t(E - 1));
    m_freshLeft = uint32_t(kElementsPerPage);
    m_free += uint32_t(kElementsPerPage);
    return page;
}

template <size_t E, size_t P, int T>
void* CBucket<E, P, T>::Alloc(bool clear, void** newPage) {
    void** elem = static_cast<void**>(m_freeList);
    if (elem) {
        m_freeList = *elem;
        __builtin_prefetch(m_freeList, 1);  // the next allocation reads its link
    } else {
        if (m_freshLeft == 0) {
            void* page = AddPage();
            if (!page) return nullptr;
            if (newPage) *newPage = page;
        }
        elem = reinterpret_cast<void**>(m_fresh);
        m_fresh += E;
        --m_freshLeft;
    }
    ++m_inUse;
    --m_free;
    if (clear) std::memset(elem, 0, E);
    return elem;
}

template <size_t E, size_t P, int T>
uint32_t CBucket<E, P, T>::AllocMany(void** out, uint32_t count) {
    uint32_t taken = 0;
    void** elem = static_cast<void**>(m_freeList);
    for (; taken < count && elem; ++taken) {
        out[taken] = elem;
        elem = static_cast<void**>(*elem);
    }
    m_freeList = elem;
    if (taken && elem) __builtin_prefetch(elem, 1);  // as Alloc leaves it
    while (taken < count) {
        if (m_freshLeft == 0 && !AddPage()) break;
        const uint32_t run = count - taken < m_freshLeft ? count - taken : m_freshLeft;
        char* fresh = m_fresh;
        for (void** to = out + taken, **end = to + run; to != end; ++to, fresh += E) *to = fresh;
        m_fresh = fresh;
        m_freshLeft -= run;
        taken += run;
    }
    m_inUse += taken;
    m_free -= taken;
    return taken;
}

template <size_t E, size_t P, int T>
bool CBucket<E, P, T>::FreeBlock(void* block) {
    if (!T && !OwnsBlock(block)) return false;
    *static_cast<void**>(block) = m_freeList;
    m_freeList = block;
    ++m_free;
    --m_inUse;
    return true;
}

void MemFreeListCorrupt(void* block, size_t pageSize, size_t elementSize, bool trusted);

template <size_t E, size_t P, int T>
void CBucket<E, P, T>::VerifyFreeList() {
    for (void* elem = m_freeList; elem; elem = *static_cast<void**>(elem)) {
        if (!OwnsBlock(elem)) {
            MemFreeListCorrupt(elem, P, E, T != 0);
            return;
        }
    }
}
