/*
 * Keeps grids in a growable pointer table whose index is the handle given out. DsGrid_Create
 * builds a grid, checks that its cells were allocated and only then looks for a slot, so a failure
 * leaves no entry behind. String cells own their text, which ReleaseCell frees both on overwrite
 * and on destruction. The table has no lock.
 */
#include "platform/DsGrid.h"

#include <cstring>

#include "platform/MemoryManager.h"

namespace {

CDS_Grid** g_grids = nullptr;
int32_t g_gridSlots = 0;

void ReleaseCell(DsGridCell* cell) {
    // Text shares its storage with real, so it must be freed before the 0.0 below overwrites the
    // pointer.
    if (cell->kind == kDsCellString) MemFree(cell->text);
    cell->real = 0.0;
    cell->flags = 0;
    cell->kind = kDsCellReal;
}

}  // namespace

CDS_Grid::CDS_Grid(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return;
    // Multiplied in 64 bits: 65536 x 65536 gives 2^32 cells, which 32 bits would wrap to 0.
    uint64_t count = uint64_t(uint32_t(width)) * uint64_t(uint32_t(height));
    if (count > UINT64_MAX / sizeof(DsGridCell)) return;
    m_width = width;
    m_height = height;
    // Zeroed cells are the real 0, the grid's initial value.
    m_cells = count ? static_cast<DsGridCell*>(MemAlloc(count * sizeof(DsGridCell), MEM_SITE, true)) : nullptr;
}

CDS_Grid::~CDS_Grid() {
    if (m_cells) {
        size_t count = size_t(m_width) * size_t(m_height);
        for (size_t i = 0; i < count; ++i) ReleaseCell(&m_cells[i]);
        MemFree(m_cells);
    }
    m_cells = nullptr;
}

bool CDS_Grid::SetString(int32_t x, int32_t y, const char* text, size_t length) {
    // Copied before the old value is released, so a failed allocation leaves the cell unchanged
    // and text may point into the cell's own string.
    char* copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    if (!copy) return false;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    // Cell checks no bounds; x and y must lie inside the grid.
    DsGridCell* cell = Cell(x, y);
    ReleaseCell(cell);
    cell->text = copy;
    cell->kind = kDsCellString;
    return true;
}

int32_t DsGrid_Create(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return -1;
    auto* grid = new CDS_Grid(width, height);
    if (!grid) return -1;
    // Null cells are normal for an empty grid such as 0 x 5, which still gets a handle.
    if (!grid->m_cells && width != 0 && height != 0) {
        delete grid;
        return -1;
    }
    int32_t slot = 0;
    while (slot < g_gridSlots && g_grids[slot]) ++slot;
    if (slot == g_gridSlots) {
        auto* grown = MemReallocTyped(g_grids, size_t(g_gridSlots) + 16);
        if (!grown) {
            delete grid;
            return -1;
        }
        // The scan above takes null as free, so new slots must be cleared. With 16 slots full, the
        // table grows to 32 and the grid gets handle 16.
        std::memset(grown + g_gridSlots, 0, 16 * sizeof(CDS_Grid*));
        g_grids = grown;
        g_gridSlots += 16;
    }
    g_grids[slot] = grid;
    return slot;
}

// Null until the first grid is stored; a later DsGrid_Create that grows the table may move it, so
// don't keep the pointer across calls.
CDS_Grid** DsGrid_GetPool(int32_t* count) {
    if (count) *count = g_gridSlots;
    return g_grids;
}
