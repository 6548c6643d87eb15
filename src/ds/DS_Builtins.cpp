// The two builtins tied to no one container kind, and the registration of every family in its
// fixed order (precision, exists, stacks, queues, lists, maps, priority queues, grids).
#include <cmath>

#include "ds/DS_BuiltinSupport.h"
#include "ds/DS_Compare.h"
#include "ds/Json_Convert.h"
#include "vm/Code_Function.h"

namespace ds_builtins {

void RaiseNoSuchStructure() { RaiseRuntimeError("%s", kNoSuchStructure); }

namespace {

void F_SetPrecision(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Ds_SetPrecision(argc > 0 ? ArgAsReal(args, 0) : ArgAsReal(&kUndefinedArg, 0));
}

void F_Exists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLockScope lock;
    const int32_t handle = ArgInt(args, argc, 0);
    const int32_t kind = ArgInt(args, argc, 1);
    SetFlag(result, Ds_Exists(kind, handle));
}

}  // namespace
}  // namespace ds_builtins

void InitDataStructureFunctions() {
    using namespace ds_builtins;
    RegisterBuiltin("ds_set_precision", F_SetPrecision, 1, 0);
    RegisterBuiltin("ds_exists", F_Exists, 2, 0);
    RegisterStackBuiltins();
    RegisterQueueBuiltins();
    RegisterListBuiltins();
    RegisterMapBuiltins();
    RegisterPriorityBuiltins();
    RegisterGridBuiltins();
    // JSON.parse and JSON.stringify live with the map conversions they share.
    JsonRuntime_Install();
}
