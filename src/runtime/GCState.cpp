// The write barrier, the gray queue, generation bookkeeping and the deferred-release record.
// The barrier keeps the generational invariant: when an older container comes to hold a younger
// object, that object is remembered by its generation (a root of the next young collection), and
// the container by every generation in between.
#include "runtime/GCState.h"

#include "runtime/GCIncremental.h"

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"

GCState g_GC;

void GCGeneration::Remember(KQObjectBase* obj) {
    if (remembered.SlotCount() < 16) remembered.Init(16);
    remembered.Insert(obj, obj);
    obj->m_flags |= OBJFLAG_REMEMBERED;
}

void GCGeneration::Forget(KQObjectBase* obj) {
    if (remembered.Count() != 0) remembered.Delete(obj);
    if (joining.Count() != 0) joining.Delete(obj);
}

int32_t GCGeneration::JoinSome(int32_t limit) {
    int32_t moved = 0;
    if (joining.Count() != 0 && remembered.SlotCount() < 16) remembered.Init(16);
    // Taken at the cursor and deleted there: a deletion shifts the entries after it back into
    // the slot, never below it, and every slot below the cursor is already empty, so neither this
    // walk nor a Forget meanwhile can carry an entry past the cursor unseen.
    const uint32_t slots = joining.SlotCount();
    while (joining.Count() != 0 && moved < limit) {
        if (joinCursor >= slots) joinCursor = 0;  // never needed; keeps the walk finite regardless
        const auto& slot = joining.SlotAt(joinCursor);
        if (slot.hash == 0) {
            ++joinCursor;
            continue;
        }
        KQObjectBase* obj = slot.key;
        remembered.Insert(obj, obj);
        joining.Delete(obj);
        ++moved;
    }
    // A drained table keeps its block (every slot is empty again): promotion hands it on.
    if (joining.Count() == 0) joinCursor = 0;
    return moved;
}

void GCGeneration::Clear() {
    remembered.Init(16);
    joining.Init(16);
    joinCursor = 0;
    slotLow = 0x7FFFFFFF;
    slotHigh = -1;
    baselineLive = 0;
    lastLive = 0;
    baselineRate = 4096.0f;
    baselineAge = 0;
    lastAge = 0;
    baselineGeneration = 0;
}

void GCGeneration_NoteSlot(int32_t generation, int32_t slot) {
    if (generation < 0 || generation >= kGCGenerations) return;
    GCGeneration& g = g_GC.generations[generation];
    if (slot < g.slotLow) g.slotLow = slot;
    if (slot > g.slotHigh) g.slotHigh = slot;
}

void GCNoteNewObject(int32_t generation, int32_t slot) {
    GCGeneration_NoteSlot(generation, slot);
    // Made while a collection is under way: alive for it. Its bit keeps the sweep off the slot
    // (which may be one this sweep freed a moment ago), and the write barrier treats it as a
    // marked container, so whatever it comes to hold is queued.
    if (!g_GC.collecting) return;
    if (slot >= g_GC.sweepLow && slot < g_GC.sweepHigh && slot < g_GC.markWords * 32)
        g_GC.markBits[slot >> 5] |= 1u << (slot & 31);
    // Marked in this epoch too: the barrier and the marking then pass it by instead of tracing
    // it (everything stored into it passes the barrier, which queues what needs marking).
    g_ObjectTable.objects[slot]->m_markEpoch = g_GC.markEpoch;
}

namespace {
inline bool InWindow(int32_t slot) { return slot >= g_GC.sweepLow && slot < g_GC.sweepHigh; }
inline bool MarkedNow(const KQObjectBase* o) { return o->m_markEpoch >= g_GC.markEpoch; }
// Made since the collection under way started (the epoch rises when one starts).
inline bool MadeNow(const KQObjectBase* o) { return o->m_creationEpoch == g_GC.markEpoch; }
}  // namespace

void GCMarkObject(KQObjectBase* obj, bool force) {
    if (!obj) return;
    if (obj->m_flags & OBJFLAG_GRAY) return;
    if (obj->m_markEpoch == g_GC.markEpoch) return;
    if (!force && obj->Generation() > g_GC.collectedGeneration) return;
    if (g_GC.grayCount == g_GC.grayCapacity) {
        int32_t cap = g_GC.grayCapacity ? g_GC.grayCapacity * 2 : 1;
        auto* grown = static_cast<GCState::GrayEntry*>(
            MemRealloc(g_GC.grayStack, uint64_t(cap) * sizeof(GCState::GrayEntry), MEM_SITE));
        if (!grown) return;
        g_GC.grayStack = grown;
        g_GC.grayCapacity = cap;
    }
    obj->m_flags |= OBJFLAG_GRAY;
    g_GC.grayStack[g_GC.grayCount++] = {obj, 0, uint8_t(force ? 1 : 0)};
}

