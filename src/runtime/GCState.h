// The collector's shared state as the object model sees it: epochs, generations with their
// remembered sets and slot ranges, the sweep window, the gray queue and the deferred-release record
// that the collector thread fills. The write barrier lives here; the collection itself (marking
// steps, sweep, the thread) is built on top of this state. Main thread only, except that a
// deferred record is written by the collector thread and read back on the main thread.
#pragma once

#include <cstdint>

#include "platform/Hash.h"
#include "runtime/RValue.h"

inline constexpr int kGCGenerations = 5;

struct GCGeneration {
    CHashTable<KQObjectBase*, KQObjectBase*> remembered;  // object -> object
    int32_t index = 0;
    int32_t slotLow = 0x7FFFFFFF;  // lowest and highest table slot of its objects
    int32_t slotHigh = -1;
    int32_t lastCollection = -1;

    void Remember(KQObjectBase* obj);
    void Clear();
};

struct GCState {
    uint32_t markEpoch = 1;
    int32_t collectedGeneration = 5;  // outside collections every object may be marked
    bool forceMark = false;
    bool collecting = false;       // a collection is under way (marking unfinished)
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
};
extern GCState g_GC;

inline int32_t GCNewObjectGeneration() { return g_GC.newObjectGeneration; }
void GCGeneration_NoteSlot(int32_t generation, int32_t slot);
// Queues an object for marking (gray), see the collector's rules.
void GCMarkObject(KQObjectBase* obj, bool force);
void GCMarkValue(const RValue* v);
// Removes the object from the remembered sets of generations 0 up to its own.
void GCRemoveFromRememberedSets(KQObjectBase* obj);

// Filled by the collector thread while it releases contents; processed on the main thread.
struct GCDeferredRelease {
    RValue* cellHead = nullptr;  // released cells, linked through their payload
    RValue* cellTail = nullptr;
    int32_t cellCount = 0;
    RValue** releases = nullptr;  // values whose reference the main thread must drop
    uint8_t* recycleCell = nullptr;  // parallel: 1 = return the cell to the pool afterwards
    int32_t releaseCount = 0;
    int32_t releaseCapacity = 0;
    KQObjectBase** arrays = nullptr;  // arrays the main thread deletes
    int32_t arrayCount = 0;
    int32_t arrayCapacity = 0;

    void AddCell(RValue* cell);
    void AddRelease(RValue* value, bool recycleCell);
    void AddArray(KQObjectBase* array);
    // Main thread: drops the references, recycles the cells, deletes the arrays; leaves it empty.
    void Process();
    void Destroy();
};
