// The collection itself: the per-frame step with its escalation rules, incremental marking under
// a microsecond budget, the dispose pass, the sweep of the young generations' slot window with the
// hand-over to the collector thread, promotion (a generation byte per table slot rises; nothing
// moves), and the statistics the next-target rule reads. Invariants kept across frames while a
// collection is under way: an object made during its marking enters unmarked, as the objects the
// marking has not reached are (so the young that die meanwhile die in it), and one made after the
// marking ended enters marked (its slot may be one the sweep just freed); every store into a
// container the collection will not trace (marked, or outside the window) queues an unmarked
// in-window object (the write barrier), and the marking ends only after the engine's roots are
// named again, so marking stays complete and the sweep never takes a live object.
#include "runtime/GC.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "runtime/GCBlock.h"
#include "runtime/GCIncremental.h"
#include "runtime/GCState.h"
#include "runtime/GCThread.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
// Garbage arrays of the running synchronous sweep (kept between collections to reuse its storage).
std::vector<RefDynamicArrayOfRValue*> s_doomedArrays;
}  // namespace

KQObjectBase* g_pGlobalObject = nullptr;

namespace {

// Tuning constants of the next-target rule and the marking budget.
constexpr float kRatioLimit = 2.0f;
constexpr int32_t kSmallLiveLimit = 200;
constexpr int64_t kFastTimeLimit = 500;
constexpr float kFreedPerLiveLimit = 4.0f;
constexpr float kRelativeRateLimit = 0.5f;
constexpr float kRateGrowth = 1.1f;
constexpr float kTimeRatioLimit = 2.0f;
constexpr int32_t kDrainCheckInterval = 32;
// What a chunk of array items counts for against the step's minimum, in objects (most items of
// a large old array are refused at a glance).
constexpr int32_t kArrayChunkWeight = 256;
constexpr float kGrowthFactor = 3.0f;
constexpr float kSmoothing = 0.02f;
constexpr float kInitialRate = 4096.0f;

struct Enumerator {
    GCRootEnumerator fn;
    void* context;
};
Enumerator* s_enumerators = nullptr;
int32_t s_enumeratorCount = 0;
int32_t s_enumeratorCapacity = 0;

void (*s_releaseHooks[32])();
int32_t s_releaseHookCount = 0;

double DefaultFrameRate() { return 30.0; }
double (*s_frameRateSource)() = DefaultFrameRate;

GCGeneration* s_rootTarget = nullptr;  // R while the enumerators run

inline bool BitSet(int32_t slot) {
    return slot >= 0 && slot < g_GC.markWords * 32 && ((g_GC.markBits[slot >> 5] >> (slot & 31)) & 1u);
}

void ResizeBitmap() {
    int32_t words = (g_ObjectTable.capacity + 31) / 32;
    if (words <= g_GC.markWords) return;
    auto* grown = GCBlock_ResizeTyped(g_GC.markBits, uint64_t(g_GC.markWords), uint64_t(words));
    if (!grown) return;  // marking then skips the bits of the new slots; nothing there is swept
    g_GC.markBits = grown;
    g_GC.markWords = words;
}

void ClearBitmap() {
    if (g_GC.markBits) std::memset(g_GC.markBits, 0, size_t(g_GC.markWords) * 4);
}

bool HasFunction(const RValue& fn) {
    uint32_t k = RValue_Kind(&fn);
    return k != VALUE_UNSET && k != VALUE_UNDEFINED;
}

void CallDispose(KQObjectBase* obj, RValue* fn) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    g_RuntimeServices.callFunction(&result, obj, fn, 0, nullptr);
    RValue_Free(&result);
}

// Arrays that die together release what they hold while all of them still exist, and only then
// go: an array's release of another dying array must never touch freed memory.
void FreeArraysTogether(std::vector<RefDynamicArrayOfRValue*>& arrays, bool keepSmallMap) {
    for (RefDynamicArrayOfRValue* array : arrays) array->ReleaseItems();
    for (RefDynamicArrayOfRValue* array : arrays) array->FreeNow(keepSmallMap);
    arrays.clear();
}

// The end of a sweep, finished or abandoned: the dead arrays go together; the hand-over list goes
// to the thread.
void FinishSweep() {
    FreeArraysTogether(s_doomedArrays, true);
    if (g_GC.threadInUse) GCHandOver_Publish();
    g_GC.sweeping = false;
}

void EndCollection() {
    // An abandoned sweep has released part of the window: that part is settled; the rest stays
    // in the table for the next collection to find again.
    if (g_GC.sweeping) FinishSweep();
    g_GC.collecting = false;
    g_GC.sweepLow = 0;
    g_GC.sweepHigh = 0;
    GCResetGrayStack();
}

// Whether any object can have a dispose function now. The member name is resolved once per
// collection: a game that never names one (most) then pays nothing per dead object, where the
// lookup by name for each of them cost more than the rest of its release.
bool DisposeNameExists() {
    if (!g_RuntimeGameRunning) return false;
    return VariableIdOf(g_RuntimeJSMode ? "dispose" : "@@Dispose@@") >= 0;
}

// Releases one dead object of the window (slot s), as the sweep rules say.
void SweepObject(KQObjectBase* obj, int32_t s, GCGeneration& R, bool disposeNames) {
    if (obj->m_tableSlot != s) {
        if (g_DebugConsole) g_DebugConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", obj->m_tableSlot, s);
        obj->m_tableSlot = s;  // so that leaving the table clears this slot
    }
    // Most of the dead were never remembered, carded or queued: their flags say so.
    if (obj->m_flags & (OBJFLAG_REMEMBERED | OBJFLAG_CARDS)) GCRemoveFromRememberedSets(obj);
    if (obj->m_flags & OBJFLAG_GRAY) GCForgetGray(obj);
    ++R.lastFreed;
    if (obj->m_objectKind == OBJECT_KIND_ARRAY && !g_GC.threadInUse) {
        // Freed after the sweep: an array dying with it may still hold it.
        s_doomedArrays.push_back(static_cast<RefDynamicArrayOfRValue*>(obj));
    } else if (obj->m_objectKind == OBJECT_KIND_FUNCTION || !g_GC.threadInUse) {
        obj->FreeNow(true);
    } else if (obj->m_flags & OBJFLAG_DISPOSED) {
        obj->PreFree();
        GCObjectTable_Remove(obj);
        GCHandOver_Add(obj);
    } else {
        RValue fn;
        fn.v64 = 0;
        fn.flags = 0;
        fn.kind = VALUE_UNSET;
        if (disposeNames) fn = GCFindDisposeFunction(obj);
        if (HasFunction(fn)) {
            CallDispose(obj, &fn);
            obj->m_flags |= OBJFLAG_DISPOSED;
        } else {
            obj->PreFree();
            GCObjectTable_Remove(obj);
            GCHandOver_Add(obj);
        }
    }
}

// The slots of table word w (32 slots from w * 32) in [low, high) that hold an object of
// generation <= g, as bits: the generation bytes are read in order, the objects not at all (an
// empty slot's byte is kNoGeneration, above every generation).
uint32_t CollectedSlots(int32_t w, int32_t low, int32_t high, int32_t g) {
    const int32_t base = w << 5;
    const int32_t from = low > base ? low - base : 0;
    const int32_t to = high < base + 32 ? high - base : 32;
    const uint8_t* gens = g_ObjectTable.generations + base;
#if defined(__SSE2__)
    if (from == 0 && to == 32) {
        // A whole word, as the window's inner words all are: 32 bytes compared at once (a young
        // collection of a large table passes every word of it).
        const __m128i limit = _mm_set1_epi8(char(uint8_t(g)));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gens));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gens + 16));
        // Unsigned a <= g exactly when min(a, g) == a.
        const uint32_t lowBits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(a, limit), a)));
        const uint32_t highBits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(b, limit), b)));
        return lowBits | (highBits << 16);
    }
