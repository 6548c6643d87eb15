/*
 * Keeps a two-dimensional grid of script values in one block, row after row, with cell arithmetic,
 * searches, statistics, sorting and shuffling over it. ApplyRegion and ApplyDisk walk their cells
 * through VisitRegion and VisitDisk and end in DsGrid_CellOp, which changes one cell; the readers
 * hand their own callbacks to the same two walkers. New storage is obtained before the old is
 * released, so a refused allocation leaves the grid as it was. The proxy in m_proxy has to be
 * settled before values are stored, because the stores take it as owner. Where cells only change
 * place they move as raw bytes, and no reference is taken or dropped.
 */
#include "ds/DS_Grid.h"

#include <cmath>
#include <cstring>

#include "ds/DS_Compare.h"
#include "ds/DS_List.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Random.h"
#include "runtime/GCState.h"
#include "vm/Code_Convert.h"

// Also read by Best, which looks for a mix of strings and numbers only while this is set.
bool g_DsGridChecked = true;

namespace {
// While this is null, DsGrid_SelectAccessors does nothing.
void (*s_accessorBinder)(bool checked) = nullptr;
}  // namespace

// Only stores the function; the binder first hears of a mode at the next DsGrid_SelectAccessors
// call.
void DsGrid_SetAccessorBinder(void (*binder)(bool checked)) { s_accessorBinder = binder; }

void DsGrid_SelectAccessors(bool checked) {
    if (s_accessorBinder) s_accessorBinder(checked);
}

// The flag is written before the binder runs, so a binder that reads g_DsGridChecked sees the new
// mode.
void DsGrid_SetCheckedMode(bool checked) {
    g_DsGridChecked = checked;
    DsGrid_SelectAccessors(checked);
}

namespace {

// Compares the whole kind word, while IsStringKind goes through RValue_Kind and ignores the marks
// in the top bits. A string with such a mark passes only the second test, so kDsCellAdd stores
// over it instead of joining.
inline bool IsString(const RValue* v) { return v->kind == VALUE_STRING; }
inline bool IsStringKind(const RValue* v) { return RValue_Kind(v) == VALUE_STRING; }

double AsNumber(const RValue* v) { return RValue_Kind(v) == VALUE_REAL ? v->val : RValueToReal(v); }

// Releases what the cell held, so a number derived from the cell must be worked out before the
// call, as both callers do.
void SetRealCell(RValue* cell, double d) {
    RValue_Free(cell);
    cell->val = d;
    cell->flags = 0;
    cell->kind = VALUE_REAL;
}

// Joins two texts whole into a new string value.
void JoinStrings(RValue* cell, const RValue* value) {
    const char* a = GetStringOrEmpty(cell);
    const char* b = GetStringOrEmpty(value);
    const size_t la = std::strlen(a), lb = std::strlen(b);
    // RefString_CreateLen takes an int32_t length; a longer result leaves the cell with its old
    // text.
    if (la + lb > size_t(INT32_MAX)) return;
    char* joined = static_cast<char*>(MemAlloc(la + lb + 1, MEM_SITE, false));
    if (!joined) return;
    std::memcpy(joined, a, la);
    std::memcpy(joined + la, b, lb);
    joined[la + lb] = '\0';
    RefString* s = RefString_CreateLen(joined, int32_t(la + lb));
    MemFree(joined);
    // The old text is released only now, after its bytes were copied: a still points into it until
    // then, and b does too when value is the cell itself.
    RValue_Free(cell);
    cell->pRefString = s;
    cell->flags = 0;
    cell->kind = VALUE_STRING;
}

// Both ends are inclusive, and lo > hi means no cells.
struct Range {
    int64_t lo, hi;
};

// Takes the two ends in either order. With size 5, the ends 7 and -2 give 0..4, while 8 and 9 give
// lo 8 and hi 4, an empty range that the loops skip by themselves.
Range Clip(int64_t a, int64_t b, int32_t size) {
    const int64_t lo = a < b ? a : b, hi = a < b ? b : a;
    return {lo > 0 ? lo : 0, hi < int64_t(size) - 1 ? hi : int64_t(size) - 1};
}

// Disk bounds clamped as doubles first: a NaN or huge centre or radius never reaches an
// integer conversion.
bool DiskRange(double c, double r, int32_t size, Range* out) {
    // Rounds outward, so the range may be wider than the disk and VisitDisk still has to test each
    // cell. Centre 2.5 with radius 1 gives 1.5 and 3.5, hence 1..4.
    const double lo = std::floor(c - r), hi = std::ceil(c + r);
    // The comparisons are negated on purpose: any comparison with NaN is false, so a NaN bound
    // returns here, which the plain opposite tests would let through.
    if (!(lo <= hi) || !(hi >= 0.0) || !(lo <= double(size) - 1.0) || size < 1) return false;
    out->lo = lo > 0.0 ? int64_t(lo) : 0;
    out->hi = hi < double(size) - 1.0 ? int64_t(hi) : int64_t(size) - 1;
    return out->lo <= out->hi;
}

}  // namespace

