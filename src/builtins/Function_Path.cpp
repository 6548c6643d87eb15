// The path builtins: scripts create, edit, transform and query the paths of the path registry,
// and start and end an instance's path following. Every path operation is the registry's or the
// path's own; here live the argument kinds, the answers for a missing path and the error texts.
// Invariant: only path_duplicate, path_assign, path_append and path_delete raise errors; every
// other builtin passes over a missing path silently with its default answer. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "motion/Path_Registry.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/Instance_Query.h"

namespace {

// Connects script names to path handlers through two tables that are registered separately. Most
// handlers resolve argument 0 to a CPath through this lookup, test the pointer and hand the
// remaining arguments to one member of the path; the name, duplicate, assign and delete handlers
// pass the index itself to the registry. Handlers that differ in a single member are stamped out
// from templates in the table rows. Following works differently: path_start and path_end act on
// the calling instance and give it a path index without looking it up.
inline CPath* PathArg(RValue* args, int argc) { return PathTable_Get(ParamI32(args, argc, 0)); }

// ---- queries ----

BUILTIN(F_PathExists) { SetReal(result, PathArg(args, argc) ? 1.0 : 0.0); }

BUILTIN(F_PathGetName) {
    const char* name = PathTable_GetName(ParamI32(args, argc, 0));
    // A null name becomes the empty text, so a missing path still gives the script a string and
    // SetText is not handed a null pointer.
    SetText(result, name ? name : "");
}

// One handler per field: the path's answer, or `missing` without a path.
template <double (*Field)(const CPath&), int Missing>
BUILTIN(F_PathField) {
    const CPath* path = PathArg(args, argc);
    // Missing is an int template argument, widened to double here: -1 for length, kind, precision
    // and number, 0 for closed. A missing path therefore reads like an open one in
    // path_get_closed, and path_exists is what tells the two apart.
    SetReal(result, path ? Field(*path) : double(Missing));
}

// These five wrappers give the getters the one signature F_PathField takes, double(const CPath&),
// whatever type the getter itself returns.
double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Closed(const CPath& p) { return p.GetClosed() ? 1.0 : 0.0; }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Number(const CPath& p) { return p.GetPointCount(); }

template <float PathPoint::*Part>
BUILTIN(F_PathGetPoint) {
    const CPath* path = PathArg(args, argc);
    // Argument 1 is read only once a path is found, and goes to GetPoint without a range check
    // here.
    SetReal(result, path ? double(path->GetPoint(ParamI32(args, argc, 1)).*Part) : -1.0);
}

template <float (CPath::*At)(float) const>
BUILTIN(F_PathGetAt) {
    const CPath* path = PathArg(args, argc);
    SetReal(result, path ? double((path->*At)(ParamF32(args, argc, 1))) : -1.0);
}

// ---- the registry ----

BUILTIN(F_PathAdd) { SetReal(result, double(PathTable_Add())); }

BUILTIN(F_PathDuplicate) {
    const int32_t index = ParamI32(args, argc, 0);
    // Set before the check, so the error return leaves 0 as the result.
    SetReal(result, 0.0);
    if (!PathTable_Exists(index)) {
        RaiseRuntimeError("Trying to duplicate non-existing path.");
        return;
    }
    SetReal(result, double(PathTable_Duplicate(index)));
}

BUILTIN(F_PathAssign) {
    // Both indices go in unresolved. The registry's false is the single failure signal, so the
    // text cannot say which index caused it.
    if (!PathTable_Assign(ParamI32(args, argc, 0), ParamI32(args, argc, 1)))
        RaiseRuntimeError("Error assigning a path.");
}

BUILTIN(F_PathAppend) {
    // Both lookups come before either check, and the target is tested first: with both paths
    // missing, the script gets the "Appending to" error.
    CPath* target = PathArg(args, argc);
    const CPath* source = PathTable_Get(ParamI32(args, argc, 1));
    if (!target) {
        RaiseRuntimeError("Appending to non-existing path.");
        return;
    }
    if (!source) {
        RaiseRuntimeError("Appending a non-existing path.");
        return;
    }
    target->Append(source);
}

BUILTIN(F_PathDelete) {
    const int32_t index = ParamI32(args, argc, 0);
    SetReal(result, 0.0);
    if (!PathTable_Exists(index)) {
        RaiseRuntimeError("Trying to delete non-existing path.");
        return;
    }
    // The result is the registry's own answer, so an index that passed the check above can still
    // give 0.
    SetReal(result, PathTable_Delete(index) ? 1.0 : 0.0);
}

// ---- points ----

BUILTIN(F_PathAddPoint) {
    if (CPath* path = PathArg(args, argc))
        path->AddPoint(ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3));
}

