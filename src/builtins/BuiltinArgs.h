// Handlers registered with a fixed count are still called with what the code pushed: an absent
// argument reads as undefined (and its reader reports the kind it expected) rather than past the
// end of the argument array.
#pragma once

#include "runtime/RValue.h"

inline const RValue* Arg(const RValue* args, int argc, int i) {
    static const RValue kUndefinedArg = {{0}, 0, VALUE_UNDEFINED};
    return args && i < argc ? &args[i] : &kUndefinedArg;
}
