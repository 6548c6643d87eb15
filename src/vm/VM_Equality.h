// Equality and ordering of script values as the script-value comparisons see them: loose (==)
// and strict (===) equality and the relational test behind <, <=, > and >=, after the
// ECMAScript algorithms over the value kinds. Numbers, int32, int64 and bool form one numeric
// family compared as doubles. Results: 0 done (out set), otherwise the failing conversion's
// status (1 after the TypeError was thrown, 2 passed on from a pending exception; out untouched).
// Main thread only.
#pragma once

#include "runtime/RValue.h"

// out = 1.0 (equal) or 0.0.
int JS_AbstractEquals(double* out, const RValue* x, const RValue* y);
// No conversions; never throws.
bool JS_StrictEquals(const RValue* x, const RValue* y);
// out = number 1.0 (x < y), number 0.0, or undefined when a NaN took part. `leftFirst` set: x is
// converted to a primitive before y; clear: y first (so a > b runs as b < a, a still first).
int JS_AbstractRelational(RValue* out, const RValue* x, const RValue* y, bool leftFirst);
