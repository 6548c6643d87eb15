// The write barrier, the gray queue, generation bookkeeping and the deferred-release record.
// The barrier keeps the generational invariant: when an older container comes to hold a younger
// object, that object is remembered by its generation (a root of the next young collection), and
// the container by every generation in between.
#include "runtime/GCState.h"

#include <cstddef>
#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/GCBlock.h"
#include "runtime/GCIncremental.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"

GCState g_GC;

namespace {
// Doubles a growable list's room (from 1).
template <typename T>
bool GrowArray(T*& p, int32_t& capacity) {
    int32_t cap = capacity ? capacity * 2 : 1;
    auto* grown = GCBlock_ResizeTyped(p, uint64_t(capacity), uint64_t(cap));
    if (!grown) return false;
    p = grown;
    capacity = cap;
    return true;
}
}  // namespace

namespace {
// The generations' sets the object is known to be a member of (OBJFLAG_IN_SET bits): a subset of
// its memberships, empty when its note is void. Only objects in the table keep a note (the stamp
// walk below reaches them all).
inline uint32_t KnownSets(const KQObjectBase* obj) {
    return (obj->m_flags & OBJFLAG_REMEMBERED) && obj->m_rememberStamp == g_GC.rememberStamp
               ? obj->m_flags & OBJFLAG_IN_SETS
               : 0;
}

// Generation g's bit of the note, from g = 0 to 4.
inline uint32_t InSetBit(int32_t g) { return uint32_t(OBJFLAG_IN_SET) << g; }

// The generation whose set this is, or -1 for a set outside the collector's state.
int32_t GenerationOf(const GCGeneration* gen) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(gen);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&g_GC.generations[0]);
    if (at < first || at >= first + sizeof(g_GC.generations)) return -1;
    return int32_t((at - first) / sizeof(GCGeneration));
}
}  // namespace

namespace {
// Generation g's Remember, the note of it made.
inline void RememberIn(int32_t g, KQObjectBase* obj) {
    GCGeneration& gen = g_GC.generations[g];
    if (gen.remembered.SlotCount() < 16) gen.remembered.Init(16);
    const bool added = gen.remembered.Insert(obj);
    if (!added || obj->m_tableSlot < 0) {
        obj->m_flags |= OBJFLAG_REMEMBERED;
        return;
    }
    if (KnownSets(obj) == 0) {
        obj->m_flags &= ~uint32_t(OBJFLAG_IN_SETS);
        obj->m_rememberStamp = g_GC.rememberStamp;
    }
    obj->m_flags |= OBJFLAG_REMEMBERED | InSetBit(g);
}
}  // namespace

void GCGeneration::Remember(KQObjectBase* obj) {
    const int32_t g = GenerationOf(this);
    if (g >= 0) {
        RememberIn(g, obj);
        return;
    }
    if (remembered.SlotCount() < 16) remembered.Init(16);
    remembered.Insert(obj);
    obj->m_flags |= OBJFLAG_REMEMBERED;
}

void GCGeneration::Forget(KQObjectBase* obj) {
    if (remembered.Count() != 0) remembered.Delete(obj);
    if (joining.Count() != 0) joining.Delete(obj);
    const int32_t g = GenerationOf(this);
    if (g >= 0) obj->m_flags &= ~InSetBit(g);
}

void GCRememberedSetsRearranged() {
    if (++g_GC.rememberStamp != 0) return;
    // The stamp came round: notes made under its earlier turns must not come back to life.
    for (int32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        if (KQObjectBase* obj = g_ObjectTable.objects[s]) obj->m_rememberStamp = 0;
    }
    g_GC.rememberStamp = 1;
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
        KQObjectBase* obj = joining.SlotAt(joinCursor);
        if (!obj) {
            ++joinCursor;
            continue;
        }
        remembered.Insert(obj);
        joining.Delete(obj);
        ++moved;
    }
    // A drained table keeps its block (every slot is empty again): promotion hands it on.
    if (joining.Count() == 0) joinCursor = 0;
    return moved;
}

void GCGeneration::Clear() {
    GCRememberedSetsRearranged();
    remembered.Init(16);
    joining.Init(16);
    joinCursor = 0;
    slotLow = 0x7FFFFFFF;
    slotHigh = -1;
    baselineLive = 0;
    lastLive = 0;
    baselineRate = 4096.0f;
    baselineGeneration = 0;
}

