// The property-cell pool: an untrusted 16-byte CBucket with 1 MB pages, so a stray free of a
// pointer that is not a cell is refused instead of corrupting the list.
#include "runtime/PropertyMap.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/MemoryManager.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"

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

// Cells the collector thread released (FreePropertyCellChain), handed out from the head once the
// pool's free list (cells freed on this thread) is empty, before any cell of a fresh page. The
// pool counts them as in use until then.
RValue* s_readyHead = nullptr;
uint32_t s_readyCount = 0;

// A free cell's links: the next cell, and the one kReadyAhead further on.
static_assert(sizeof(RValue) == 16 && offsetof(RValue, flags) == 8, "a free cell holds two links");
inline RValue* NextLink(const RValue* cell) { return static_cast<RValue*>(cell->ptr); }
inline RValue* AheadLink(const RValue* cell) {
    RValue* ahead;
    std::memcpy(&ahead, &cell->flags, sizeof ahead);
    return ahead;
}

// The chain's head, the cell kReadyAhead takes later asked for now.
inline RValue* TakeReady() {
    RValue* cell = s_readyHead;
    s_readyHead = NextLink(cell);
    --s_readyCount;
    if (RValue* ahead = AheadLink(cell)) __builtin_prefetch(ahead, 1);
    return cell;
}

// Cells a shell kept (PropertyMap_TakeKeptCells), handed out before any other, the last taken
// first. Already counted as freed; counted by the pool as in use.
constexpr uint32_t kSpareMost = 64;
RValue* s_spare[kSpareMost];
uint32_t s_spareCount = 0;

