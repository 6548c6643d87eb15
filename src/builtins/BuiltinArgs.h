// The argument readers and result setters every builtin family uses. Handlers are called with
// what the code pushed, which may be fewer arguments than the family registered: an absent
// argument reads as undefined, so its reader reports the kind it expected for that argument
// (messages name the 1-based position) instead of reading past the ones given.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace builtin_args {
// Undefined values standing in for absent arguments; position i of an absent argument is read
// from here so the reader's message keeps its position.
inline constexpr int kUndefinedRow = 32;
struct UndefinedRow {
    RValue values[kUndefinedRow];
    constexpr UndefinedRow() : values() {
        for (RValue& v : values) v = RValue{{0}, 0, VALUE_UNDEFINED};
    }
};
inline constexpr UndefinedRow kAbsent{};
// The position in kAbsent that stands for absent argument i (positions beyond the row read its
// last entry, and their messages name that position).
inline int AbsentSlot(int i) { return i < kUndefinedRow ? i : kUndefinedRow - 1; }
}  // namespace builtin_args

// Argument i itself, or an undefined value when it was not given.
inline const RValue* Arg(const RValue* args, int argc, int i) {
    if (args && i < argc) [[likely]]
        return &args[i];
    return &builtin_args::kAbsent.values[builtin_args::AbsentSlot(i)];
}
// Argument i for a handler that writes into it; when it was not given, a scratch undefined value
// (emptied at each such call) takes the write.
inline RValue* MutableArg(RValue* args, int argc, int i) {
    if (args && i < argc) [[likely]]
        return &args[i];
    static RValue scratch{{0}, 0, VALUE_UNDEFINED};
    RValue_Free(&scratch);
    scratch.kind = VALUE_UNDEFINED;
    return &scratch;
}
inline bool HasArg(int argc, int i) { return i < argc; }

// ---- readers of argument i ----
// A given argument is read in place; an absent one from the undefined row, at its own position.
#define TARVEX_BUILTIN_READ(reader) \
    (args && i < argc ? reader(args, i) : reader(builtin_args::kAbsent.values, builtin_args::AbsentSlot(i)))
inline double ParamReal(const RValue* args, int argc, int i) { return TARVEX_BUILTIN_READ(ArgAsReal); }
inline float ParamF32(const RValue* args, int argc, int i) { return TARVEX_BUILTIN_READ(ArgAsFloat); }
inline int32_t ParamI32(const RValue* args, int argc, int i) { return TARVEX_BUILTIN_READ(ArgAsInt32); }
inline int64_t ParamI64(const RValue* args, int argc, int i) { return TARVEX_BUILTIN_READ(ArgAsInt64); }
inline uint32_t ParamU32(const RValue* args, int argc, int i) { return TARVEX_BUILTIN_READ(ArgAsUInt32); }
inline bool ParamFlag(const RValue* args, int argc, int i) { return TARVEX_BUILTIN_READ(ArgAsBool); }
// A text (a non-string's text lives in the argument-string scratch until the call ends).
inline const char* ParamText(const RValue* args, int argc, int i) { return TARVEX_BUILTIN_READ(ArgAsString); }
#undef TARVEX_BUILTIN_READ
// A size, count, index or offset read whole, for builtins that keep it in 32 bits: a value past
// what they can hold must be seen and refused, not cut to its low 32 bits as ParamI32 cuts it. Reals
// and bools are truncated toward zero (saturating beyond the 64-bit range; NaN reads 0, as ParamI32
// reads it), int32 and int64 values are taken as they are, and any other kind is read by ParamI32 (its
// conversions and messages).
inline int64_t ParamWide(const RValue* args, int argc, int i) {
    const RValue* v = Arg(args, argc, i);
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL:
            if (v->val != v->val) return 0;
            if (v->val >= 9223372036854775807.0) return INT64_MAX;
            if (v->val <= -9223372036854775808.0) return INT64_MIN;
            return int64_t(v->val);
        case VALUE_INT32:
            return v->v32;
        case VALUE_INT64:
            return v->v64;
        default:
            return ParamI32(args, argc, i);
    }
}
// A colour: the low 24 bits of an int32.
inline uint32_t ParamColour(const RValue* args, int argc, int i) { return uint32_t(ParamI32(args, argc, i)) & 0xFFFFFFu; }
// The kind of argument i (undefined when absent).
inline uint32_t ArgKind(const RValue* args, int argc, int i) { return RValue_Kind(Arg(args, argc, i)); }

// The in-line forms of the busiest builtins: the first `count` arguments present and all reals.
inline bool RealArgs(const RValue* args, int argc, int count) {
    if (!args || argc < count) return false;
    for (int i = 0; i < count; ++i)
        if ((args[i].kind & kKindMask) != VALUE_REAL) return false;
    return true;
}

// ---- argument counts ----
// False after raising "<name>() - wrong number of arguments" (a script's try block lets the
// handler return).
inline bool CountIs(int argc, int expected, const char* name) {
    if (argc == expected) [[likely]]
        return true;
    RaiseRuntimeError("%s() - wrong number of arguments", name);
    return false;
}

// ---- results ----
inline void SetReal(RValue& result, double d) { RValue_SetReal(&result, d); }
// A number 1 or 0 (most predicates answer reals).
inline void SetFlag(RValue& result, bool on) { RValue_SetReal(&result, on ? 1.0 : 0.0); }
// A value of the boolean kind.
inline void SetBool(RValue& result, bool on) {
    RValue_Free(&result);
    result.val = on ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
}
inline void SetText(RValue& result, const char* text) { RValue_SetString(&result, text ? text : ""); }
inline void SetUndefined(RValue& result) { RValue_SetUndefined(&result); }
