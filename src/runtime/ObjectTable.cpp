// The object table: one slot per live object, a generation byte per slot, and a stack of free
// indices that every empty slot is on. Entries that go stale (the slot was pushed twice) are
// dropped when popped, so handing out a slot is O(1) amortised: each entry is pushed once and
// popped once, and a stack grown to twice the capacity is rebuilt from the table. A slot freed by
// the sweep of a collection under way is handed out again at once: the collector marks an object
// made during its sweep as it enters (GCNoteNewObject), so the sweep passes over it. A new
// object (EnterCollector) takes the stack's top inline when that is an empty slot.
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/GCBlock.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"

GCObjectTable g_ObjectTable;

namespace {

// Room for every index twice: stale entries and repeats only force a rebuild once as many of
// them have gathered as the table has slots.
inline int64_t StackRoom(int32_t capacity) { return int64_t(capacity) * 2; }

// Bytes of the per-word summary for a table of `capacity` slots.
inline int32_t WordsFor(int32_t capacity) { return (capacity + 31) / 32; }

// Rebuilds the free stack from the empty slots (lowest on top).
void RebuildFreeStack(GCObjectTable* t) {
    t->freeCount = 0;
    for (int32_t i = t->capacity - 1; i >= 0; --i) {
        if (!t->objects[i]) t->freeStack[t->freeCount++] = i;
    }
}

inline void PushFree(GCObjectTable* t, int32_t slot) {
    if (t->freeCount >= StackRoom(t->capacity)) RebuildFreeStack(t);  // finds this slot too
    else t->freeStack[t->freeCount++] = slot;
}

bool Grow(GCObjectTable* t) {
    const int32_t old = t->capacity;
    int32_t newCap = int32_t(int64_t(old) * 3 / 2);
    if (newCap <= old) newCap = old + 1;
    // Each array keeps the one size the capacity gives it: one that grew is taken back when a
    // later one cannot.
    auto* objects = GCBlock_ResizeTyped(t->objects, uint64_t(old), uint64_t(newCap));
    if (!objects) return false;
    t->objects = objects;  // the new slots are zeroed
    auto* generations = GCBlock_ResizeTyped(t->generations, uint64_t(old), uint64_t(newCap));
    auto* youngest = generations ? GCBlock_ResizeTyped(t->youngestInWord, uint64_t(WordsFor(old)),
                                                       uint64_t(WordsFor(newCap)))
                                 : nullptr;
    auto* stack =
        youngest ? GCBlock_ResizeTyped(t->freeStack, uint64_t(StackRoom(old)), uint64_t(StackRoom(newCap)))
                 : nullptr;
    if (!stack) {
        // Each grown array goes back to the old size: a shrink, which the system does not refuse
        // (were it refused, the larger array would be kept).
        if (youngest) {
            t->youngestInWord = youngest;
            if (auto* back =
                    GCBlock_ResizeTyped(youngest, uint64_t(WordsFor(newCap)), uint64_t(WordsFor(old))))
                t->youngestInWord = back;
        }
        if (generations) {
            t->generations = generations;
            if (auto* back = GCBlock_ResizeTyped(generations, uint64_t(newCap), uint64_t(old)))
                t->generations = back;
        }
        if (auto* back = GCBlock_ResizeTyped(objects, uint64_t(newCap), uint64_t(old))) t->objects = back;
        return false;
    }
    t->generations = generations;
    std::memset(generations + old, kNoGeneration, size_t(newCap - old));
    t->youngestInWord = youngest;
    const int32_t words = WordsFor(old);
    std::memset(youngest + words, kNoGeneration, size_t(WordsFor(newCap) - words));
    t->freeStack = stack;
    t->capacity = newCap;
    for (int32_t i = newCap - 1; i >= old; --i) PushFree(t, i);
    return true;
}

}  // namespace

void GCObjectTable_Init(GCObjectTable* table, int32_t capacity) {
    GCObjectTable& t = *table;
    GCObjectTable_Release(&t);
    if (capacity < 1) capacity = 1;
    t.objects = GCBlock_AllocTyped<KQObjectBase*>(uint64_t(capacity));
    t.freeStack = GCBlock_AllocTyped<int32_t>(uint64_t(StackRoom(capacity)));
    t.generations = GCBlock_AllocTyped<uint8_t>(uint64_t(capacity));
    t.youngestInWord = GCBlock_AllocTyped<uint8_t>(uint64_t(WordsFor(capacity)));
    t.capacity = capacity;  // the arrays' sizes, for the release below
    if (!t.objects || !t.freeStack || !t.generations || !t.youngestInWord) {
        GCObjectTable_Release(&t);
        return;
    }
    std::memset(t.generations, kNoGeneration, size_t(capacity));
    std::memset(t.youngestInWord, kNoGeneration, size_t(WordsFor(capacity)));
    for (int32_t i = capacity - 1; i >= 0; --i) t.freeStack[t.freeCount++] = i;
}

