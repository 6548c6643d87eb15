// The least of the script-visible ds_grid that the platform's loaders fill: a table of grid
// records addressed by integer handles, each a width x height block of 16-byte cell values
// (cell (x, y) at x + y * width) that start as the real 0. Cells hold reals or owned strings
// only, and no collector proxy is made; the data-structures subsystem replaces this file with
// the full grid. Grids are made and filled on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// The cell's kind numbers are those of the script value record.
enum DsGridCellKind : uint32_t { kDsCellReal = 0, kDsCellString = 1 };

struct DsGridCell {
    union {
        double real;
        char* text;  // owned, terminated
    };
    uint32_t flags;
    uint32_t kind;
};
static_assert(sizeof(DsGridCell) == 16, "a cell is one script value");

class CDS_Grid {
public:
    // A grid whose cell allocation failed has null m_cells; DsGrid_Create never keeps one.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    DsGridCell* Cell(int32_t x, int32_t y) { return &m_cells[size_t(x) + size_t(y) * size_t(m_width)]; }
    const DsGridCell* Cell(int32_t x, int32_t y) const {
        return &m_cells[size_t(x) + size_t(y) * size_t(m_width)];
    }
    // Replaces the cell's value with a copy of length bytes of text; false when out of memory.
    bool SetString(int32_t x, int32_t y, const char* text, size_t length);

    DsGridCell* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    void* m_gcProxy = nullptr;  // made by the full grid when a stored value holds a reference
};

// Handle of a new grid in the first free slot of the table (grown by 16 slots when full);
// -1 when the size is negative or the cells cannot be allocated.
int32_t DsGrid_Create(int32_t width, int32_t height);
// The grid table: slot count through `count`, null for a free slot. A caller discards a grid
// by deleting the record and clearing its slot.
CDS_Grid** DsGrid_GetPool(int32_t* count);
