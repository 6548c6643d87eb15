// The handle tables of the containers and "DsMutex". Scripts hold handles: indexes into the table
// of a container kind (each kind its own handle space). A new container takes the lowest free
// slot, else a new slot at the end; tables grow by 16 slots (by half their size once they hold
// more than 32, so thousands of containers never copy the table thousands of times) and never
// shrink, and `count` (one
// more than the highest handle ever issued) never drops. "DsMutex" is re-entrant, constant-initialised
// and never destroyed; it serialises map and list work between the main thread and the services
// that build maps and lists for scripts (the HTTP worker, extensions' own threads). Everything here is released at
// shutdown by Ds_FreeAll; rooms and restarts leave the containers alone.
#pragma once

#include <cstdint>

#include "platform/Thread.h"
#include "runtime/RValue.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

// ---- the lock ----
extern FavouredLock g_DsMutex;
inline void DsLock() { g_DsMutex.Lock(); }
inline void DsUnlock() { g_DsMutex.Unlock(); }
// Holds "DsMutex" for a scope, so that a runtime error thrown inside releases it.
class DsLockScope {
public:
    DsLockScope() { DsLock(); }
    ~DsLockScope() { DsUnlock(); }
    DsLockScope(const DsLockScope&) = delete;
    DsLockScope& operator=(const DsLockScope&) = delete;
};

// ---- the tables ----
template <typename T>
struct DsHandlePool {
    T** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t freeFrom = 0;  // every slot below it is taken: the search for the lowest free one starts here
    // The container the in-line runs last found by a handle's real, by the real's bits, so that a
    // run of calls on one handle (a list read in a loop, a grid's cells) finds it again by one
    // compare, without the conversion, the range test and the table's load on its way (ds_args::
    // RealArgContainer). Only a live container is remembered and Empty forgets it, so a destroyed
    // one is never found by it; a slot filled anew was empty, never remembered. kNoMemo is a NaN's
    // bits, remembered as no container.
    static constexpr uint64_t kNoMemo = 0xFFF8'0000'DEAD'0000ull;
    uint64_t memoBits = kNoMemo;
    T* memo = nullptr;

    // The container of a valid handle, else null.
    T* Get(int32_t handle) const { return handle >= 0 && handle < count ? entries[handle] : nullptr; }
    // Reserves the lowest free slot (the table grows when none is free); the caller stores
    // its container there before anyone else can look.
    int32_t Reserve();
    // Reserve, and the new container stored.
    int32_t Add(T* container) {
        const int32_t h = Reserve();
        entries[h] = container;
        return h;
    }
    int32_t CountLive(int32_t* slotCount) const;
    // Empties a slot; the container's deletion is the caller's.
    void Empty(int32_t handle) {
        entries[handle] = nullptr;
        memoBits = kNoMemo;
        memo = nullptr;
        if (handle < freeFrom) freeFrom = handle;
    }
};

extern DsHandlePool<CDS_Map> g_DsMaps;
extern DsHandlePool<CDS_List> g_DsLists;
extern DsHandlePool<CDS_Stack> g_DsStacks;
extern DsHandlePool<CDS_Queue> g_DsQueues;
extern DsHandlePool<CDS_Priority> g_DsPriorities;
// The grid table; the platform's loaders reach it through platform/DsGrid.h.
extern DsHandlePool<CDS_Grid> g_DsGrids;

// Reservations for callers that build a list or map under "DsMutex" and store it themselves.
int32_t DsList_AllocSlot();
int32_t DsMap_AllocSlot();

// Live containers of each kind; the table's slot count goes to the out argument.
int32_t DsMap_CountLive(int32_t* slotCount);
int32_t DsList_CountLive(int32_t* slotCount);
int32_t DsStack_CountLive(int32_t* slotCount);
int32_t DsQueue_CountLive(int32_t* slotCount);
int32_t DsGrid_CountLive(int32_t* slotCount);
int32_t DsPriority_CountLive(int32_t* slotCount);
CDS_Stack** DsStack_GetPool(int32_t* count);
CDS_Queue** DsQueue_GetPool(int32_t* count);
CDS_Priority** DsPriority_GetPool(int32_t* count);
CDS_Map** DsMap_GetPool(int32_t* count);
CDS_List** DsList_GetPool(int32_t* count);

// True when the handle names a live container of that kind (1 to 6); any other kind: false.
bool Ds_Exists(int32_t kind, int32_t handle);

// Destroys the map or list of a handle and empties its slot (nested containers as their Clear
// says); a handle without one does nothing. The caller holds "DsMutex".
void DsMap_DestroyHandle(int32_t handle);
void DsList_DestroyHandle(int32_t handle);
// Nested destruction from a marked entry: the value's handle names a container in the map table
// (map mark) or the list table (list mark). Skips what this clear pass has already visited.
// Inside a clear pass the container leaves its slot at once but is deleted when the outermost
// pass ends, one after another, so containers nested however deep never nest the deletions on
// the stack.
void Ds_DestroyMarked(const RValue* entry);
// Deletes the containers the running pass has taken out (and those their deletion takes out).
void Ds_DestroyTakenOut();

// The visit of one clear pass (nested clears join the outer pass): takes "DsMutex", and stamps
// the container being cleared so that a mark leading back to it is skipped.
// The pass counter (shared by lists and maps) and the nesting depth, under "DsMutex".
extern uint32_t g_DsVisitCounter;
extern int32_t g_DsPassDepth;
class DsClearPass {
public:
    explicit DsClearPass(uint32_t* stamp) {
        DsLock();
        if (g_DsPassDepth++ == 0 && ++g_DsVisitCounter == 0) ++g_DsVisitCounter;
        *stamp = g_DsVisitCounter;
    }
    ~DsClearPass() {
        if (g_DsPassDepth == 1) Ds_DestroyTakenOut();
        --g_DsPassDepth;
        DsUnlock();
    }
    DsClearPass(const DsClearPass&) = delete;
    DsClearPass& operator=(const DsClearPass&) = delete;
};

// Shutdown: every container of every kind destroyed under "DsMutex", in the order maps, lists,
// stacks, queues, grids, priority queues, and async_load back to -1. Counts and capacities stay,
// so handles start from 0 again only where slots are free.
void Ds_FreeAll();
// Ds_FreeAll, then the tables themselves forgotten: the first handle of each kind is 0 again.
void Ds_ResetTables();

