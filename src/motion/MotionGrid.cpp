/*
 * Keeps a table of rectangular cell grids and finds routes across them. The MPGrid_ functions turn
 * an id into a grid through GridOf and quietly do nothing, or answer -1 or false, when there is
 * none; only the copy to a data-structure grid raises an error. A search borrows the grid's own
 * cells for its distances: positive numbers spread out from the start through the shared queue,
 * the way back is read off them into the path, and they are wiped before the search returns.
 * Between calls a cell therefore holds just 0 or -1.
 */
#include "motion/MotionGrid.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "gfx/GR_Draw.h"
#include "motion/Path_Class.h"
#include "runtime/Instance.h"
#include "sprites/Sprite_Main.h"
#include "vm/VM_Errors.h"

namespace {

// The position in this table is the grid's id. A destroyed grid leaves a null behind, so the ids
// of the others don't shift.
std::vector<CGrid*> s_grids;

// The search queue: a ring of cells (column and row, so a step needs no division) whose capacity
// is a power of two; it only grows.
struct QueuedCell {
    int32_t i, j;
};

// Entries run from read for count places, wrapping by the mask capacity - 1, which works only for
// powers of two. Push needs storage to exist already, and Pop needs count above 0; neither checks.
struct SearchQueue {
    QueuedCell* items = nullptr;
    int32_t capacity = 0;
    int32_t read = 0, write = 0, count = 0;

    void Grow() {
        // The first growth has count 0, so the copy loop below never touches the null items.
        const int32_t size = capacity ? capacity * 2 : 4096;
        auto* bigger = static_cast<QueuedCell*>(std::malloc(size_t(size) * sizeof(QueuedCell)));
        if (!bigger) throw std::bad_alloc();
        // A full ring has write == read: the queued entries run from read round to it.
        for (int32_t k = 0; k < count; ++k) bigger[k] = items[(read + k) & (capacity - 1)];
        std::free(items);
        items = bigger;
        capacity = size;
        read = 0;
        write = count;
    }
    // Keeps the storage, so later searches start with the capacity that earlier ones reached.
    void Reset() { read = write = count = 0; }
    void Free() {
        std::free(items);
        *this = SearchQueue{};
    }
    void Push(int32_t i, int32_t j) {
        items[write] = QueuedCell{i, j};
        write = (write + 1) & (capacity - 1);
        ++count;
        // After a push, write can meet read only when the ring is full. Growing at once keeps the
        // next push from overwriting the oldest entry.
        if (write == read) Grow();
    }
    QueuedCell Pop() {
        const QueuedCell value = items[read];
        read = (read + 1) & (capacity - 1);
        --count;
        return value;
    }
};
SearchQueue s_queue;

// Null for a negative id, one past the table and one whose grid was destroyed. An id that was
// reused finds the new grid.
CGrid* GridOf(int32_t id) {
    if (id < 0 || size_t(id) >= s_grids.size()) return nullptr;
    return s_grids[size_t(id)];
}

// Integer division truncating toward zero, held within int32.
int32_t CellOf(int64_t coordinate, int32_t origin, int32_t size) {
    // The subtraction is done in 64 bits, since the distance between two int32 values may not fit
    // in 32. With origin 0 and size 32, coordinate 70 gives cell 2, -31 gives 0 and -32 gives -1.
    const int64_t cell = (coordinate - origin) / size;
    // With cells of size 1 the quotient can reach about 4.29 billion, so it is clamped before
    // narrowing; callers then cut it to the grid.
    return int32_t(std::clamp<int64_t>(cell, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- grids ----

CGrid::CGrid(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth, int32_t cellHeight,
             int32_t* cells)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_h(h),
      m_v(v),
      m_cells(cells) {}

// The grid owns its cells. They come from calloc in MPGrid_Create, so they must go back through
// free, not delete.
CGrid::~CGrid() { std::free(m_cells); }

void CGrid::ClearAll() { std::fill(m_cells, m_cells + size_t(m_h) * size_t(m_v), 0); }

// The corners may come in either order, and the cells holding both of them are included. With left
// 0 and cells 32 wide, x from 100 to 40 covers columns 1 to 3. Parts beyond the grid are cut off,
// and a range that ends up with its first index above its last writes nothing.
void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    const int32_t i0 = std::max(CellOf(std::min(x1, x2), m_left, m_cellWidth), 0);
    const int32_t i1 = std::min(CellOf(std::max(x1, x2), m_left, m_cellWidth), m_h - 1);
    const int32_t j0 = std::max(CellOf(std::min(y1, y2), m_top, m_cellHeight), 0);
    const int32_t j1 = std::min(CellOf(std::max(y1, y2), m_top, m_cellHeight), m_v - 1);
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j) m_cells[Index(i, j)] = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise, MaskTouchesRectangle touches) {
    const int32_t i0 = std::max(0, CellOf(instance->m_bboxLeft, m_left, m_cellWidth));
    const int32_t i1 = std::min(CellOf(instance->m_bboxRight, m_left, m_cellWidth), m_h - 1);
    const int32_t j0 = std::max(0, CellOf(instance->m_bboxTop, m_top, m_cellHeight));
    const int32_t j1 = std::min(CellOf(instance->m_bboxBottom, m_top, m_cellHeight), m_v - 1);
    // Decides once for the whole box whether cells are blocked outright or tested one by one. The
    // sprite's own precise flag counts only when the instance has no separate mask.
    bool test = precise;
    if (!test && instance->m_maskIndex < 0) {
        const CSprite* sprite = Sprite_Get(instance->m_spriteIndex);
        test = sprite && sprite->precise;
    }
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            int32_t& cell = m_cells[Index(i, j)];
            if (!test) {
                cell = -1;
                continue;
            }
            // A blocked cell stays blocked whatever the mask says, so the costlier test is
            // skipped.
            if (cell == -1) continue;
            const double x = double(m_left) + double(i) * m_cellWidth;
            const double y = double(m_top) + double(j) * m_cellHeight;
            // The tested rectangle includes its edges, hence the - 1: a cell 32 wide at x 0 is
            // tested from 0 to 31, and its neighbour starts at 32. A cell the mask misses keeps
            // its value, so adding an instance never frees one.
            if (touches(instance, x, y, x + m_cellWidth - 1, y + m_cellHeight - 1)) cell = -1;
        }
    }
}