// A cell, its contents as they come: a kept one first, then the pool's free list, then the ready
// cells, then a fresh page's. Null when memory ran out.
inline RValue* TakeCell() {
    if (s_spareCount != 0) return s_spare[--s_spareCount];
    if (s_readyCount != 0 && Pool().FreeListEmpty()) return TakeReady();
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
    if (s_spareCount != 0) {
        // The top of the kept cells, as they lie.
        i = count < s_spareCount ? count : s_spareCount;
        s_spareCount -= i;
        std::memcpy(cells, s_spare + s_spareCount, i * sizeof(RValue*));
        if (i == count) return true;
    }
    if (s_readyCount != 0 && Pool().FreeListEmpty()) {
        const uint32_t take = i + (count - i < s_readyCount ? count - i : s_readyCount);
        for (; i < take; ++i) cells[i] = TakeReady();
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

void PropertyCellChain::Add(RValue* cell) {
    RValue*& slot = recent[count % kReadyAhead];
    RValue* const ahead = count >= kReadyAhead ? slot : nullptr;
    cell->ptr = head;
    std::memcpy(&cell->flags, &ahead, sizeof ahead);
    slot = cell;
    if (!head) tail = cell;
    head = cell;
    ++count;
}

void FreePropertyCellChain(PropertyCellChain* chain) {
    if (chain->count == 0) return;
    g_PropertyCellFreeCount += chain->count;
    chain->tail->ptr = s_readyHead;
    s_readyHead = chain->head;
    s_readyCount += chain->count;
    *chain = PropertyCellChain{};
}

int64_t PropertyCellPool_FreeBytes() {
    return (int64_t(Pool().FreeCount()) + s_readyCount + s_spareCount) * 16;
}

void PropertyMap_KeepCells(PropertyMap* map, RValue* const* cells, uint32_t count) {
    PropertyMap::Slot* slots = map->MutableSlots();
    for (uint32_t i = 0; i < count; ++i) slots[i].value = cells[i];
}

void PropertyMap_TakeKeptCells(PropertyMap* map) {
    PropertyMap::Slot* slots = map->MutableSlots();
    const uint32_t most = map->Capacity() < kPropertyMapKeptCells ? map->Capacity() : kPropertyMapKeptCells;
    uint32_t i = 0;
    // (Where the spare room holds every kept cell, the cells move with no test of the room each:
    // one loop with that test costs structlit a third of a percent of its instructions.)
    if (s_spareCount + most <= kSpareMost) {
        RValue** spare = s_spare + s_spareCount;
        for (; i < most && slots[i].value; ++i) {
            spare[i] = slots[i].value;
            slots[i].value = nullptr;
        }
        s_spareCount += i;
        return;
    }
    for (; i < most && slots[i].value; ++i) {
        RValue* cell = slots[i].value;
        slots[i].value = nullptr;
        // Counted as freed when the shell kept it: the pool takes it back as it is.
        if (s_spareCount < kSpareMost)
            s_spare[s_spareCount++] = cell;
        else
            Pool().FreeBlock(cell);
    }
}

namespace {
// Places entry `carried`, whose home in a map of the listing size is homes[carried], into `at` (for
// each slot of that map the entry it holds, -1 for none) as that map's insert places it: Robin
// Hood, an entry passing those of its own home.
constexpr void PlaceInListing(int8_t at[kPropertyMapListingSlots], const uint32_t homes[], int8_t carried) {
    constexpr uint32_t mask = kPropertyMapListingSlots - 1;
    for (uint32_t idx = homes[carried], dist = 0;; idx = (idx + 1) & mask, ++dist) {
        const int8_t resident = at[idx];
        if (resident < 0) {
            at[idx] = carried;
            return;
        }
        const uint32_t residentDist = (idx - homes[resident]) & mask;
        if (residentDist < dist) {
            at[idx] = carried;
            carried = resident;
            dist = residentDist;
        }
    }
}
}  // namespace

uint32_t PropertyMap::PlaceSmall(Slot entries[kSmallMapMostSlots], int8_t at[kPropertyMapListingSlots]) const {
    constexpr uint32_t mask = kPropertyMapListingSlots - 1;
    std::memset(at, -1, kPropertyMapListingSlots);
    const uint32_t size = SlotCount();
    if (Count() == 0 || size > kSmallMapMostSlots) return 0;
    // The entries in probe order, each placed as the larger map's insert would place it (Robin
    // Hood, an entry passing those of its own home): entries of one home in the larger map share
    // their home here, where they lie in the order they were made in.
    const Slot* slots = Slots();
    uint32_t start = 0;
    while (start < size && slots[start].hash != 0 && (slots[start].hash & (size - 1)) != start) ++start;
    uint32_t homes[kSmallMapMostSlots];
    uint32_t count = 0;
    for (uint32_t j = 0; j < size; ++j) {
        const Slot& slot = slots[(start + j) & (size - 1)];
        if (slot.hash == 0) continue;
        entries[count] = slot;
        homes[count] = slot.hash & mask;
        PlaceInListing(at, homes, int8_t(count++));
    }
    return count;
}

namespace {
// The listing order of a four-slot map's entries from its slots' states (empty, or the home slot
// of the entry there in a map of the listing size), one table entry per combination: two bits
// each from the lowest, the slots (0 to 3) in the order a map of the listing size holds their
// entries. Worked out at compile time as PlaceSmall places entries; an entry's home here is its
// home there modulo 4, so the combinations of actual maps are among those worked out.
constexpr uint32_t kListingSlots = kPropertyMapListingSlots;
constexpr uint32_t kSlotStates = kListingSlots + 1;
constexpr uint32_t kCombinations = kSlotStates * kSlotStates * kSlotStates * kSlotStates;
using SmallOrders = std::array<uint8_t, kCombinations>;
constexpr SmallOrders MakeSmallOrders() {
    SmallOrders orders{};
    for (uint32_t combination = 0; combination < kCombinations; ++combination) {
        uint32_t state[4] = {combination / (kSlotStates * kSlotStates * kSlotStates),
                             combination / (kSlotStates * kSlotStates) % kSlotStates,
                             combination / kSlotStates % kSlotStates, combination % kSlotStates};
        // Probe order from a slot that is empty or holds an entry at its home.
        uint32_t start = 0;
        while (start < 4 && state[start] != 0 && (state[start] - 1) % 4 != start) ++start;
        int8_t at[kListingSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
        uint32_t homes[4] = {};
        for (uint32_t j = 0; j < 4; ++j) {
            const uint32_t physical = (start + j) % 4;
            if (state[physical] == 0) continue;
            homes[physical] = state[physical] - 1;
            PlaceInListing(at, homes, int8_t(physical));
        }
        uint32_t code = 0, k = 0;
        for (uint32_t p = 0; p < kListingSlots; ++p)
            if (at[p] >= 0) code |= uint32_t(at[p]) << (2 * k++);
        orders[combination] = uint8_t(code);
    }
    return orders;
}
constexpr SmallOrders kSmallOrders = MakeSmallOrders();
static_assert(kPropertyMapListingSlots == 8 && kPropertyMapInitialSlots == 4, "the orders are of four-slot maps");

inline uint32_t SlotState(const PropertyMap::Slot& slot) {
    return slot.hash ? (slot.hash & (kListingSlots - 1)) + 1 : 0;
}
}  // namespace

uint32_t PropertyMap::ListSmall(Slot listed[kSmallMapMostSlots]) const {
    const uint32_t count = Count();
    const Slot* slots = Slots();
    if (SlotCount() == 4) {
        const uint32_t combination = ((SlotState(slots[0]) * kSlotStates + SlotState(slots[1])) * kSlotStates +
                                      SlotState(slots[2])) * kSlotStates + SlotState(slots[3]);
        const uint32_t code = kSmallOrders[combination];
        for (uint32_t k = 0; k < count; ++k) listed[k] = slots[(code >> (2 * k)) & 3];
        return count;
    }
    // Maps of one or two slots (none is made so, but a copy may be): placed one by one.
    Slot entries[kSmallMapMostSlots];
    int8_t at[kPropertyMapListingSlots];
    const uint32_t placed = PlaceSmall(entries, at);
    uint32_t n = 0;
    for (uint32_t p = 0; p < kPropertyMapListingSlots && n < placed; ++p)
        if (at[p] >= 0) listed[n++] = entries[at[p]];
    return n;
}

PropertyMap::Slot PropertyMap::ListedSlotAt(uint32_t position) const {
    if (SlotCount() >= kPropertyMapListingSlots) return position < SlotCount() ? SlotAt(position) : Slot{};
    if (position >= kPropertyMapListingSlots) return Slot{};
    Slot entries[kSmallMapMostSlots];
    int8_t at[kPropertyMapListingSlots];
    PlaceSmall(entries, at);
    return at[position] >= 0 ? entries[at[position]] : Slot{};
}

PropertyMap* PropertyMap_Create() { return new PropertyMap(kPropertyMapInitialSlots); }

bool PropertyMap_ReserveListingSize(KQObjectBase* obj) {
    PropertyMap* map = obj->m_propertyMap;
    if (!map) {
        obj->m_plainFunction = 0;
        obj->m_propertyMap = new (std::nothrow) PropertyMap(kPropertyMapListingSlots);
        return obj->m_propertyMap != nullptr;
    }
    if (map->Count() == 0 && map->SlotCount() < kPropertyMapListingSlots) map->ClearTo(kPropertyMapListingSlots);
    return map->SlotCount() >= kPropertyMapListingSlots || map->Count() != 0;
}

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
