// Collector internals shared by the marking and the arrays: the split marking of large arrays.
// Runtime library only.
#pragma once

#include <cstdint>

#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"

class RefDynamicArrayOfRValue;

// GCMarkObject of a prototype. A prototype is shared by many objects and is marked early in a
// collection, so its header is in the cache and the test the queueing would make later is made
// now: it then takes no place in the queueing window, whose places are kept for the objects whose
// headers are still to come in.
inline void GCMarkPrototype(KQObjectBase* proto) {
    if (proto && proto->m_markEpoch != g_GC.markEpoch) GCMarkObject(proto, false);
}

// GCMarkValue of a method's bound self. The bound self is most often the struct whose member
// holds the method, marked shortly before the method (its header likely still in the cache), so
// the test the queueing would make later is made now, as for a prototype: a bound self marked
// already takes no place in the queueing window and is not read again when it leaves it.
inline void GCMarkBoundSelf(const RValue* v) {
    if (RValue_IsTracedKind(v->kind) && v->pObj && v->pObj->m_markEpoch != g_GC.markEpoch)
        GCMarkObject(v->pObj, false);
}

// Marks an object that is not yet marked in this collection (epoch, count, bit) and queues what
// it holds: a function's scope, bound self and static prototype, the prototype, the map's members
// (its slot records walked by index up to the last entry), the slot array and the weak references.
// Always inlined: GCC left it a call from the marking loop, where it runs for every struct and
// function marked.
__attribute__((always_inline)) inline void GCMarkAndTraceBaseObject(KQObjectBase* o, uint32_t* bitmap,
                                                                    int32_t bitmapBits) {
    o->m_markEpoch = g_GC.markEpoch;
    ++g_GC.markedCount;
    o->m_flags &= ~(OBJFLAG_DISPOSED | OBJFLAG_GRAY);
    const int32_t slot = o->m_tableSlot;
    if (bitmap && slot >= 0 && slot < bitmapBits) bitmap[slot >> 5] |= 1u << (slot & 31);
    if (o->m_objectKind == OBJECT_KIND_FUNCTION) {
        auto* fn = static_cast<CScriptRef*>(o);
        GCMarkValue(&fn->m_scope);
        GCMarkBoundSelf(&fn->m_boundSelf);
        GCMarkPrototype(fn->m_staticPrototype);
    }
    GCMarkPrototype(o->m_prototype);
    if (const PropertyMap* map = o->m_propertyMap) {
        const PropertyMap::Slot* slots = map->Slots();
        const uint32_t slotCount = map->SlotCount();
        uint32_t left = map->Count();
        for (uint32_t i = 0; i < slotCount && left != 0; ++i) {
            if (slots[i].hash == 0) continue;
            --left;
            GCMarkValueInline(slots[i].value);
        }
    }
    if (const RValue* values = o->m_slots) {
        const int32_t n = o->m_slotCapacity;
        for (int32_t i = 0; i < n; ++i) GCMarkValue(&values[i]);
    }
    if (const ObjectExtras* extras = o->m_extras) {
        for (int32_t i = 0; i < extras->weakRefCount; ++i) GCMarkObject(extras->weakRefs[i], false);
    }
}

// What KQObjectBase::Mark does, inline: unless the object is marked in this collection already,
// or older than it and not forced, it is marked and traced. False when it was not marked.
inline bool GCMarkBaseObject(KQObjectBase* o, bool force, uint32_t* bitmap, int32_t bitmapBits) {
    // The epoch first: it lies in the header line the queueing has read, where the generation is
    // a byte of the table elsewhere.
    if (o->m_markEpoch >= g_GC.markEpoch) return false;
    if (!force && g_GC.collectedGeneration < kGCGenerations - 1 && o->Generation() > g_GC.collectedGeneration)
        return false;
    GCMarkAndTraceBaseObject(o, bitmap, bitmapBits);
    return true;
}

