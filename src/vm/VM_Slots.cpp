// Value slots and arrays. Growth keeps spare capacity (half again) so appending loops stay linear;
// new elements read as the real 0. Property objects are called with their bound store, or with the
// accessing object when they have none.
#include "vm/VM_Slots.h"

#include <algorithm>
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"

VMIndexErrorRecord VMIndexError{false, 0, 0, 0, -1};
RefDynamicArrayOfRValue* CurrentArrayReference = nullptr;

KQObjectBase* ObjectOfValue(const RValue& v) {
    const uint32_t k = RValue_Kind(&v);
    if (k == VALUE_OBJECT) return v.pObj;
    if (k != VALUE_PTR || (v.flags & RVFLAG_CELL_REF)) return nullptr;
    return GCObjectTable_FindLive(v.ptr);
}

namespace {

void* PropertyEntry(KQObjectBase* prop, int32_t id) {
    if (!prop->m_propertyMap) return nullptr;
    RValue** cell = prop->m_propertyMap->FindValue(id);
    return cell && RValue_Kind(*cell) == VALUE_PTR ? (*cell)->ptr : nullptr;
}

// The store a property's accessors get: its bound store, else the accessing object.
void* PropertyStore(KQObjectBase* prop, KQObjectBase* self) {
    void* store = PropertyEntry(prop, 0);
    if (!store) store = self;
    if (!store) RaiseRuntimeError("Dynamically bound property called with NULL self");
    return store;
}

void CallPropertyGetter(KQObjectBase* prop, KQObjectBase* self, int32_t index, RValue* out) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    auto getter = reinterpret_cast<PropertyGetter>(PropertyEntry(prop, 1));
    void* store = PropertyStore(prop, self);
    if (!getter) {
        RaiseRuntimeError("Unable to get property");
        return;
    }
    if (!store) return;
    getter(store, index, out);
    if (RValue_IsTracedKind(out->kind) && out->ptr) GCWriteBarrier(GCTopRoot(), static_cast<KQObjectBase*>(out->ptr));
}

void CallPropertySetter(KQObjectBase* prop, KQObjectBase* self, int32_t index, const RValue* value) {
    auto setter = reinterpret_cast<PropertySetter>(PropertyEntry(prop, 2));
    void* store = PropertyStore(prop, self);
    if (!setter) {
        RaiseRuntimeError("Unable to set property");
        return;
    }
    if (store) setter(store, index, value);
}

inline void SetPointerTo(RValue* out, RValue* element) {
    out->ptr = element;
    out->flags = RVFLAG_CELL_REF;
    out->kind = VALUE_PTR;
}

inline void SetFreshArray(RValue* v, RefDynamicArrayOfRValue* array) {
    v->pRefArray = array;
    v->flags = 0;
    v->kind = VALUE_ARRAY;
}

KQObjectBase* WriteContainer() { return CurrentAccessOwner ? CurrentAccessOwner : g_pGlobalObject; }

}  // namespace

// Elements ahead of an append that Array_Grow brings into the cache (eight 64-byte lines).
constexpr int32_t kGrowPrefetchAhead = 32;