void GCGeneration_NoteSlot(int32_t generation, int32_t slot) {
    if (generation < 0 || generation >= kGCGenerations) return;
    GCGeneration& g = g_GC.generations[generation];
    if (slot < g.slotLow) g.slotLow = slot;
    if (slot > g.slotHigh) g.slotHigh = slot;
}

void GCNoteNewObjectWhileCollecting(int32_t slot) {
    KQObjectBase* obj = g_ObjectTable.objects[slot];
    const bool inBitmap = slot >= g_GC.sweepLow && slot < g_GC.sweepHigh && slot < g_GC.markWords * 32;
    if (g_GC.collectedGeneration < kGCGenerations) {
        // Made while the marking is under way: unmarked, like every object the marking has not
        // reached yet, so that what dies young dies in this collection rather than the next. It
        // is found like them: the roots are named again when the marking ends, and a store of it
        // into a container the marking will not trace again passes the barrier, which queues it.
        // Its slot may be one an object marked in this collection left: the bit goes with it.
        if (inBitmap) g_GC.markBits[slot >> 5] &= ~(1u << (slot & 31));
        obj->m_markEpoch = 0;
        return;
    }
    // Made once the marking has ended (sweep, dispose calls): nothing traces it any more, so it
    // is alive for this collection. Its bit keeps the sweep off the slot (which may be one this
    // sweep freed a moment ago), and its epoch makes the barrier treat it as a marked container,
    // so whatever it comes to hold is queued.
    if (inBitmap) g_GC.markBits[slot >> 5] |= 1u << (slot & 31);
    obj->m_markEpoch = g_GC.markEpoch;
}

namespace {
inline bool InWindow(int32_t slot) { return slot >= g_GC.sweepLow && slot < g_GC.sweepHigh; }
inline bool MarkedNow(const KQObjectBase* o) { return o->m_markEpoch >= g_GC.markEpoch; }
}  // namespace

GCQueueWindow g_GCQueueWindow;

bool GCGrowGrayQueue() {
    if (g_GC.grayPosition > 0 && g_GC.grayPosition >= g_GC.grayCapacity / 2) {
        // The entries below the position are done: the rest moves down instead of the queue
        // growing, so that a collection of a million objects keeps a queue of about its widest
        // front (in the cache) rather than an entry per object it ever queued.
        const int32_t left = g_GC.grayCount - g_GC.grayPosition;
        std::memmove(g_GC.grayStack, g_GC.grayStack + g_GC.grayPosition,
                     size_t(left) * sizeof(GCState::GrayEntry));
        g_GC.grayCount = left;
        g_GC.grayPosition = 0;
        return true;
    }
    int32_t cap = g_GC.grayCapacity ? g_GC.grayCapacity * 2 : 1;
    auto* grown = GCBlock_ResizeTyped(g_GC.grayStack, uint64_t(g_GC.grayCapacity), uint64_t(cap));
    if (!grown) return false;
    g_GC.grayStack = grown;
    g_GC.grayCapacity = cap;
    return true;
}

void GCFlushQueueWindow() {
    // Taken out first: the rules never queue into the window, but an entry's test is the last
    // thing that reads it.
    GCQueueWindow& w = g_GCQueueWindow;
    while (w.count != 0) {
        const GCState::GrayEntry e = w.entries[w.first];
        w.first = (w.first + 1) % kGCQueueWindow;
        --w.count;
        GCQueueLeavingWindow(e.obj, e.force != 0);
    }
}