void GCObjectTable_Release(GCObjectTable* table) {
    const int32_t capacity = table->capacity;
    GCBlock_FreeTyped(table->objects, uint64_t(capacity));
    GCBlock_FreeTyped(table->freeStack, uint64_t(StackRoom(capacity)));
    GCBlock_FreeTyped(table->generations, uint64_t(capacity));
    GCBlock_FreeTyped(table->youngestInWord, uint64_t(WordsFor(capacity)));
    *table = GCObjectTable{};
}

namespace {

inline void Place(GCObjectTable* t, int32_t slot, KQObjectBase* obj, uint8_t generation) {
    t->objects[slot] = obj;
    t->generations[slot] = generation;
    uint8_t& youngest = t->youngestInWord[slot >> 5];
    if (generation < youngest) youngest = generation;
    ++t->liveCount;
    obj->m_tableSlot = slot;
}

// The next object's slot: its entry and generation byte are fetched meanwhile (the free stack
// holds the slots the sweeps freed, far apart). Always inlined: GCC drops the calls of a function
// that only prefetches.
[[gnu::always_inline]] inline void PrefetchTop(const GCObjectTable* t) {
    if (t->freeCount <= 0) return;
    const int32_t next = t->freeStack[t->freeCount - 1];
    if (uint32_t(next) < uint32_t(t->capacity)) {
        __builtin_prefetch(&t->objects[next], 1);
        __builtin_prefetch(&t->generations[next], 1);
    }
}

}  // namespace

void KQObjectBase::EnterCollector(int32_t objectKind) {
    m_flags = OBJFLAG_EXTENSIBLE;
    m_objectKind = objectKind;
    const int32_t generation = GCNewObjectGeneration();
    GCObjectTable* t = &g_ObjectTable;
    // The common case inline: the free stack's top is an empty slot of a table with room.
    int32_t slot = t->freeCount > 0 && t->liveCount < t->capacity ? t->freeStack[t->freeCount - 1] : -1;
    if (uint32_t(slot) < uint32_t(t->capacity) && !t->objects[slot]) [[likely]] {
        --t->freeCount;
        PrefetchTop(t);
        Place(t, slot, this, uint8_t(generation));
    } else {
        slot = GCAllocObjectSlot(t, this);  // makes the table on first use
        if (slot < 0) return;
    }
    GCNoteNewObject(generation, slot);
}

int32_t GCAllocObjectSlot(GCObjectTable* t, KQObjectBase* obj) {
    if (!t->objects) GCObjectTable_Init(t, 128);
    if (t->liveCount >= t->capacity && !Grow(t)) return -1;

    int32_t slot = -1;
    // The second round runs only when an empty slot went missing from the stack.
    for (int round = 0; round < 2 && slot < 0; ++round) {
        while (t->freeCount > 0) {
            const int32_t i = t->freeStack[--t->freeCount];
            if (i >= t->capacity || t->objects[i]) continue;  // stale
            slot = i;
            break;
        }
        if (slot < 0) RebuildFreeStack(t);
    }
    if (slot < 0) return -1;
    PrefetchTop(t);
    Place(t, slot, obj, uint8_t(GCNewObjectGeneration()));
    return slot;
}

KQObjectBase* GCObjectTable_FindLive(const void* address) {
    if (!address) return nullptr;
    const GCObjectTable& t = g_ObjectTable;
    for (int32_t i = 0; i < t.capacity; ++i)
        if (t.objects[i] == address) return t.objects[i];
    return nullptr;
}

void GCObjectTable_Remove(KQObjectBase* obj) { GCObjectTable_RemoveFrom(&g_ObjectTable, obj); }

void GCObjectTable_RemoveFrom(GCObjectTable* t, KQObjectBase* obj) {
    int32_t slot = obj->m_tableSlot;
    if (slot < 0 || slot >= t->capacity || t->objects[slot] != obj) {
        obj->m_tableSlot = -1;
        return;
    }
    t->objects[slot] = nullptr;
    t->generations[slot] = kNoGeneration;
    PushFree(t, slot);
    --t->liveCount;
    obj->m_tableSlot = -1;
}
