// The path builtins: scripts create, edit, transform and query the paths of the path registry,
// and start and end an instance's path following. Every path operation is the registry's or the
// path's own; here live the argument kinds, the answers for a missing path and the error texts.
// Invariant: only path_duplicate, path_assign, path_append and path_delete raise errors; every
// other builtin passes over a missing path silently with its default answer. Main thread only.
#include "builtins/Builtins.h"
#include "motion/Path_Registry.h"
#include "runtime/Instance.h"
#include "world/Instance_Query.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

inline CPath* PathArg(RValue* args) { return PathTable_Get(ArgAsInt32(args, 0)); }

// ---- queries ----

void F_PathExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(&result, PathArg(args) ? 1.0 : 0.0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* name = PathTable_GetName(ArgAsInt32(args, 0));
    RValue_SetString(&result, name ? name : "");
}

// One handler per field: the path's answer, or `missing` without a path.
template <double (*Field)(const CPath&), int Missing>
void F_PathField(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CPath* path = PathArg(args);
    RValue_SetReal(&result, path ? Field(*path) : double(Missing));
}

double Length(const CPath& p) { return p.GetLength(); }
double Kind(const CPath& p) { return p.GetKind(); }
double Closed(const CPath& p) { return p.GetClosed() ? 1.0 : 0.0; }
double Precision(const CPath& p) { return p.GetPrecision(); }
double Number(const CPath& p) { return p.GetPointCount(); }

template <float PathPoint::*Part>
void F_PathGetPoint(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CPath* path = PathArg(args);
    RValue_SetReal(&result, path ? double(path->GetPoint(ArgAsInt32(args, 1)).*Part) : -1.0);
}

template <float (CPath::*At)(float) const>
void F_PathGetAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const CPath* path = PathArg(args);
    RValue_SetReal(&result, path ? double((path->*At)(ArgAsFloat(args, 1))) : -1.0);
}

// ---- the registry ----

void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, double(PathTable_Add()));
}

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    RValue_SetReal(&result, 0.0);
    if (!PathTable_Exists(index)) {
        RaiseRuntimeError("Trying to duplicate non-existing path.");
        return;
    }
    RValue_SetReal(&result, double(PathTable_Duplicate(index)));
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (!PathTable_Assign(ArgAsInt32(args, 0), ArgAsInt32(args, 1))) RaiseRuntimeError("Error assigning a path.");
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int, RValue* args) {
    CPath* target = PathArg(args);
    const CPath* source = PathTable_Get(ArgAsInt32(args, 1));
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

void F_PathDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    RValue_SetReal(&result, 0.0);
    if (!PathTable_Exists(index)) {
        RaiseRuntimeError("Trying to delete non-existing path.");
        return;
    }
    RValue_SetReal(&result, PathTable_Delete(index) ? 1.0 : 0.0);
}

// ---- points ----

void F_PathAddPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->AddPoint(ArgAsFloat(args, 1), ArgAsFloat(args, 2), ArgAsFloat(args, 3));
}

void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args))
        path->InsertPoint(ArgAsInt32(args, 1), ArgAsFloat(args, 2), ArgAsFloat(args, 3), ArgAsFloat(args, 4));
}

void F_PathChangePoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args))
        path->ChangePoint(ArgAsInt32(args, 1), ArgAsFloat(args, 2), ArgAsFloat(args, 3), ArgAsFloat(args, 4));
}

void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->DeletePoint(ArgAsInt32(args, 1));
}

// ---- whole-path changes ----

template <void (CPath::*Change)()>
void F_PathChange(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) (path->*Change)();
}

void F_PathRotate(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->Rotate(ArgAsFloat(args, 1));
}

void F_PathRescale(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->Rescale(ArgAsFloat(args, 1), ArgAsFloat(args, 2));
}

void F_PathShift(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->Shift(ArgAsFloat(args, 1), ArgAsFloat(args, 2));
}

void F_PathSetKind(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->SetKind(ArgAsInt32(args, 1));
}

void F_PathSetClosed(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->SetClosed(ArgAsBool(args, 1));
}

