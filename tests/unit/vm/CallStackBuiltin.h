// debug_get_callstack as the builtins register it, for tests that look at the call stack from
// inside running code.
#pragma once

#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Exec.h"

inline void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RefDynamicArrayOfRValue* array = VM_CallStackArray(argc > 0 ? ArgAsInt32(args, 0) : 100);
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}
