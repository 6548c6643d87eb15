// The one three-way comparison of script values that every container uses to search, order and
// match map keys, and the process-wide precision it compares numbers with. The result's sign is
// the order (a before b is negative); 0 is equality; -2 marks undefined against a number or a
// struct. Not symmetric for every pair of kinds, so callers keep to their operand order. Only the
// low 24 bits of a kind word count: the nesting marks containers keep in the top bits never
// change a comparison. Allocates nothing and takes no lock.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

// The data-structure precision (1e-08 until "ds_set_precision" changes it).
extern double g_DsPrecision;

int32_t ValueCompare(const RValue* a, const RValue* b, double epsilon);
// Stores |x| as the precision and returns it.
double Ds_SetPrecision(double x);

inline int32_t DsCompare(const RValue* a, const RValue* b) { return ValueCompare(a, b, g_DsPrecision); }
