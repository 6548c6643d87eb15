#include "runtime/GCObjectSet.h"

#include <atomic>

namespace {

// One reserved block per power-of-two slot count, from the smallest mapped block up to
// GCObjectSet::kReservedSlotsMax. Exchanges alone move a block in or out, so a set grown or
// dropped on the collector thread and one on the main thread never take the same block.
constexpr uint32_t kFirstReservedShift = 11;  // 2048 slots: kGCMappedBlockBytes
static_assert((uint64_t(1) << kFirstReservedShift) * sizeof(void*) == kGCMappedBlockBytes);
constexpr uint32_t kLastReservedShift = 17;
static_assert((uint32_t(1) << kLastReservedShift) == GCObjectSet::kReservedSlotsMax);
constexpr uint32_t kReserveClasses = kLastReservedShift - kFirstReservedShift + 1;

struct ReserveClass {
    std::atomic<KQObjectBase**> block{nullptr};
    std::atomic<int32_t> idle{0};  // cycles since the block was given or a set of its size taken
};
ReserveClass s_reserve[kReserveClasses];

// The reserve's class of a slot count, or -1 for one it does not hold.
int32_t ClassOf(uint32_t size) {
    if (size < (uint32_t(1) << kFirstReservedShift) || size > GCObjectSet::kReservedSlotsMax) return -1;
    if (size & (size - 1)) return -1;
    return int32_t(__builtin_ctz(size) - kFirstReservedShift);
}

}  // namespace

KQObjectBase** GCObjectSet::TakeSlots(uint32_t size) {
    const int32_t cls = ClassOf(size);
    if (cls >= 0) {
        ReserveClass& r = s_reserve[cls];
        r.idle.store(0, std::memory_order_relaxed);
        if (KQObjectBase** kept = r.block.exchange(nullptr, std::memory_order_acquire)) {
            std::memset(static_cast<void*>(kept), 0, sizeof(KQObjectBase*) * size);
            return kept;
        }
    }
    return GCBlock_AllocTyped<KQObjectBase*>(size);
}

void GCObjectSet::GiveSlots(KQObjectBase** slots, uint32_t size) {
    const int32_t cls = ClassOf(size);
    if (cls >= 0) {
        ReserveClass& r = s_reserve[cls];
        KQObjectBase** none = nullptr;
        if (r.block.compare_exchange_strong(none, slots, std::memory_order_release,
                                            std::memory_order_relaxed)) {
            r.idle.store(0, std::memory_order_relaxed);
            return;
        }
    }
    GCBlock_FreeTyped(slots, size);
}

void GCObjectSet::AgeReserve() {
    for (uint32_t cls = 0; cls < kReserveClasses; ++cls) {
        ReserveClass& r = s_reserve[cls];
        if (!r.block.load(std::memory_order_relaxed)) continue;
        if (r.idle.fetch_add(1, std::memory_order_relaxed) + 1 < kReserveIdleCycles) continue;
        if (KQObjectBase** idle = r.block.exchange(nullptr, std::memory_order_acquire))
            GCBlock_FreeTyped(idle, uint64_t(1) << (cls + kFirstReservedShift));
        r.idle.store(0, std::memory_order_relaxed);
    }
}

uint64_t GCObjectSet::ReservedBytes() {
    uint64_t bytes = 0;
    for (uint32_t cls = 0; cls < kReserveClasses; ++cls) {
        if (s_reserve[cls].block.load(std::memory_order_relaxed))
            bytes += (uint64_t(1) << (cls + kFirstReservedShift)) * sizeof(KQObjectBase*);
    }
    return bytes;
}
