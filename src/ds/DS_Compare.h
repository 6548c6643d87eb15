// The one three-way comparison of script values that every container uses to search, order and
// match map keys, and the process-wide precision it compares numbers with. The result's sign is
// the order (a before b is negative); 0 is equality; -2 marks undefined against a number or a
// struct. Not symmetric for every pair of kinds, so callers keep to their operand order. Only the
// low 24 bits of a kind word count: the nesting marks containers keep in the top bits never
// change a comparison. Allocates nothing and takes no lock.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/RValue.h"

// The data-structure precision (1e-08 until "ds_set_precision" changes it).
extern double g_DsPrecision;

int32_t ValueCompare(const RValue* a, const RValue* b, double epsilon);
// Stores |x| as the precision and returns it.
double Ds_SetPrecision(double x);

inline int32_t DsCompare(const RValue* a, const RValue* b) { return ValueCompare(a, b, g_DsPrecision); }

// ValueCompare's rule for two reals or bools (their doubles): equal within the tolerance; a NaN
// difference is "far" unless both sides are infinite.
inline int32_t Ds_CompareDoubles(double a, double b, double eps) {
    double d = a - b;
    if (std::isnan(d)) d = (std::isinf(a) && std::isinf(b)) ? 0.0 : 2.0 * eps;
    if (std::fabs(d) <= eps) return 0;
    return d < 0 ? -1 : 1;
}
// True for the kinds ValueCompare compares by that rule alone.
inline bool Ds_IsRealKind(const RValue* v) {
    const uint32_t k = RValue_Kind(v);
    return k == VALUE_REAL || k == VALUE_BOOL;
}
// The order of two texts by their bytes, unsigned, up to the terminator (the sign of strcmp): the
// first bytes walked here, where keys, names and words differ or end within a few steps (strcmp's
// call costs more than such a walk, in time most of all); a longer common start goes on by
// strcmp. Out of line, so that the searches that inline DsCompareInline keep a small body.
int32_t Ds_TextOrder(const char* a, const char* b);
// DsCompare with the rules of two numbers and of two texts inline, for the containers' searches
// over their entries.
inline int32_t DsCompareInline(const RValue* a, const RValue* b) {
    if (Ds_IsRealKind(a) && Ds_IsRealKind(b)) return Ds_CompareDoubles(a->val, b->val, g_DsPrecision);
    if (RValue_Kind(a) == VALUE_STRING && RValue_Kind(b) == VALUE_STRING && a->pRefString && b->pRefString &&
        a->pRefString->m_pText && b->pRefString->m_pText)
        return a->pRefString == b->pRefString ? 0
                                              : Ds_TextOrder(a->pRefString->m_pText, b->pRefString->m_pText);
    return DsCompare(a, b);
}