// Changes one cell in place; an unknown op leaves it alone. The owner goes on to DsStore, so
// callers settle the grid's proxy first. Arithmetic results are stored as reals, even when both
// operands were integers.
void DsGrid_CellOp(int32_t op, RValue* cell, const RValue* value, DS_GCProxy* owner) {
    switch (op) {
        case kDsCellSet: DsStore(owner, cell, value); return;
        case kDsCellAdd:
            if (IsString(cell) && IsString(value)) {
                JoinStrings(cell, value);
            } else if (IsStringKind(cell) || IsStringKind(value) || RValue_Kind(cell) == VALUE_OBJECT ||
                       RValue_Kind(value) == VALUE_OBJECT) {
                // A string meeting a non-string, or a struct on either side, has no sum: the new
                // value replaces the cell.
                DsStore(owner, cell, value);
            } else {
                const double sum = AsNumber(cell) + AsNumber(value);
                SetRealCell(cell, sum);
            }
            return;
        case kDsCellMultiply:
            // Text cannot be multiplied, so the cell keeps its value.
            if (IsStringKind(cell) || IsStringKind(value)) return;
            SetRealCell(cell, AsNumber(cell) * AsNumber(value));
            return;
        default: return;
    }
}

// SetSize releases the current cells first, so the members must already describe an empty grid
// when this body runs.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() {
    ReleaseCells();
    DsProxy_Release(m_proxy);
}

// Leaves m_width and m_height unchanged although the block is gone, so a caller that goes on using
// the grid must set cells and sizes right after, as SetSize and Resize do.
void CDS_Grid::ReleaseCells() {
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) RValue_Free(&m_cells[i]);
    MemFree(m_cells);
    m_cells = nullptr;
}

namespace {
// Zeroed storage for width x height cells (each the real 0); null when there are none or the
// allocator refuses.
RValue* NewCells(int32_t width, int32_t height, bool* failed) {
    *failed = false;
    // A grid without cells is no failure: failed stays false, and the caller takes the null block
    // together with the sizes.
    if (width < 1 || height < 1) return nullptr;
    const uint64_t n = uint64_t(width) * uint64_t(height);
    // (2^30 x 2^30 cells would wrap the byte count to 0: such a count asks for the most there is)
    const uint64_t bytes = n > UINT64_MAX / sizeof(RValue) ? UINT64_MAX : n * sizeof(RValue);
    auto* cells = static_cast<RValue*>(MemAlloc(bytes, MEM_SITE, true));
    *failed = cells == nullptr;
    return cells;
}
}  // namespace

