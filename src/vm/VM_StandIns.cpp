// Least working form of the script runtime's element read, until the runtime's builtins land
// (src/stand_ins.txt lists it).
#include "runtime/RValue.h"
#include "vm/VM_Variables.h"

void JS_GetElement(KQObjectBase*, int32_t, RValue* out) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
}
