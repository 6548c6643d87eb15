// The mp_ builtins: argument kinds and order, the obstacle test each variant asks for, and the
// path check of the path planners. The planning itself is Motion_Grid's. Main thread only.
#include "world/Instance_Iter.h"
#include "world/Instance_Query.h"
#include "builtins/Motion_Grid.h"
#include "motion/Path_Registry.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"

namespace {

void SetFlag(RValue& result, bool value) { RValue_SetReal(&result, value ? 1.0 : 0.0); }

// The step builtins: ObjectArg picks whether argument 3 is the object (true) or checkall.
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool ObjectArg>
void F_Step(RValue& result, CInstance* caller, CInstance*, int, RValue* args) {
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return;
    const int32_t object = ObjectArg ? ArgAsInt32(args, 3) : -3;
    const bool checkAll = ObjectArg || ArgAsBool(args, 3);
    SetFlag(result,
            Step(self, ArgAsFloat(args, 0), ArgAsFloat(args, 1), ArgAsFloat(args, 2), object, checkAll));
}

CPath* PathOrError(RValue* args) {
    const int32_t index = ArgAsInt32(args, 0);
    if (!PathTable_Exists(index)) {
        RaiseRuntimeError("Trying to assign to a non-existing path.");
        return nullptr;
    }
    return PathTable_Get(index);
}

template <bool ObjectArg>
void F_LinearPath(RValue& result, CInstance* caller, CInstance*, int, RValue* args) {
    CPath* path = PathOrError(args);
    if (!path) return;
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return;
    const int32_t object = ObjectArg ? ArgAsInt32(args, 4) : -3;
    const bool checkAll = ObjectArg || ArgAsBool(args, 4);
    SetFlag(result, Motion_LinearPath(self, path, ArgAsFloat(args, 1), ArgAsFloat(args, 2),
                                      ArgAsFloat(args, 3), object, checkAll));
}

template <bool ObjectArg>
void F_PotentialPath(RValue& result, CInstance* caller, CInstance*, int, RValue* args) {
    CPath* path = PathOrError(args);
    if (!path) return;
    CInstance* self = Instance_RequireSelf(caller);
    if (!self) return;
    const int32_t object = ObjectArg ? ArgAsInt32(args, 5) : -3;
    const bool checkAll = ObjectArg || ArgAsBool(args, 5);
    SetFlag(result, Motion_PotentialPath(self, path, ArgAsFloat(args, 1), ArgAsFloat(args, 2),
                                         ArgAsFloat(args, 3), ArgAsFloat(args, 4), object, checkAll));
}

void F_PotentialSettings(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Motion_PotentialSettings(ArgAsFloat(args, 0), ArgAsFloat(args, 1), ArgAsFloat(args, 2),
                             ArgAsBool(args, 3));
}

void F_GridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(&result,
                   double(MPGrid_Create(ArgAsInt32(args, 0), ArgAsInt32(args, 1), ArgAsInt32(args, 2),
                                        ArgAsInt32(args, 3), ArgAsInt32(args, 4), ArgAsInt32(args, 5))));
}

template <void (*Op)(int32_t)>
void F_GridOp(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Op(ArgAsInt32(args, 0));
}

template <void (*Op)(int32_t, int32_t, int32_t)>
void F_GridCell(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Op(ArgAsInt32(args, 0), ArgAsInt32(args, 1), ArgAsInt32(args, 2));
}

template <void (*Op)(int32_t, int32_t, int32_t, int32_t, int32_t)>
void F_GridRectangle(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Op(ArgAsInt32(args, 0), ArgAsInt32(args, 1), ArgAsInt32(args, 2), ArgAsInt32(args, 3),
       ArgAsInt32(args, 4));
}

void F_GridGetCell(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_SetReal(&result,
                   double(MPGrid_GetCell(ArgAsInt32(args, 0), ArgAsInt32(args, 1), ArgAsInt32(args, 2))));
}

void F_GridAddInstances(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    const int32_t id = ArgAsInt32(args, 0);
    const bool precise = ArgAsBool(args, 2);
    const int32_t target = ArgAsInt32(args, 1);
    if (target == -1 && !Instance_RequireSelf(self)) return;
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, other, false);
    it.skipFlags |= kIterSkipNotLive;
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it))
        if (inst->IsLive()) MPGrid_AddInstances(id, inst, precise);
}

void F_GridPath(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    SetFlag(result,
            MPGrid_Path(ArgAsInt32(args, 0), PathTable_Get(ArgAsInt32(args, 1)), ArgAsInt32(args, 2),
                        ArgAsInt32(args, 3), ArgAsInt32(args, 4), ArgAsInt32(args, 5), ArgAsBool(args, 6)));
}

// Registered with one argument, it reads two; a call with only one names no ds_grid rather than
// reading past the arguments it was given.
void F_GridToDsGrid(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    MPGrid_ToDsGrid(ArgAsInt32(args, 0), argc > 1 ? ArgAsInt32(args, 1) : -1);
}

}  // namespace

void Motion_RegisterPlanningBuiltins() {
    RegisterBuiltin("mp_linear_step", F_Step<Motion_LinearStep, false>, 4, 0);
    RegisterBuiltin("mp_linear_step_object", F_Step<Motion_LinearStep, true>, 4, 0);
    RegisterBuiltin("mp_potential_step", F_Step<Motion_PotentialStep, false>, 4, 0);
    RegisterBuiltin("mp_potential_step_object", F_Step<Motion_PotentialStep, true>, 4, 0);
    RegisterBuiltin("mp_potential_settings", F_PotentialSettings, 4, 0);
    RegisterBuiltin("mp_linear_path", F_LinearPath<false>, 5, 0);
    RegisterBuiltin("mp_linear_path_object", F_LinearPath<true>, 5, 0);
    RegisterBuiltin("mp_potential_path", F_PotentialPath<false>, 6, 0);
    RegisterBuiltin("mp_potential_path_object", F_PotentialPath<true>, 6, 0);
    RegisterBuiltin("mp_grid_create", F_GridCreate, 6, 0);
    RegisterBuiltin("mp_grid_destroy", F_GridOp<MPGrid_Destroy>, 1, 0);
    RegisterBuiltin("mp_grid_clear_all", F_GridOp<MPGrid_ClearAll>, 1, 0);
    RegisterBuiltin("mp_grid_clear_cell", F_GridCell<MPGrid_ClearCell>, 3, 0);
    RegisterBuiltin("mp_grid_clear_rectangle", F_GridRectangle<MPGrid_ClearRectangle>, 5, 0);
    RegisterBuiltin("mp_grid_add_cell", F_GridCell<MPGrid_AddCell>, 3, 0);
    RegisterBuiltin("mp_grid_add_rectangle", F_GridRectangle<MPGrid_AddRectangle>, 5, 0);
    RegisterBuiltin("mp_grid_add_instances", F_GridAddInstances, 3, 0);
    RegisterBuiltin("mp_grid_get_cell", F_GridGetCell, 3, 0);
    RegisterBuiltin("mp_grid_path", F_GridPath, 7, 0);
    RegisterBuiltin("mp_grid_draw", F_GridOp<MPGrid_Draw>, 1, 0);
    RegisterBuiltin("mp_grid_to_ds_grid", F_GridToDsGrid, 1, 0);
}