// Breadth-first search from start to goal. Cells get their distance plus one, so the start is 1,
// its neighbours 2 and so on. False means no route, a null path, an end outside the grid or an end
// in a blocked cell; the path's old points then stay as they were.
bool CGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
    if (!path) return false;
    // Push can't work without storage, which is absent before the first search and after
    // MotionGrid_ResetState.
    if (!s_queue.items) s_queue.Grow();
    s_queue.Reset();
    const auto inside = [this](int32_t x, int32_t y) {
        // The far edges are computed in 64 bits because left plus the full width can exceed int32.
        // Passing this check also guarantees that the cell indices below are within the grid.
        return x >= m_left && int64_t(x) < int64_t(m_left) + int64_t(m_cellWidth) * m_h && y >= m_top &&
               int64_t(y) < int64_t(m_top) + int64_t(m_cellHeight) * m_v;
    };
    if (!inside(xs, ys) || !inside(xg, yg)) return false;
    const int32_t si = CellOf(xs, m_left, m_cellWidth), sj = CellOf(ys, m_top, m_cellHeight);
    const int32_t gi = CellOf(xg, m_left, m_cellWidth), gj = CellOf(yg, m_top, m_cellHeight);
    if (m_cells[Index(si, sj)] < 0 || m_cells[Index(gi, gj)] < 0) return false;

    const int32_t start = Index(si, sj), goal = Index(gi, gj);
    // The start is numbered 1, not 0, because 0 means unvisited and the search would enter it
    // again.
    m_cells[start] = 1;
    s_queue.Push(si, sj);
    bool found = false;
    // Neighbours by offset from the cell: a column is m_v cells, a row one.
    const ptrdiff_t column = m_v;
    const int32_t lastI = m_h - 1, lastJ = m_v - 1;
    while (s_queue.count > 0) {
        const auto [i, j] = s_queue.Pop();
        int32_t* const cell = m_cells + ptrdiff_t(i) * column + j;
        if (cell == m_cells + goal) {
            found = true;
            break;
        }
        const int32_t d = *cell + 1;
        // All four sides are read before any is numbered, since the diagonal steps below rely on
        // these answers and numbering makes a side non-zero. The index check comes first, so no
        // cell outside the array is read.
        const bool w = i > 0 && cell[-column] == 0, e = i < lastI && cell[column] == 0;
        const bool n = j > 0 && cell[-1] == 0, s = j < lastJ && cell[1] == 0;
        // A cell is numbered when it is queued, not when it is popped, so it can enter the queue
        // only once.
        if (w) cell[-column] = d, s_queue.Push(i - 1, j);
        if (e) cell[column] = d, s_queue.Push(i + 1, j);
        if (n) cell[-1] = d, s_queue.Push(i, j - 1);
        if (s) cell[1] = d, s_queue.Push(i, j + 1);
        if (diagonal) {
            // A diagonal step needs both sides it passes free; those were open above, so the
            // corner is inside the grid.
            if (s && w && cell[1 - column] == 0) cell[1 - column] = d, s_queue.Push(i - 1, j + 1);
            if (n && w && cell[-1 - column] == 0) cell[-1 - column] = d, s_queue.Push(i - 1, j - 1);
            if (s && e && cell[1 + column] == 0) cell[1 + column] = d, s_queue.Push(i + 1, j + 1);
            if (n && e && cell[column - 1] == 0) cell[column - 1] = d, s_queue.Push(i + 1, j - 1);
        }
    }
    if (found) {
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        // The route is collected from goal to start and turned round at the end. Its two ends are
        // the exact coordinates asked for; the cells between them give their centres.
        path->AddPoint(float(xg), float(yg), 100.0f);
        static const int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1},  {0, 1},
                                             {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        // Straight steps stand first in the table, so they win over a diagonal neighbour with the
        // same number.
        const int32_t stepCount = diagonal ? 8 : 4;
        int32_t i = gi, j = gj;
        while (Index(i, j) != start) {
            // Each numbered cell except the start got its number from a neighbour holding one
            // less, so this walk always reaches the start. A goal numbered 4 leads through 3 and 2
            // to 1, which makes four points: goal, two centres, start.
            const int32_t want = m_cells[Index(i, j)] - 1;
            for (int32_t k = 0; k < stepCount; ++k) {
                const int32_t ni = i + kSteps[k][0], nj = j + kSteps[k][1];
                if (Inside(ni, nj) && m_cells[Index(ni, nj)] == want) {
                    i = ni;
                    j = nj;
                    break;
                }
            }
            // The start's centre is left out because its exact point follows the loop.
            if (Index(i, j) != start)
                path->AddPoint(float(int64_t(m_left) + int64_t(i) * m_cellWidth + m_cellWidth / 2),
                               float(int64_t(m_top) + int64_t(j) * m_cellHeight + m_cellHeight / 2), 100.0f);
        }
        path->AddPoint(float(xs), float(ys), 100.0f);
        path->Reverse();
    }
    // Distances never outlive the search: the next one reads 0 as unvisited.
    int32_t* const end = m_cells + size_t(m_h) * size_t(m_v);
    // Positive distances become 0 and blocked cells keep -1. This runs for failed searches too, as
    // they have also numbered cells.
    for (int32_t* cell = m_cells; cell != end; ++cell) *cell = std::min(*cell, 0);
    return found;
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t h, int32_t v, int32_t cellWidth,
                      int32_t cellHeight) {
    if (h < 1 || v < 1 || cellWidth < 1 || cellHeight < 1) return -1;
    // Keeps every Index result within int32.
    if (int64_t(h) * int64_t(v) > INT32_MAX) return -1;
    // Zeroed memory makes every cell free from the outset.
    auto* cells = static_cast<int32_t*>(std::calloc(size_t(h) * size_t(v), sizeof(int32_t)));
    if (!cells) return -1;
    auto* grid = new CGrid(left, top, h, v, cellWidth, cellHeight, cells);
    // The lowest empty slot is taken first, so an id can name a different grid after a destroy.
    auto slot = std::find(s_grids.begin(), s_grids.end(), nullptr);
    if (slot != s_grids.end()) {
        *slot = grid;
        return int32_t(slot - s_grids.begin());
    }
    s_grids.push_back(grid);
    return int32_t(s_grids.size() - 1);
}