void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int, RValue* args) {
    if (CPath* path = PathArg(args)) path->SetPrecision(ArgAsInt32(args, 1));
}

// ---- following ----

// Only instances follow paths: a struct's method calling these raises "current self is not an
// instance" and changes nothing.
inline CInstance* Follower(CInstance* self) { return Instance_RequireSelf(self); }

void F_PathStart(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    const int32_t path = ArgAsInt32(args, 0);
    const float speed = ArgAsFloat(args, 1);
    const int32_t endAction = ArgAsInt32(args, 2);
    const bool absolute = ArgAsBool(args, 3);
    if (CInstance* inst = Follower(self)) inst->StartPath(path, speed, 1.0f, 0.0f, !absolute, endAction);
}

void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*) {
    if (CInstance* inst = Follower(self)) inst->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

}  // namespace

void Builtins_RegisterPath() {
    RegisterBuiltin("path_exists", F_PathExists, 1, 0);
    RegisterBuiltin("path_get_name", F_PathGetName, 1, 0);
    RegisterBuiltin("path_get_length", F_PathField<Length, -1>, 1, 0);
    RegisterBuiltin("path_get_kind", F_PathField<Kind, -1>, 1, 0);
    RegisterBuiltin("path_get_closed", F_PathField<Closed, 0>, 1, 0);
    RegisterBuiltin("path_get_precision", F_PathField<Precision, -1>, 1, 0);
    RegisterBuiltin("path_get_number", F_PathField<Number, -1>, 1, 0);
    RegisterBuiltin("path_get_point_x", F_PathGetPoint<&PathPoint::x>, 2, 0);
    RegisterBuiltin("path_get_point_y", F_PathGetPoint<&PathPoint::y>, 2, 0);
    RegisterBuiltin("path_get_point_speed", F_PathGetPoint<&PathPoint::speed>, 2, 0);
    RegisterBuiltin("path_get_x", F_PathGetAt<&CPath::GetX>, 2, 0);
    RegisterBuiltin("path_get_y", F_PathGetAt<&CPath::GetY>, 2, 0);
    RegisterBuiltin("path_get_speed", F_PathGetAt<&CPath::GetSpeed>, 2, 0);
    RegisterBuiltin("path_add", F_PathAdd, 0, 0);
    RegisterBuiltin("path_duplicate", F_PathDuplicate, 1, 0);
    RegisterBuiltin("path_assign", F_PathAssign, 2, 0);
    RegisterBuiltin("path_append", F_PathAppend, 2, 0);
    RegisterBuiltin("path_delete", F_PathDelete, 1, 0);
    RegisterBuiltin("path_add_point", F_PathAddPoint, 4, 0);
    RegisterBuiltin("path_insert_point", F_PathInsertPoint, 5, 0);
    RegisterBuiltin("path_change_point", F_PathChangePoint, 5, 0);
    RegisterBuiltin("path_delete_point", F_PathDeletePoint, 2, 0);
    RegisterBuiltin("path_clear_points", F_PathChange<&CPath::Clear>, 1, 0);
    RegisterBuiltin("path_reverse", F_PathChange<&CPath::Reverse>, 1, 0);
    RegisterBuiltin("path_mirror", F_PathChange<&CPath::Mirror>, 1, 0);
    RegisterBuiltin("path_flip", F_PathChange<&CPath::Flip>, 1, 0);
    RegisterBuiltin("path_rotate", F_PathRotate, 2, 0);
    RegisterBuiltin("path_rescale", F_PathRescale, 3, 0);
    RegisterBuiltin("path_shift", F_PathShift, 3, 0);
    RegisterBuiltin("path_set_kind", F_PathSetKind, 2, 0);
    RegisterBuiltin("path_set_closed", F_PathSetClosed, 2, 0);
    RegisterBuiltin("path_set_precision", F_PathSetPrecision, 2, 0);
}

void Builtins_RegisterPathFollowing() {
    RegisterBuiltin("path_start", F_PathStart, 4, 0);
    RegisterBuiltin("path_end", F_PathEnd, 0, 0);
}