// ---- the rest of large arrays, waiting to be marked ----

namespace {
struct ArrayItems {
    KQObjectBase* array;
    int32_t from;
};
ArrayItems* s_arrayItems = nullptr;
int32_t s_arrayItemsCount = 0;
int32_t s_arrayItemsCapacity = 0;
}  // namespace

void GCQueueArrayItems(KQObjectBase* array, int32_t from) {
    if (s_arrayItemsCount == s_arrayItemsCapacity) {
        int32_t cap = s_arrayItemsCapacity ? s_arrayItemsCapacity * 2 : 8;
        auto* grown = static_cast<ArrayItems*>(MemRealloc(s_arrayItems, uint64_t(cap) * sizeof(ArrayItems), MEM_SITE));
        if (!grown) {
            // Without room the items are marked now: an unmarked item must never be left.
            GCMarkArrayItems(array, from, INT32_MAX);
            return;
        }
        s_arrayItems = grown;
        s_arrayItemsCapacity = cap;
    }
    array->m_flags |= OBJFLAG_GRAY;
    s_arrayItems[s_arrayItemsCount++] = {array, from};
}

bool GCTakeArrayItems(KQObjectBase** array, int32_t* from) {
    if (s_arrayItemsCount == 0) return false;
    const ArrayItems& e = s_arrayItems[--s_arrayItemsCount];
    *array = e.array;
    *from = e.from;
    return true;
}

bool GCArrayItemsPending() { return s_arrayItemsCount > 0; }

void GCForgetArrayItems(KQObjectBase* array) {
    for (int32_t i = s_arrayItemsCount - 1; i >= 0; --i) {
        if (s_arrayItems[i].array != array) continue;
        s_arrayItems[i] = s_arrayItems[--s_arrayItemsCount];
    }
}

void GCClearArrayItems() {
    for (int32_t i = 0; i < s_arrayItemsCount; ++i) s_arrayItems[i].array->m_flags &= ~OBJFLAG_GRAY;
    s_arrayItemsCount = 0;
}

void GCForgetGray(KQObjectBase* obj) {
    if (!obj || !(obj->m_flags & OBJFLAG_GRAY)) return;
    obj->m_flags &= ~OBJFLAG_GRAY;
    GCForgetArrayItems(obj);
    for (int32_t i = g_GC.grayCount - 1; i >= g_GC.grayPosition; --i) {
        if (g_GC.grayStack[i].obj == obj) g_GC.grayStack[i].obj = nullptr;
    }
}

void GCResetGrayStack() {
    for (int32_t i = g_GC.grayPosition; i < g_GC.grayCount; ++i) {
        if (KQObjectBase* o = g_GC.grayStack[i].obj) o->m_flags &= ~OBJFLAG_GRAY;
    }
    g_GC.grayCount = 0;
    g_GC.grayPosition = 0;
    if (g_GC.pendingRoots.Count() != 0) g_GC.pendingRoots.Clear();
    g_GC.pendingCursor = 0;
    g_GC.rootsToTake = false;
    GCClearArrayItems();
}

void GCMarkValue(const RValue* v) {
    if (RValue_IsTracedKind(v->kind) && v->pObj) GCMarkObject(v->pObj, false);
}

void GCWriteBarrier(KQObjectBase* c, KQObjectBase* o) {
    if (!c || !o) return;
    const int32_t og = o->Generation();
    const int32_t cg = c->Generation();
    bool queued = false;
    if (g_GC.collecting && InWindow(o->m_tableSlot) && !MarkedNow(o) && og <= g_GC.collectedGeneration) {
        // A container that this collection will not trace (marked already, made during it, or
        // outside its window) hands the object to the marking now.
        if (MarkedNow(c) || MadeNow(c) || !InWindow(c->m_tableSlot)) {
            GCMarkObject(o, false);
            queued = true;
        }
    }
    if (og >= cg) return;
    if (og >= 0 && og < kGCGenerations) g_GC.generations[og].Remember(o);
    if (g_GC.collecting && !queued && InWindow(o->m_tableSlot) && !MarkedNow(o) && og <= g_GC.collectedGeneration) {
        GCMarkObject(o, false);
    }
    for (int32_t g = og + 1; g < cg && g < kGCGenerations; ++g) {
        if (g >= 0) g_GC.generations[g].Remember(c);
    }
}

