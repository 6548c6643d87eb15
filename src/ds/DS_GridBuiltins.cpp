// The ds_grid builtins: each validates the grid handle, calls one grid operation and turns its
// answer into the result. None takes "DsMutex". "ds_grid_get" and "ds_grid_set" have a checked
// form (handle error, bounds message) and an unchecked one that the release-mode switch binds;
// the unchecked forms still refuse a bad handle or cell, silently, so that no call can read or
// store outside a grid.
#include "ds/DS_BuiltinSupport.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Text.h"
#include "platform/Console.h"
#include "vm/Code_Function.h"
#include "vm/VM_BuiltinKernels.h"

namespace ds_builtins {
namespace {

using Grids = Family<CDS_Grid, g_DsGrids>;

// Returns null when argument i names no live grid, and each caller tests for that before touching
// the result. The default i reads the first argument; the copy and grid-region builtins pass 1 to
// fetch their source grid.
CDS_Grid* Grid(const RValue* args, int argc, int i = 0) { return RequireArg(g_DsGrids, args, argc, i); }
int64_t Int(const RValue* args, int argc, int i) { return ArgInt64(args, argc, i); }
// A missing argument is converted as undefined through the same ArgAsReal, so leaving one out
// behaves exactly like passing undefined, and args is never indexed past argc.
double Real(const RValue* args, int argc, int i) {
    return args && i < argc ? ArgAsReal(args, i) : ArgAsReal(&kUndefinedArg, 0);
}

// The grid starts at 0 x 0 and is sized in a second step because SetSize can answer false, which a
// constructor cannot. The handle is taken only after that succeeds, so a failed create uses no
// slot in the table and leaves the result as the caller set it.
void F_Create(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    auto* grid = new CDS_Grid(0, 0);
    if (!grid->SetSize(ArgInt(args, argc, 0), ArgInt(args, argc, 1))) {
        delete grid;
        return;
    }
    // Add takes the lowest free slot, so handles are reused: with 0 and 2 live and 1 destroyed,
    // the next grid gets handle 1 again.
    RValue_SetReal(&result, double(g_DsGrids.Add(grid)));
}

// The destination comes first in the arguments. Both handles must resolve before anything is
// changed, and the source is looked up only once the destination is found. Nothing here stops a
// script from naming the same grid twice, so Assign can be called with its own object as the
// source.
void F_Copy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* dst = Grid(args, argc);
    if (!dst) return;
    if (CDS_Grid* src = Grid(args, argc, 1)) dst->Assign(src);
}

void F_Resize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc)) g->Resize(ArgInt(args, argc, 1), ArgInt(args, argc, 2));
}

void F_Width(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Written before the lookup so that a bad handle still leaves a real 0 as the answer.
    RValue_SetReal(&result, 0.0);
    if (CDS_Grid* g = Grid(args, argc)) RValue_SetReal(&result, g->m_width);
}

void F_Height(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, 0.0);
    if (CDS_Grid* g = Grid(args, argc)) RValue_SetReal(&result, g->m_height);
}

void F_Clear(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc)) g->Clear(Arg(args, argc, 1));
}

// The cell of a checked access: null after the handle error or the bounds line ("reading" or
// "writing").
[[gnu::noinline, gnu::cold]] void ReportOutside(int32_t h, const CDS_Grid* g, int64_t x, int64_t y, const char* verb) {
    // The console pointer may be null, in which case the access is dropped without a message. The
    // casts match the %d format, so a coordinate beyond 32 bits prints only its low half:
    // 4294967296 shows as 0, although the test that refused it used the full value.
    if (g_ReleaseConsole)
        g_ReleaseConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", h, verb, int32_t(x),
                                 int32_t(y), g->m_width, g->m_height);
}
[[gnu::always_inline]] inline RValue* CheckedCell(int argc, RValue* args, const char* verb) {
    const int32_t h = ArgInt(args, argc, 0);
    CDS_Grid* g = Require(g_DsGrids, h);
    if (!g) return nullptr;
    const int64_t x = Int(args, argc, 1), y = Int(args, argc, 2);
    // Cell does no test of its own, so Inside must pass first. Both work on the 64-bit
    // coordinates; in a grid of width 5, x = 4 is the last column accepted and x = 5 is reported.
    if (g->Inside(x, y)) [[likely]] return g->Cell(x, y);
    ReportOutside(h, g, x, y, verb);
    return nullptr;
}

