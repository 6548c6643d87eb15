// The ds_grid builtins: each validates the grid handle, calls one grid operation and turns its
// answer into the result. None takes "DsMutex". "ds_grid_get" and "ds_grid_set" have a checked
// form (handle error, bounds message) and an unchecked one that the release-mode switch binds;
// the unchecked forms still refuse a bad handle or cell, silently, so that no call can read or
// store outside a grid.
#include <memory>

#include "builtins/DsArgs.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Text.h"
#include "platform/Console.h"
#include "vm/VM_BuiltinKernels.h"

namespace {

using namespace ds_args;

using Grids = Family<CDS_Grid, g_DsGrids>;

CDS_Grid* Grid(const RValue* args, int argc, int i = 0) { return RequireArg(g_DsGrids, args, argc, i); }

// The width and height arguments (1 and 2 after a handle) read whole: a negative size, or one
// past 32 bits, is no grid's and raises "<name>: Illegal size [w,h]" (false); 0 makes a grid
// without cells.
bool SizeArgs(const RValue* args, int argc, int first, const char* name, int32_t* width, int32_t* height) {
    const int64_t w = ParamWide(args, argc, first), h = ParamWide(args, argc, first + 1);
    if (w < 0 || h < 0 || w > INT32_MAX || h > INT32_MAX) {
        RaiseRuntimeError("%s: Illegal size [%lld,%lld]", name, (long long)w, (long long)h);
        return false;
    }
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

BUILTIN(F_Create) {
    int32_t width, height;
    if (!SizeArgs(args, argc, 0, "ds_grid_create", &width, &height)) return;
    // Held until it has its cells: cells the heap refuses raise from inside SetSize.
    std::unique_ptr<CDS_Grid> grid(new CDS_Grid(0, 0));
    if (!grid->SetSize(width, height)) return;
    SetReal(result, double(g_DsGrids.Add(grid.release())));
}

BUILTIN(F_Copy) {
    CDS_Grid* dst = Grid(args, argc);
    if (!dst) return;
    if (CDS_Grid* src = Grid(args, argc, 1)) dst->Assign(src);
}

BUILTIN(F_Resize) {
    CDS_Grid* g = Grid(args, argc);
    int32_t width, height;
    if (g && SizeArgs(args, argc, 1, "ds_grid_resize", &width, &height)) g->Resize(width, height);
}

BUILTIN(F_Width) {
    SetReal(result, 0.0);
    if (CDS_Grid* g = Grid(args, argc)) SetReal(result, g->m_width);
}

BUILTIN(F_Height) {
    SetReal(result, 0.0);
    if (CDS_Grid* g = Grid(args, argc)) SetReal(result, g->m_height);
}

BUILTIN(F_Clear) {
    if (CDS_Grid* g = Grid(args, argc)) g->Clear(Arg(args, argc, 1));
}

// The cell of a checked access: null after the handle error or the bounds line ("reading" or
// "writing").
[[gnu::noinline, gnu::cold]] void ReportOutside(int32_t h, const CDS_Grid* g, int64_t x, int64_t y, const char* verb) {
    if (g_ReleaseConsole)
        g_ReleaseConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", h, verb, int32_t(x),
                                 int32_t(y), g->m_width, g->m_height);
}
[[gnu::always_inline]] inline RValue* CheckedCell(int argc, RValue* args, const char* verb) {
    const int32_t h = ParamI32(args, argc, 0);
    CDS_Grid* g = Require(g_DsGrids, h);
    if (!g) return nullptr;
    const int64_t x = ParamI64(args, argc, 1), y = ParamI64(args, argc, 2);
    if (g->Inside(x, y)) [[likely]] return g->Cell(x, y);
    ReportOutside(h, g, x, y, verb);
    return nullptr;
}

// The checked store: `post` copies the old cell into the result, `pre` the value after.
enum class SetResult { None, Pre, Post };
template <SetResult Kind>
void CheckedSet(RValue& result, int argc, RValue* args) {
    RValue* cell = CheckedCell(argc, args, "writing");
    if (!cell) return;
    const RValue* value = Arg(args, argc, 3);
    if (Kind == SetResult::Post) DsCopyOut(&result, cell);
    g_DsGrids.Get(ParamI32(args, argc, 0))->Store(cell, value);
    if (Kind == SetResult::Pre) RValue_Copy(&result, value);
}

BUILTIN(F_Set) { CheckedSet<SetResult::None>(result, argc, args); }
BUILTIN(F_SetPre) { CheckedSet<SetResult::Pre>(result, argc, args); }
BUILTIN(F_SetPost) { CheckedSet<SetResult::Post>(result, argc, args); }

[[gnu::noinline]] void CheckedGet(RValue& result, int argc, RValue* args) {
    if (const RValue* cell = CheckedCell(argc, args, "reading")) DsCopyOut(&result, cell);
    else RValue_SetUndefined(&result);
}
BUILTIN(F_Get) {
    if (RealArgs(args, argc, 3)) [[likely]] {
        CDS_Grid* g = g_DsGrids.Get(RealArgInt(args, 0));
        const int64_t x = TruncateToInt64(args[1].val), y = TruncateToInt64(args[2].val);
        if (g && g->Inside(x, y)) [[likely]] {
            DsCopyOut(&result, g->Cell(x, y));
            return;
        }
    }
    CheckedGet(result, argc, args);
}

// The in-line form (VM_BuiltinKernels.h, a plain form): F_Get's common case whose cell holds a
// plain value, which is F_GetUnchecked's too.
bool GetForm(const RValue* args, RValue& result) {
    if (!RealArgs(args, 3, 3)) return false;
    const CDS_Grid* g = RealArgContainer(g_DsGrids, args, 0);
    const int64_t x = TruncateToInt64(args[1].val), y = TruncateToInt64(args[2].val);
    if (!g || !g->Inside(x, y) || !DsPlainKind(g->Cell(x, y)->kind)) return false;
    DsCopyOut(&result, g->Cell(x, y));
    return true;
}

// The in-line form of F_Set and F_SetUnchecked: a number stored into a cell inside the grid that
// holds a plain value (nothing to release, nothing the collector must see).
bool SetForm(const RValue* args, RValue&) {
    if (!RealArgs(args, 3, 3)) return false;
    const uint32_t kind = RValue_Kind(&args[3]);
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return false;
    CDS_Grid* g = RealArgContainer(g_DsGrids, args, 0);
    const int64_t x = TruncateToInt64(args[1].val), y = TruncateToInt64(args[2].val);
    if (!g || !g->Inside(x, y)) return false;
    RValue* cell = g->Cell(x, y);
    if (!DsPlainKind(cell->kind)) return false;
    DsStorePlain(cell, &args[3]);
    return true;
}

BUILTIN(F_GetUnchecked) {
    CDS_Grid* g = g_DsGrids.Get(ParamI32(args, argc, 0));
    const int64_t x = ParamI64(args, argc, 1), y = ParamI64(args, argc, 2);
    if (g && g->Inside(x, y)) DsCopyOut(&result, g->Cell(x, y));
    else RValue_SetUndefined(&result);
}

BUILTIN(F_SetUnchecked) {
    CDS_Grid* g = g_DsGrids.Get(ParamI32(args, argc, 0));
    const int64_t x = ParamI64(args, argc, 1), y = ParamI64(args, argc, 2);
    if (g && g->Inside(x, y)) g->Store(g->Cell(x, y), Arg(args, argc, 3));
}

template <int32_t Op>
BUILTIN(F_ApplyCell) {
    const int32_t h = ParamI32(args, argc, 0);
    if (CDS_Grid* g = Require(g_DsGrids, h)) g->ApplyCell(h, Op, ParamI64(args, argc, 1), ParamI64(args, argc, 2), Arg(args, argc, 3));
}

template <int32_t Op>
BUILTIN(F_ApplyRegion) {
    if (CDS_Grid* g = Grid(args, argc))
        g->ApplyRegion(Op, ParamI64(args, argc, 1), ParamI64(args, argc, 2), ParamI64(args, argc, 3), ParamI64(args, argc, 4), Arg(args, argc, 5));
}

template <int32_t Op>
BUILTIN(F_ApplyDisk) {
    if (CDS_Grid* g = Grid(args, argc))
        g->ApplyDisk(Op, ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3), Arg(args, argc, 4));
}