void GCCloseQueueWindow() {
    GCFlushQueueWindow();
    g_GCQueueWindow.open = false;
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
    if (s_arrayItemsCount == s_arrayItemsCapacity && !GrowArray(s_arrayItems, s_arrayItemsCapacity)) {
        // Without room the items are marked now: an unmarked item must never be left.
        GCMarkArrayItems(array, from, INT32_MAX);
        return;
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

bool GCPendingRootWaits(const KQObjectBase* obj) {
    if (g_GC.pendingGone.Contains(obj)) return false;
    for (uint32_t i = g_GC.pendingCursor; i < g_GC.pendingCount; ++i)
        if (g_GC.pendingRoots[i] == obj) return true;
    return false;
}

void GCResetGrayStack() {
    // Anything still in the window was never made gray: it is dropped with the queue.
    g_GCQueueWindow = GCQueueWindow{};
    for (int32_t i = g_GC.grayPosition; i < g_GC.grayCount; ++i) {
        if (KQObjectBase* o = g_GC.grayStack[i].obj) o->m_flags &= ~OBJFLAG_GRAY;
    }
    g_GC.grayCount = 0;
    g_GC.grayPosition = 0;
    g_GC.pendingCount = 0;
    g_GC.pendingCursor = 0;
    if (g_GC.pendingGone.Count() != 0) g_GC.pendingGone.Clear();
    g_GC.rootsToTake = false;
    GCClearArrayItems();
    GCClearCardScans();
}

// ---- cards of large arrays ----

namespace {
RefDynamicArrayOfRValue** s_cardArrays = nullptr;  // every array with a card table
int32_t s_cardArrayCount = 0;
int32_t s_cardArrayCapacity = 0;
// Scans of the collection under way: the array and its next card.
struct CardScan {
    RefDynamicArrayOfRValue* array;
    int32_t card;
};
CardScan* s_cardScans = nullptr;
int32_t s_cardScanCount = 0;
int32_t s_cardScanCapacity = 0;
int64_t s_cardsScanned = 0;


size_t CardTableBytes(int32_t count) { return offsetof(GCCardTable, cards) + size_t(count); }

// The array's table with at least `count` cards (new cards clean), made and listed when missing.
GCCardTable* CardsFor(RefDynamicArrayOfRValue* array, int32_t count) {
    GCCardTable* t = array->m_cards;
    if (t && t->count >= count) return t;
    const int32_t want = count > (array->m_itemCapacity + kCardItems - 1) >> kCardShift
                             ? count
                             : (array->m_itemCapacity + kCardItems - 1) >> kCardShift;
    if (!t && s_cardArrayCount == s_cardArrayCapacity && !GrowArray(s_cardArrays, s_cardArrayCapacity)) return nullptr;
    auto* grown = static_cast<GCCardTable*>(MemRealloc(t, CardTableBytes(want), MEM_SITE));
    if (!grown) return nullptr;
    const int32_t had = t ? grown->count : 0;
    std::memset(grown->cards + had, kCleanCard, size_t(want - had));
    grown->count = want;
    if (!t) {
        grown->youngest = kCleanCard;
        grown->listIndex = s_cardArrayCount;
        s_cardArrays[s_cardArrayCount++] = array;
        array->m_flags |= OBJFLAG_CARDS;
    }
    array->m_cards = grown;
    return grown;
}
}  // namespace

bool GCNoteCard(RefDynamicArrayOfRValue* array, int32_t index, int32_t generation) {
    if (index < 0 || index >= array->m_length || array->m_length < kCardMinItems) return false;
    const int32_t card = index >> kCardShift;
    GCCardTable* t = CardsFor(array, card + 1);
    if (!t) return false;
    if (generation < t->cards[card]) t->cards[card] = uint8_t(generation);
    if (generation < t->youngest) t->youngest = uint8_t(generation);
    return true;
}

void GCNoteItemsMoved(RefDynamicArrayOfRValue* array, int32_t from, int32_t to) {
    GCCardTable* t = array->m_cards;
    if (!t || t->youngest == kCleanCard || to <= from) return;
    GCCardTable* grown = CardsFor(array, ((to - 1) >> kCardShift) + 1);
    if (!grown) {
        // Without room for the cards the moved elements' cards cannot be named: the array is
        // then remembered whole where any card says it holds something younger.
        const int32_t own = array->Generation();
        for (int32_t g = t->youngest + 1; g < own && g < kGCGenerations; ++g) g_GC.generations[g].Remember(array);
        return;
    }
    const int32_t last = (to - 1) >> kCardShift;
    for (int32_t c = from >> kCardShift; c <= last; ++c) {
        if (grown->youngest < grown->cards[c]) grown->cards[c] = grown->youngest;
    }
}

void GCDropCards(KQObjectBase* object) {
    if (!(object->m_flags & OBJFLAG_CARDS)) return;
    auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
    object->m_flags &= ~OBJFLAG_CARDS;
    if (GCCardTable* t = array->m_cards) {
        const int32_t i = t->listIndex;
        RefDynamicArrayOfRValue* moved = s_cardArrays[--s_cardArrayCount];
        s_cardArrays[i] = moved;
        moved->m_cards->listIndex = i;
        MemFree(t);
        array->m_cards = nullptr;
    }
    for (int32_t i = s_cardScanCount - 1; i >= 0; --i) {
        if (s_cardScans[i].array == array) s_cardScans[i] = s_cardScans[--s_cardScanCount];
    }
}

void GCQueueCardScans(int32_t k) {
    s_cardScanCount = 0;
    for (int32_t i = 0; i < s_cardArrayCount; ++i) {
        RefDynamicArrayOfRValue* array = s_cardArrays[i];
        if (array->m_cards->youngest >= k || array->Generation() <= k) continue;
        if (s_cardScanCount == s_cardScanCapacity && !GrowArray(s_cardScans, s_cardScanCapacity)) {
            // Without room to queue the scan the whole array is marked as a root.
            GCMarkObject(array, true);
            continue;
        }
        s_cardScans[s_cardScanCount++] = CardScan{array, 0};
    }
}

bool GCCardScansPending() { return s_cardScanCount > 0; }

void GCClearCardScans() { s_cardScanCount = 0; }

int64_t GCCardsScanned() { return s_cardsScanned; }

int32_t GCScanSomeCards(int32_t k, int32_t items) {
    int32_t passed = 0;
    while (s_cardScanCount > 0 && passed < items) {
        CardScan& scan = s_cardScans[s_cardScanCount - 1];
        RefDynamicArrayOfRValue* array = scan.array;
        GCCardTable* t = array->m_cards;
        const int32_t own = array->Generation();
        // The length and the items are read afresh: the script may have changed them since the
        // scan's last part (what it stored meanwhile passed the barrier and was queued).
        const int32_t cards = t->count < ((array->m_length + kCardItems - 1) >> kCardShift)
                                  ? t->count
                                  : (array->m_length + kCardItems - 1) >> kCardShift;
        while (scan.card < cards && passed < items) {
            const int32_t c = scan.card++;
            ++passed;
            if (t->cards[c] >= k) continue;
            ++s_cardsScanned;
            const RValue* item = array->m_items + (c << kCardShift);
            const int32_t end = (c + 1) << kCardShift < array->m_length ? kCardItems : array->m_length - (c << kCardShift);
            // The youngest generation an element has now: promotion, when this collection ends
            // with one, raises the cards with the elements (GCPromoteCards). A collection given up
            // before its end promotes nothing, so the cards must not count on it.
            int32_t youngest = kCleanCard;
            constexpr int32_t kAhead = 16;
            for (int32_t i = 0; i < end; ++i) {
                if (i + kAhead < end && RValue_IsTracedKind(item[i + kAhead].kind) && item[i + kAhead].pObj)
                    GCPrefetchMarkedFields(item[i + kAhead].pObj);
                if (!RValue_IsTracedKind(item[i].kind) || !item[i].pObj) continue;
                GCMarkObject(item[i].pObj, false);
                const int32_t g = item[i].pObj->Generation();
                if (g < youngest) youngest = g;
            }
            passed += end;
            // Clean unless some generation between the element's and the array's is left for
            // a collection to need the card.
            t->cards[c] = youngest + 1 < own ? uint8_t(youngest) : kCleanCard;
        }
        if (scan.card >= cards) {
            uint8_t least = kCleanCard;
            for (int32_t c = 0; c < t->count; ++c) least = t->cards[c] < least ? t->cards[c] : least;
            t->youngest = least;
            --s_cardScanCount;
        }
    }
    return passed;
}

void GCPromoteCards(int32_t below) {
    for (int32_t i = 0; i < s_cardArrayCount; ++i) {
        RefDynamicArrayOfRValue* array = s_cardArrays[i];
        GCCardTable* t = array->m_cards;
        if (t->youngest >= below) continue;
        const int32_t own = array->Generation();  // after the promotion
        uint8_t least = kCleanCard;
        for (int32_t c = 0; c < t->count; ++c) {
            int32_t v = t->cards[c];
            if (v == kCleanCard) continue;
            if (v < below) ++v;
            t->cards[c] = v + 1 < own ? uint8_t(v) : kCleanCard;
            if (t->cards[c] < least) least = t->cards[c];
        }
        t->youngest = least;
    }
}

void GCWriteBarrier(KQObjectBase* c, KQObjectBase* o) {
    if (!c || !o) return;
    const int32_t og = o->Generation();
    const int32_t cg = c->Generation();
    bool queued = false;
    if (g_GC.collecting && InWindow(o->m_tableSlot) && !MarkedNow(o) && og <= g_GC.collectedGeneration) {
        // A container that this collection will not trace (marked already, or outside its
        // window) hands the object to the marking now. One made during the marking is traced
        // when the marking reaches it, as any unmarked container is.
        if (MarkedNow(c) || !InWindow(c->m_tableSlot)) {
            GCMarkObject(o, false);
            queued = true;
        }
    }
    if (og >= cg) return;
    // A store into an owner whose object (and below, the owner itself) is already in the sets
    // it needs costs a test of its note instead of a set insert.
    if (og >= 0 && og < kGCGenerations && !(KnownSets(o) & InSetBit(og))) RememberIn(og, o);
    if (g_GC.collecting && !queued && InWindow(o->m_tableSlot) && !MarkedNow(o) && og <= g_GC.collectedGeneration) {
        GCMarkObject(o, false);
    }
    if (og + 1 >= cg) return;
    // An element of a large array: its card notes the store, and the array is not remembered.
    if (c == g_GCItemStore.array && g_GCItemStore.depth == g_GCRootCount && c->m_objectKind == OBJECT_KIND_ARRAY &&
        GCNoteCard(static_cast<RefDynamicArrayOfRValue*>(c), g_GCItemStore.index, og))
        return;
    const int32_t top = cg < kGCGenerations ? cg : kGCGenerations;
    const int32_t from = og + 1 > 0 ? og + 1 : 0;
    if (from >= top) return;
    const uint32_t need = InSetBit(top) - InSetBit(from);
    if ((KnownSets(c) & need) == need) return;
    for (int32_t g = from; g < top; ++g) RememberIn(g, c);
}

void GCRemoveFromRememberedSets(KQObjectBase* obj) {
    // Every script call's locals and every dead object pass here: one never remembered needs
    // no hashing at all.
    if (obj->m_flags & OBJFLAG_CARDS) GCDropCards(obj);
    if (!(obj->m_flags & OBJFLAG_REMEMBERED)) return;
    if (GCPendingRootsLeft()) g_GC.pendingGone.Insert(obj);
    const int32_t own = obj->Generation();
    for (int32_t g = 0; g <= own && g < kGCGenerations; ++g) g_GC.generations[g].Forget(obj);
    obj->m_flags &= ~OBJFLAG_REMEMBERED;
}

// ---- deferred-release record ----

bool GCDeferredRelease::GrowReleases() {
    int32_t cap = releaseCapacity;
    if (!GrowArray(releases, cap)) return false;
    int32_t cap2 = releaseCapacity;
    if (!GrowArray(recycleCell, cap2)) {
        // Both lists keep the one room their sizes are known by.
        if (auto* back = GCBlock_ResizeTyped(releases, uint64_t(cap), uint64_t(releaseCapacity)))
            releases = back;
        else
            releaseCapacity = 0;  // unreachable in practice: a shrink
        return false;
    }
    releaseCapacity = cap;
    return true;
}

bool GCDeferredRelease::GrowArrays() { return GrowArray(arrays, arrayCapacity); }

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
    // The released cells join the pool as a chain, without touching a cell; the allocations that
    // take them fetch each one a few allocations ahead.
    FreePropertyCellChain(&cells);
    g_PropertyCellFreeCount += keptCells;
    keptCells = 0;
}

void GCDeferredRelease::Destroy() {
    Process();
    GCBlock_FreeTyped(releases, uint64_t(releaseCapacity));
    GCBlock_FreeTyped(recycleCell, uint64_t(releaseCapacity));
    GCBlock_FreeTyped(arrays, uint64_t(arrayCapacity));
    GCBlock_FreeTyped(blocks, uint64_t(blockCapacity));
    releases = nullptr;
    recycleCell = nullptr;
    arrays = nullptr;
    blocks = nullptr;
    releaseCapacity = arrayCapacity = blockCapacity = 0;
}