void GCRemoveFromRememberedSets(KQObjectBase* obj) {
    // Every script call's locals and every dead object pass here: one never remembered needs
    // no hashing at all.
    if (!(obj->m_flags & OBJFLAG_REMEMBERED)) return;
    if (g_GC.pendingRoots.Count() != 0) g_GC.pendingRoots.Delete(obj);
    const int32_t own = obj->Generation();
    for (int32_t g = 0; g <= own && g < kGCGenerations; ++g) g_GC.generations[g].Forget(obj);
    obj->m_flags &= ~OBJFLAG_REMEMBERED;
}

// ---- deferred-release record ----

namespace {
template <typename T>
bool GrowArray(T*& p, int32_t& capacity) {
    int32_t cap = capacity ? capacity * 2 : 1;
    auto* grown = static_cast<T*>(MemRealloc(p, uint64_t(cap) * sizeof(T), MEM_SITE));
    if (!grown) return false;
    p = grown;
    capacity = cap;
    return true;
}
}  // namespace

void GCDeferredRelease::AddCell(RValue* cell) {
    // Without room the cell is lost to the pool (16 bytes), never handed out twice.
    if (cellCount == cellCapacity && !GrowArray(cells, cellCapacity)) return;
    cells[cellCount++] = cell;
}

void GCDeferredRelease::AddRelease(RValue* value, bool recycle) {
    if (releaseCount == releaseCapacity) {
        int32_t cap = releaseCapacity;
        if (!GrowArray(releases, cap)) return;
        int32_t cap2 = releaseCapacity;
        if (!GrowArray(recycleCell, cap2)) return;
        releaseCapacity = cap;
    }
    releases[releaseCount] = value;
    recycleCell[releaseCount] = recycle ? 1 : 0;
    ++releaseCount;
}

void GCDeferredRelease::AddArray(KQObjectBase* array) {
    if (arrayCount == arrayCapacity && !GrowArray(arrays, arrayCapacity)) return;
    arrays[arrayCount++] = array;
}

void GCDeferredRelease::AddBlock(void* block) {
    if (blockCount == blockCapacity && !GrowArray(blocks, blockCapacity)) {
        // Better a leaked block than one freed under values still waiting for release.
        return;
    }
    blocks[blockCount++] = block;
}

void GCDeferredRelease::Process() {
    for (int32_t i = releaseCount - 1; i >= 0; --i) {
        RValue* v = releases[i];
        uint32_t k = RValue_Kind(v);
        if (k == VALUE_ARRAY || k == VALUE_STRING) {
            RValue_Free(v);
        } else if (g_DebugConsole) {
            g_DebugConsole->Output("Invalid rval found in decref list\n");
        }
        v->v64 = 0;
        v->flags = 0;
        v->kind = VALUE_UNSET;
        if (recycleCell[i]) AddCell(v);
    }
    releaseCount = 0;
    for (int32_t i = arrayCount - 1; i >= 0; --i) {
        if (arrays[i]) {
            delete arrays[i];
        } else if (g_DebugConsole) {
            g_DebugConsole->Output("NULL array found in free list\n");
        }
    }
    arrayCount = 0;
    for (int32_t i = 0; i < blockCount; ++i) MemFree(blocks[i]);
    blockCount = 0;
    // The released cells join the pool as an array of addresses, without touching a cell; the
    // allocations that take them fetch each one a few allocations ahead.
    FreePropertyCellArray(cells, uint32_t(cellCount));
    cellCount = 0;
}

void GCDeferredRelease::Destroy() {
    Process();
    MemFree(releases);
    MemFree(recycleCell);
    MemFree(arrays);
    MemFree(blocks);
    MemFree(cells);
    cells = nullptr;
    cellCapacity = 0;
    releases = nullptr;
    recycleCell = nullptr;
    arrays = nullptr;
    blocks = nullptr;
    releaseCapacity = arrayCapacity = blockCapacity = 0;
}