#endif
    uint32_t bits = 0;
    for (int32_t b = from; b < to; ++b) bits |= uint32_t(gens[b] <= g) << b;
    return bits;
}

// The youngest generation among the objects of table word w now (kNoGeneration for none), which
// its summary byte then holds: a word whose young objects died or were promoted is passed over by
// the young collections after it.
void SettleYoungestInWord(int32_t w) {
    const int32_t base = w << 5;
    const int32_t n = g_ObjectTable.capacity - base < 32 ? g_ObjectTable.capacity - base : 32;
    const uint8_t* gens = g_ObjectTable.generations + base;
#if defined(__SSE2__)
    if (n == 32) {
        __m128i m = _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(gens)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(gens + 16)));
        m = _mm_min_epu8(m, _mm_srli_si128(m, 8));
        m = _mm_min_epu8(m, _mm_srli_si128(m, 4));
        m = _mm_min_epu8(m, _mm_srli_si128(m, 2));
        m = _mm_min_epu8(m, _mm_srli_si128(m, 1));
        g_ObjectTable.youngestInWord[w] = uint8_t(_mm_cvtsi128_si32(m));
        return;
    }
#endif
    uint8_t least = kNoGeneration;
    for (int32_t b = 0; b < n; ++b) least = gens[b] < least ? gens[b] : least;
    g_ObjectTable.youngestInWord[w] = least;
}

// Sweeps the window from where the last step stopped, a bitmap word at a time: the unmarked
// slots whose generation bytes say the collection covers them hold the dead. Unless complete, it
// stops at the end of a word once the step has done `minimum` units (a dead object released or a
// word passed) and the deadline is past; true when the window is done. Objects made meanwhile
// enter marked once the marking is over, so a slot freed here can take a new object at once.
bool SweepSome(GCGeneration& R, int32_t g, bool complete, int64_t deadline, int32_t minimum) {
    const int32_t low = g_GC.sweepLow;
    const int32_t high = g_GC.sweepHigh < g_ObjectTable.capacity ? g_GC.sweepHigh : g_ObjectTable.capacity;
    if (high <= low) return true;
    const bool disposeNames = DisposeNameExists();
    const int32_t lastWord = (high - 1) >> 5;
    int32_t doneHere = 0;
    int32_t released = 0;
    int32_t sinceClock = 0;  // a word read counts 8, a word passed on its summary 1
    while (g_GC.sweepWord <= lastWord) {
        const int32_t w = g_GC.sweepWord++;
        ++doneHere;
        // Words with no object of the collected generations (the old objects' words, at a young
        // collection) are passed on their summary byte alone (read afresh: a dispose method run
        // by a release may have grown the table).
        uint32_t marked = 0xFFFFFFFFu;
        if (g_ObjectTable.youngestInWord[w] <= g) {
            marked = w < g_GC.markWords ? g_GC.markBits[w] : 0;
            sinceClock += 7;
        }
        ++sinceClock;
        if (marked != 0xFFFFFFFFu) {
            uint32_t dead = ~marked & CollectedSlots(w, low, high, g);
            if (dead) {
                // Dead objects are cold: asking for all of a word's headers at once overlaps their
                // cache misses instead of paying them one after another.
                const int32_t base = w << 5;
                for (uint32_t d = dead; d; d &= d - 1) GCPrefetchObject(g_ObjectTable.objects[base + __builtin_ctz(d)], true);
                for (; dead; dead &= dead - 1) {
                    const int32_t s = base + __builtin_ctz(dead);
                    KQObjectBase* obj = g_ObjectTable.objects[s];
                    // A dispose method run by an earlier release may have released this one, or
                    // made an object in its slot (which enters marked).
                    if (!obj || ((g_GC.markBits[w] >> (s & 31)) & 1u) || g_ObjectTable.generations[s] > g) continue;
                    SweepObject(obj, s, R, disposeNames);
                    ++released;
                }
            }
            SettleYoungestInWord(w);
        }
        // Past the minimum, the clock is read every 8 words read, 64 passed on their summaries,
        // and after every 64 releases.
        if (!complete && doneHere + released >= minimum && (sinceClock >= 64 || released >= 64)) {
            doneHere += released;
            released = 0;
            sinceClock = 0;
            if (TimeMicroseconds() > deadline) break;
        }
    }
    return g_GC.sweepWord > lastWord;
}

}  // namespace

// Blocks follow their sets (and the copies of them the marking takes, which are made the size of
// their set) rather than the largest any set ever was: promotion passes blocks between the
// generations, and a block grown for the old generation's set of every live item otherwise ended
// up holding a young set of a few hundred.
void GCShrinkRememberedSet(GCGeneration& gen) {
    // A drained joining set's block is kept for promotion to hand on; a large one goes instead
    // (the set that takes it grows its own to its size).
    if (gen.joining.Count() == 0 && gen.joining.SlotCount() > kGCKeptSetSlots) {
        gen.joining.Destroy();
        gen.joinCursor = 0;
    }
    uint32_t capacity = gen.remembered.SlotCount();
    uint32_t count = gen.remembered.Count();
    if (capacity <= kGCKeptSetSlots || uint64_t(count) * 16 >= capacity) return;
    uint32_t want = uint32_t(double(count) * 1.6666666);
    if (want < 16) want = 16;
    uint32_t newCap = 1;
    while (newCap < want) newCap <<= 1;
    if (newCap > capacity) return;
    GCObjectSet rebuilt(newCap);
    for (KQObjectBase* obj : gen.remembered) rebuilt.Insert(obj);
    gen.remembered = static_cast<GCObjectSet&&>(rebuilt);
}

namespace {

// Sets handed over by promotion join their generation's set a part per step (a complete
// collection settles them all).
constexpr int32_t kJoinPerStep = 4096;
void GCJoinRememberedSets(bool complete) {
    int32_t left = complete ? INT32_MAX : kJoinPerStep;
    for (GCGeneration& gen : g_GC.generations) {
        if (left <= 0) break;
        left -= gen.JoinSome(left);
    }
}

// Moves the young generations one up: their remembered sets and slot ranges join the next
// generation's, and the generation bytes of their slots rise. No object is touched or moved.
void Promote(int32_t g) {
    GCRememberedSetsRearranged();
    int32_t lo = 0x7FFFFFFF;
    int32_t hi = -1;
    for (int32_t i = g - 2; i >= 0; --i) {
        GCGeneration& from = g_GC.generations[i];
        GCGeneration& to = g_GC.generations[i + 1];
        // The union of the two sets: the larger stays the main set and the smaller joins it over
        // the next steps (GCJoinRememberedSets), so that no step inserts a whole set. A set
        // still joining from before is settled first; the steps in between leave little of it.
        using Set = GCObjectSet;
        to.JoinAll();
        from.JoinAll();
        if (to.remembered.Count() < from.remembered.Count()) {
            Set held(static_cast<Set&&>(to.remembered));
            to.remembered = static_cast<Set&&>(from.remembered);
            from.remembered = static_cast<Set&&>(held);
        }
        // `to`'s joining table is empty (settled above) and keeps its block: `from` takes it,
        // so that no set regrows into fresh memory every cycle.
        Set drained(static_cast<Set&&>(to.joining));
        to.joining = static_cast<Set&&>(from.remembered);
        to.joinCursor = 0;
        from.remembered = static_cast<Set&&>(drained);
        if (from.remembered.SlotCount() < 16) from.remembered.Init(16);
        if (from.slotLow < lo) lo = from.slotLow;
        if (from.slotHigh > hi) hi = from.slotHigh;
        if (from.slotLow < to.slotLow) to.slotLow = from.slotLow;
        if (from.slotHigh > to.slotHigh) to.slotHigh = from.slotHigh;
        from.slotLow = 0x7FFFFFFF;
        from.slotHigh = -1;
    }
    GCObjectTable& t = g_ObjectTable;
    if (hi >= t.capacity) hi = t.capacity - 1;
    if (lo < 0) lo = 0;
    // Generations below g - 1 rise by one; g - 1 and older, and empty slots, stay. A word whose
    // summary says it holds none below g - 1 is passed whole; the others' summaries rise by the
    // same rule, which keeps them bounds: every object below g - 1 lies within [lo, hi].
    uint8_t* gens = t.generations;
    uint8_t* youngest = t.youngestInWord;
    const uint8_t below = uint8_t(g - 1);
    for (int32_t w = lo >> 5; lo <= hi && w <= hi >> 5; ++w) {
        if (youngest[w] >= below) continue;
        const int32_t from = w << 5 > lo ? w << 5 : lo;
        const int32_t to = (w << 5) + 31 < hi ? (w << 5) + 31 : hi;
        for (int32_t s = from; s <= to; ++s) gens[s] = uint8_t(gens[s] + (gens[s] < below ? 1 : 0));
        ++youngest[w];
    }
    GCPromoteCards(below);
}

void FinishStatistics(GCGeneration& R, int32_t g, int32_t counter, int64_t used) {
    int32_t marked = g_GC.markedCount;
    if (R.lastCollection == -1) {
        R.firstFreed = R.lastFreed;
        R.baselineLive = marked;
        R.baselineGeneration = g;
    } else if (counter > R.lastCollection + 1) {
        R.baselineGeneration = g;
        for (int32_t i = g + 1; i < kGCGenerations; ++i) {
            if (g_GC.generations[i].lastCollection > R.lastCollection) {
                R.baselineLive = marked;
                R.baselineRate = marked > 0 ? float(R.lastFreed) / float(marked) : kInitialRate;
                R.baselineGeneration = i;
            }
        }
    }
    R.lastCollection = counter;
    R.lastLive = marked;
    R.time += used;
}

}  // namespace

