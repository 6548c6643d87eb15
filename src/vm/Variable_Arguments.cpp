// The first global builtins: the running script's arguments (`argument`, `argument0` to
// `argument15`, `argument_count`) and the value constants spelled as variables. The argument area
// is the running frame's VM_RunArgs()[0 .. VM_RunArgCount()-1] (the call pads it with undefined up
// to the script's declared count); nothing outside it is ever read or written: a write beyond it
// is refused with the same error as a read out of range.
#include <cstring>

#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Slots.h"
#include "vm/Variable_Accessors.h"

namespace {

constexpr const char* kIllegalArgument = "illegal access of argument, argument is not provided to script";

bool GetArgument(CInstance*, int32_t arrayIndex, RValue* result) {
    if (arrayIndex < 0 || arrayIndex >= VM_RunArgCount()) {
        RaiseRuntimeError("%s", kIllegalArgument);
        return false;
    }
    RValue_Copy(result, &VM_RunArgs()[arrayIndex]);
    return true;
}

// Writes the whole cell of argument n; refused outside the argument area.
bool WriteArgument(int32_t n, const RValue* value, int32_t arrayIndex) {
    if (n >= VM_RunArgCount()) {
        RaiseRuntimeError("%s", kIllegalArgument);
        return false;
    }
    SetValueAtIndex(&VM_RunArgs()[n], value, nullptr, arrayIndex);
    return true;
}

bool SetArgument(CInstance*, int32_t arrayIndex, const RValue* value) {
    const int32_t n = uint32_t(arrayIndex) > 15u ? 0 : arrayIndex;
    return WriteArgument(n, value, kArrayNoIndex);
}

template <int N>
bool GetArgumentN(CInstance*, int32_t arrayIndex, RValue* result) {
    RValue_SetUndefined(result);
    if (VM_RunArgCount() <= N) return true;
    return GetValueAtIndex(result, &VM_RunArgs()[N], nullptr, arrayIndex, false, false);
}

template <int N>
bool SetArgumentN(CInstance*, int32_t arrayIndex, const RValue* value) {
    return WriteArgument(N, value, arrayIndex);
}

bool GetArgumentCount(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(VM_RunArgCount()));
    return true;
}

template <int64_t Bits>
bool GetPointer(CInstance*, int32_t, RValue* result) {
    RValue_Free(result);
    result->v64 = Bits;
    result->flags = 0;
    result->kind = VALUE_PTR;
    return true;
}

bool GetUndefined(CInstance*, int32_t, RValue* result) {
    RValue_SetUndefined(result);
    return true;
}

bool GetNaN(CInstance*, int32_t, RValue* result) {
    const uint64_t bits = 0xFFF8000000000000ull;
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    RValue_SetReal(result, d);
    return true;
}

bool GetInfinity(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, __builtin_inf());
    return true;
}

const BuiltinAccessorRow kRows[] = {
    {"argument", GetArgument, SetArgument},
    {"argument0", GetArgumentN<0>, SetArgumentN<0>},
    {"argument1", GetArgumentN<1>, SetArgumentN<1>},
    {"argument2", GetArgumentN<2>, SetArgumentN<2>},
    {"argument3", GetArgumentN<3>, SetArgumentN<3>},
    {"argument4", GetArgumentN<4>, SetArgumentN<4>},
    {"argument5", GetArgumentN<5>, SetArgumentN<5>},
    {"argument6", GetArgumentN<6>, SetArgumentN<6>},
    {"argument7", GetArgumentN<7>, SetArgumentN<7>},
    {"argument8", GetArgumentN<8>, SetArgumentN<8>},
    {"argument9", GetArgumentN<9>, SetArgumentN<9>},
    {"argument10", GetArgumentN<10>, SetArgumentN<10>},
    {"argument11", GetArgumentN<11>, SetArgumentN<11>},
    {"argument12", GetArgumentN<12>, SetArgumentN<12>},
    {"argument13", GetArgumentN<13>, SetArgumentN<13>},
    {"argument14", GetArgumentN<14>, SetArgumentN<14>},
    {"argument15", GetArgumentN<15>, SetArgumentN<15>},
    {"argument_count", GetArgumentCount, nullptr},
    {"pointer_invalid", GetPointer<-1>, nullptr},
    {"pointer_null", GetPointer<0>, nullptr},
    {"undefined", GetUndefined, nullptr},
    {"NaN", GetNaN, nullptr},
    {"infinity", GetInfinity, nullptr},
};

}  // namespace

const BuiltinAccessorTable kArgumentAccessors = {kRows, sizeof(kRows) / sizeof(kRows[0])};
