#include "ds/DS_Handles.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "ds/DS_Grid.h"
#include "ds/DsGrid.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

DsHandlePool<CDS_Map> g_DsMaps;
DsHandlePool<CDS_List> g_DsLists;
DsHandlePool<CDS_Stack> g_DsStacks;
DsHandlePool<CDS_Queue> g_DsQueues;
DsHandlePool<CDS_Priority> g_DsPriorities;
DsHandlePool<CDS_Grid> g_DsGrids;

// ---- the lock ----

// Constant-initialised and trivially destroyed: services may take it before main and while static
// destructors run. Favoured for the thread that runs the scripts, whose every data structure
// builtin takes it.
constinit FavouredLock g_DsMutex;

// ---- the tables ----

template <typename T>
int32_t DsHandlePool<T>::Reserve() {
    for (int32_t h = freeFrom; h < count; ++h) {
        if (!entries[h]) {
            freeFrom = h + 1;
            return h;
        }
    }
    if (count >= capacity) {
        const int32_t grown = std::max(count + 16, count + count / 2);
        entries = MemReallocTyped(entries, size_t(grown));
        for (int32_t i = count; i < grown; ++i) entries[i] = nullptr;
        capacity = grown;
    }
    entries[count] = nullptr;
    freeFrom = count + 1;
    return count++;
}

template <typename T>
int32_t DsHandlePool<T>::CountLive(int32_t* slotCount) const {
    int32_t live = 0;
    for (int32_t h = 0; h < count; ++h)
        if (entries[h]) ++live;
    if (slotCount) *slotCount = count;
    return live;
}

template struct DsHandlePool<CDS_Map>;
template struct DsHandlePool<CDS_List>;
template struct DsHandlePool<CDS_Stack>;
template struct DsHandlePool<CDS_Queue>;
template struct DsHandlePool<CDS_Priority>;
template struct DsHandlePool<CDS_Grid>;

int32_t DsList_AllocSlot() { return g_DsLists.Reserve(); }

int32_t DsMap_AllocSlot() {
    DsLockScope lock;
    return g_DsMaps.Reserve();
}

int32_t DsMap_CountLive(int32_t* slotCount) { return g_DsMaps.CountLive(slotCount); }
int32_t DsList_CountLive(int32_t* slotCount) { return g_DsLists.CountLive(slotCount); }
int32_t DsStack_CountLive(int32_t* slotCount) { return g_DsStacks.CountLive(slotCount); }
int32_t DsQueue_CountLive(int32_t* slotCount) { return g_DsQueues.CountLive(slotCount); }
int32_t DsPriority_CountLive(int32_t* slotCount) { return g_DsPriorities.CountLive(slotCount); }
int32_t DsGrid_CountLive(int32_t* slotCount) { return g_DsGrids.CountLive(slotCount); }

// ---- the platform loaders' grids ----

int32_t DsGrid_Create(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return -1;
    std::unique_ptr<CDS_Grid> grid(new CDS_Grid(0, 0));  // (cells the heap refuses raise)
    if (!grid->SetSize(width, height)) return -1;
    return g_DsGrids.Add(grid.release());
}

bool DsGrid_SetString(int32_t handle, int32_t x, int32_t y, const char* text, size_t length) {
    CDS_Grid* grid = g_DsGrids.Get(handle);
    if (!grid || !grid->Inside(x, y) || length > size_t(INT32_MAX)) return false;
    RValue cell;
    cell.pRefString = RefString_CreateLen(text, int32_t(length));
    cell.flags = 0;
    cell.kind = VALUE_STRING;
    grid->Store(grid->Cell(x, y), &cell);
    RValue_Free(&cell);
    return true;
}

void DsGrid_Destroy(int32_t handle) {
    CDS_Grid* grid = g_DsGrids.Get(handle);
    if (!grid) return;
    g_DsGrids.Empty(handle);
    delete grid;
}

namespace {
template <typename T>
T** PoolOf(const DsHandlePool<T>& pool, int32_t* count) {
    if (count) *count = pool.count;
    return pool.entries;
}
}  // namespace

CDS_Stack** DsStack_GetPool(int32_t* count) { return PoolOf(g_DsStacks, count); }
CDS_Queue** DsQueue_GetPool(int32_t* count) { return PoolOf(g_DsQueues, count); }
CDS_Priority** DsPriority_GetPool(int32_t* count) { return PoolOf(g_DsPriorities, count); }
CDS_Map** DsMap_GetPool(int32_t* count) { return PoolOf(g_DsMaps, count); }
CDS_List** DsList_GetPool(int32_t* count) { return PoolOf(g_DsLists, count); }

