// Array objects of the JavaScript-style runtime: the element store behind them (its slot array
// holds the elements, its slot count is the length, an unset cell is a hole), their property
// hooks and "length" accessor, the "Arguments" object hooks over the same layout, the element read
// of the virtual machine, the Array prototype's methods and the sort. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"

// The most cells a store holds: as many as fit in 2 GB, the bound of the engine's own arrays.
// A store is dense (every cell up to the length is there), so an element stored beyond this, a
// larger "length", or a larger concatenation, is a RangeError rather than gigabytes of holes.
inline constexpr uint64_t kJSArrayMaxCells = 0x7FFFFFFF / 16;
// The largest array index: a decimal name up to 2^32 - 2 names an element, any larger one an
// ordinary property (the length must stay a 32-bit number).
inline constexpr uint64_t kJSArrayMaxIndex = 0xFFFFFFFEull;

// Stores a value (flags 6) at index i, growing the store to max(capacity x 3 / 2, i + 1) cells
// and the length to i + 1 when needed. An index the store cannot grow to (kJSArrayMaxCells and
// beyond) throws a RangeError and stores nothing; false then, or when the cells could not be had.
bool JS_ArrayStorePut(KQObjectBase* store, uint64_t index, const RValue* value);
// obj[name] = value: an index of an Array object goes to its store, any other name to the define
// hook (throw flag clear). Returns the hook's status (1 for a store).
int JS_ArrayPutByName(KQObjectBase* obj, const RValue* value, const char* name);
void JS_Array_GetOwn(KQObjectBase* obj, RValue* out, const char* name);
int JS_Array_DefineOwn(KQObjectBase* obj, const char* name, RValue* desc, bool throwFlag);
void JS_Arguments_GetOwn(KQObjectBase* obj, RValue* out, const char* name);
void JS_Arguments_Put(KQObjectBase* obj, const RValue* value, const char* name);
// The "length" accessor's functions.
void JS_Array_LengthGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_LengthSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The element of an Array object for the virtual machine (holes read as unset, indices at or
// beyond the length as undefined).
void JS_GetElement(KQObjectBase* arrayObject, int32_t index, RValue* out);
// An Array object: class "Array" with an element store.
bool JS_IsArrayObject(const KQObjectBase* obj);
// A decimal index name up to kJSArrayMaxIndex (the empty name is none).
bool JS_ParseArrayIndex(const char* name, uint64_t* index);

// Argument conversions of the methods: numbers truncated toward zero, texts and objects through
// the number conversion, anything else 0.
int32_t JS_ValueAsInt32(const RValue* v);
uint32_t JS_ValueAsUInt32(const RValue* v);

// ---- sort ----
// Comparators: -1, 0, 1, or -4 (a script exception is pending) or -5 (a conversion or call failed).
// `pair` holds copies of the two values, x then y, owned by the sort: a script comparator takes
// them as its arguments, and what it assigns to them comes back there. `calls` carries the
// comparator's calls of one sort.
class JSRepeatedCalls;
using JSSortCompare = int (*)(const RValue* arg, JSRepeatedCalls* calls, RValue* pair);
int JS_SortCompareDefault(const RValue* arg, JSRepeatedCalls* calls, RValue* pair);
int JS_SortCompareCall(const RValue* comparefn, JSRepeatedCalls* calls, RValue* pair);
// Sorts cells low..high of the store in place: 0, or the comparator's error code. The store is
// re-read after every comparison: a comparator that shrinks the array ends the sort.
int JS_QuickSort(KQObjectBase* store, int64_t low, int64_t high, const RValue* arg, JSRepeatedCalls* calls,
                 JSSortCompare compare);

// The Array prototype's methods in the order they are added, with their "length".
struct JSArrayMethod {
    const char* name;
    BuiltinHandler fn;
    int length;
};
const JSArrayMethod* JS_ArrayMethods(int* count);

// Builds the Array prototype and constructor and installs the element hooks.
void JS_InitArray();