// ---- roots ----

void GCAddRootEnumerator(GCRootEnumerator fn, void* context) {
    if (!fn) return;
    if (s_enumeratorCount == s_enumeratorCapacity) {
        int32_t cap = s_enumeratorCapacity ? s_enumeratorCapacity * 2 : 4;
        auto* grown = static_cast<Enumerator*>(MemRealloc(s_enumerators, uint64_t(cap) * sizeof(Enumerator), MEM_SITE));
        if (!grown) return;
        s_enumerators = grown;
        s_enumeratorCapacity = cap;
    }
    s_enumerators[s_enumeratorCount++] = {fn, context};
}

void GCRemoveRootEnumerator(GCRootEnumerator fn, void* context) {
    for (int32_t i = 0; i < s_enumeratorCount; ++i) {
        if (s_enumerators[i].fn == fn && s_enumerators[i].context == context) {
            for (int32_t j = i + 1; j < s_enumeratorCount; ++j) s_enumerators[j - 1] = s_enumerators[j];
            --s_enumeratorCount;
            return;
        }
    }
}

void GCAddRoot(KQObjectBase* obj) {
    GCGeneration* R = s_rootTarget;
    if (!R || !obj) return;
    if (R->rootCount == R->rootCapacity) {
        int32_t cap = R->rootCapacity ? R->rootCapacity * 2 : 1;
        auto* grown = static_cast<KQObjectBase**>(MemRealloc(R->rootList, uint64_t(cap) * sizeof(KQObjectBase*), MEM_SITE));
        if (!grown) return;
        R->rootList = grown;
        R->rootCapacity = cap;
    }
    R->rootList[R->rootCount++] = obj;
    GCMarkObject(obj, true);
}

void GCAddRootValue(const RValue* value) {
    if (value && RValue_IsTracedKind(value->kind) && value->pObj) GCAddRoot(value->pObj);
}

namespace {
// The global object becomes `global` (null: none). The count of freed cells
// (g_PropertyCellFreeCount) moves with it, as if every cell of the old one had gone: a global's
// cell kept under the count alone (the register form's global sites) is then looked up in the new
// object, even in one at the old one's address.
void ReplaceGlobalObject(KQObjectBase* global) {
    g_pGlobalObject = global;
    ++g_PropertyCellFreeCount;
}
}  // namespace

void GCSetGlobalObject(KQObjectBase* global) {
    ReplaceGlobalObject(global);
    if (global) g_GC.generations[4].Remember(global);
}

void GCAddReleaseGlobalsHook(void (*hook)()) {
    if (hook && s_releaseHookCount < int32_t(sizeof(s_releaseHooks) / sizeof(s_releaseHooks[0])))
        s_releaseHooks[s_releaseHookCount++] = hook;
}

// ---- settings ----

void GCSetAutomatic(bool on) { g_GC.automatic = on; }
bool GCIsAutomatic() { return g_GC.automatic; }
void GCRequestCollection() {
    g_GC.collectRequested = true;
    g_GC.target = 3;
}
void GCSetTargetFrameTime(int64_t microseconds) { g_GC.budget = microseconds < 0 ? 0 : microseconds; }
int64_t GCGetTargetFrameTime() { return g_GC.budget; }
void GCSetMultithreaded(bool on) { g_GC.multithreadRelease = on; }
void GCSetHeadless(bool headless) {
    g_GC.headless = headless;
    if (headless) g_GC.automatic = false;
}
void GCSetNewObjectGeneration(int32_t generation) { g_GC.newObjectGeneration = generation; }
void GCSetFrameRateSource(double (*source)()) { s_frameRateSource = source ? source : DefaultFrameRate; }

// ---- marking helpers ----

void GCMarkValueThisOnly(const RValue* value) {
    uint32_t k = RValue_Kind(value);
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value->pObj)
        value->pObj->MarkThisOnly(g_GC.markBits, g_GC.markWords * 32);
}

void GCCollectObjectRef(const RValue* value, GCObjectList* list) {
    uint32_t k = RValue_Kind(value);
    if ((k != VALUE_OBJECT && k != VALUE_ACCESSOR) || !value->pObj || !list) return;
    if (list->count == list->capacity) {
        int32_t cap = list->capacity ? list->capacity * 2 : 1;
        auto* grown = static_cast<KQObjectBase**>(MemRealloc(list->items, uint64_t(cap) * sizeof(KQObjectBase*), MEM_SITE));
        if (!grown) return;
        list->items = grown;
        list->capacity = cap;
    }
    list->items[list->count++] = value->pObj;
}

// ---- the collection ----