BUILTIN(F_PathInsertPoint) {
    if (CPath* path = PathArg(args, argc))
        path->InsertPoint(ParamI32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4));
}

BUILTIN(F_PathChangePoint) {
    if (CPath* path = PathArg(args, argc))
        path->ChangePoint(ParamI32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4));
}

BUILTIN(F_PathDeletePoint) {
    if (CPath* path = PathArg(args, argc)) path->DeletePoint(ParamI32(args, argc, 1));
}

// ---- whole-path changes ----

template <void (CPath::*Change)()>
BUILTIN(F_PathChange) {
    // Change is a member function without arguments, given as a template argument, so clear,
    // reverse, mirror and flip share this body and differ in their table rows alone.
    if (CPath* path = PathArg(args, argc)) (path->*Change)();
}

BUILTIN(F_PathRotate) {
    if (CPath* path = PathArg(args, argc)) path->Rotate(ParamF32(args, argc, 1));
}

BUILTIN(F_PathRescale) {
    if (CPath* path = PathArg(args, argc)) path->Rescale(ParamF32(args, argc, 1), ParamF32(args, argc, 2));
}

BUILTIN(F_PathShift) {
    if (CPath* path = PathArg(args, argc)) path->Shift(ParamF32(args, argc, 1), ParamF32(args, argc, 2));
}

BUILTIN(F_PathSetKind) {
    if (CPath* path = PathArg(args, argc)) path->SetKind(ParamI32(args, argc, 1));
}

BUILTIN(F_PathSetClosed) {
    if (CPath* path = PathArg(args, argc)) path->SetClosed(ParamFlag(args, argc, 1));
}

BUILTIN(F_PathSetPrecision) {
    if (CPath* path = PathArg(args, argc)) path->SetPrecision(ParamI32(args, argc, 1));
}

// ---- following ----

// Only instances follow paths: a struct's method calling these raises "current self is not an
// instance" and changes nothing.
inline CInstance* Follower(CInstance* self) { return Instance_RequireSelf(self); }

BUILTIN(F_PathStart) {
    // The arguments are converted before the caller is checked, so a bad argument is met ahead of
    // the test that self is an instance.
    const int32_t path = ParamI32(args, argc, 0);
    const float speed = ParamF32(args, argc, 1);
    const int32_t endAction = ParamI32(args, argc, 2);
    const bool absolute = ParamFlag(args, argc, 3);
    // The script's flag says absolute while StartPath takes the opposite sense: argument 3 true is
    // passed on as false. The path index is handed over unchecked.
    if (CInstance* inst = Follower(self)) inst->StartPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

BUILTIN(F_PathEnd) {
    // Ending goes through the same call as starting, with -1 in place of a path index and a speed
    // of 0.
    if (CInstance* inst = Follower(self)) inst->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

}  // namespace

// The number in a row is the argument count, one more than the highest index its handler reads:
// path_insert_point reads arguments 0 to 4 and says 5.
const BuiltinRow kRows[] = {
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathField<Length, -1>, 1},
    {"path_get_kind", F_PathField<Kind, -1>, 1},
    {"path_get_closed", F_PathField<Closed, 0>, 1},
    {"path_get_precision", F_PathField<Precision, -1>, 1},
    {"path_get_number", F_PathField<Number, -1>, 1},
    {"path_get_point_x", F_PathGetPoint<&PathPoint::x>, 2},
    {"path_get_point_y", F_PathGetPoint<&PathPoint::y>, 2},
    {"path_get_point_speed", F_PathGetPoint<&PathPoint::speed>, 2},
    {"path_get_x", F_PathGetAt<&CPath::GetX>, 2},
    {"path_get_y", F_PathGetAt<&CPath::GetY>, 2},
    {"path_get_speed", F_PathGetAt<&CPath::GetSpeed>, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathChange<&CPath::Clear>, 1},
    {"path_reverse", F_PathChange<&CPath::Reverse>, 1},
    {"path_mirror", F_PathChange<&CPath::Mirror>, 1},
    {"path_flip", F_PathChange<&CPath::Flip>, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
};

void Builtins_RegisterPath() { RegisterRows(kRows); }

const BuiltinRow kFollowingRows[] = {
    {"path_start", F_PathStart, 4},
    {"path_end", F_PathEnd, 0},
};

void Builtins_RegisterPathFollowing() { RegisterRows(kFollowingRows); }