// The checked store: `post` copies the old cell into the result, `pre` the value after.
enum class SetResult { None, Pre, Post };
// Kind is a template argument, so the three set builtins share one body and differ only in what
// they put in the result. When the cell is refused, neither the grid nor the result is written.
template <SetResult Kind>
void CheckedSet(RValue& result, int argc, RValue* args) {
    RValue* cell = CheckedCell(argc, args, "writing");
    if (!cell) return;
    const RValue* value = Arg(args, argc, 3);
    // Must run before Store, which overwrites the cell. With 3 in the cell and 7 being set, the
    // Post form answers 3 and the Pre form answers 7.
    if (Kind == SetResult::Post) DsCopyOut(&result, cell);
    // CheckedCell hands back only the cell, so the grid is fetched again by its handle. That
    // handle has just resolved, which is why Get is used here without a null test. The store goes
    // through the grid because the grid holds the proxy that a reference value needs.
    g_DsGrids.Get(ArgInt(args, argc, 0))->Store(cell, value);
    // Copies the argument rather than reading the cell back.
    if (Kind == SetResult::Pre) RValue_Copy(&result, value);
}

void F_Set(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { CheckedSet<SetResult::None>(result, argc, args); }
void F_SetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { CheckedSet<SetResult::Pre>(result, argc, args); }
void F_SetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { CheckedSet<SetResult::Post>(result, argc, args); }

// The slow half of F_Get, kept out of line so that the common path stays small. It resolves the
// handle and the coordinates afresh from the arguments, so it also serves calls whose arguments
// are not all reals.
[[gnu::noinline]] void CheckedGet(RValue& result, int argc, RValue* args) {
    if (const RValue* cell = CheckedCell(argc, args, "reading")) DsCopyOut(&result, cell);
    else RValue_SetUndefined(&result);
}
// The fast path covers three real arguments naming a cell inside a live grid. It reports nothing
// itself: a bad handle, an outside cell or another argument kind falls through to CheckedGet,
// which repeats the lookup and produces the error.
void F_Get(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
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
    // False means the form declines the call, so the tests all come before the single write to
    // result. Keep that order: a declined call must have had no effect.
    if (!RealArgs(args, 3, 3)) return false;
    const CDS_Grid* g = g_DsGrids.Get(RealArgInt(args, 0));
    const int64_t x = TruncateToInt64(args[1].val), y = TruncateToInt64(args[2].val);
    // Since a bad handle or cell is declined rather than answered, the same form can stand in
    // front of both the checked and the unchecked handler, which differ only in those cases.
    if (!g || !g->Inside(x, y) || !DsPlainKind(g->Cell(x, y)->kind)) return false;
    DsCopyOut(&result, g->Cell(x, y));
    return true;
}

// The in-line form of F_Set and F_SetUnchecked: a number stored into a cell inside the grid that
// holds a plain value (nothing to release, nothing the collector must see).
bool SetForm(const RValue* args, RValue&) {
    // Covers the handle and the two coordinates only. The value in args[3] may also be an integer
    // or a bool, so its kind is tested separately below.
    if (!RealArgs(args, 3, 3)) return false;
    const uint32_t kind = RValue_Kind(&args[3]);
    if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) return false;
    CDS_Grid* g = g_DsGrids.Get(RealArgInt(args, 0));
    const int64_t x = TruncateToInt64(args[1].val), y = TruncateToInt64(args[2].val);
    if (!g || !g->Inside(x, y)) return false;
    RValue* cell = g->Cell(x, y);
    // The old content matters as much as the new value: DsStorePlain writes straight over the
    // cell, bypassing the grid's Store, so a cell holding anything but a plain value is left to
    // the full handler.
    if (!DsPlainKind(cell->kind)) return false;
    DsStorePlain(cell, &args[3]);
    return true;
}