namespace {
// After the sweep: the hand-over, promotion and the statistics the next-target rule reads.
void FinishCollection(GCGeneration& R, int32_t g, int32_t counter, int64_t stepStart) {
    FinishSweep();
    if (g >= 2) {
        Promote(g);
        if (g_GC.threadInUse) GCThread_AskTrim();
    }
    FinishStatistics(R, g, counter, TimeMicroseconds() - stepStart);
    g_GC.lastTarget = g;
    EndCollection();
    g_GC.collectedThisFrame = true;
}

// The engine's roots of the collection under way, rebuilt and queued with force.
void EnumerateRoots(GCGeneration& R) {
    R.rootCount = 0;
    s_rootTarget = &R;
    for (int32_t i = 0; i < s_enumeratorCount; ++i) s_enumerators[i].fn(s_enumerators[i].context);
    s_rootTarget = nullptr;
}

// The marking is complete (and no dispose ran): the sweep of the window starts.
void BeginSweep(GCGeneration& R) {
    R.lastFreed = 0;
    g_GC.sweeping = true;
    g_GC.sweepWord = g_GC.sweepLow >> 5;
}

// Queues a root of the remembered set with force.
inline void QueueRoot(KQObjectBase* obj) { GCMarkObject(obj, true); }

// Queues up to `limit` pending roots, taken at the cursor, passing those freed meanwhile; the
// number queued. Their headers are asked for a few entries ahead, so that the misses overlap.
constexpr int32_t kRootBatch = 64;
int32_t QueuePendingRoots(int32_t limit) {
    KQObjectBase** const roots = g_GC.pendingRoots;
    const uint32_t count = g_GC.pendingCount;
    const bool anyGone = g_GC.pendingGone.Count() != 0;
    int32_t queued = 0;
    while (g_GC.pendingCursor < count && queued < limit) {
        const uint32_t i = g_GC.pendingCursor++;
        if (i + 16 < count) GCPrefetchObject(roots[i + 16], true);
        KQObjectBase* obj = roots[i];
        if (anyGone && g_GC.pendingGone.Contains(obj)) continue;
        QueueRoot(obj);
        ++queued;
    }
    return queued;
}

// The most the recent takes of the remembered set needed: each take's need, or a 64th less than
// the last figure when that is more. An old generation's take (tens of thousands of members)
// comes every few dozen takes of the young ones (a few hundred): cut by each young take, the list
// was grown again by the next old one into fresh pages, whose faults cost that take more than its
// copy. About 180 takes below a sixteenth of the list let it go.
uint32_t s_pendingRecentNeed = 0;

// Room in the pending list for `need` members: grown with a quarter more, or cut once it is
// above 4,096 entries and sixteen times what the recent takes needed (a backlog's set gone).
// False when memory ran out.
bool ReservePendingRoots(uint32_t need) {
    const uint32_t decayed = s_pendingRecentNeed - s_pendingRecentNeed / 64;
    s_pendingRecentNeed = need > decayed ? need : decayed;
    const uint32_t recent = s_pendingRecentNeed;
    uint32_t want = g_GC.pendingCapacity;
    if (need > want)
        want = need + need / 4;
    else if (want > 4096 && want / 16 > recent)
        want = recent + recent / 4 > 4096 ? recent + recent / 4 : 4096;
    if (want == g_GC.pendingCapacity) return true;
    auto* list = GCBlock_ResizeTyped(g_GC.pendingRoots, uint64_t(g_GC.pendingCapacity), uint64_t(want));
    if (!list) return need <= g_GC.pendingCapacity;  // a refused cut keeps the larger list
    g_GC.pendingRoots = list;
    g_GC.pendingCapacity = want;
    return true;
}

// V of the step under way (-1: not yet figured): a step that finishes one collection and starts
// the next figures it once.
int32_t s_stepMinimum = -1;

// The budget's minimum V: at least three times the recent growth in object count per step, so
// that marking and sweeping outpace what the frames allocate.
int32_t StepMinimum(int32_t live) {
    if (s_stepMinimum >= 0) return s_stepMinimum;
    int32_t minimum = 0;
    if (g_GC.previousObjectCount >= 0) {
        int32_t growth = live - g_GC.previousObjectCount;
        if (growth < 0) growth = 0;
        g_GC.smoothedGrowth = float(growth) * kGrowthFactor * kSmoothing + (1.0f - kSmoothing) * g_GC.smoothedGrowth;
        minimum = int32_t(g_GC.smoothedGrowth);
    }
    g_GC.previousObjectCount = live;
    s_stepMinimum = minimum;
    return minimum;
}

// Generations 0..g have an object (their slot ranges are not all empty).
bool HoldsObjects(int32_t g) {
    for (int32_t i = 0; i <= g && i < kGCGenerations; ++i) {
        if (g_GC.generations[i].slotLow <= g_GC.generations[i].slotHigh) return true;
    }
    return false;
}

// The sweep of the collection under way has passed its window's last word.
bool SweepDone() {
    const int32_t high = g_GC.sweepHigh < g_ObjectTable.capacity ? g_GC.sweepHigh : g_ObjectTable.capacity;
    return high <= g_GC.sweepLow || g_GC.sweepWord > (high - 1) >> 5;
}

// What a step must get through at least: beyond V, `factor` times the objects the frames made
// since the last step. V follows a slow average and lags a burst; this keeps a collection spread
// over frames ahead of the frames' allocation, so that it ends within a few frames and the
// garbage made meanwhile does not pile up.
int32_t PacedMinimum(int32_t minimum, int32_t factor) {
    const int32_t made = g_GC.liveAfterStep >= 0 ? g_ObjectTable.liveCount - g_GC.liveAfterStep : 0;
    const int64_t pace = made > 0 ? int64_t(made) * factor : 0;
    return pace > minimum ? int32_t(pace < INT32_MAX ? pace : INT32_MAX) : minimum;
}
constexpr int32_t kMarkPace = 2;   // objects marked per object made
constexpr int32_t kSweepPace = 4;  // dead objects released (or table words passed) per object made

// Steps after the last wait that still count on it: one late frame (no wait before its step)
// does not bring the whole pace back to the main thread.
constexpr int32_t kLateStepsCounted = 2;
// The marking the collector thread does while the main thread waits for its next frame
// (GCMarkWhileIdle), as the steps' pacing counts it.
struct IdleMarking {
    int32_t markedSinceStep = 0;  // units marked in the waits since the last step
    int32_t sweptSinceStep = 0;   // units swept in the waits since the last step
    int32_t expected = 0;         // what the next wait is expected to get through
    int32_t expectedSweep = 0;    // the same for a sweep
    bool waited = false;          // a wait came since the last step
    int64_t offered = 0;          // microseconds the last wait since the last step offered
    float rate = 0.0f;            // units a microsecond in the recent marking passes (0: none yet)
    float sweepRate = 0.0f;       // the same of the sweep passes
    // The last pass, written by the collector thread and read after it by the main thread.
    int32_t passUnits = 0;  // marked
    int64_t passMicroseconds = 0;
    int32_t passSweptUnits = 0;
    int64_t passSweepMicroseconds = 0;
    // The part of passSweepMicroseconds that released what the sweep handed over: the thread's
    // release, which a generation's time F leaves out (it is no step of the collection).
    int64_t passReleaseMicroseconds = 0;
    // Set by the main thread before its request: the thread marks besides joining sets, and may
    // end the marking and sweep (no dispose method can run, the collector thread is in use).
    bool collect = false;
    bool sweep = false;
    // The last wait's offer and expectations, for the steps after a late frame.
    int64_t lastOffered = 0;
    int32_t lastExpected = 0;
    int32_t lastExpectedSweep = 0;
    int32_t stepsWithoutWait = kLateStepsCounted;  // steps since the last wait's (none yet: too many)
};
IdleMarking s_idle;
// The last wait ended the collection under way (GCMarkWhileIdle): the next step starts the next
// one as a step that ended it would have gone on to.
bool s_endedInWait = false;
// Waits shorter than this are slept through; the thread stops this long before a wait's end.
constexpr int64_t kIdleShortest = 1000;
constexpr int64_t kIdleMargin = 300;

// The table's live count when the collection under way started. While the table has grown by
// no more than half of it (at least 16,384 objects) the steps leave their pace to the waits;
// past that (waits too short or too few for the garbage the frames make) they take their whole
// pace again, so that a collection spread over waits cannot let the heap run away.
int32_t s_liveAtStart = 0;
bool WithinIdleDebt() {
    const int32_t allowed = s_liveAtStart / 2 > 16384 ? s_liveAtStart / 2 : 16384;
    return g_ObjectTable.liveCount - s_liveAtStart <= allowed;
}

// Whether the collector thread is expected to carry the collection on in the main thread's next
// wait: a wait came since the last step, or one came no more than kLateStepsCounted steps ago,
// long enough to work in, with the thread in use and the debt above not exceeded.
bool IdleExpected() {
    const bool counted = s_idle.waited || s_idle.stepsWithoutWait < kLateStepsCounted;
    const int64_t offered = s_idle.waited ? s_idle.offered : counted ? s_idle.lastOffered : 0;
    return offered >= kIdleShortest && g_GC.multithreadRelease && GCThreadRunning() &&
           (!g_GC.collecting || WithinIdleDebt());
}

// A step's minimum of marking (or sweeping) given the pace: less what the collector thread did in
// the waits since the last step or, when it is expected to work in the next, what such a wait gets
// through; then no floor, since the waits take the rest. Otherwise no less than V.
int32_t LessIdle(int32_t paced, int32_t v, int32_t doneInWaits, int32_t expected, int32_t lastExpected) {
    if (IdleExpected()) {
        const int32_t e = s_idle.waited ? expected : lastExpected;
        const int32_t idle = doneInWaits > e ? doneInWaits : e;
        return paced > idle ? paced - idle : 0;
    }
    return paced - doneInWaits > v ? paced - doneInWaits : v;
}

// What a step must sweep at least. Only a wait where no dispose method can run sweeps.
int32_t SweepMinimum(int32_t v) {
    const int32_t paced = PacedMinimum(v, kSweepPace);
    if (DisposeNameExists()) return paced - s_idle.sweptSinceStep > v ? paced - s_idle.sweptSinceStep : v;
    return LessIdle(paced, v, s_idle.sweptSinceStep, s_idle.expectedSweep, s_idle.lastExpectedSweep);
}

// Queues the remembered set of the collection's generation (and the part of it still joining):
// listed in one walk of its slots, its members taken a part at a time by the marking
// (QueuePendingRoots).
void TakeRememberedRoots() {
    g_GC.rootsToTake = false;
    const int32_t g = g_GC.collectionGeneration;
    GCGeneration& R = g_GC.generations[g];
    g_GC.pendingCount = 0;
    g_GC.pendingCursor = 0;
    if (g_GC.pendingGone.Count() != 0) g_GC.pendingGone.Clear();
    if (!ReservePendingRoots(R.remembered.Count() + R.joining.Count())) {
        // Without room for the list they are queued now, as they always may be.
        for (KQObjectBase* obj : R.remembered) QueueRoot(obj);
        for (KQObjectBase* obj : R.joining) QueueRoot(obj);
        return;
    }
    KQObjectBase** const roots = g_GC.pendingRoots;
    uint32_t n = 0;
    const uint32_t slots = R.remembered.SlotCount();
    for (uint32_t i = 0; i < slots; ++i) {
        if (KQObjectBase* obj = R.remembered.SlotAt(i)) roots[n++] = obj;
    }
    for (KQObjectBase* obj : R.joining) {
        if (!R.remembered.Contains(obj)) roots[n++] = obj;
    }
    g_GC.pendingCount = n;
}

// What the marking of the queue's entries ahead of `position` will read is asked for in stages,
// each from what the one before it brought in: the header's first 64 bytes 64 entries ahead; 32
// ahead its property map's record and slot values (and a function's scope, bound self and static
// prototype); 16 ahead the map's slot array; 8 ahead the members' cells. A struct's marking then
// finds its five blocks in the cache instead of missing on each in turn. The distances are in
// entries, not in time: an entry takes about 23 ns of a whole marking of a million objects, so the
// last stage leaves its block about 190 ns to come in. Half these distances (95 ns for the last)
// made such a marking about 6 % longer (bench_gc_soak --collections 15 at 1,000,000). A prefetch
// decides nothing: the stages read only entries below the count and fields the marking reads.
constexpr int32_t kHeaderAhead = 64;
constexpr int32_t kMapAhead = 32;
constexpr int32_t kMapSlotsAhead = 16;
constexpr int32_t kCellsAhead = 8;
constexpr uint32_t kCellsAsked = 8;  // the first slots of a larger map
// One entry's stages; `bounded`: the queue may end before an entry the stages name (near its
// end), so each is tested against the count. Within the queue's bulk the header's stage, the
// furthest ahead, being inside it says every nearer one is.
template <bool bounded>
__attribute__((always_inline)) inline void PrefetchQueuedStages(const GCState::GrayEntry* queue,
                                                                int32_t position, int32_t count) {
    if ((!bounded || position + kHeaderAhead < count) && queue[position + kHeaderAhead].obj)
        GCPrefetchMarkedFields(queue[position + kHeaderAhead].obj);
    if (!bounded || position + kMapAhead < count) {
        if (const KQObjectBase* o = queue[position + kMapAhead].obj) {
            if (o->m_slots) __builtin_prefetch(o->m_slots);
            if (o->m_propertyMap) __builtin_prefetch(o->m_propertyMap);
            // A function's scope, bound self and static prototype share one cache line.
            if (o->m_objectKind == OBJECT_KIND_FUNCTION)
                __builtin_prefetch(&static_cast<const CScriptRef*>(o)->m_scope);
        }
    }
    if (!bounded || position + kMapSlotsAhead < count) {
        if (const KQObjectBase* o = queue[position + kMapSlotsAhead].obj) {
            if (o->m_propertyMap) __builtin_prefetch(o->m_propertyMap->Slots());
        }
    }
    if (!bounded || position + kCellsAhead < count) {
        if (const KQObjectBase* o = queue[position + kCellsAhead].obj) {
            if (const PropertyMap* map = o->m_propertyMap) {
                const uint32_t n = map->SlotCount() < kCellsAsked ? map->SlotCount() : kCellsAsked;
                const PropertyMap::Slot* slots = map->Slots();
                for (uint32_t i = 0; i < n; ++i) {
                    if (slots[i].hash) __builtin_prefetch(slots[i].value);
                }
            }
        }
    }
}
__attribute__((always_inline)) inline void PrefetchQueued(int32_t position) {
    const GCState::GrayEntry* queue = g_GC.grayStack;
    const int32_t count = g_GC.grayCount;
    if (position + kHeaderAhead < count)
        PrefetchQueuedStages<false>(queue, position, count);
    else
        PrefetchQueuedStages<true>(queue, position, count);
}

// The marking of the collection under way, from the gray queue, the pending remembered roots and
// the large arrays' continuations: true when none is left. Unless complete, it stops (false) once
// `minimum` units are done and the clock is past the deadline, or when the remembered set is yet
// to be taken and `leaveRoots` says so; `*drainedOut` counts the units done. Whoever runs it owns
// every object meanwhile: the main thread in its step, or the collector thread while the main
// thread waits (GCMarkWhileIdle).
bool MarkSome(bool complete, int64_t deadline, int32_t minimum, bool leaveRoots, int32_t* drainedOut) {
    const int32_t g = g_GC.collectionGeneration;
    int32_t drained = 0;
    bool finished = true;
    // Counts `units` done; false when the step must stop: past its minimum, a look at the clock
    // (after a chunk, or every kDrainCheckInterval units) finds the deadline passed.
    auto counted = [&](int32_t units, bool chunk) {
        const int32_t before = drained;
        drained += units;
        if (complete || drained < minimum) return true;
        if (!chunk && drained / kDrainCheckInterval == before / kDrainCheckInterval) return true;
        return TimeMicroseconds() <= deadline;
    };
    uint32_t* const bitmap = g_GC.markBits;
    const int32_t bitmapBits = g_GC.markWords * 32;
    GCOpenQueueWindow();
    for (;;) {
        if (g_GC.rootsToTake) {
            // Left to the collector thread's next run unless this is it (or none is expected).
            if (leaveRoots) {
                finished = false;
                break;
            }
            TakeRememberedRoots();  // the copy; its members are the work
        }
        // The queue's entries, the bulk of the work, in a loop of their own.
        bool stop = false;
        while (g_GC.grayPosition < g_GC.grayCount) {
            PrefetchQueued(g_GC.grayPosition);
            const GCState::GrayEntry e = g_GC.grayStack[g_GC.grayPosition++];
            KQObjectBase* o = e.obj;
            if (!o) {
                stop = !counted(1, false);
            } else {
                const std::type_info* type = &typeid(*o);
                if (type == &typeid(KQObjectBase) || type == &typeid(CScriptRef)) [[likely]] {
                    // Structs and functions, most of what is marked: their marking inline, without
                    // the call through the table (it clears the gray flag with the mark's own
                    // write of the header).
                    GCMarkQueuedBaseObject(o, bitmap, bitmapBits);
                    stop = !counted(1, false);
                } else {
                    // Cleared first: marking an array may leave the rest of its items queued.
                    o->m_flags &= ~OBJFLAG_GRAY;
                    if (e.force) g_GC.forceMark = true;
                    o->Mark(bitmap, bitmapBits);
                    g_GC.forceMark = false;
                    // A chunk of array items is worth many objects: it counts as such and is
                    // followed by a look at the clock.
                    const bool chunk = o->m_objectKind == OBJECT_KIND_ARRAY;
                    stop = !counted(chunk ? kArrayChunkWeight : 1, chunk);
                }
            }
            if (stop) break;
        }
        if (stop) {
            finished = false;
            break;
        }
        // The queue is empty: it starts again from its front, so that it never has to move what
        // it holds down (GCGrowGrayQueue) while a wide marking fills and drains it chunk by chunk.
        g_GC.grayPosition = 0;
        g_GC.grayCount = 0;
        // What waits in the queueing window goes into the queue before the queue counts as empty.
        if (GCQueueWindowPending()) {
            GCFlushQueueWindow();
            continue;
        }
        int32_t units = 0;
        if (GCPendingRootsLeft()) {
            // The queue is empty: the next part of the remembered set.
            units = QueuePendingRoots(kRootBatch);
        } else if (GCCardScansPending()) {
            // The queue is empty: the next cards of the large old arrays.
            units = GCScanSomeCards(g, kArrayMarkChunk) / (kArrayMarkChunk / kArrayChunkWeight);
        } else if (GCArrayItemsPending()) {
            // The queue is empty: the next chunk of a large array's items.
            KQObjectBase* array = nullptr;
            int32_t from = 0;
            GCTakeArrayItems(&array, &from);
            array->m_flags &= ~OBJFLAG_GRAY;  // the chunk may leave the rest queued again
            GCMarkArrayItems(array, from, kArrayMarkChunk);
            units = kArrayChunkWeight;
        } else if (!g_GC.rootsToTake) {
            break;  // nothing left
        } else {
            continue;
        }
        if (!counted(units, true)) {
            finished = false;
            break;
        }
    }
    GCCloseQueueWindow();
    *drainedOut = drained;
    return finished;
}
}  // namespace