// GCMarkBaseObject of a struct or function taken from the gray queue: the generation is not looked
// at again. Every entry came in through the queueing rules (GCQueueNow) of this collection, which
// refuse an object older than the collection unless forced, and the answer still holds when the
// entry is taken: an object's generation byte is written only when it enters the table (as it is
// made, before any container can hold it and queue it), when it leaves it (its generation reads 0
// from then on, which no collection refuses) and by promotion, which comes after the marking has
// ended. The epoch is tested again: a holder's own Mark may have marked the object directly while
// its entry waited. So the same objects are marked as with the full test: the tri-colour rule (no
// marked object holds an unmarked one unqueued) and the write barrier are untouched.
// The entry's gray flag is cleared either way.
inline bool GCMarkQueuedBaseObject(KQObjectBase* o, uint32_t* bitmap, int32_t bitmapBits) {
    if (o->m_markEpoch >= g_GC.markEpoch) {
        o->m_flags &= ~OBJFLAG_GRAY;
        return false;
    }
    GCMarkAndTraceBaseObject(o, bitmap, bitmapBits);
    return true;
}

// Items of an array marked at a time: a large array is marked a chunk per entry, so that the
// step's clock checks come between chunks and one array of a million items cannot stall a frame.
inline constexpr int32_t kArrayMarkChunk = 2048;

// Queues the items [from, from + count) of a marked array (clamped to its length) for marking;
// the rest waits as a continuation (the array stays gray meanwhile).
void GCMarkArrayItems(KQObjectBase* array, int32_t from, int32_t count);
// The continuations: queued, taken in turn by the marking, dropped for an array that is freed
// (GCForgetGray) or when the gray queue is reset.
void GCQueueArrayItems(KQObjectBase* array, int32_t from);
bool GCTakeArrayItems(KQObjectBase** array, int32_t* from);
bool GCArrayItemsPending();
void GCForgetArrayItems(KQObjectBase* array);
void GCClearArrayItems();

// The collector thread's part of GCMarkWhileIdle: marks, or sweeps once the marking is done,
// until nothing is left of that phase (true) or the clock passes the deadline (microseconds,
// TimeMicroseconds).
bool GCCollectOnThread(int64_t deadline);

// Remembered-set blocks up to this many slots (32 KB) are kept however empty (a walk of them is
// cheap; regrowing them every cycle cost fresh pages each time).
inline constexpr uint32_t kGCKeptSetSlots = 4096;
// Cuts a generation's remembered set to its members' size once its block is above kGCKeptSetSlots
// and sixteen times too large for them, and drops a drained joining set's block above that size.
void GCShrinkRememberedSet(GCGeneration& gen);

// ---- cards of large arrays ----
// A large array that is older than an object stored into it notes the store in the element's card
// (kCardItems elements) instead of being remembered whole: a card holds the youngest generation
// stored into it since it was last scanned. A collection of generation k scans, as roots, the cards
// whose generation is below k of the arrays older than k, and leaves each scanned card with the
// youngest generation its elements will have after the collection (clean when none is younger than
// the array can be collected without it). Stores the barrier cannot place (no element named) still
// remember the whole array.
inline constexpr int32_t kCardShift = 8;
inline constexpr int32_t kCardItems = 1 << kCardShift;
// Arrays shorter than this are remembered whole (rescanning them costs less than their cards).
inline constexpr int32_t kCardMinItems = 4 * kCardItems;
inline constexpr uint8_t kCleanCard = 0xFF;

struct GCCardTable {
    int32_t count;      // cards
    int32_t listIndex;  // in the list of carded arrays
    uint8_t youngest;   // the least of the cards (kCleanCard: every card clean)
    uint8_t cards[1];   // `count` of them
};

// The barrier's part for a store of an object of generation `generation` into element `index`:
// false when the array is too short for cards (or no table can be made), and the caller then
// remembers it whole.
bool GCNoteCard(RefDynamicArrayOfRValue* array, int32_t index, int32_t generation);
// The array dies: its table goes, and with it its place in the list and in the scans under way.
void GCDropCards(KQObjectBase* array);
// A collection of generation k starts: queues the carded arrays older than k that hold a card
// below k.
void GCQueueCardScans(int32_t k);
bool GCCardScansPending();
// Promotion raised the generations below `below` by one: so do the cards that name them (a card
// is cleaned once nothing younger than its array can be left in it).
void GCPromoteCards(int32_t below);
// Scans queued cards until about `items` elements are passed; the number passed.
int32_t GCScanSomeCards(int32_t k, int32_t items);
void GCClearCardScans();
// Cards scanned since start-up (a card of a table, once per collection that scans it).
int64_t GCCardsScanned();
