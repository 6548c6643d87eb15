// The mp_ builtins: argument kinds and order, the obstacle test each variant asks for, and the
// path check of the path planners. The planning itself is Motion_Planners' and the grids are
// motion/MotionGrid's. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Motion_Planners.h"
#include "motion/MotionGrid.h"
#include "motion/Path_Registry.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "world/Instance_Iter.h"
#include "world/Instance_Query.h"

namespace {

// The step builtins: ObjectArg picks whether argument 3 is the object (true) or checkall.
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool ObjectArg>
BUILTIN(F_Step) {
    // The incoming self is replaced by what Instance_RequireSelf returns. When that is null, the
    // handler leaves before any argument is read, and result stays as the caller set it.
    self = Instance_RequireSelf(self);
    if (!self) return;
    // ObjectArg is fixed at compile time, so argument 3 is read either as an object or as a flag,
    // not both. The variants without an object pass -3 in its place.
    const int32_t object = ObjectArg ? ParamI32(args, argc, 3) : -3;
    // The object variants force checkAll to true, and the short circuit keeps the object number
    // from being read as a flag. A last argument of 7 gives object 7 and true in
    // mp_linear_step_object; a last argument of 0 gives -3 and false in mp_linear_step.
    const bool checkAll = ObjectArg || ParamFlag(args, argc, 3);
    SetFlag(result, Step(self, ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2), object, checkAll));
}

// Looks up the path named by argument 0. Null means the script error has already been raised, so a
// caller just returns and must not raise a second one.
CPath* PathOrError(RValue* args, int argc) {
    const int32_t index = ParamI32(args, argc, 0);
    if (!PathTable_Exists(index)) {
        RaiseRuntimeError("Trying to assign to a non-existing path.");
        return nullptr;
    }
    return PathTable_Get(index);
}

template <bool ObjectArg>
BUILTIN(F_LinearPath) {
    // The path is tested before the instance, so a bad path index raises its error even when there
    // is no self to plan for.
    CPath* path = PathOrError(args, argc);
    if (!path) return;
    self = Instance_RequireSelf(self);
    if (!self) return;
    // The path takes argument 0, which moves everything one place along from F_Step: three reals
    // at 1 to 3, then the object or flag at 4.
    const int32_t object = ObjectArg ? ParamI32(args, argc, 4) : -3;
    const bool checkAll = ObjectArg || ParamFlag(args, argc, 4);
    SetFlag(result, Motion_LinearPath(self, path, ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3),
                                      object, checkAll));
}

template <bool ObjectArg>
BUILTIN(F_PotentialPath) {
    CPath* path = PathOrError(args, argc);
    if (!path) return;
    self = Instance_RequireSelf(self);
    if (!self) return;
    // This planner takes four reals, at 1 to 4, where the linear one takes three, so the object or
    // flag moves on to argument 5.
    const int32_t object = ObjectArg ? ParamI32(args, argc, 5) : -3;
    const bool checkAll = ObjectArg || ParamFlag(args, argc, 5);
    SetFlag(result, Motion_PotentialPath(self, path, ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                         ParamF32(args, argc, 3), ParamF32(args, argc, 4), object, checkAll));
}

BUILTIN(F_PotentialSettings) {
    // The settings are not tied to the calling instance: self is not consulted, and the three
    // reals and the flag go on with no result written.
    Motion_PotentialSettings(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamFlag(args, argc, 3));
}

BUILTIN(F_GridCreate) {
    RValue_SetReal(&result,
                   double(MPGrid_Create(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2),
                                        ParamI32(args, argc, 3), ParamI32(args, argc, 4), ParamI32(args, argc, 5))));
}

template <void (*Op)(int32_t)>
BUILTIN(F_GridOp) {
    // Op is a template argument, so destroy, clear-all and draw each get their own handler from
    // this one body. A function fits here if it takes just the grid id and returns nothing.
    Op(ParamI32(args, argc, 0));
}