void GCCollect(int32_t g, int32_t counter, bool complete) {
    if (g < 0 || g >= kGCGenerations) return;
    if (g_GC.sweeping) {
        // The marking is done: this step carries the sweep on (its generation is the one the
        // collection started with).
        g = g_GC.collectionGeneration;
        GCGeneration& R = g_GC.generations[g];
        const int64_t stepStart = TimeMicroseconds();
        const int32_t minimum = SweepMinimum(StepMinimum(g_ObjectTable.liveCount));
        if (!SweepSome(R, g, complete, stepStart + g_GC.budget, minimum)) {
            R.time += TimeMicroseconds() - stepStart;
            return;
        }
        FinishCollection(R, g, counter, stepStart);
        return;
    }
    ResizeBitmap();
    if (!g_GC.collecting) ClearBitmap();
    GCGeneration& R = g_GC.generations[g];
    const int64_t stepStart = TimeMicroseconds();
    const int64_t deadline = stepStart + g_GC.budget;
    if (!g_GC.collecting) {
        ++g_GC.markEpoch;
        g_GC.collectionGeneration = g;
        R.time = 0;
        int32_t lo = 0x7FFFFFFF;
        int32_t hi = -1;
        for (int32_t i = 0; i <= g; ++i) {
            if (g_GC.generations[i].slotLow < lo) lo = g_GC.generations[i].slotLow;
            if (g_GC.generations[i].slotHigh > hi) hi = g_GC.generations[i].slotHigh;
        }
        if (hi < lo) {
            lo = 0;
            hi = -1;
        }
        g_GC.sweepLow = lo;
        g_GC.sweepHigh = hi + 1;
        GCResetGrayStack();
        g_GC.collecting = true;
        g_GC.markedCount = 0;
        s_liveAtStart = g_ObjectTable.liveCount;
        g_GC.collectedGeneration = g;
        // The remembered set's members are queued with force by the marking, a part at a time
        // (QueuePendingRoots); copying the set touches none of them.
        // The remembered set is taken by the marking, this step's or, when one is expected, the
        // collector thread's in the main thread's next wait: copying a set of a hundred thousand
        // members is a block copy of megabytes. Members remembered meanwhile are queued by the
        // barrier, and none leaves the set but by being freed, so a later copy loses nothing.
        g_GC.rootsToTake = true;
        // The cards of large old arrays that hold objects of the collected generations.
        GCQueueCardScans(g);
    }

    // Roots named by the engine (value stacks, the global object, engine-held instances).
    EnumerateRoots(R);

    // Budget: at least V objects per step, V following the recent growth in object count, and
    // the pace of what the frames made unless the collector thread marks (or is expected to
    // mark) that much while the main thread waits for its next frame.
    const int32_t v = StepMinimum(g_ObjectTable.liveCount);
    const int32_t minimum =
        LessIdle(PacedMinimum(v, kMarkPace), v, s_idle.markedSinceStep, s_idle.expected, s_idle.lastExpected);

    const bool leaveRoots = !complete && IdleExpected();
    int32_t drained = 0;
    if (!MarkSome(complete, deadline, minimum, leaveRoots, &drained)) {
        R.time += TimeMicroseconds() - stepStart;
        return;
    }

    // The previous hand-over must be back before the list is filled again.
    if (g_GC.threadInUse || GCThreadWorkPending() || GCHandOver_Count() > 0) {
        if (!complete && GCThreadWorkPending()) {
            GCNudgeThread();
            return;
        }
        GCWaitForThread();
        GCProcessFreeLists();
    }
    g_GC.threadInUse = g_GC.multithreadRelease && GCThreadRunning();
    g_GC.collectedGeneration = 5;

    const int32_t low = g_GC.sweepLow;
    const int32_t high = g_GC.sweepHigh;

    // Dispose pass: the dead run their dispose methods first and the collection ends unswept,
    // so anything a dispose reaches again is found alive by the next collection.
    bool anyDisposed = false;
    if (DisposeNameExists()) {
        for (int32_t s = low; s < high; ++s) {
            if (BitSet(s) || s >= g_ObjectTable.capacity) continue;
            KQObjectBase* obj = g_ObjectTable.objects[s];
            if (!obj || g_ObjectTable.generations[s] > g || (obj->m_flags & OBJFLAG_DISPOSED)) continue;
            RValue fn = GCFindDisposeFunction(obj);
            if (!HasFunction(fn)) continue;
            CallDispose(obj, &fn);
            obj->m_flags |= OBJFLAG_DISPOSED;
            anyDisposed = true;
        }
    }
    if (anyDisposed) {
        EndCollection();
        return;
    }

    BeginSweep(R);
    if (!SweepSome(R, g, complete, deadline, SweepMinimum(v))) {
        R.time += TimeMicroseconds() - stepStart;
        return;
    }
    FinishCollection(R, g, counter, stepStart);
}

