// Motion-planning grids: cells free (0) or blocked (-1) over a rectangle of the room, with a
// breadth-first route search between two points written into a path. Grid ids index one
// process-wide table whose lowest empty slot is reused; grids do not belong to rooms. The search
// queue is shared, so searches never nest. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CPath;

// Whether the instance's mask touches the rectangle (x1, y1)-(x2, y2), edges included: the
// collision code's answer, handed in by the caller (collisions live above this library).
using MaskTouchesRectangle = bool (*)(CInstance* instance, double x1, double y1, double x2, double y2);

class CGrid {
public:
    // Cells must have been allocated by MPGrid_Create's checks: h, v, cell sizes all >= 1.
    CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight,
          int32_t* cells);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    // Column-major: cell (i, j) is element i * V + j.
    int32_t Index(int32_t i, int32_t j) const { return i * m_v + j; }
    bool Inside(int32_t i, int32_t j) const { return i >= 0 && i < m_h && j >= 0 && j < m_v; }
    void ClearAll();
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Blocks the cells the instance's bounding box covers; with `precise` (or a precise sprite and
    // no mask) only those whose rectangle its mask touches.
    void AddInstance(CInstance* instance, bool precise, MaskTouchesRectangle touches);
    bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);

    int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_h, m_v;
    int32_t* m_cells;
};

// -1 (no grid) when a count or cell size is below 1, H x V overflows int32 or cannot be allocated.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
// Every grid and the table itself.
void MPGrid_DestroyAll();
CGrid* MPGrid_Get(int32_t id);
// Live grids; the table length through `maxIndex`.
int32_t MPGrid_Count(int32_t* maxIndex);
void MPGrid_ClearAll(int32_t id);
void MPGrid_AddCell(int32_t id, int32_t i, int32_t j);
void MPGrid_ClearCell(int32_t id, int32_t i, int32_t j);
// The cell's value; -1 for no grid or a cell outside it.
int32_t MPGrid_GetCell(int32_t id, int32_t i, int32_t j);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The instance's bounding box must be up to date.
void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise, MaskTouchesRectangle touches);
bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
void MPGrid_Draw(int32_t id);
// Raises "Invalid source or destination grid" or the size mismatch error.
void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid);
// The search queue's capacity (0 before the first search and after MotionGrid_ResetState).
int32_t MPGrid_QueueCapacity();
// Back to a fresh process: no grid, an empty table and no search queue.
void MotionGrid_ResetState();
