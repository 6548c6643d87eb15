// Reading and writing one variable cell, whole or at an array index: arrays that grow on write,
// copy-on-write of shared arrays by owner stamp, nested arrays made on demand, and "Property"
// objects whose native getter and setter stand in for a stored value. Out-of-range indices do
// not raise here: they fill the index error record and the caller words the message.
// Invariant: an array written through a cell carries the stamp of the code writing it; one
// holding another stamp is copied first (when shared). Main thread only.
#pragma once

#include <cstdint>

#include "runtime/Object.h"
#include "runtime/RValue.h"

class KQObjectBase;

inline constexpr int32_t kArrayNoIndex = int32_t(0x80000000u);

struct VMIndexErrorRecord {
    bool error;
    int32_t index;
    int32_t zero;
    int32_t length;
    int32_t minusOne;
};
extern VMIndexErrorRecord VMIndexError;
inline void VMIndexError_Clear() { VMIndexError = VMIndexErrorRecord{false, 0, 0, 0, -1}; }

// A ptr value made by a write-mode element access: it points at that element's cell.
inline bool IsCellReference(const RValue& v) {
    return RValue_Kind(&v) == VALUE_PTR && (v.flags & RVFLAG_CELL_REF) && v.ptr;
}

// The object a struct or ptr value stands for: a struct's object, or the live object a ptr value
// points at (never a cell reference, a buffer's memory or pointer_invalid); else null.
KQObjectBase* ObjectOfValue(const RValue& v);

// The array the last write-mode element access went through (multi-dimensional writes).
extern RefDynamicArrayOfRValue* CurrentArrayReference;

bool GetValueAtIndex(RValue* out, RValue* slot, KQObjectBase* self, int32_t index, bool writeMode, bool grow);
void SetValueAtIndex(RValue* slot, const RValue* value, KQObjectBase* self, int32_t index);
void ArraySetElement(RValue* arrayValue, const RValue* value, KQObjectBase* self, int32_t index);
void AssignValue(RValue* slot, const RValue* value, KQObjectBase* self, int32_t index);
RValue* ArrayElementPtr(RValue* arrayValue, int32_t index);

// Grows an array to `length` elements (new ones the real 0); false when memory ran out.
bool Array_Grow(RefDynamicArrayOfRValue* array, int32_t length);
// A copy stamped with CurrentArrayOwner (elements copied with references, ref count 1); the
// source loses one reference.
RefDynamicArrayOfRValue* Array_CopyStamped(RefDynamicArrayOfRValue* source);

// True for a struct value whose object is a "Property" accessor object.
inline bool IsPropertyObjectSlot(const RValue* v) {
    return RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind == OBJECT_KIND_PROPERTY;
}