// Does not keep contents: after success each cell is the real 0. Use Resize to keep the shared
// part.
bool CDS_Grid::SetSize(int32_t width, int32_t height) {
    bool failed = false;
    RValue* cells = NewCells(width, height, &failed);
    if (failed) return false;
    ReleaseCells();
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

bool CDS_Grid::Resize(int32_t width, int32_t height) {
    bool failed = false;
    RValue* cells = NewCells(width, height, &failed);
    if (failed) return false;
    // Only the part common to both sizes is carried over. Going from 3x2 to 2x4 gives w = 2 and h
    // = 2: four cells move, column 2 is released with the old block, and rows 2 and 3 stay 0. The
    // members must keep the old sizes until the loop is done, since Cell addresses the old block.
    const int64_t w = width < m_width ? width : m_width, h = height < m_height ? height : m_height;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // The reference moves with the bytes; the old cell gives nothing up afterwards.
            std::memcpy(&cells[x + y * int64_t(width)], Cell(x, y), sizeof(RValue));
            Cell(x, y)->kind = VALUE_UNDEFINED;
        }
    ReleaseCells();
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}

void CDS_Grid::Assign(const CDS_Grid* source) {
    if (!source || source == this) return;
    // A grid of the same size is stored over cell by cell (each store releases what it replaces).
    const bool sameSize = m_cells && m_width == source->m_width && m_height == source->m_height;
    if (!sameSize && !SetSize(source->m_width, source->m_height)) return;
    // The proxy must exist before the loop, because DsStore receives it as the owner of what is
    // copied in.
    if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(kDsKindGrid, this);
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) {
        RValue* cell = &m_cells[i];
        const RValue* from = &source->m_cells[i];
        // The short path needs both the replaced and the new value to be of a plain kind; anything
        // else goes through DsStore with the proxy.
        if (DsPlainKind(cell->kind) && DsPlainKind(from->kind)) [[likely]]
            DsStorePlain(cell, from);
        else
            DsStore(m_proxy, cell, from);
    }
}

void CDS_Grid::Store(RValue* cell, const RValue* value) { DsStoreInto(m_proxy, kDsKindGrid, this, cell, value); }

void CDS_Grid::Clear(const RValue* value) {
    // One call covers the whole loop, as the same value goes into each cell.
    DsProxy_Need(m_proxy, kDsKindGrid, this, value);
    const bool plain = DsPlainKind(value->kind);
    for (int64_t x = 0; x < m_width; ++x)
        for (int64_t y = 0; y < m_height; ++y) {
            RValue* cell = Cell(x, y);
            // The value may be one of this grid's own cells; that cell is kept off the short path.
            if (plain && DsPlainKind(cell->kind) && cell != value) [[likely]]
                DsStorePlain(cell, value);
            else
                DsStore(m_proxy, cell, value);
        }
}

// Walks column by column, top to bottom, over the clipped rectangle, and stops as soon as f
// returns false. The order is visible to callers: it decides which match FindValue reports and
// which of several equal cells Best keeps.
template <typename F>
void CDS_Grid::VisitRegion(int64_t x1, int64_t y1, int64_t x2, int64_t y2, F&& f) const {
    const Range xs = Clip(x1, x2, m_width), ys = Clip(y1, y2, m_height);
    for (int64_t x = xs.lo; x <= xs.hi; ++x)
        for (int64_t y = ys.lo; y <= ys.hi; ++y)
            if (!f(x, y)) return;
}

template <typename F>
void CDS_Grid::VisitDisk(double cx, double cy, double r, F&& f) const {
    Range xs, ys;
    if (!DiskRange(cx, r, m_width, &xs) || !DiskRange(cy, r, m_height, &ys)) return;
    const double r2 = r * r;
    for (int64_t x = xs.lo; x <= xs.hi; ++x)
        for (int64_t y = ys.lo; y <= ys.hi; ++y) {
            const double ddx = double(x) - cx, ddy = double(y) - cy;
            // The border counts as inside. Around (2, 2) with radius 1 the box is 1..3 both ways,
            // but (1, 1) has 1 + 1 > 1 and is skipped, leaving the centre and its four neighbours.
            // f runs only for cells within the disk, and its false ends the walk.
            if (ddx * ddx + ddy * ddy <= r2 && !f(x, y)) return;
        }
}

