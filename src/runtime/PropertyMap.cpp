// The property-cell pool: an untrusted 16-byte CBucket with 1 MB pages, so a stray free of a
// pointer that is not a cell is refused instead of corrupting the list.
#include "runtime/PropertyMap.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/MemoryManager.h"
#include "runtime/GCState.h"

#ifdef TARVEX_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

namespace {
using CellPool = CBucket<16, 1048576, 0>;
constinit CellPool s_cellPool;

CellPool& Pool() {
    if (!g_pPropertyCellPool) g_pPropertyCellPool = &s_cellPool;
    return s_cellPool;
}

// Cells the collector thread released, by address (FreePropertyCellArray), handed out from the
// end once the pool's free list (cells freed on this thread) is empty, before any cell of a
// fresh page; on the C heap. The pool counts them as in use until then.
RValue** s_readyCells = nullptr;
uint32_t s_readyCount = 0;
uint32_t s_readyCapacity = 0;
// How many allocations ahead a ready cell is asked for.
constexpr uint32_t kReadyAhead = 8;

// A cell, its contents as they come: the pool's free list first, then the ready cells, then a
// fresh page's. Null when memory ran out.
inline RValue* TakeCell() {
    if (s_readyCount != 0 && Pool().FreeListEmpty()) {
        RValue* cell = s_readyCells[--s_readyCount];
        if (s_readyCount >= kReadyAhead) __builtin_prefetch(s_readyCells[s_readyCount - kReadyAhead], 1);
        return cell;
    }
#ifdef TARVEX_SANITIZE
    // The pool's pages are mapped outside the heap the leak checker scans: each new one is named
    // to it, so what the cells hold counts as held.
    void* page = nullptr;
    auto* cell = static_cast<RValue*>(Pool().Alloc(false, &page));
    if (page) __lsan_register_root_region(page, CellPool::kPageAllocation);
    return cell;
#else
    return static_cast<RValue*>(Pool().Alloc(false));
#endif
}
}  // namespace

RValue* AllocPropertyCell() {
    RValue* cell = TakeCell();
    if (!cell) return nullptr;
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
    return cell;
}

bool AllocPropertyCells(RValue** cells, uint32_t count) {
    uint32_t i = 0;
    if (s_readyCount != 0 && Pool().FreeListEmpty()) {
        // Ready cells at once, as many as there are; each of the next ones asked for as far
        // ahead as one at a time asks for it.
        const uint32_t take = count < s_readyCount ? count : s_readyCount;
        s_readyCount -= take;
        std::memcpy(cells, s_readyCells + s_readyCount, size_t(take) * sizeof(RValue*));
        i = take;
        const uint32_t ahead = s_readyCount < kReadyAhead ? s_readyCount : kReadyAhead;
        RValue* const* next = s_readyCells + (s_readyCount - ahead);
        for (uint32_t j = take < ahead ? take : ahead; j > 0; --j) __builtin_prefetch(*next++, 1);
    }
#ifndef TARVEX_SANITIZE
    // No ready cells left to come between the free list's and a fresh page's: the pool's, in the
    // order TakeCell takes them.
    if (i < count && s_readyCount == 0) {
        i += Pool().AllocMany(reinterpret_cast<void**>(cells + i), count - i);
        if (i == count) return true;
        while (i > 0) FreePropertyCell(cells[--i]);
        return false;
    }
#endif
    for (; i < count; ++i) {
        cells[i] = TakeCell();
        if (!cells[i]) {
            while (i > 0) FreePropertyCell(cells[--i]);
            return false;
        }
    }
    return true;
}

uint32_t g_PropertyCellFreeCount = 0;

void FreePropertyCell(RValue* cell, GCDeferredRelease* deferred) {
    if (!cell) return;
    if (deferred) {
        deferred->AddCell(cell);
        return;
    }
    ++g_PropertyCellFreeCount;
    Pool().FreeBlock(cell);
}

void FreePropertyCellArray(RValue* const* cells, uint32_t count) {
    if (!cells || count == 0) return;
    g_PropertyCellFreeCount += count;
    const uint64_t need = uint64_t(s_readyCount) + count;
    if (need > s_readyCapacity) {
        uint64_t capacity = s_readyCapacity ? s_readyCapacity : 1024;
        while (capacity < need) capacity *= 2;
        auto* grown = capacity <= UINT32_MAX
                          ? static_cast<RValue**>(std::realloc(s_readyCells, size_t(capacity) * sizeof(RValue*)))
                          : nullptr;
        if (!grown) {
            for (uint32_t i = 0; i < count; ++i) Pool().FreeBlock(cells[i]);  // no room: one by one
            return;
        }
        s_readyCells = grown;
        s_readyCapacity = uint32_t(capacity);
    }
    std::memcpy(s_readyCells + s_readyCount, cells, size_t(count) * sizeof(RValue*));
    s_readyCount += count;
}

int64_t PropertyCellPool_FreeBytes() { return (int64_t(Pool().FreeCount()) + s_readyCount) * 16; }

void PropertyMap::ListSmall(Slot listed[kPropertyMapListingSlots]) const {
    constexpr uint32_t mask = kPropertyMapListingSlots - 1;
    for (uint32_t i = 0; i < kPropertyMapListingSlots; ++i) listed[i] = Slot{};
    const uint32_t size = SlotCount();
    if (Count() == 0) return;
    // The entries in probe order, each placed as the larger map's insert would place it (Robin
    // Hood, an entry passing those of its own home): entries of one home in the larger map share
    // their home here, where they lie in the order they were made in.
    uint32_t start = 0;
    while (start < size && SlotAt(start).hash != 0 && (SlotAt(start).hash & (size - 1)) != start) ++start;
    for (uint32_t j = 0; j < size; ++j) {
        Slot carried = SlotAt((start + j) & (size - 1));
        if (carried.hash == 0) continue;
        for (uint32_t idx = carried.hash & mask, dist = 0;; idx = (idx + 1) & mask, ++dist) {
            if (listed[idx].hash == 0) {
                listed[idx] = carried;
                break;
            }
            const uint32_t residentDist = (idx - listed[idx].hash) & mask;
            if (residentDist < dist) {
                std::swap(listed[idx], carried);
                dist = residentDist;
            }
        }
    }
}

PropertyMap::Slot PropertyMap::ListedSlotAt(uint32_t position) const {
    if (SlotCount() >= kPropertyMapListingSlots) return position < SlotCount() ? SlotAt(position) : Slot{};
    if (position >= kPropertyMapListingSlots) return Slot{};
    Slot listed[kPropertyMapListingSlots];
    ListSmall(listed);
    return listed[position];
}

PropertyMap* PropertyMap_Create() { return new PropertyMap(kPropertyMapInitialSlots); }

void PropertyMap_Destroy(PropertyMap* map) {
    if (!map) return;
    for (auto& slot : *map) {
        RValue* cell = slot.value;
        RValue_Free(cell);
        cell->kind = VALUE_UNDEFINED;
        FreePropertyCell(cell);
    }
    delete map;
}
