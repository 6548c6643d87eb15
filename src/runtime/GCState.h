// The collector's shared state as the object model sees it: epochs, generations with their
// remembered sets and slot ranges, the sweep window, the gray queue and the deferred-release record
// that the collector thread fills. The write barrier lives here; the collection itself (marking
// steps, sweep, the thread) is built on top of this state. Main thread only, except that a
// deferred record is written by the collector thread and read back on the main thread.
#pragma once

#include <cstdint>

#include "platform/Hash.h"
#include "runtime/GCObjectSet.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RValue.h"

inline constexpr int kGCGenerations = 5;

struct GCGeneration {
    GCObjectSet remembered;
    // A younger generation's set that promotion handed over whole: its members belong to this
    // generation's set and move into `remembered` a part per step (JoinSome), so that promotion
    // never inserts a whole set at once. Members below joinCursor have moved.
    GCObjectSet joining;
    uint32_t joinCursor = 0;
    // Roots named by the engine for the collection under way (rebuilt at every step).
    KQObjectBase** rootList = nullptr;
    int32_t rootCount = 0;
    int32_t rootCapacity = 0;
    int32_t index = 0;
    int32_t slotLow = 0x7FFFFFFF;  // lowest and highest table slot of its objects
    int32_t slotHigh = -1;
    int32_t lastCollection = -1;  // step counter of the last collection with this as the oldest
    // Escalation figures: baseline live A, first freed B, last live C, last freed D, rate E.
    int32_t baselineLive = 0;
    int32_t firstFreed = 0;
    int32_t lastLive = 0;
    int32_t lastFreed = 0;
    float baselineRate = 4096.0f;
    int32_t baselineGeneration = 0;
    int64_t time = 0;  // F: microseconds spent in its last collection

    void Remember(KQObjectBase* obj);
    void Clear();
    // Membership and size over both tables.
    bool Contains(KQObjectBase* obj) const { return remembered.Contains(obj) || joining.Contains(obj); }
    uint32_t MemberCount() const { return remembered.Count() + joining.Count(); }
    void Forget(KQObjectBase* obj);
    // Moves up to `limit` members of the joining set into the remembered one; the number moved.
    int32_t JoinSome(int32_t limit);
    void JoinAll() { JoinSome(INT32_MAX); }
};

struct GCState {
    uint32_t markEpoch = 1;
    int32_t collectedGeneration = 5;  // outside collections every object may be marked
    bool forceMark = false;
    bool collecting = false;       // a collection is under way (marking or sweeping unfinished)
    // The sweep of the collection under way, spread over frames like the marking: the next
    // bitmap word to sweep.
    bool sweeping = false;
    int32_t sweepWord = 0;
    int32_t liveAfterStep = -1;  // the table's live count when the last step returned
    int32_t sweepLow = 0;          // sweep window, low inclusive, high exclusive
    int32_t sweepHigh = 0;
    int32_t newObjectGeneration = 0;  // 4 while the data file loads
    int32_t markedCount = 0;
    GCGeneration generations[kGCGenerations];

    struct GrayEntry {
        KQObjectBase* obj;
        uint8_t zero;
        uint8_t force;
    };
    GrayEntry* grayStack = nullptr;
    int32_t grayCount = 0;
    int32_t grayCapacity = 0;
    int32_t grayPosition = 0;  // entries below it have been marked
    // The remembered set a collection started from, its members not yet queued: queued a part
    // at a time by the marking (an old generation's set of tens of thousands of cold objects
    // would otherwise stall the step that starts the collection) from the cursor on. A list of
    // the members (the set's in its slot order, then those still joining it), 8 bytes a member
    // where a copy of the set's slots took 8 bytes a slot (two to five slots a member), kept at
    // its size unless sixteen times what the recent takes needed (TakeRememberedRoots). An object
    // that leaves the remembered sets meanwhile (freed) goes into pendingGone, and its entry is
    // passed by: the address may hold another object by the time the cursor reaches it.
    KQObjectBase** pendingRoots = nullptr;
    uint32_t pendingCount = 0;
    uint32_t pendingCapacity = 0;
    uint32_t pendingCursor = 0;
    GCObjectSet pendingGone;
    // The remembered set is yet to be listed in pendingRoots (TakeRememberedRoots, by the
    // marking's next run).
    bool rootsToTake = false;
    // Stamp of the objects' notes of their remembered-set memberships (OBJFLAG_IN_SET): a note
    // made under another stamp is void. Never 0.
    uint8_t rememberStamp = 1;