// Uses Get where the checked form uses Require, so a bad handle raises no error. The result is
// written on both paths: the cell's value, or undefined.
void F_GetUnchecked(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* g = g_DsGrids.Get(ArgInt(args, argc, 0));
    const int64_t x = Int(args, argc, 1), y = Int(args, argc, 2);
    if (g && g->Inside(x, y)) DsCopyOut(&result, g->Cell(x, y));
    else RValue_SetUndefined(&result);
}

void F_SetUnchecked(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* g = g_DsGrids.Get(ArgInt(args, argc, 0));
    const int64_t x = Int(args, argc, 1), y = Int(args, argc, 2);
    // Unchecked refers only to the missing reports. The bounds test stays, and the value still
    // goes through Store, so references are handled as in the checked form.
    if (g && g->Inside(x, y)) g->Store(g->Cell(x, y), Arg(args, argc, 3));
}

// The handle travels along with the grid because a CDS_Grid does not record its own handle.
template <int32_t Op>
void F_ApplyCell(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t h = ArgInt(args, argc, 0);
    if (CDS_Grid* g = Require(g_DsGrids, h)) g->ApplyCell(h, Op, Int(args, argc, 1), Int(args, argc, 2), Arg(args, argc, 3));
}

template <int32_t Op>
void F_ApplyRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc))
        g->ApplyRegion(Op, Int(args, argc, 1), Int(args, argc, 2), Int(args, argc, 3), Int(args, argc, 4), Arg(args, argc, 5));
}

// The centre and radius are read as reals, unlike region corners, which become 64-bit integers. A
// centre of 2.5 therefore reaches ApplyDisk with its fraction intact.
template <int32_t Op>
void F_ApplyDisk(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc))
        g->ApplyDisk(Op, Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3), Arg(args, argc, 4));
}

// Arguments are the destination, the source, four region coordinates, then dx and dy. Both handles
// must resolve before any cell changes. The two may be the same grid, so ApplyGridRegion can be
// reading and writing one block of cells.
template <int32_t Op>
void F_ApplyGridRegion(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    CDS_Grid* src = Grid(args, argc, 1);
    if (!src) return;
    g->ApplyGridRegion(Op, src, Int(args, argc, 2), Int(args, argc, 3), Int(args, argc, 4), Int(args, argc, 5),
                       Int(args, argc, 6), Int(args, argc, 7));
}

// Region statistics: (grid, x1, y1, x2, y2).
template <void (CDS_Grid::*Op)(RValue*, int64_t, int64_t, int64_t, int64_t) const>
void F_RegionBest(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The result itself is the out argument, so when the region visits no cell it keeps whatever
    // value it held before the call.
    if (CDS_Grid* g = Grid(args, argc)) (g->*Op)(&result, Int(args, argc, 1), Int(args, argc, 2), Int(args, argc, 3), Int(args, argc, 4));
}
// Separate from the best-cell form because sums and means come back as a double, which always
// becomes a real in the result once the grid is found.
template <double (CDS_Grid::*Op)(int64_t, int64_t, int64_t, int64_t) const>
void F_RegionReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc))
        RValue_SetReal(&result, (g->*Op)(Int(args, argc, 1), Int(args, argc, 2), Int(args, argc, 3), Int(args, argc, 4)));
}
// Disk statistics: (grid, centre x, centre y, radius).
template <void (CDS_Grid::*Op)(RValue*, double, double, double) const>
void F_DiskBest(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc)) (g->*Op)(&result, Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3));
}
template <double (CDS_Grid::*Op)(double, double, double) const>
void F_DiskReal(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc))
        RValue_SetReal(&result, (g->*Op)(Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3)));
}

