#include "runtime/GCBlock.h"

#include <sys/mman.h>

#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/MemoryReport.h"

namespace {

constexpr uint64_t kPageBytes = 4096;

inline uint64_t RoundToPages(uint64_t bytes) { return (bytes + kPageBytes - 1) & ~(kPageBytes - 1); }

// From this size a block asks for transparent huge pages, as the C heap's large blocks do
// (MemoryManager): with huge pages on request only, a table of millions of entries would
// otherwise take a fault and a TLB entry per 4 KB page.
constexpr uint64_t kHugePageAdviceBytes = uint64_t(4) << 20;

// The advice covers the whole mapping, so that it stays one (a remap moves it whole).
void AdviseHugePages(void* block, uint64_t bytes) {
    if (bytes >= kHugePageAdviceBytes) madvise(block, RoundToPages(bytes), MADV_HUGEPAGE);
}

void* Map(uint64_t bytes) {
    void* p = mmap(nullptr, RoundToPages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        MemReportOutOfMemory(bytes);
        return nullptr;
    }
    AdviseHugePages(p, bytes);
    return p;
}

}  // namespace

void* GCBlock_Alloc(uint64_t bytes) {
    if (bytes == 0) return nullptr;
    if (!GCBlock_IsMapped(bytes)) return MemAlloc(bytes, MEM_SITE, true);
    return Map(bytes);  // fresh anonymous pages read as zeros
}

void GCBlock_Free(void* block, uint64_t bytes) {
    if (!block) return;
    if (!GCBlock_IsMapped(bytes)) {
        MemFree(block);
        return;
    }
    munmap(block, RoundToPages(bytes));
}

void* GCBlock_Resize(void* block, uint64_t oldBytes, uint64_t newBytes) {
    if (!block) return GCBlock_Alloc(newBytes);
    if (newBytes == 0) return nullptr;
    const bool wasMapped = GCBlock_IsMapped(oldBytes);
    const bool mapped = GCBlock_IsMapped(newBytes);
    if (!wasMapped && !mapped) return MemRealloc(block, newBytes, MEM_SITE);  // zeroes the growth
    if (wasMapped && mapped) {
        const uint64_t oldRounded = RoundToPages(oldBytes);
        const uint64_t newRounded = RoundToPages(newBytes);
        void* moved = block;
        if (newRounded != oldRounded) {
            // Growth maps fresh (zero) pages past the old ones; a shrink unmaps the tail.
            moved = mremap(block, oldRounded, newRounded, MREMAP_MAYMOVE);
            if (moved == MAP_FAILED) {
                MemReportOutOfMemory(newBytes);
                return nullptr;
            }
            AdviseHugePages(moved, newBytes);
        }
        // The old last page's bytes past the old size were never handed out, but a shrink
        // followed by a growth within one page leaves what the longer size had there.
        if (newBytes > oldBytes) {
            const uint64_t end = newRounded < oldRounded ? newRounded : oldRounded;
            if (end > oldBytes) std::memset(static_cast<uint8_t*>(moved) + oldBytes, 0, end - oldBytes);
        }
        return moved;
    }
    // Between the kinds: a copy.
    void* fresh = GCBlock_Alloc(newBytes);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, oldBytes < newBytes ? oldBytes : newBytes);
    GCBlock_Free(block, oldBytes);
    return fresh;
}