    // The collection under way (valid while `collecting`).
    int32_t collectionGeneration = 0;
    // One bit per table slot, set when the object in it is marked this collection.
    uint32_t* markBits = nullptr;
    int32_t markWords = 0;

    // Step state.
    int32_t target = 0;          // oldest generation of the next automatic collection (0..3)
    int32_t stepCounter = 0;     // raised after every completed step
    int32_t lastTarget = 0;
    int32_t previousObjectCount = -1;
    float smoothedGrowth = 0.0f;

    // Settings.
    bool automatic = true;          // off with "-headless"; gc_enable
    bool collectRequested = false;  // gc_collect
    bool multithreadRelease = true; // debug_event "MultithreadGCOn"/"MultithreadGCOff"
    bool threadInUse = false;       // follows multithreadRelease per collection
    int64_t budget = 100;           // microseconds of marking per automatic step
    bool collectedThisFrame = false;
    bool headless = false;
};
extern GCState g_GC;

inline int32_t GCNewObjectGeneration() { return g_GC.newObjectGeneration; }
// Members of the remembered set the collection started from are still to be queued (some may
// turn out freed).
inline bool GCPendingRootsLeft() { return g_GC.pendingCursor < g_GC.pendingCount; }
// The object waits in that list, not freed since (a walk of the list: for checks).
bool GCPendingRootWaits(const KQObjectBase* obj);
// Asks for an object's whole header ahead of its release (or of a remembered root's queueing):
// its first two cache lines.
inline void GCPrefetchObject(const KQObjectBase* obj, bool forWriting) {
    const char* p = reinterpret_cast<const char*>(obj);
    if (forWriting) {
        __builtin_prefetch(p, 1);
        __builtin_prefetch(p + 64, 1);
    } else {
        __builtin_prefetch(p);
        __builtin_prefetch(p + 64);
    }
}
// Asks for what the marking and the queueing rules read of an object, its first 64 bytes: one
// cache line for an object that starts one (every function, every other 96-byte object), two
// for one that starts halfway.
inline void GCPrefetchMarkedFields(const KQObjectBase* obj) {
    const char* p = reinterpret_cast<const char*>(obj);
    __builtin_prefetch(p, 1);
    __builtin_prefetch(p + 63, 1);
}
void GCGeneration_NoteSlot(int32_t generation, int32_t slot);
// GCNoteNewObject's part while a collection is under way.
void GCNoteNewObjectWhileCollecting(int32_t slot);
// A new object entered the table at this slot: its generation's slot range widens, and while a
// collection is under way it enters unmarked during the marking and marked once the marking ended.
inline void GCNoteNewObject(int32_t generation, int32_t slot) {
    if (uint32_t(generation) < uint32_t(kGCGenerations)) {
        GCGeneration& g = g_GC.generations[generation];
        if (slot < g.slotLow) g.slotLow = slot;
        if (slot > g.slotHigh) g.slotHigh = slot;
    }
    if (g_GC.collecting) GCNoteNewObjectWhileCollecting(slot);
}
// Room for one more gray entry: the entries already marked move down, or the queue grows; false
// when memory ran out.
bool GCGrowGrayQueue();
// The queueing rules proper (the object's header is read here): an object already gray, marked
// in this collection, or older than the collection (unless forced) is passed by; any other
// becomes gray and joins the queue.
inline void GCQueueNow(KQObjectBase* obj, bool force) {
    if (obj->m_flags & OBJFLAG_GRAY) return;
    if (obj->m_markEpoch == g_GC.markEpoch) return;
    // Every object is of generation 4 or younger: a collection of generation 4 needs no look at
    // the generation byte (a miss of its own in a large table).
    if (!force && g_GC.collectedGeneration < kGCGenerations - 1 &&
        obj->Generation() > g_GC.collectedGeneration)
        return;
    if (g_GC.grayCount == g_GC.grayCapacity && !GCGrowGrayQueue()) [[unlikely]]
        return;
    obj->m_flags |= OBJFLAG_GRAY;
    g_GC.grayStack[g_GC.grayCount++] = {obj, 0, uint8_t(force ? 1 : 0)};
}
// The marking's queueing window: while it is open, GCMarkObject asks for the object's header
// and applies the rules to it only a few queueings later (in the same order), so that the misses
// on the headers of the objects a marked object holds overlap instead of following one another.
// Whoever drains the queue opens it and closes it before anything else may look at the queue;
// an object waiting in the window is not yet gray, so a drain flushes the window (into the queue)
// whenever it finds the queue empty.
inline constexpr uint32_t kGCQueueWindow = 64;
struct GCQueueWindow {
    GCState::GrayEntry entries[kGCQueueWindow];
    uint32_t first = 0;  // the oldest entry
    uint32_t count = 0;
    bool open = false;
};
extern GCQueueWindow g_GCQueueWindow;
// GCQueueNow of an entry leaving the window, its header line now in the cache. The marking reads
// an object about as many entries after its queueing as the queue then holds (a chunk of a large
// array's items, then what those hold: thousands of entries), while its own prefetch stages ask
// for what lies beyond the header only a few dozen entries ahead. What the header names is asked
// for here as well, so that those misses start as early as the header's and have come in (to the
// second-level cache at least) when the marking's stages ask again: a function's second line
// (scope, bound self, static prototype) and a struct's map record.
// Only for an object the rules queued (gray now; an object gray already was asked for then).
__attribute__((always_inline)) inline void GCQueueLeavingWindow(KQObjectBase* obj, bool force) {
    GCQueueNow(obj, force);
    if (!(obj->m_flags & OBJFLAG_GRAY)) return;
    if (obj->m_objectKind == OBJECT_KIND_FUNCTION)
        __builtin_prefetch(reinterpret_cast<const char*>(obj) + 64);
    else if (const PropertyMap* map = obj->m_propertyMap)
        __builtin_prefetch(map);
}
// GCMarkObject's part for an object: straight into the queue, or through the window while it
// is open. Inline: the marking queues every member, prototype and item it reads, and a call per
// queueing cost more instructions than the queueing itself. GCQueueObject is the same, left to the
// compiler's choice; the marking's own loops take this one (GCC left GCQueueObject a call from
// the marking loop, with the loop's registers saved and restored around it).
__attribute__((always_inline)) inline void GCQueueObjectInline(KQObjectBase* obj, bool force) {
    GCQueueWindow& w = g_GCQueueWindow;
    if (!w.open) {
        GCQueueNow(obj, force);
        return;
    }
    // The line of the header the rules read (flags, epoch, table slot) is asked for now and read
    // kGCQueueWindow queueings later, by when it has come in.
    __builtin_prefetch(&obj->m_flags, 1);
    static_assert((kGCQueueWindow & (kGCQueueWindow - 1)) == 0, "the window's positions wrap by a mask");
    const GCState::GrayEntry entry{obj, 0, uint8_t(force ? 1 : 0)};
    if (w.count == kGCQueueWindow) {
        const GCState::GrayEntry out = w.entries[w.first];
        w.entries[w.first] = entry;
        w.first = (w.first + 1) & (kGCQueueWindow - 1);
        GCQueueLeavingWindow(out.obj, out.force != 0);
        return;
    }
    w.entries[(w.first + w.count++) & (kGCQueueWindow - 1)] = entry;
}
inline void GCQueueObject(KQObjectBase* obj, bool force) { GCQueueObjectInline(obj, force); }
// Queues an object for marking (gray), see the collector's rules. The test for none inline: the
// marking passes every member, prototype and link it reads, many of them null.
inline void GCMarkObject(KQObjectBase* obj, bool force) {
    if (obj) GCQueueObject(obj, force);
}
inline void GCOpenQueueWindow() { g_GCQueueWindow.open = true; }
inline bool GCQueueWindowPending() { return g_GCQueueWindow.count != 0; }
void GCFlushQueueWindow();
void GCCloseQueueWindow();  // flushes it
// GCMarkObject of a struct, array or accessor value's object (inline: the marking calls it for
// every member and item it reads).
inline void GCMarkValue(const RValue* v) {
    if (RValue_IsTracedKind(v->kind) && v->pObj) GCMarkObject(v->pObj, false);
}
// GCMarkValue for the marking's own loops (GCQueueObjectInline).
__attribute__((always_inline)) inline void GCMarkValueInline(const RValue* v) {
    if (RValue_IsTracedKind(v->kind) && v->pObj) GCQueueObjectInline(v->pObj, false);
}
// Drops a gray entry for an object about to be freed outside a sweep (its pointer must not stay
// on the queue); nothing when the object is not gray.
void GCForgetGray(KQObjectBase* obj);
// Unprocessed entries lose their gray flag; the queue becomes empty.
void GCResetGrayStack();
// Removes the object from the remembered sets of generations 0 up to its own.
void GCRemoveFromRememberedSets(KQObjectBase* obj);
// Members moved between remembered sets, or left them, other than through Remember and Forget
// (promotion, a cleared set): every object's note of its memberships becomes void.
void GCRememberedSetsRearranged();