template <int32_t Op>
BUILTIN(F_ApplyGridRegion) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    CDS_Grid* src = Grid(args, argc, 1);
    if (!src) return;
    g->ApplyGridRegion(Op, src, ParamI64(args, argc, 2), ParamI64(args, argc, 3), ParamI64(args, argc, 4), ParamI64(args, argc, 5),
                       ParamI64(args, argc, 6), ParamI64(args, argc, 7));
}

// Region statistics: (grid, x1, y1, x2, y2).
template <void (CDS_Grid::*Op)(RValue*, int64_t, int64_t, int64_t, int64_t) const>
BUILTIN(F_RegionBest) {
    if (CDS_Grid* g = Grid(args, argc)) (g->*Op)(&result, ParamI64(args, argc, 1), ParamI64(args, argc, 2), ParamI64(args, argc, 3), ParamI64(args, argc, 4));
}
template <double (CDS_Grid::*Op)(int64_t, int64_t, int64_t, int64_t) const>
BUILTIN(F_RegionReal) {
    if (CDS_Grid* g = Grid(args, argc))
        SetReal(result, (g->*Op)(ParamI64(args, argc, 1), ParamI64(args, argc, 2), ParamI64(args, argc, 3), ParamI64(args, argc, 4)));
}
// Disk statistics: (grid, centre x, centre y, radius).
template <void (CDS_Grid::*Op)(RValue*, double, double, double) const>
BUILTIN(F_DiskBest) {
    if (CDS_Grid* g = Grid(args, argc)) (g->*Op)(&result, ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3));
}
template <double (CDS_Grid::*Op)(double, double, double) const>
BUILTIN(F_DiskReal) {
    if (CDS_Grid* g = Grid(args, argc))
        SetReal(result, (g->*Op)(ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3)));
}