// The handle serves only the message. A position outside the grid is reported if there is a
// console, and nothing is changed.
void CDS_Grid::ApplyCell(int32_t handle, int32_t op, int64_t x, int64_t y, const RValue* value) {
    if (!Inside(x, y)) {
        if (g_ReleaseConsole)
            g_ReleaseConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle,
                                     int32_t(x), int32_t(y), m_width, m_height);
        return;
    }
    DsProxy_Need(m_proxy, kDsKindGrid, this, value);
    DsGrid_CellOp(op, Cell(x, y), value, m_proxy);
}

// Unlike ApplyCell, whatever lies outside the grid is clipped off without a message.
void CDS_Grid::ApplyRegion(int32_t op, int64_t x1, int64_t y1, int64_t x2, int64_t y2, const RValue* value) {
    DsProxy_Need(m_proxy, kDsKindGrid, this, value);
    VisitRegion(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        DsGrid_CellOp(op, Cell(x, y), value, m_proxy);
        return true;
    });
}

void CDS_Grid::ApplyDisk(int32_t op, double cx, double cy, double r, const RValue* value) {
    DsProxy_Need(m_proxy, kDsKindGrid, this, value);
    VisitDisk(cx, cy, r, [&](int64_t x, int64_t y) {
        DsGrid_CellOp(op, Cell(x, y), value, m_proxy);
        return true;
    });
}

// Applies op to this grid's cells with the matching source cells as values; the source may be this
// grid itself. The rectangle is cut to the source first, then to the destination.
void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                               int64_t dx, int64_t dy) {
    if (!source) return;
    int64_t sx0 = x1 < x2 ? x1 : x2, sx1 = x1 < x2 ? x2 : x1;
    int64_t sy0 = y1 < y2 ? y1 : y2, sy1 = y1 < y2 ? y2 : y1;
    if (sx0 < 0) sx0 = 0;
    if (sy0 < 0) sy0 = 0;
    if (sx1 > int64_t(source->m_width) - 1) sx1 = int64_t(source->m_width) - 1;
    if (sy1 > int64_t(source->m_height) - 1) sy1 = int64_t(source->m_height) - 1;
    const int64_t ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
    // A negative target position drops the source cells that would land before 0. Columns 0..4
    // with dx = -2 become 2..4 and land on 0..2.
    if (dx < 0) sx0 -= dx;
    if (dy < 0) sy0 -= dy;
    // Cuts the far end to the destination. Columns 0..4 at ox = 3 in a width of 5 give sx1 = 0 +
    // (4 - 3) = 1, so 0..1 land on 3..4. A target beyond the grid makes sx1 smaller than sx0, and
    // the test below returns.
    if (ox + (sx1 - sx0) > int64_t(m_width) - 1) sx1 = sx0 + (int64_t(m_width) - 1 - ox);
    if (oy + (sy1 - sy0) > int64_t(m_height) - 1) sy1 = sy0 + (int64_t(m_height) - 1 - oy);
    if (sx0 > sx1 || sy0 > sy1) return;
    if (!m_proxy && source->m_proxy) m_proxy = new DS_GCProxy(kDsKindGrid, this);
    // Walking away from the destination reads every source cell of an overlapping copy before
    // it is overwritten.
    const bool xDown = sx0 < ox, yDown = sy0 < oy;
    // Within one grid, copying columns 0..2 to 1..3 has sx0 < ox, so the columns are taken as 2,
    // 1, 0 and none is read after being written.
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        const int64_t sx = xDown ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            const int64_t sy = yDown ? sy1 - j : sy0 + j;
            const int64_t tx = ox + sx - sx0, ty = oy + sy - sy0;
            if (!Inside(tx, ty) || !source->Inside(sx, sy)) continue;
            DsGrid_CellOp(op, Cell(tx, ty), source->Cell(sx, sy), m_proxy);
        }
    }
}

