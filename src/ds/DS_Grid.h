// CDS_Grid: a fixed width x height block of script values behind the ds_grid builtins. Cell
// (x, y) is element x + y * width, so a row is contiguous and a column is not. New cells hold
// the real 0. Every region and disk operation visits columns from the lowest x outwards and,
// within a column, rows from the lowest y; "first" always means first in that order. Sizes and
// cell indexes are computed in 64 bits, so a large grid never wraps an index.
#pragma once

#include <cstdint>

#include "ds/DS_Storage.h"

class CStream;

enum DsCellOp : int32_t { kDsCellSet = 1, kDsCellAdd = 2, kDsCellMultiply = 3 };

// One cell operation (set, add, multiply) of a value on a cell; `owner` is the grid's proxy,
// the owner that a stored reference's write barrier sees.
void DsGrid_CellOp(int32_t op, RValue* cell, const RValue* value, DS_GCProxy* owner = nullptr);

// The checked-mode flag: on at start; gates the mixed-kinds warnings of the statistics.
extern bool g_DsGridChecked;
// Binds the checked or the unchecked handlers of "ds_grid_set" (first) and "ds_grid_get" through
// the binder the grid builtins set when they register (nothing before).
void DsGrid_SelectAccessors(bool checked);
void DsGrid_SetAccessorBinder(void (*binder)(bool checked));
// The grids' share of the release-mode switch: stores the checked-mode flag and rebinds.
void DsGrid_SetCheckedMode(bool checked);

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height);
    virtual ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Cells of width x height, all the real 0 (none below 1). False, and the grid unchanged,
    // when the cells cannot be allocated.
    bool SetSize(int32_t width, int32_t height);
    bool Resize(int32_t width, int32_t height);
    void Assign(const CDS_Grid* source);
    void Clear(const RValue* value);

    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    RValue* Cell(int64_t x, int64_t y) { return &m_cells[x + y * int64_t(m_width)]; }
    const RValue* Cell(int64_t x, int64_t y) const { return &m_cells[x + y * int64_t(m_width)]; }
    int64_t CellCount() const { return m_width > 0 && m_height > 0 ? int64_t(m_width) * m_height : 0; }

    // The store rule into one cell (proxy made when the value needs one).
    void Store(RValue* cell, const RValue* value);
    void ApplyCell(int32_t handle, int32_t op, int64_t x, int64_t y, const RValue* value);
    void ApplyRegion(int32_t op, int64_t x1, int64_t y1, int64_t x2, int64_t y2, const RValue* value);
    void ApplyDisk(int32_t op, double cx, double cy, double r, const RValue* value);
    void ApplyGridRegion(int32_t op, const CDS_Grid* source, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                         int64_t dx, int64_t dy);

    // The best cell copied into out; out untouched when nothing is visited.
    void GetMax(RValue* out, int64_t x1, int64_t y1, int64_t x2, int64_t y2) const;
    void GetMin(RValue* out, int64_t x1, int64_t y1, int64_t x2, int64_t y2) const;
    double GetMean(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const;
    double GetSum(int64_t x1, int64_t y1, int64_t x2, int64_t y2) const;
    void GetDiskMax(RValue* out, double cx, double cy, double r) const;
    void GetDiskMin(RValue* out, double cx, double cy, double r) const;
    double GetDiskMean(double cx, double cy, double r) const;
    double GetDiskSum(double cx, double cy, double r) const;
    // The first matching cell through its coordinates; false when none matches.
    bool FindValue(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const RValue* value, int64_t* x, int64_t* y) const;
    bool FindDiskValue(double cx, double cy, double r, const RValue* value, int64_t* x, int64_t* y) const;

    void Sort(int32_t column, int32_t direction);
    void Shuffle();
    void MarkValues() const;

    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    DS_GCProxy* m_proxy = nullptr;

private:
    void ReleaseCells();
    template <typename F>
    void VisitRegion(int64_t x1, int64_t y1, int64_t x2, int64_t y2, F&& f) const;
    template <typename F>
    void VisitDisk(double cx, double cy, double r, F&& f) const;
    template <typename Visit>
    void Best(RValue* out, int32_t sign, const char* name, Visit&& visit) const;
};