bool Ds_Exists(int32_t kind, int32_t handle) {
    switch (kind) {
        case kDsKindMap: return g_DsMaps.Get(handle) != nullptr;
        case kDsKindList: return g_DsLists.Get(handle) != nullptr;
        case kDsKindStack: return g_DsStacks.Get(handle) != nullptr;
        case kDsKindQueue: return g_DsQueues.Get(handle) != nullptr;
        case kDsKindGrid: return g_DsGrids.Get(handle) != nullptr;
        case kDsKindPriority: return g_DsPriorities.Get(handle) != nullptr;
        default: return false;
    }
}

// ---- nested destruction ----

uint32_t g_DsVisitCounter = 0;
int32_t g_DsPassDepth = 0;

namespace {

template <typename T>
void DestroyInPool(DsHandlePool<T>& pool, int32_t handle) {
    T* container = pool.Get(handle);
    if (!container) return;
    // The slot is emptied first, so nothing reached from the destruction finds it again.
    pool.Empty(handle);
    delete container;
}

// Containers a clear pass has taken out of their slots, to be deleted when the pass ends.
std::vector<CDS_Map*> s_takenMaps;
std::vector<CDS_List*> s_takenLists;

template <typename T>
void TakeOut(DsHandlePool<T>& pool, int32_t handle, std::vector<T*>& taken) {
    T* container = pool.Get(handle);
    if (!container) return;
    pool.Empty(handle);
    if (g_DsPassDepth == 0) {
        delete container;
    } else {
        taken.push_back(container);
    }
}

}  // namespace

void Ds_DestroyTakenOut() {
    // Each deletion clears its container inside this pass (one level deeper), which may take
    // out more; the loop ends when no deletion does.
    for (;;) {
        if (!s_takenLists.empty()) {
            CDS_List* list = s_takenLists.back();
            s_takenLists.pop_back();
            delete list;
        } else if (!s_takenMaps.empty()) {
            CDS_Map* map = s_takenMaps.back();
            s_takenMaps.pop_back();
            delete map;
        } else {
            return;
        }
    }
}

void Ds_DestroyMarked(const RValue* entry) {
    const bool isMap = (entry->kind & kDsMarkMap) != 0;
    RValue plain = *entry;
    plain.kind &= kKindMask;
    int32_t handle = -1;
    {
        // Clearing also runs from destructors: a mark on a value that names no number is
        // skipped like any other handle that names nothing, never thrown from here.
        ErrorSuppressionScope quiet;
        handle = RValueToInt32(&plain);
        if (PendingErrorFlag) return;
    }
    if (isMap) {
        CDS_Map* map = g_DsMaps.Get(handle);
        // A container this pass already reached (being cleared, or destroyed) is skipped, so a
        // cycle of marks never frees anything twice.
        if (!map || map->m_visitStamp == g_DsVisitCounter) return;
        map->m_visitStamp = g_DsVisitCounter;
        TakeOut(g_DsMaps, handle, s_takenMaps);
    } else {
        CDS_List* list = g_DsLists.Get(handle);
        if (!list || list->m_visitStamp == g_DsVisitCounter) return;
        list->m_visitStamp = g_DsVisitCounter;
        TakeOut(g_DsLists, handle, s_takenLists);
    }
}

void DsMap_DestroyHandle(int32_t handle) { DestroyInPool(g_DsMaps, handle); }
void DsList_DestroyHandle(int32_t handle) { DestroyInPool(g_DsLists, handle); }

// ---- shutdown ----

namespace {
template <typename T>
void DestroyAll(DsHandlePool<T>& pool) {
    for (int32_t h = 0; h < pool.count; ++h) DestroyInPool(pool, h);
}
}  // namespace

void Ds_FreeAll() {
    DsLockScope lock;
    DestroyAll(g_DsMaps);
    DestroyAll(g_DsLists);
    DestroyAll(g_DsStacks);
    DestroyAll(g_DsQueues);
    DestroyAll(g_DsGrids);
    DestroyAll(g_DsPriorities);
    // Whatever map an event was lending the scripts is gone with the rest.
    g_AsyncLoad = -1;
}

namespace {
template <typename T>
void ForgetPool(DsHandlePool<T>& pool) {
    MemFree(pool.entries);
    pool = DsHandlePool<T>{};
}
}  // namespace

void Ds_ResetTables() {
    Ds_FreeAll();
    Ds_DestroyTakenOut();
    DsLockScope lock;
    ForgetPool(g_DsMaps);
    ForgetPool(g_DsLists);
    ForgetPool(g_DsStacks);
    ForgetPool(g_DsQueues);
    ForgetPool(g_DsGrids);
    ForgetPool(g_DsPriorities);
    g_DsVisitCounter = 0;
    g_DsPassDepth = 0;
}