int32_t GCChooseNextTarget(int32_t t) {
    if (t < 0 || t >= kGCGenerations) return 0;
    GCGeneration& R = g_GC.generations[t];
    if (R.baselineLive == 0) return 0;
    if (R.lastLive <= kSmallLiveLimit && R.time <= kFastTimeLimit) return 0;
    bool escalate = false;
    int32_t baseline = R.baselineLive - R.firstFreed;
    float ratio = baseline < 1 ? 0.0f : float(R.lastLive - R.lastFreed) / float(baseline);
    if (ratio > kRatioLimit) {
        escalate = true;
    } else {
        bool decided = false;
        if (t < 3 && R.lastLive > 0) {
            if (R.baselineRate == 0.0f) {
                escalate = decided = true;
            } else if (R.baselineRate > 0.0f) {
                float x = float(R.lastFreed) / float(R.lastLive);
                if (x < kFreedPerLiveLimit && x / R.baselineRate < kRelativeRateLimit) escalate = decided = true;
                R.baselineRate *= kRateGrowth;
            }
        }
        if (!decided && (t == 1 || t == 2)) {
            int64_t m = g_GC.generations[t - 1].time;
            if (m >= 1 && float(R.time) / float(m) > kTimeRatioLimit) escalate = true;
        }
    }
    if (!escalate) return 0;
    int32_t next = t + 1;
    if (next >= 4) {
        g_GC.generations[3].baselineLive = g_GC.generations[3].lastLive;
        next = 3;
    }
    return next;
}