// Searches answer 1/0 (Answer 0), the x (1) or the y (2), -1 when not found.
template <int Answer>
BUILTIN(F_ValueRegion) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    int64_t x = -1, y = -1;
    const bool found = g->FindValue(ParamI64(args, argc, 1), ParamI64(args, argc, 2), ParamI64(args, argc, 3), ParamI64(args, argc, 4),
                                    Arg(args, argc, 5), &x, &y);
    SetReal(result, Answer == 0 ? (found ? 1.0 : 0.0) : double(Answer == 1 ? x : y));
}
template <int Answer>
BUILTIN(F_ValueDisk) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    int64_t x = -1, y = -1;
    const bool found = g->FindDiskValue(ParamReal(args, argc, 1), ParamReal(args, argc, 2), ParamReal(args, argc, 3), Arg(args, argc, 4), &x, &y);
    SetReal(result, Answer == 0 ? (found ? 1.0 : 0.0) : double(Answer == 1 ? x : y));
}

BUILTIN(F_Shuffle) {
    if (CDS_Grid* g = Grid(args, argc)) g->Shuffle();
}

BUILTIN(F_Sort) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    const bool ascending = ParamFlag(args, argc, 2);
    g->Sort(ParamI32(args, argc, 1), ascending ? 1 : -1);
}