template <void (*Op)(int32_t, int32_t, int32_t)>
BUILTIN(F_GridCell) {
    Op(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}

template <void (*Op)(int32_t, int32_t, int32_t, int32_t, int32_t)>
BUILTIN(F_GridRectangle) {
    Op(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3), ParamI32(args, argc, 4));
}

BUILTIN(F_GridGetCell) {
    RValue_SetReal(&result,
                   double(MPGrid_GetCell(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2))));
}

BUILTIN(F_GridAddInstances) {
    const int32_t id = ParamI32(args, argc, 0);
    const bool precise = ParamFlag(args, argc, 2);
    const int32_t target = ParamI32(args, argc, 1);
    // Just a target of -1 depends on the caller, so that case alone stops when there is no self.
    // Other targets go on to the iterator without this test.
    if (target == -1 && !Instance_RequireSelf(self)) return;
    InstanceIterator it;
    InstanceIter_GameBegin(&it, target, self, other, false);
    // The flag is added after InstanceIter_GameBegin has set the iterator up, and it is or-ed in
    // so that flags already set there are kept.
    it.skipFlags |= kIterSkipNotLive;
    for (CInstance* inst = InstanceIter_GameNext(&it); inst; inst = InstanceIter_GameNext(&it))
        if (inst->IsLive()) MPGrid_AddWorldInstance(id, inst, precise);
}

BUILTIN(F_GridPath) {
    // Here the grid is argument 0 and the path argument 1, whereas the path planners above take
    // the path first.
    SetFlag(result,
            MPGrid_Path(ParamI32(args, argc, 0), PathTable_Get(ParamI32(args, argc, 1)), ParamI32(args, argc, 2),
                        ParamI32(args, argc, 3), ParamI32(args, argc, 4), ParamI32(args, argc, 5), ParamFlag(args, argc, 6)));
}

// Registered with one argument, it reads two; a call with only one names no ds_grid rather than
// reading past the arguments it was given.
BUILTIN(F_GridToDsGrid) { MPGrid_ToDsGrid(ParamI32(args, argc, 0), argc > 1 ? ParamI32(args, argc, 1) : -1); }

}  // namespace

// The last column must cover the highest index a handler reads: F_GridPath reads 0 to 6 and is
// listed with 7. Being const at namespace scope, the table is local to its source file, so other
// files can have a kRows of their own.
const BuiltinRow kRows[] = {
    {"mp_linear_step", F_Step<Motion_LinearStep, false>, 4},
    {"mp_linear_step_object", F_Step<Motion_LinearStep, true>, 4},
    {"mp_potential_step", F_Step<Motion_PotentialStep, false>, 4},
    {"mp_potential_step_object", F_Step<Motion_PotentialStep, true>, 4},
    {"mp_potential_settings", F_PotentialSettings, 4},
    {"mp_linear_path", F_LinearPath<false>, 5},
    {"mp_linear_path_object", F_LinearPath<true>, 5},
    {"mp_potential_path", F_PotentialPath<false>, 6},
    {"mp_potential_path_object", F_PotentialPath<true>, 6},
    {"mp_grid_create", F_GridCreate, 6},
    {"mp_grid_destroy", F_GridOp<MPGrid_Destroy>, 1},
    {"mp_grid_clear_all", F_GridOp<MPGrid_ClearAll>, 1},
    {"mp_grid_clear_cell", F_GridCell<MPGrid_ClearCell>, 3},
    {"mp_grid_clear_rectangle", F_GridRectangle<MPGrid_ClearRectangle>, 5},
    {"mp_grid_add_cell", F_GridCell<MPGrid_AddCell>, 3},
    {"mp_grid_add_rectangle", F_GridRectangle<MPGrid_AddRectangle>, 5},
    {"mp_grid_add_instances", F_GridAddInstances, 3},
    {"mp_grid_get_cell", F_GridGetCell, 3},
    {"mp_grid_path", F_GridPath, 7},
    {"mp_grid_draw", F_GridOp<MPGrid_Draw>, 1},
    {"mp_grid_to_ds_grid", F_GridToDsGrid, 1},
};

void Builtins_RegisterMotionPlanning() { RegisterRows(kRows); }