namespace {
// After a collection ended: the next one's target by the rule, and the step counter on.
void MoveToNextTarget() {
    g_GC.target = GCChooseNextTarget(g_GC.target);
    ++g_GC.stepCounter;
}
}  // namespace

bool GCCollectOnThread(int64_t deadline) {
    // The sets promotion handed over join first: inserting them a part per step costs the steps
    // after a promotion milliseconds (cold members, a set's table growing into fresh pages).
    for (GCGeneration& gen : g_GC.generations) {
        while (gen.joining.Count() != 0 && TimeMicroseconds() < deadline) gen.JoinSome(256);
    }
    if (!s_idle.collect) return true;
    const int32_t g = g_GC.collectionGeneration;
    GCGeneration& R = g_GC.generations[g];
    if (!g_GC.sweeping) {
        const int64_t start = TimeMicroseconds();
        int32_t units = 0;
        bool finished = MarkSome(false, deadline, 0, false, &units);
        if (finished && s_idle.sweep) {
            // The end of the marking as a step has it: the engine's roots named again (the main
            // thread sleeps; nothing it holds changes meanwhile) and marked.
            EnumerateRoots(R);
            int32_t more = 0;
            finished = MarkSome(false, deadline, 0, false, &more);
            units += more;
        }
        s_idle.passUnits = units;
        s_idle.passMicroseconds = TimeMicroseconds() - start;
        if (!finished || !s_idle.sweep) return finished;
        // The sweep starts here: this pass has released the last hand-over, which leaves the
        // list (its results wait for the main thread), and no dispose method can run.
        GCThread_RetireReleased();
        g_GC.threadInUse = true;
        g_GC.collectedGeneration = 5;
        BeginSweep(R);
    }
    if (!s_idle.sweep) return true;
    // The sweep as a step does it, and the dead are released here too, a part at a time (a third
    // of the time left sweeping, then their release), so that their shells are back for the next
    // frame instead of waiting for the step to publish them and the next wait to release them.
    const int64_t start = TimeMicroseconds();
    const int32_t freed = R.lastFreed;
    const int32_t word = g_GC.sweepWord;
    bool finished = false;
    int64_t released = 0;
    for (int64_t now = start; !finished && now < deadline; now = TimeMicroseconds()) {
        const int64_t part = (deadline - now) / 3;
        finished = SweepSome(R, g, false, now + (part > 100 ? part : 100), 0);
        const int64_t swept = TimeMicroseconds();
        GCThread_ReleaseSwept();
        released += TimeMicroseconds() - swept;
    }
    s_idle.passSweptUnits = R.lastFreed - freed + g_GC.sweepWord - word;
    s_idle.passSweepMicroseconds = TimeMicroseconds() - start;
    s_idle.passReleaseMicroseconds = released;
    return finished;
}

int64_t GCMarkWhileIdle(int64_t microseconds) {
    const ArrayZeroListClosed zeroListClosed;
    if (microseconds <= 0) {
        // No wait: a hand-over the thread has not released yet is released from now on rather
        // than at the thread's next paced pass, which might leave it to the next step to wait for.
        GCNudgeThread();
        return 0;
    }
    s_idle.waited = true;
    s_idle.offered = microseconds;
    auto units = [&](float rate) {
        const float n = rate * float(microseconds - kIdleMargin);
        return n > 0.0f ? (n < 1.0e9f ? int32_t(n) : 1000000000) : 0;
    };
    s_idle.expected = units(s_idle.rate);
    // Until a sweep pass has been timed, the marking's rate stands for it (a sweep goes faster).
    s_idle.expectedSweep = units(s_idle.sweepRate > 0.0f ? s_idle.sweepRate : s_idle.rate);
    if (microseconds < kIdleShortest || !g_GC.multithreadRelease || !GCThreadRunning()) {
        GCNudgeThread();
        return microseconds;
    }
    // What the thread may do besides releasing a published hand-over and joining remembered sets:
    // the marking, and its end and the sweep where they need no script (no dispose method can
    // run); the sweep's dead go to the hand-over list, which no release holds by then.
    const bool sweep = g_GC.collecting && !DisposeNameExists() && (g_GC.threadInUse || !g_GC.sweeping);
    bool collect = g_GC.collecting;
    if (collect && g_GC.sweeping) {
        collect = sweep && !GCThreadWorkPending();
    } else if (collect) {
        collect = sweep || g_GC.grayPosition < g_GC.grayCount || GCPendingRootsLeft() ||
                  GCArrayItemsPending() || GCCardScansPending() || g_GC.rootsToTake;
    }
    bool joining = false;
    for (const GCGeneration& gen : g_GC.generations) joining = joining || gen.joining.Count() != 0;
    if (!collect && !joining && !GCThreadWorkPending()) {
        GCThread_TakeBackResults();  // a paced pass's, released meanwhile
        return microseconds;
    }
    const int64_t start = TimeMicroseconds();
    const int64_t end = start + microseconds;
    s_idle.passUnits = 0;
    s_idle.passMicroseconds = 0;
    s_idle.passSweptUnits = 0;
    s_idle.passSweepMicroseconds = 0;
    s_idle.passReleaseMicroseconds = 0;
    s_idle.collect = collect;
    s_idle.sweep = sweep;
    // The release, the joins and the collection's part run while this thread sleeps, not beside
    // the next frame, where the two threads would share the CPUs the frame runs on.
    if (GCThread_WorkUntil(end - kIdleMargin, collect || joining)) {
        s_idle.markedSinceStep += s_idle.passUnits;
        s_idle.sweptSinceStep += s_idle.passSweptUnits;
        // The collection's time counts the pass's marking and sweep, not the release of the dead
        // between the sweep's parts: that is the hand-over's work, which a step leaves to the
        // thread outside any collection's time. (A generation whose sweep frees more would
        // otherwise seem slower by its garbage, and the next-target rule compares these times.)
        g_GC.generations[g_GC.collectionGeneration].time +=
            s_idle.passMicroseconds + s_idle.passSweepMicroseconds - s_idle.passReleaseMicroseconds;
        // Only a pass long enough to be timed says how fast the thread marks or sweeps (the
        // sweep's rate with its releases, which the same wait must get through).
        auto average = [](float& rate, int32_t done, int64_t spent) {
            if (spent < 200) return;
            const float r = float(done) / float(spent);
            rate = rate > 0.0f ? 0.5f * (rate + r) : r;
        };
        average(s_idle.rate, s_idle.passUnits, s_idle.passMicroseconds);
        average(s_idle.sweepRate, s_idle.passSweptUnits, s_idle.passSweepMicroseconds);
    }
    // What the thread released comes back now, within the wait: the shells for the next frame's
    // objects, the cells for their members.
    GCThread_TakeBackResults();
    // The thread swept the rest of the window: the collection ends here, as the next step's first
    // part would end it, but before the next frame makes anything. A collection of generation 2
    // or 3 ended by that step lifted the frame's new objects into generation 1 with the survivors,
    // where its garbage waited for the next collection of 1; ended here, it lifts only what it found
    // alive, and the next step starts the next collection (when its generations hold anything).
    if (g_GC.collecting && g_GC.sweeping && SweepDone() && !GCThreadWorkPending() &&
        GCHandOver_Count() == 0) {
        FinishCollection(g_GC.generations[g_GC.collectionGeneration], g_GC.collectionGeneration,
                         g_GC.stepCounter, TimeMicroseconds());
        MoveToNextTarget();
        s_endedInWait = true;
    }
    const int64_t now = TimeMicroseconds();
    return end > now ? end - now : 0;
}