const BuiltinRow kRows[] = {
    {"ds_grid_create", F_Create, 2},
    {"ds_grid_destroy", Grids::Destroy, 1},
    {"ds_grid_copy", F_Copy, 2},
    {"ds_grid_resize", F_Resize, 3},
    {"ds_grid_width", F_Width, 1},
    {"ds_grid_height", F_Height, 1},
    {"ds_grid_clear", F_Clear, 2},
    {"ds_grid_set", F_Set, 4},
    {"ds_grid_set_pre", F_SetPre, 4},
    {"ds_grid_set_post", F_SetPost, 4},
    {"ds_grid_add", F_ApplyCell<kDsCellAdd>, 4},
    {"ds_grid_multiply", F_ApplyCell<kDsCellMultiply>, 4},
    {"ds_grid_set_region", F_ApplyRegion<kDsCellSet>, 6},
    {"ds_grid_add_region", F_ApplyRegion<kDsCellAdd>, 6},
    {"ds_grid_multiply_region", F_ApplyRegion<kDsCellMultiply>, 6},
    {"ds_grid_set_disk", F_ApplyDisk<kDsCellSet>, 5},
    {"ds_grid_add_disk", F_ApplyDisk<kDsCellAdd>, 5},
    {"ds_grid_multiply_disk", F_ApplyDisk<kDsCellMultiply>, 5},
    {"ds_grid_set_grid_region", F_ApplyGridRegion<kDsCellSet>, 8},
    {"ds_grid_add_grid_region", F_ApplyGridRegion<kDsCellAdd>, 8},
    {"ds_grid_multiply_grid_region", F_ApplyGridRegion<kDsCellMultiply>, 8},
    {"ds_grid_get", F_Get, 3},
    {"ds_grid_get_sum", F_RegionReal<&CDS_Grid::GetSum>, 5},
    {"ds_grid_get_max", F_RegionBest<&CDS_Grid::GetMax>, 5},
    {"ds_grid_get_min", F_RegionBest<&CDS_Grid::GetMin>, 5},
    {"ds_grid_get_mean", F_RegionReal<&CDS_Grid::GetMean>, 5},
    {"ds_grid_get_disk_sum", F_DiskReal<&CDS_Grid::GetDiskSum>, 4},
    {"ds_grid_get_disk_max", F_DiskBest<&CDS_Grid::GetDiskMax>, 4},
    {"ds_grid_get_disk_min", F_DiskBest<&CDS_Grid::GetDiskMin>, 4},
    {"ds_grid_get_disk_mean", F_DiskReal<&CDS_Grid::GetDiskMean>, 4},
    {"ds_grid_value_exists", F_ValueRegion<0>, 6},
    {"ds_grid_value_x", F_ValueRegion<1>, 6},
    {"ds_grid_value_y", F_ValueRegion<2>, 6},
    {"ds_grid_value_disk_exists", F_ValueDisk<0>, 5},
    {"ds_grid_value_disk_x", F_ValueDisk<1>, 5},
    {"ds_grid_value_disk_y", F_ValueDisk<2>, 5},
    {"ds_grid_shuffle", F_Shuffle, 1},
    {"ds_grid_write", Grids::WriteText<DsGrid_WriteToString>, 1},
    {"ds_grid_read", Grids::ReadText<DsGrid_ReadFromString>, 2},
    {"ds_grid_sort", F_Sort, 3},
};

// Binds the checked or the unchecked handlers of "ds_grid_set" (first) and "ds_grid_get".
void SelectAccessors(bool checked) {
    ReplaceBuiltin("ds_grid_set", checked ? F_Set : F_SetUnchecked);
    ReplaceBuiltin("ds_grid_get", checked ? F_Get : F_GetUnchecked);
}

}  // namespace

void Builtins_RegisterDsGrid() {
    RegisterRows(kRows);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridSet, F_Set, VM_RunPlainForm<SetForm, 4>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridSetUnchecked, F_SetUnchecked, VM_RunPlainForm<SetForm, 4>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridGet, F_Get, VM_RunPlainForm<GetForm, 3>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridGetUnchecked, F_GetUnchecked, VM_RunPlainForm<GetForm, 3>);
    DsGrid_SetAccessorBinder(SelectAccessors);
}