void MPGrid_Destroy(int32_t id) {
    if (CGrid* grid = GridOf(id)) {
        delete grid;
        s_grids[size_t(id)] = nullptr;
    }
}

void MPGrid_DestroyAll() {
    for (CGrid* grid : s_grids) delete grid;
    s_grids.clear();
    s_grids.shrink_to_fit();
}

CGrid* MPGrid_Get(int32_t id) { return GridOf(id); }

int32_t MPGrid_Count(int32_t* maxIndex) {
    // This is the table's length, empty slots included, so it can be greater than the count
    // returned.
    if (maxIndex) *maxIndex = int32_t(s_grids.size());
    return int32_t(std::count_if(s_grids.begin(), s_grids.end(), [](CGrid* g) { return g != nullptr; }));
}

void MPGrid_ClearAll(int32_t id) {
    if (CGrid* grid = GridOf(id)) grid->ClearAll();
}

namespace {
void SetCell(int32_t id, int32_t i, int32_t j, int32_t value) {
    CGrid* grid = GridOf(id);
    if (grid && grid->Inside(i, j)) grid->m_cells[grid->Index(i, j)] = value;
}
}  // namespace

void MPGrid_AddCell(int32_t id, int32_t i, int32_t j) { SetCell(id, i, j, -1); }
void MPGrid_ClearCell(int32_t id, int32_t i, int32_t j) { SetCell(id, i, j, 0); }

