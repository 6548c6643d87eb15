// Small helpers shared by the script-value forms of the value and comparison instructions.
#pragma once

#include "runtime/RValue.h"

// A fresh unset value with payload 0: the preset the runtime's conversions expect.
inline RValue VM_UnsetValue() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNSET;
    return v;
}

// The primitive conversion without a hint (a kind that asks for neither text nor number).
inline constexpr uint32_t kNoHint = VALUE_UNDEFINED;
