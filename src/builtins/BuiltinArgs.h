// Handlers registered with a fixed count are still called with what the code pushed: an absent
// argument reads as undefined (and its reader reports the kind it expected) rather than past the
// end of the argument array.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"
#include "vm/Code_Convert.h"

inline const RValue* Arg(const RValue* args, int argc, int i) {
    static const RValue kUndefinedArg = {{0}, 0, VALUE_UNDEFINED};
    return args && i < argc ? &args[i] : &kUndefinedArg;
}

// The drawing families' readers of argument i: a 32-bit float, an int32, a uint32 (flag words), a
// colour (its low 24 bits) and a bool.
inline float F32(const RValue* args, int argc, int i) { return ArgAsFloat(Arg(args, argc, i), 0); }
inline int32_t I32(const RValue* args, int argc, int i) { return ArgAsInt32(Arg(args, argc, i), 0); }
inline uint32_t U32(const RValue* args, int argc, int i) { return ArgAsUInt32(Arg(args, argc, i), 0); }
inline uint32_t Col(const RValue* args, int argc, int i) { return uint32_t(I32(args, argc, i)) & 0xFFFFFFu; }
inline bool Flag(const RValue* args, int argc, int i) { return ArgAsBool(Arg(args, argc, i), 0); }
