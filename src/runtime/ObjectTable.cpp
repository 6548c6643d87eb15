// The object table: one slot per live object, a stack of free indices and a scan cursor. While a
// collection runs, the sweep window [low, high) names slots that must not be reused, so growth
// counts the window and every search skips it; growth guarantees a free slot outside it.
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"

GCObjectTable g_ObjectTable;

void GCObjectTable_Init(GCObjectTable* table, int32_t capacity) {
    GCObjectTable& t = *table;
    MemFree(t.objects);
    MemFree(t.freeStack);
    t = GCObjectTable{};
    if (capacity < 1) capacity = 1;
    t.objects = MemAllocTyped<KQObjectBase*>(size_t(capacity));
    t.freeStack = MemAllocTyped<int32_t>(size_t(capacity));
    if (!t.objects || !t.freeStack) return;
    t.capacity = capacity;
    for (int32_t i = capacity - 1; i >= 0; --i) t.freeStack[t.freeCount++] = i;
}

namespace {

bool Grow(GCObjectTable* t, int32_t window) {
    int32_t newCap = int32_t((int64_t(t->capacity) + window) * 3 / 2);
    if (newCap <= t->capacity) newCap = t->capacity + 1;
    auto* objects = MemReallocTyped(t->objects, size_t(newCap));
    if (!objects) return false;
    t->objects = objects;
    std::memset(static_cast<void*>(objects + t->capacity), 0, sizeof(KQObjectBase*) * size_t(newCap - t->capacity));
    auto* stack = MemReallocTyped(t->freeStack, size_t(newCap));
    if (!stack) return false;
    t->freeStack = stack;
    for (int32_t i = newCap - 1; i >= t->capacity; --i) t->freeStack[t->freeCount++] = i;
    t->capacity = newCap;
    return true;
}

// Rebuilds the free stack from the empty slots (lowest on top); used when stale entries fill it.
void RebuildFreeStack(GCObjectTable* t) {
    t->freeCount = 0;
    for (int32_t i = t->capacity - 1; i >= 0; --i) {
        if (!t->objects[i]) t->freeStack[t->freeCount++] = i;
    }
}

}  // namespace

int32_t GCAllocObjectSlot(GCObjectTable* t, KQObjectBase* obj) {
    if (!t->objects) GCObjectTable_Init(t, 128);
    const int32_t low = g_GC.sweepLow;
    const int32_t high = g_GC.sweepHigh;
    const int32_t w = high > low ? high - low : 0;
    auto inWindow = [&](int32_t i) { return i >= low && i < high; };

    if (t->liveCount >= t->capacity - w && !Grow(t, w)) return -1;

    int32_t slot = -1;
    while (t->freeCount > 0) {
        int32_t i = t->freeStack[--t->freeCount];
        if (i < t->capacity && !t->objects[i] && !inWindow(i)) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        int32_t end = t->capacity < low ? t->capacity : low;
        for (int32_t i = t->cursor; i < end; ++i) {
            if (!t->objects[i]) {
                slot = i;
                t->cursor = i + 1;
                break;
            }
        }
    }
    if (slot < 0) {
        int32_t start = t->cursor > high ? t->cursor : high;
        int32_t n = t->capacity - start - w + high;
        for (int32_t k = 0, i = start; k < n; ++k, ++i) {
            if (i >= t->capacity) i = 0;
            if (!t->objects[i] && !inWindow(i)) {
                slot = i;
                t->cursor = i + 1;
                break;
            }
        }
    }
    if (slot < 0) {
        int32_t end = t->capacity < t->cursor ? t->capacity : t->cursor;
        for (int32_t i = high; i < end; ++i) {
            if (!t->objects[i]) {
                slot = i;
                break;
            }
        }
    }
    if (slot < 0) return -1;
    t->objects[slot] = obj;
    ++t->liveCount;
    obj->m_tableSlot = slot;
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
    if (t->freeCount >= t->capacity) RebuildFreeStack(t);
    else t->freeStack[t->freeCount++] = slot;
    if (slot < t->cursor) t->cursor = slot;
    --t->liveCount;
    obj->m_tableSlot = -1;
}