bool Array_Grow(RefDynamicArrayOfRValue* array, int32_t length) {
    if (length <= array->m_length) return true;
    if (length > array->m_itemCapacity) {
        // Geometric growth keeps an element-by-element fill linear: doubling, and four times over
        // from 65,536 elements. A large item block is resized where it lies (huge ones by
        // remapping pages, without a copy), and its new tail is left uncleared: the loop below
        // initialises every element up to the new length and the spare beyond it is never read,
        // so its pages are only touched as elements are written.
        const int64_t factor = array->m_itemCapacity >= 65536 ? 4 : 2;
        int64_t capacity = std::max<int64_t>(length, int64_t(array->m_itemCapacity) * factor);
        capacity = std::min<int64_t>(capacity, 0x7FFFFFFF / int64_t(sizeof(RValue)));
        if (capacity < length) return false;
        auto* grown = static_cast<RValue*>(
            MemReallocUncleared(array->m_items, uint64_t(capacity) * sizeof(RValue), MEM_SITE));
        if (!grown) return false;
        array->m_items = grown;
        array->m_itemCapacity = int32_t(capacity);
    }
    RValue* items = array->m_items;
    for (int32_t i = array->m_length; i < length; ++i) {
        items[i].val = 0.0;
        items[i].flags = 0;
        items[i].kind = VALUE_REAL;
    }
    array->m_length = length;
    // An appending loop writes the next elements soon, into lines no one has touched lately:
    // without asking for them ahead every fourth append stalls on memory.
    if (length + kGrowPrefetchAhead < array->m_itemCapacity)
        __builtin_prefetch(items + length + kGrowPrefetchAhead, 1, 3);
    return true;
}

RefDynamicArrayOfRValue* Array_CopyStamped(RefDynamicArrayOfRValue* source) {
    RefDynamicArrayOfRValue* copy = NewArrayObject();
    copy->m_owner = CurrentArrayOwner;
    if (Array_Grow(copy, source->m_length)) {
        GCOwnerScope root(copy);
        for (int32_t i = 0; i < source->m_length; ++i) RValue_Copy(&copy->m_items[i], &source->m_items[i]);
    }
    source->DecRef();
    return copy;
}

bool GetValueAtIndex(RValue* out, RValue* slot, KQObjectBase* self, int32_t index, bool writeMode, bool grow) {
    if (RValue_Kind(slot) != VALUE_ARRAY) {
        if (index != kArrayNoIndex && writeMode) {
            RValue_Free(slot);
            RefDynamicArrayOfRValue* array = NewArrayObject();
            SetFreshArray(slot, array);
            GCWriteBarrier(WriteContainer(), array);
        } else {
            if (index != kArrayNoIndex && !IsPropertyObjectSlot(slot))
                RaiseRuntimeError("trying to index a variable which is not an array");
            if (IsPropertyObjectSlot(slot)) {
                CallPropertyGetter(slot->pObj, self, index, out);
                return true;
            }
            out->ptr = slot->ptr;
            out->flags = slot->flags;
            out->kind = slot->kind;
            RValue_TakeReference(slot->kind, slot->ptr);
            return true;
        }
    }
    RefDynamicArrayOfRValue* array = slot->pRefArray;
    if (index == kArrayNoIndex) {
        if (array) array->ClaimOwner();
        out->ptr = slot->ptr;
        out->flags = slot->flags;
        out->kind = slot->kind;
        RValue_TakeReference(slot->kind, slot->ptr);
        return true;
    }
    if (array) array->ClaimOwner();
    if (index >= 0 && array) {
        if (writeMode && grow) {
            if (index >= array->m_length && !Array_Grow(array, index + 1)) {
                RaiseRuntimeError("Unable to grow array to %d elements", index + 1);
                return false;
            }
            if (array->m_owner != CurrentArrayOwner) {
                array = Array_CopyStamped(array);
                slot->pRefArray = array;
                GCWriteBarrier(WriteContainer(), array);
            }
        }
        if (index < array->m_length) {
            RValue* element = &array->m_items[index];
            if (writeMode) {
                if (RValue_Kind(element) != VALUE_ARRAY) {
                    RValue_Free(element);
                    RefDynamicArrayOfRValue* inner = NewArrayObject();
                    SetFreshArray(element, inner);
                    GCWriteBarrier(array, inner);
                }
                SetPointerTo(out, element);
                array->m_arrayFlags |= kArrayElementReferenced;
                CurrentArrayReference = array;
                return true;
            }
            if (IsPropertyObjectSlot(element)) {
                CallPropertyGetter(element->pObj, self, index, out);
            } else {
                out->ptr = element->ptr;
                out->flags = element->flags;
                out->kind = element->kind;
                RValue_TakeReference(element->kind, element->ptr);
            }
            CurrentArrayReference = nullptr;
            return true;
        }
    }
    VMIndexError = VMIndexErrorRecord{true, index, 0, array ? array->m_length : 0, -1};
    out->val = 0.0;
    out->flags = 0;
    out->kind = VALUE_REAL;
    return false;
}