// Searches answer 1/0 (Answer 0), the x (1) or the y (2), -1 when not found.
template <int Answer>
void F_ValueRegion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    // These starting values are the -1 that the x and y forms answer when nothing matches, so they
    // rely on the search leaving both alone when it returns false.
    int64_t x = -1, y = -1;
    const bool found = g->FindValue(Int(args, argc, 1), Int(args, argc, 2), Int(args, argc, 3), Int(args, argc, 4),
                                    Arg(args, argc, 5), &x, &y);
    // With matches at (2, 5) and (4, 0), the lower column wins: the exists form answers 1, the x
    // form 2 and the y form 5. Each form runs the whole search again, so x and y belong to the
    // same cell only if the grid is unchanged between the calls.
    RValue_SetReal(&result, Answer == 0 ? (found ? 1.0 : 0.0) : double(Answer == 1 ? x : y));
}
template <int Answer>
void F_ValueDisk(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    int64_t x = -1, y = -1;
    // The centre and radius stay reals here too, while the coordinates found are whole cell
    // indexes.
    const bool found = g->FindDiskValue(Real(args, argc, 1), Real(args, argc, 2), Real(args, argc, 3), Arg(args, argc, 4), &x, &y);
    RValue_SetReal(&result, Answer == 0 ? (found ? 1.0 : 0.0) : double(Answer == 1 ? x : y));
}

void F_Shuffle(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Grid* g = Grid(args, argc)) g->Shuffle();
}

void F_Sort(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Grid* g = Grid(args, argc);
    if (!g) return;
    // A missing direction is converted as undefined, the same way as in Real, instead of having a
    // default of its own.
    const bool ascending = argc > 2 ? ArgAsBool(args, 2) : ArgAsBool(&kUndefinedArg, 0);
    // Sort takes a sign rather than a flag: 1 for ascending, -1 for descending.
    g->Sort(ArgInt(args, argc, 1), ascending ? 1 : -1);
}

}  // namespace