// The caller supplies the walk, so regions and disks share this search. Equal cells leave the
// earlier one in place, and out is not written when no cell was visited.
template <typename Visit>
void CDS_Grid::Best(RValue* out, int32_t sign, const char* name, Visit&& visit) const {
    const RValue* best = nullptr;
    bool mixed = false;
    visit([&](int64_t x, int64_t y) {
        const RValue* c = Cell(x, y);
        if (!best) {
            best = c;
            return true;
        }
        // Comparing with the current best is enough to notice any mix: up to the first mismatch,
        // all cells seen are on the same side as best. The warning is then given once, after the
        // walk.
        if (g_DsGridChecked && (best->kind == VALUE_STRING) != (c->kind == VALUE_STRING)) mixed = true;
        // Best stays the left operand, since DsCompare is not symmetric for every pair of kinds.
        if (DsCompare(best, c) * sign < 0) best = c;
        return true;
    });
    if (!best) return;
    if (mixed && g_ReleaseConsole)
        g_ReleaseConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
    DsCopyOut(out, best);
}

// sign 1: the maximum takes a cell when compare(best, c) is negative; -1: the minimum, positive.
void CDS_Grid::GetMax(RValue* out, int64_t x1, int64_t y1, int64_t x2, int64_t y2) const {
    Best(out, 1, "ds_grid_get_max", [&](auto&& f) { VisitRegion(x1, y1, x2, y2, f); });
}
void CDS_Grid::GetMin(RValue* out, int64_t x1, int64_t y1, int64_t x2, int64_t y2) const {
    Best(out, -1, "ds_grid_get_min", [&](auto&& f) { VisitRegion(x1, y1, x2, y2, f); });
}
void CDS_Grid::GetDiskMax(RValue* out, double cx, double cy, double r) const {
    Best(out, 1, "ds_grid_get_disk_max", [&](auto&& f) { VisitDisk(cx, cy, r, f); });
}
void CDS_Grid::GetDiskMin(RValue* out, double cx, double cy, double r) const {
    Best(out, -1, "ds_grid_get_disk_min", [&](auto&& f) { VisitDisk(cx, cy, r, f); });
}

// Only cells of kind VALUE_REAL enter the sum and the count: 2, a string and 4 give 6 / 2 = 3.
// With no such cell the result is 0, which also avoids dividing by zero.
double CDS_Grid::GetMean(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const {
    double sum = 0.0;
    int64_t n = 0;
    VisitRegion(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        if (Cell(x, y)->kind == VALUE_REAL) sum += Cell(x, y)->val, ++n;
        return true;
    });
    return n ? sum / double(n) : 0.0;
}

double CDS_Grid::GetDiskMean(double cx, double cy, double r) const {
    double sum = 0.0;
    int64_t n = 0;
    VisitDisk(cx, cy, r, [&](int64_t x, int64_t y) {
        if (Cell(x, y)->kind == VALUE_REAL) sum += Cell(x, y)->val, ++n;
        return true;
    });
    return n ? sum / double(n) : 0.0;
}

// Converts each cell with ArgAsReal, whereas GetDiskSum skips whatever is not VALUE_REAL, so the
// two can differ over the same cells.
double CDS_Grid::GetSum(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const {
    double sum = 0.0;
    VisitRegion(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        sum += ArgAsReal(Cell(x, y), 0);
        return true;
    });
    return sum;
}

double CDS_Grid::GetDiskSum(double cx, double cy, double r) const {
    double sum = 0.0;
    VisitDisk(cx, cy, r, [&](int64_t x, int64_t y) {
        if (Cell(x, y)->kind == VALUE_REAL) sum += Cell(x, y)->val;
        return true;
    });
    return sum;
}

