// The ds builtins tied to no one container kind (ds_set_precision, ds_exists), and the "DS.."
// group's registration of every ds family in its fixed order: precision, exists, stacks, queues,
// lists, maps, priority queues, grids.
#include "builtins/Builtins.h"
#include "builtins/DsArgs.h"
#include "builtins/Function_JsonGlobal.h"
#include "ds/DS_Compare.h"
#include "ds/DS_Handles.h"

namespace ds_args {
void RaiseNoSuchStructure() { RaiseRuntimeError("%s", kNoSuchStructure); }
}  // namespace ds_args

namespace {

BUILTIN(F_SetPrecision) { Ds_SetPrecision(ParamReal(args, argc, 0)); }

BUILTIN(F_Exists) {
    DsLockScope lock;
    const int32_t handle = ParamI32(args, argc, 0);
    const int32_t kind = ParamI32(args, argc, 1);
    SetFlag(result, Ds_Exists(kind, handle));
}

const BuiltinRow kRows[] = {
    {"ds_set_precision", F_SetPrecision, 1},
    {"ds_exists", F_Exists, 2},
};

}  // namespace

void Builtins_RegisterDs() {
    RegisterRows(kRows);
    Builtins_RegisterDsStack();
    Builtins_RegisterDsQueue();
    Builtins_RegisterDsList();
    Builtins_RegisterDsMap();
    Builtins_RegisterDsPriority();
    Builtins_RegisterDsGrid();
    // JSON.parse and JSON.stringify join the script runtime with the data structures.
    JsonGlobal_Install();
}