int32_t MPGrid_GetCell(int32_t id, int32_t i, int32_t j) {
    const CGrid* grid = GridOf(id);
    return grid && grid->Inside(i, j) ? grid->m_cells[grid->Index(i, j)] : -1;
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = GridOf(id)) grid->SetRectangle(x1, y1, x2, y2, -1);
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (CGrid* grid = GridOf(id)) grid->SetRectangle(x1, y1, x2, y2, 0);
}

void MPGrid_AddInstance(int32_t id, CInstance* instance, bool precise, MaskTouchesRectangle touches) {
    if (CGrid* grid = GridOf(id); grid && instance && touches) grid->AddInstance(instance, precise, touches);
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
    CGrid* grid = GridOf(id);
    return grid && grid->FindPath(path, xs, ys, xg, yg, diagonal);
}

void MPGrid_Draw(int32_t id) {
    const CGrid* grid = GridOf(id);
    if (!grid) return;
    for (int32_t i = 0; i < grid->m_h; ++i) {
        for (int32_t j = 0; j < grid->m_v; ++j) {
            const uint32_t colour = grid->m_cells[grid->Index(i, j)] < 0 ? 0x0000FFu : 0x008000u;
            const double x1 = double(grid->m_left) + double(grid->m_cellWidth) * i;
            const double y1 = double(grid->m_top) + double(grid->m_cellHeight) * j;
            GR_Draw_RectangleColour(float(x1), float(y1), float(x1 + grid->m_cellWidth),
                                    float(y1 + grid->m_cellHeight), colour, colour, colour, colour, false);
        }
    }
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
    const CGrid* grid = GridOf(id);
    CDS_Grid* target = g_DsGrids.Get(dsGrid);
    if (!grid || !target) {
        RaiseRuntimeError("Invalid source or destination grid");
        return;
    }
    // The match must be exact: columns against width, rows against height. Nothing has been
    // written to the target when this fails.
    if (target->m_width != grid->m_h || target->m_height != grid->m_v) {
        RaiseRuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    // Numbers only: the store rule needs no collector root for them.
    RValue value{};
    for (int32_t j = 0; j < grid->m_v; ++j) {
        for (int32_t i = 0; i < grid->m_h; ++i) {
            RValue_SetReal(&value, double(grid->m_cells[grid->Index(i, j)]));
            target->Store(target->Cell(i, j), &value);
        }
    }
}

int32_t MPGrid_QueueCapacity() { return s_queue.capacity; }

void MotionGrid_ResetState() {
    MPGrid_DestroyAll();
    s_queue.Free();
}

