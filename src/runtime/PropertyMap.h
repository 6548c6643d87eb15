// Property maps and the property-cell pool. A map is a CHashTable from variable id to a pooled
// RValue cell; a cell keeps its address while it is in its map (callers may hold the pointer until
// the member is removed), because only the 16-byte slot records move when the map grows. Cells
// come from one process-wide pool with a free list, so members cost no heap call; pages are never
// returned. Main thread only, except the collector thread's releases into a deferred record.
#pragma once

#include <cstdint>

#include "platform/Hash.h"
#include "runtime/RValue.h"

// A struct's members are listed (names lists, struct text, JSON, enumeration, copies) in the slot
// order of a map of at least kPropertyMapListingSlots slots. A fresh map has fewer
// (kPropertyMapInitialSlots, room for three members): its members are listed as a map of the
// listing size with the same inserts would hold them, so the order a struct's members come in does
// not depend on the size its map started with. Entries of one home slot keep their order through
// every insert, deletion and growth (a small map grows in probe order), so that order is a matter
// of the members and the order they were made in alone.
inline constexpr uint32_t kPropertyMapListingSlots = 8;

class PropertyMap : public CHashTable<int32_t, RValue*> {
public:
    PropertyMap() = default;
    explicit PropertyMap(uint32_t slots) : CHashTable(slots) {}

    // As the table's, but a map smaller than the listing size grows in probe order.
    RValue** Insert(int32_t key, RValue* value) {
        GrowSmallForInsert();
        return CHashTable::Insert(key, value);
    }
    RValue** InsertAbsent(int32_t key, RValue* value) {
        GrowSmallForInsert();
        return CHashTable::InsertAbsent(key, value);
    }

    // The number of positions of the listing order: SlotCount(), at least the listing size.
    uint32_t ListingSlotCount() const {
        return SlotCount() < kPropertyMapListingSlots ? kPropertyMapListingSlots : SlotCount();
    }
    // A copy of the entry at a position of the listing order (its hash 0 where there is none).
    Slot ListedSlotAt(uint32_t position) const;
    // Calls fn(const Slot&) for every entry in listing order (a small map's entries as copies
    // taken before the first call).
    template <typename Fn>
    void ForEachListed(Fn&& fn) const {
        if (SlotCount() >= kPropertyMapListingSlots) {
            // Slot order, up to the last entry.
            uint32_t left = Count();
            for (const Slot *slot = Slots(), *end = slot + SlotCount(); slot != end && left != 0; ++slot)
                if (slot->hash) {
                    --left;
                    fn(*slot);
                }
            return;
        }
        Slot listed[kSmallMapMostSlots];
        const uint32_t count = ListSmall(listed);
        for (uint32_t i = 0; i < count; ++i) fn(listed[i]);
    }

private:
    void GrowSmallForInsert() {
        if (int32_t(Count()) > GrowThreshold() && SlotCount() < kPropertyMapListingSlots) GrowInProbeOrder();
    }
    static constexpr uint32_t kSmallMapMostSlots = kPropertyMapListingSlots / 2;
    // A map smaller than the listing size: copies of its entries (`entries`, in probe order), and
    // for each position of a map of the listing size the entry it would hold there (an index into
    // `entries`, -1 for none). Returns the entry count.
    uint32_t PlaceSmall(Slot entries[kSmallMapMostSlots], int8_t at[kPropertyMapListingSlots]) const;
    // Copies of a small map's entries in listing order; returns their count.
    uint32_t ListSmall(Slot listed[kSmallMapMostSlots]) const;
};
static_assert(sizeof(PropertyMap) == 32, "the map record is 32 bytes");

inline constexpr uint32_t kPropertyMapInitialSlots = 4;
// A recycled object keeps its emptied map while the map's array has room for at most this many
// slots (a struct of up to ten members), emptied back to the initial slot count.
inline constexpr uint32_t kPropertyMapKeptSlots = 16;

struct GCDeferredRelease;
class KQObjectBase;

// A cell whose kind is the given default, payload null, flags 0.
RValue* AllocPropertyCell();
// `count` cells at once, their contents left for the caller to write whole; false (none taken)
// when memory ran out.
bool AllocPropertyCells(RValue** cells, uint32_t count);
// Counts the cells handed back on the main thread. A holder of cached cell pointers (the
// interpreter's local-variable cache) compares it to notice that a cell may have been freed.
extern uint32_t g_PropertyCellFreeCount;

// The cell's value must already be released. With a deferred record the cell goes to that
// record's private list (collector thread), else to the pool's free list.
void FreePropertyCell(RValue* cell, GCDeferredRelease* deferred = nullptr);
// Released cells linked through themselves, the newest first: a free cell's first 8 bytes hold
// the next cell, its last 8 the cell kReadyAhead further on (null near the chain's end), so that
// whoever takes them asks for each a few takes ahead. Cells freed by the collector thread come in
// the order it released their objects, far apart: a plain linked list of them cost a miss per new
// member, and a list of their addresses cost 8 bytes a cell beside them. Add writes the cell, so
// it is called by the thread that owns the cell (the collector thread for the ones it released).
struct PropertyCellChain {
    static constexpr uint32_t kReadyAhead = 8;
    RValue* head = nullptr;
    RValue* tail = nullptr;
    uint32_t count = 0;
    RValue* recent[kReadyAhead] = {};  // the last cells added, by count modulo kReadyAhead

    void Add(RValue* cell);
};
// Gives the chain's cells, all made by AllocPropertyCell and released, to the pool at once, and
// leaves the chain empty. They are handed out when the pool's free list is empty, before a fresh
// page's cells, the chain's head first.
void FreePropertyCellChain(PropertyCellChain* chain);
// Bytes in cells not handed out (current page remainder and free list).
int64_t PropertyCellPool_FreeBytes();

// A recycled shell keeps the cells of its last life's members (their values released) with its
// emptied map, for its next life's members: most shells come back as structs of the same shape,
// whose cells then come from the slot array the next life reads anyway instead of one dependent
// load of the free list a member. The cells lie in the value fields of the array's first slots,
// their hashes 0, while the shell waits on a recycle list (kObjectFlagKeptCells in its flags
// marks it); they count as freed (g_PropertyCellFreeCount) from the release on. The most a map
// keeps:
inline constexpr uint32_t kPropertyMapKeptCells = 16;
// The shell's flag (a bit of KQObjectBase::m_flags beside the ObjectFlags).
inline constexpr uint32_t kObjectFlagKeptCells = 8;
// Writes `count` released cells (at most the array's capacity and kPropertyMapKeptCells) into
// the first slots of a map emptied by ClearTo. The thread that owns the shell calls it.
void PropertyMap_KeepCells(PropertyMap* map, RValue* const* cells, uint32_t count);
// Main thread, as a shell leaves its recycle list: its kept cells become the next cells handed
// out (before the pool's), and its slots are zero again, as an empty map's.
void PropertyMap_TakeKeptCells(PropertyMap* map);

// The map's cells for a fresh object.
PropertyMap* PropertyMap_Create();
// Gives an object without members a map of the listing size (false when memory ran out): for a
// maker that expects more members than a fresh map holds (a parsed JSON object), which then does
// not grow through the initial size. Members are listed alike either way.
bool PropertyMap_ReserveListingSize(KQObjectBase* obj);
// Releases every value and cell, then frees the map.
void PropertyMap_Destroy(PropertyMap* map);