namespace {
// Steps 3a-3e of an element store, on an array already chosen.
void StoreElement(RefDynamicArrayOfRValue* array, const RValue* value, KQObjectBase* self, int32_t index) {
    array->ClaimOwner();
    if ((array->m_arrayFlags & 1) != 0) {
        RaiseRuntimeError("Unable to write to immutable array");
    }
    if (index < 0) {
        VMIndexError = VMIndexErrorRecord{true, index, 0, array->m_length, -1};
        return;
    }
    if (index >= array->m_length) {
        // a[i] = a[j]: the value may live in the block that growth moves.
        const RValue* oldItems = array->m_items;
        const bool inside = oldItems && value >= oldItems && value < oldItems + array->m_length;
        const ptrdiff_t at = inside ? value - oldItems : 0;
        if (!Array_Grow(array, index + 1)) {
            RaiseRuntimeError("Unable to grow array to %d elements", index + 1);
            return;
        }
        if (inside) value = array->m_items + at;
    }
    RValue* element = &array->m_items[index];
    if (IsPropertyObjectSlot(element)) {
        GCOwnerScope root(array);
        AssignValue(element, value, self, index);
        return;
    }
    // The barrier of the copy names the element, so that a large old array notes its card.
    GCItemOwnerScope root(array, index);
    if (element != value) RValue_Copy(element, value);
}
}  // namespace

void SetValueAtIndex(RValue* slot, const RValue* value, KQObjectBase* self, int32_t index) {
    const bool holdsArray = RValue_Kind(slot) == VALUE_ARRAY;
    if ((!holdsArray && index == kArrayNoIndex) || IsPropertyObjectSlot(slot)) {
        AssignValue(slot, value, self, index);
        return;
    }
    if (index == kArrayNoIndex) {
        if (RValue_Kind(value) == VALUE_ARRAY && value->pRefArray) value->pRefArray->ClaimOwner();
        RValue_Copy(slot, value);
        return;
    }
    RefDynamicArrayOfRValue* array = holdsArray ? slot->pRefArray : nullptr;
    if (array && array->m_owner != CurrentArrayOwner && array->m_refCount != 1) {
        array = Array_CopyStamped(array);
        slot->pRefArray = array;
        GCWriteBarrier(GCTopRoot(), array);
    }
    if (!array) {
        RValue_Free(slot);
        array = NewArrayObject();
        SetFreshArray(slot, array);
        GCWriteBarrier(GCTopRoot(), array);
    }
    StoreElement(array, value, self, index);
}

void ArraySetElement(RValue* arrayValue, const RValue* value, KQObjectBase* self, int32_t index) {
    if (RValue_Kind(arrayValue) != VALUE_ARRAY || !arrayValue->pRefArray) return;
    StoreElement(arrayValue->pRefArray, value, self, index);
}

void AssignValue(RValue* slot, const RValue* value, KQObjectBase* self, int32_t index) {
    if (IsPropertyObjectSlot(slot)) {
        CallPropertySetter(slot->pObj, self, index, value);
        return;
    }
    if (slot == value) return;
    RValue_Copy(slot, value);
}

RValue* ArrayElementPtr(RValue* arrayValue, int32_t index) {
    if (RValue_Kind(arrayValue) == VALUE_UNSET) {
        RaiseRuntimeError("ARRAY argument is unset");
        return nullptr;
    }
    if (RValue_Kind(arrayValue) != VALUE_ARRAY || !arrayValue->pRefArray) return nullptr;
    RefDynamicArrayOfRValue* array = arrayValue->pRefArray;
    return index >= 0 && index < array->m_length ? &array->m_items[index] : nullptr;
}
