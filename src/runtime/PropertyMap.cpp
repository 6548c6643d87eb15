// The property-cell pool: an untrusted 16-byte CBucket with 1 MB pages, so a stray free of a
// pointer that is not a cell is refused instead of corrupting the list.
#include "runtime/PropertyMap.h"

#include <new>

#include "platform/MemoryManager.h"
#include "runtime/GCState.h"

namespace {
using CellPool = CBucket<16, 1048576, 0>;
constinit CellPool s_cellPool;

CellPool& Pool() {
    if (!g_pPropertyCellPool) g_pPropertyCellPool = &s_cellPool;
    return s_cellPool;
}
}  // namespace

RValue* AllocPropertyCell() {
    auto* cell = static_cast<RValue*>(Pool().Alloc(false));
    if (!cell) return nullptr;
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = VALUE_UNSET;
    return cell;
}

uint32_t g_PropertyCellFreeCount = 0;

void FreePropertyCell(RValue* cell, GCDeferredRelease* deferred) {
    if (!cell) return;
    if (deferred) {
        deferred->AddCell(cell);
        return;
    }
    ++g_PropertyCellFreeCount;
    Pool().FreeBlock(cell);
}

void FreePropertyCellArray(RValue* const* cells, uint32_t count) {
    if (!cells || count == 0) return;
    g_PropertyCellFreeCount += count;
    if (Pool().FreeArray(reinterpret_cast<void* const*>(cells), count)) return;
    for (uint32_t i = 0; i < count; ++i) Pool().FreeBlock(cells[i]);  // no room for the array
}

int64_t PropertyCellPool_FreeBytes() { return int64_t(Pool().FreeCount()) * 16; }

PropertyMap* PropertyMap_Create() { return new PropertyMap(kPropertyMapInitialSlots); }

void PropertyMap_Destroy(PropertyMap* map) {
    if (!map) return;
    for (auto& slot : *map) {
        RValue* cell = slot.value;
        RValue_Free(cell);
        cell->kind = VALUE_UNDEFINED;
        FreePropertyCell(cell);
    }
    delete map;
}
