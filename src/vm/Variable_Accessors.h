// The accessor tables of the builtin variables, one per family, and the setter conversions they
// share. The machine serves the families its fast loop reads (instance motion and state, arguments
// and constants); the families of the room, physics, input and game state live with the builtins
// and hand their tables over through Variables_RegisterFamily. Registration looks every name up in
// these tables; the id order stays the registry's. Setter rules: reals become integers by rounding
// to nearest with halves to even (NaN and values outside int32 give -2147483648); flags test that
// rounded value against 0.5, the "non-zero" flags against 0, and the physics flags compare the
// real itself with 0.5.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "vm/Variable_BuiltIn.h"

struct BuiltinAccessorRow {
    const char* name;
    BuiltinGetter getter;
    BuiltinSetter setter;  // null: read-only
    // The accessors' real forms (see BuiltinRealGetter), where the row has them.
    BuiltinRealGetter getReal = nullptr;
    BuiltinRealSetter setReal = nullptr;
};
struct BuiltinAccessorTable {
    const BuiltinAccessorRow* rows;
    size_t count;
};

extern const BuiltinAccessorTable kInstanceAccessors;
extern const BuiltinAccessorTable kArgumentAccessors;

// Hands a family of accessor rows (constant, outliving the registry) to the registry: its names
// take these accessors at every registration from now on, and the records already registered
// under them take them at once. Ids never move: the names and their order are the registry's
// (Variable_Register.cpp); a row whose name the registry does not hold serves nothing. A family
// handed over twice counts once. Names no family serves keep the pending accessors.
void Variables_RegisterFamily(const BuiltinAccessorRow* rows, size_t count);
// Forgets every family handed over (tests of the machine alone).
void Variables_ForgetFamilies();

// The row of a name in any family (the machine's own first), or null.
const BuiltinAccessorRow* FindBuiltinAccessors(const char* name);
// Registers the name with its family's accessors (the pending ones when no family serves it).
void RegisterBuiltinVariableByName(const char* name);

// ---- setter conversions ----
inline int32_t SetterRound(double value) {
    if (!(value >= -2147483648.5 && value <= 2147483647.5)) return INT32_MIN;
    const double r = std::nearbyint(value);  // the default rounding: halves to even
    if (r > 2147483647.0 || r < -2147483648.0) return INT32_MIN;
    return int32_t(r);
}
inline bool SetterFlag(double value) { return SetterRound(value) >= 0.5; }
inline bool SetterFlagNonZero(double value) { return SetterRound(value) != 0; }
inline bool SetterFlagPhysics(double value) { return value > 0.5; }
inline int32_t SetterTruncate(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return int32_t(value);
}

// The slot an array variable's index selects: 0..count-1, anything else slot 0.
inline int32_t SlotOf(int32_t arrayIndex, int32_t count) {
    return uint32_t(arrayIndex) < uint32_t(count) ? arrayIndex : 0;
}