// Filled by the collector thread while it releases contents; processed on the main thread.
struct GCDeferredRelease {
    // Released cells, linked through themselves as they are released (the thread has just
    // written each one's kind): the pool takes the chain whole (see FreePropertyCellChain).
    PropertyCellChain cells;
    // Released cells that shells kept with their maps (PropertyMap_KeepCells): counted as freed
    // when the record is processed, as the chain's are.
    uint32_t keptCells = 0;
    RValue** releases = nullptr;  // values whose reference the main thread must drop
    uint8_t* recycleCell = nullptr;  // parallel: 1 = return the cell to the pool afterwards
    int32_t releaseCount = 0;
    int32_t releaseCapacity = 0;
    KQObjectBase** arrays = nullptr;  // arrays the main thread deletes
    int32_t arrayCount = 0;
    int32_t arrayCapacity = 0;
    // Slot arrays whose string and array values wait on the release list: freed after it.
    void** blocks = nullptr;
    int32_t blockCount = 0;
    int32_t blockCapacity = 0;

    void AddCell(RValue* cell) { cells.Add(cell); }
    void AddRelease(RValue* value, bool recycle) {
        if (releaseCount == releaseCapacity && !GrowReleases()) [[unlikely]]
            return;
        releases[releaseCount] = value;
        recycleCell[releaseCount] = recycle ? 1 : 0;
        ++releaseCount;
    }
    bool GrowReleases();
    void AddArray(KQObjectBase* array) {
        if (arrayCount == arrayCapacity && !GrowArrays()) [[unlikely]]
            return;
        arrays[arrayCount++] = array;
    }
    bool GrowArrays();
    void AddBlock(void* block);
    // Main thread: drops the references (last entry first), deletes the arrays (last first),
    // frees the held slot blocks and recycles the cells; leaves the record empty.
    void Process();
    void Destroy();
};