bool CDS_Grid::FindValue(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const RValue* value, int64_t* fx,
                         int64_t* fy) const {
    bool found = false;
    VisitRegion(x1, y1, x2, y2, [&](int64_t x, int64_t y) {
        // Equality is DsCompare's: at a precision of 1e-08, 2 and 2.000000001 match, and so do the
        // number 2 and the text "2".
        if (DsCompare(Cell(x, y), value) != 0) return true;
        *fx = x, *fy = y, found = true;
        return false;
    });
    return found;
}

// Writes fx and fy only on a match, like FindValue, so callers must check the result before
// reading them.
bool CDS_Grid::FindDiskValue(double cx, double cy, double r, const RValue* value, int64_t* fx, int64_t* fy) const {
    bool found = false;
    VisitDisk(cx, cy, r, [&](int64_t x, int64_t y) {
        if (DsCompare(Cell(x, y), value) != 0) return true;
        *fx = x, *fy = y, found = true;
        return false;
    });
    return found;
}

void CDS_Grid::Sort(int32_t column, int32_t direction) {
    if (column < 0 || column >= m_width || m_height < 2) return;
    // The column's cells are sorted as keys that carry their row number in the flags word (the
    // merge sort moves whole records), so an inconsistent comparison can never lose a row.
    const int64_t h = m_height, w = m_width;
    // Twice the height: the first half holds the keys, the second is passed to DsMergeSort as its
    // other buffer.
    auto* keys = static_cast<RValue*>(MemAlloc(uint64_t(h) * 2 * sizeof(RValue), MEM_SITE, false));
    auto* moved = static_cast<RValue*>(MemAlloc(uint64_t(h) * uint64_t(w) * sizeof(RValue), MEM_SITE, false));
    // The cells are still untouched here, so a refused allocation leaves the rows in their old
    // order.
    if (!keys || !moved) {
        MemFree(keys);
        MemFree(moved);
        return;
    }
    for (int64_t y = 0; y < h; ++y) {
        keys[y] = *Cell(column, y);
        // Overwrites the flags of the key only; the rows are later copied from m_cells, where the
        // cells keep their own.
        keys[y].flags = uint32_t(y);
    }
    // Only the kind word and payload matter to the comparison; the flags carry the row.
    DsMergeSort(keys, keys + h, int32_t(h), direction);
    // Keys ending with row numbers 1, 2, 0 put old row 1 first, then 2, then 0. Copying through
    // moved is needed because writing straight into m_cells would overwrite rows not yet read.
    for (int64_t y = 0; y < h; ++y)
        std::memcpy(&moved[y * w], &m_cells[int64_t(keys[y].flags) * w], size_t(w) * sizeof(RValue));
    std::memcpy(m_cells, moved, size_t(h * w) * sizeof(RValue));
    MemFree(moved);
    MemFree(keys);
}

void CDS_Grid::Shuffle() {
    if (m_width < 1 || m_height < 1) return;
    // Makes eight random swaps per cell, 48 for a 3x2 grid. A draw of the same cell twice still
    // uses up a turn.
    for (int64_t n = CellCount() * 8; n > 0; --n) {
        const int32_t x1 = RandomInt(m_width), x2 = RandomInt(m_width);
        const int32_t y1 = RandomInt(m_height), y2 = RandomInt(m_height);
        if (x1 == x2 && y1 == y2) continue;
        RValue t;
        std::memcpy(&t, Cell(x1, y1), sizeof t);
        std::memcpy(Cell(x1, y1), Cell(x2, y2), sizeof t);
        std::memcpy(Cell(x2, y2), &t, sizeof t);
    }
}

// Hands over each cell whatever its kind; a value held outside m_cells is not marked here.
void CDS_Grid::MarkValues() const {
    const int64_t n = CellCount();
    for (int64_t i = 0; i < n; ++i) GCMarkValue(&m_cells[i]);
}