void GCStep(int32_t n) {
    const ArrayZeroListClosed zeroListClosed;
    GCThread_PublishFrameRate(s_frameRateSource());
    g_GC.collectedThisFrame = false;
    if (!g_GC.automatic && !g_GC.collectRequested) return;
    const bool complete = g_GC.collectRequested || n >= 0;
    if (complete && g_GC.collecting) EndCollection();  // an unfinished collection is abandoned
    g_GC.collectRequested = false;
    if (!g_GC.collecting && n >= 0) g_GC.target = n > 4 ? 4 : n;
    s_stepMinimum = -1;
    // The collector thread swept the rest of the window in the main thread's wait: this step only
    // finishes the collection, and starts the next one, whose marking then has the coming wait
    // (a frame in between would add its objects to that collection's garbage).
    const bool sweptInWait = !complete && g_GC.collecting && g_GC.sweeping && SweepDone();
    const bool endedInWait = s_endedInWait;
    s_endedInWait = false;
    for (int32_t round = 0; round < (sweptInWait ? 2 : 1); ++round) {
        // Not after a promotion that emptied the next collection's generations: with nothing in
        // its window yet it would count as a collection that found nothing alive.
        if ((round > 0 || (endedInWait && !complete)) && !HoldsObjects(g_GC.target)) break;
        if (!g_GC.collecting) {
            for (int32_t i = 0; i < g_GC.target; ++i) GCShrinkRememberedSet(g_GC.generations[i]);
            GCObjectSet::AgeReserve();
        }
        // Handed-over sets join in the collector thread's part of the waits when one is expected.
        if (complete || !IdleExpected()) GCJoinRememberedSets(complete);
        GCCollect(g_GC.target, g_GC.stepCounter, complete);
        if (g_GC.collecting) break;
        MoveToNextTarget();
    }
    // What the waits did counts for the step after them only; what they offered, for a few.
    if (s_idle.waited) {
        s_idle.lastOffered = s_idle.offered;
        s_idle.lastExpected = s_idle.expected;
        s_idle.lastExpectedSweep = s_idle.expectedSweep;
        s_idle.stepsWithoutWait = 0;
    } else if (s_idle.stepsWithoutWait < kLateStepsCounted) {
        ++s_idle.stepsWithoutWait;
    }
    s_idle.markedSinceStep = 0;
    s_idle.sweptSinceStep = 0;
    s_idle.waited = false;
    s_idle.offered = 0;
    g_GC.liveAfterStep = g_ObjectTable.liveCount;
    s_stepMinimum = -1;
}

void GCCollectAll() {
    const ArrayZeroListClosed zeroListClosed;
    if (g_GC.headless) return;
    bool saved = g_GC.automatic;
    g_GC.automatic = true;
    GCStep(4);
    g_GC.automatic = saved;
    GCWaitForThread();
    GCProcessFreeLists();
}

void GCShutdown() {
    const ArrayZeroListClosed zeroListClosed;
    if (g_GC.collecting) EndCollection();  // a sweep under way hands its part over first
    GCWaitForThread();
    GCProcessFreeLists();
    g_GC.target = 0;
    g_GC.stepCounter = 0;
    for (int32_t i = 0; i < kGCGenerations; ++i) g_GC.generations[i].Clear();
    // The thread would otherwise outlive the state it works on.
    GCStopThread();
}

void GCResetState() {
    const ArrayZeroListClosed zeroListClosed;
    GCShutdown();
    GCResetGrayStack();
    // What is left in the table is freed as a game's last collection frees what nothing reaches
    // (freeing one object never frees another: each leaves the table by itself), arrays last and
    // together as the sweep frees them: any other object's members may hold an array, whose count
    // their release lowers.
    std::vector<RefDynamicArrayOfRValue*> arrays;
    for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
        if (KQObjectBase* obj = g_ObjectTable.objects[i]) {
            GCRemoveFromRememberedSets(obj);
            if (obj->m_objectKind == OBJECT_KIND_ARRAY)
                arrays.push_back(static_cast<RefDynamicArrayOfRValue*>(obj));
            else
                obj->FreeNow(false);
        }
    }
    FreeArraysTogether(arrays, false);
    GCProcessFreeLists();
    GCObjectTable_Release(&g_ObjectTable);
    for (int32_t i = 0; i < kGCGenerations; ++i) {
        GCGeneration& gen = g_GC.generations[i];
        gen.Clear();
        gen.rootCount = 0;
        gen.index = 0;
        gen.slotLow = 0x7FFFFFFF;
        gen.slotHigh = -1;
        gen.lastCollection = -1;
        gen.baselineLive = gen.firstFreed = gen.lastLive = gen.lastFreed = 0;
        gen.baselineRate = kInitialRate;
        gen.baselineGeneration = 0;
        gen.time = 0;
    }
    // Every other field as a new state has it; the buffers are kept (empty). The mark epoch only
    // grows: recycled objects keep the epochs they were marked in.
    const GCState fresh;
    GCState& g = g_GC;
    g.collectedGeneration = fresh.collectedGeneration;
    g.forceMark = fresh.forceMark;
    g.collecting = fresh.collecting;
    g.sweepLow = fresh.sweepLow;
    g.sweepHigh = fresh.sweepHigh;
    g.newObjectGeneration = fresh.newObjectGeneration;
    g.markedCount = fresh.markedCount;
    g.collectionGeneration = fresh.collectionGeneration;
    g.target = fresh.target;
    g.stepCounter = fresh.stepCounter;
    g.lastTarget = fresh.lastTarget;
    g.previousObjectCount = fresh.previousObjectCount;
    g.smoothedGrowth = fresh.smoothedGrowth;
    g.liveAfterStep = fresh.liveAfterStep;
    g.sweeping = fresh.sweeping;
    g.automatic = fresh.automatic;
    g.collectRequested = fresh.collectRequested;
    g.multithreadRelease = fresh.multithreadRelease;
    g.threadInUse = fresh.threadInUse;
    g.budget = fresh.budget;
    g.collectedThisFrame = fresh.collectedThisFrame;
    g.headless = fresh.headless;
    s_frameRateSource = DefaultFrameRate;
    s_idle = IdleMarking{};
    s_endedInWait = false;
    s_liveAtStart = 0;
    s_pendingRecentNeed = 0;
    ReplaceGlobalObject(nullptr);
    g_pGCObjectContainer = nullptr;
}

void GCReleaseGlobals() {
    if (g_GC.collecting) EndCollection();
    GCWaitForThread();
    GCProcessFreeLists();
    if (g_pGlobalObject) GCRemoveFromRememberedSets(g_pGlobalObject);
    ReplaceGlobalObject(nullptr);
    g_pGCObjectContainer = nullptr;
    Runtime_ForgetSharedPrototypes();
    Instance_ForgetSharedPrototype();
    for (int32_t i = 0; i < s_releaseHookCount; ++i) s_releaseHooks[i]();
}

GCStats GCGetStats() {
    GCStats s{};
    if (g_GC.collectedThisFrame) {
        const GCGeneration& R = g_GC.generations[g_GC.lastTarget];
        s.objectsTouched = R.lastLive;
        s.objectsCollected = R.lastFreed;
        s.traversalTime = R.time;
    }
    s.collectionTime = GCThread_WorkTime();
    s.gcFrame = g_GC.stepCounter;
    s.generationCollected = g_GC.lastTarget;
    s.numGenerations = kGCGenerations;
    for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
        const uint8_t gen = g_ObjectTable.generations[i];
        if (gen < kGCGenerations) ++s.objectsInGeneration[gen];
    }
    return s;
}