// For the handlers defined above, the first number of each registration equals the count of
// arguments the handler reads; change both together.
void RegisterGridBuiltins() {
    RegisterBuiltin("ds_grid_create", F_Create, 2, 0);
    RegisterBuiltin("ds_grid_destroy", Grids::Destroy, 1, 0);
    RegisterBuiltin("ds_grid_copy", F_Copy, 2, 0);
    RegisterBuiltin("ds_grid_resize", F_Resize, 3, 0);
    RegisterBuiltin("ds_grid_width", F_Width, 1, 0);
    RegisterBuiltin("ds_grid_height", F_Height, 1, 0);
    RegisterBuiltin("ds_grid_clear", F_Clear, 2, 0);
    RegisterBuiltin("ds_grid_set", F_Set, 4, 0);
    // One in-line form is paired with each of the two full handlers, so the fast path exists
    // whichever is bound. SetForm never writes a result, which is why the pre and post variants
    // are registered without it.
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridSet, F_Set, VM_RunPlainForm<SetForm, 4>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridSetUnchecked, F_SetUnchecked, VM_RunPlainForm<SetForm, 4>);
    RegisterBuiltin("ds_grid_set_pre", F_SetPre, 4, 0);
    RegisterBuiltin("ds_grid_set_post", F_SetPost, 4, 0);
    RegisterBuiltin("ds_grid_add", F_ApplyCell<kDsCellAdd>, 4, 0);
    RegisterBuiltin("ds_grid_multiply", F_ApplyCell<kDsCellMultiply>, 4, 0);
    RegisterBuiltin("ds_grid_set_region", F_ApplyRegion<kDsCellSet>, 6, 0);
    RegisterBuiltin("ds_grid_add_region", F_ApplyRegion<kDsCellAdd>, 6, 0);
    RegisterBuiltin("ds_grid_multiply_region", F_ApplyRegion<kDsCellMultiply>, 6, 0);
    RegisterBuiltin("ds_grid_set_disk", F_ApplyDisk<kDsCellSet>, 5, 0);
    RegisterBuiltin("ds_grid_add_disk", F_ApplyDisk<kDsCellAdd>, 5, 0);
    RegisterBuiltin("ds_grid_multiply_disk", F_ApplyDisk<kDsCellMultiply>, 5, 0);
    RegisterBuiltin("ds_grid_set_grid_region", F_ApplyGridRegion<kDsCellSet>, 8, 0);
    RegisterBuiltin("ds_grid_add_grid_region", F_ApplyGridRegion<kDsCellAdd>, 8, 0);
    RegisterBuiltin("ds_grid_multiply_grid_region", F_ApplyGridRegion<kDsCellMultiply>, 8, 0);
    RegisterBuiltin("ds_grid_get", F_Get, 3, 0);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridGet, F_Get, VM_RunPlainForm<GetForm, 3>);
    VM_RegisterInlineBuiltin(vmbuiltin::kDsGridGetUnchecked, F_GetUnchecked, VM_RunPlainForm<GetForm, 3>);
    RegisterBuiltin("ds_grid_get_sum", F_RegionReal<&CDS_Grid::GetSum>, 5, 0);
    RegisterBuiltin("ds_grid_get_max", F_RegionBest<&CDS_Grid::GetMax>, 5, 0);
    RegisterBuiltin("ds_grid_get_min", F_RegionBest<&CDS_Grid::GetMin>, 5, 0);
    RegisterBuiltin("ds_grid_get_mean", F_RegionReal<&CDS_Grid::GetMean>, 5, 0);
    RegisterBuiltin("ds_grid_get_disk_sum", F_DiskReal<&CDS_Grid::GetDiskSum>, 4, 0);
    RegisterBuiltin("ds_grid_get_disk_max", F_DiskBest<&CDS_Grid::GetDiskMax>, 4, 0);
    RegisterBuiltin("ds_grid_get_disk_min", F_DiskBest<&CDS_Grid::GetDiskMin>, 4, 0);
    RegisterBuiltin("ds_grid_get_disk_mean", F_DiskReal<&CDS_Grid::GetDiskMean>, 4, 0);
    // The template argument picks the answer: 0 for found or not, 1 for the column, 2 for the row.
    RegisterBuiltin("ds_grid_value_exists", F_ValueRegion<0>, 6, 0);
    RegisterBuiltin("ds_grid_value_x", F_ValueRegion<1>, 6, 0);
    RegisterBuiltin("ds_grid_value_y", F_ValueRegion<2>, 6, 0);
    RegisterBuiltin("ds_grid_value_disk_exists", F_ValueDisk<0>, 5, 0);
    RegisterBuiltin("ds_grid_value_disk_x", F_ValueDisk<1>, 5, 0);
    RegisterBuiltin("ds_grid_value_disk_y", F_ValueDisk<2>, 5, 0);
    RegisterBuiltin("ds_grid_shuffle", F_Shuffle, 1, 0);
    RegisterBuiltin("ds_grid_write", Grids::WriteText<DsGrid_WriteToString>, 1, 0);
    RegisterBuiltin("ds_grid_read", Grids::ReadText<DsGrid_ReadFromString>, 2, 0);
    RegisterBuiltin("ds_grid_sort", F_Sort, 3, 0);
}

}  // namespace ds_builtins

// Only these two names are rebound. The pre and post setters have a single form and keep their
// checks in either mode.
void DsGrid_SelectAccessors(bool checked) {
    ReplaceBuiltin("ds_grid_set", checked ? ds_builtins::F_Set : ds_builtins::F_SetUnchecked);
    ReplaceBuiltin("ds_grid_get", checked ? ds_builtins::F_Get : ds_builtins::F_GetUnchecked);
}

// Changes the flag and the bindings together. Calling DsGrid_SelectAccessors alone would switch
// the accessors but leave the statistics' warnings in their old mode.
void DsGrid_SetCheckedMode(bool checked) {
    g_DsGridChecked = checked;
    DsGrid_SelectAccessors(checked);
}
