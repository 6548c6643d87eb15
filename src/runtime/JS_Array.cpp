// Array objects and their element store. The store keeps the invariant that every cell between
// the length and the capacity is unset, so a hole and an unwritten cell read alike; cells that a
// store beyond the length skips stay holes. Every value copied into a store passes the write
// barrier with the store as the current owner.
#include "runtime/JS_Array.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }
inline void SetKind(RValue* v, uint32_t kind) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = kind;
}

// The element store sits in the object's internal property 1; an object without one, or with
// something other than an object there, gives null, which callers treat as having no elements.
KQObjectBase* StoreOf(KQObjectBase* obj) {
    RValue* cell = obj ? JS_FindInternal(obj, 1) : nullptr;
    return cell && Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
}

// Reallocates the store's cells to exactly n (n > 0), setting the new ones to `fill`.
bool ResizeCells(KQObjectBase* store, int32_t n, uint32_t fill) {
    // When shrinking, the caller has already released the cells from n on, since they are dropped
    // here without a look; when growing, the loop marks the cells from the old capacity to n. A
    // failed allocation returns before the store's fields change.
    auto* cells = static_cast<RValue*>(MemRealloc(store->m_slots, uint64_t(n) * sizeof(RValue), MEM_SITE));
    if (!cells) return false;
    for (int32_t i = store->m_slotCapacity; i < n; ++i) SetKind(&cells[i], fill);
    store->m_slots = cells;
    store->m_slotCapacity = n;
    return true;
}

// Truncation toward zero; values without a 64-bit form give 0.
inline int64_t Truncate(double d) {
    // 9.2e18 lies just under 2^63 (about 9.223e18), so the cast stays within int64_t; NaN and the
    // infinities are caught by isfinite.
    return std::isfinite(d) && std::fabs(d) < 9.2e18 ? int64_t(d) : 0;
}

// The number of a value for the integer conversions; false when it has none.
bool NumberOf(const RValue* v, double* out) {
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: *out = v->val; return true;
        case VALUE_INT32: *out = v->v32; return true;
        case VALUE_INT64: *out = double(v->v64); return true;
        case VALUE_STRING:
        case VALUE_OBJECT: {
            RValue n{};
            n.kind = VALUE_UNSET;
            // A string or object goes through JS_ToNumber and the result is read by the cases
            // above; a result that is still a string is refused, so this cannot recurse on text
            // for ever.
            const bool ok = JS_ToNumber(&n, v, false) == JS_DONE && Kind(&n) != VALUE_STRING && NumberOf(&n, out);
            RValue_Free(&n);
            return ok;
        }
        default: return false;
    }
}

}  // namespace

// Integers keep their low 32 bits and doubles are truncated first, so 4294967297.0 gives 1 and
// -2.7 gives -2. Converting an object can run its valueOf, so callers must expect script to have
// run.
int32_t JS_ValueAsInt32(const RValue* v) {
    if (Kind(v) == VALUE_INT32) return v->v32;
    if (Kind(v) == VALUE_INT64) return int32_t(v->v64);
    double d = 0;
    return NumberOf(v, &d) ? int32_t(Truncate(d)) : 0;
}

// A negative number wraps: -1 becomes 4294967295, which JS_Array_LengthSet then refuses as too
// long.
uint32_t JS_ValueAsUInt32(const RValue* v) {
    if (Kind(v) == VALUE_INT32) return uint32_t(v->v32);
    if (Kind(v) == VALUE_INT64) return uint32_t(v->v64);
    double d = 0;
    return NumberOf(v, &d) ? uint32_t(Truncate(d)) : 0;
}

bool JS_ParseArrayIndex(const char* name, uint64_t* index) {
    if (!name || !*name) return false;
    uint64_t n = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + uint64_t(*p - '0');
        // Checked after each digit, so n stays below 4.3e10 and the multiplication cannot
        // overflow, however long the name is.
        if (n > kJSArrayMaxIndex) return false;
    }
    *index = n;
    return true;
}

bool JS_IsArrayObject(const KQObjectBase* obj) {
    return obj && obj->ClassName() && std::strcmp(obj->ClassName(), "Array") == 0 &&
           StoreOf(const_cast<KQObjectBase*>(obj));
}

bool JS_ArrayStorePut(KQObjectBase* store, uint64_t i, const RValue* value) {
    if (!store) return false;
    if (i >= kJSArrayMaxCells) {
        JS_ThrowRangeError("NoMessage");
        return false;
    }
    // The new reference is taken first: the value may live in a cell that moves or goes.
    RValue copy{};
    copy.kind = VALUE_UNDEFINED;
    {
        GCOwnerScope owner(store);
        RValue_Copy(&copy, value);
    }
    // Growing by half keeps repeated appends cheap: capacity 8 becomes 12 when index 8 is stored,
    // while index 20 asks for 21 at once. Skipped cells are filled as unset, so they are holes.
    if (i >= uint64_t(store->m_slotCapacity)) {
        uint64_t grown = uint64_t(store->m_slotCapacity) * 3 / 2;
        if (grown < i + 1) grown = i + 1;
        if (grown > kJSArrayMaxCells) grown = kJSArrayMaxCells;
        if (!ResizeCells(store, int32_t(grown), VALUE_UNSET)) {
            RValue_Free(&copy);
            return false;
        }
    }
    if (i >= uint64_t(store->m_slotCount)) store->m_slotCount = int32_t(i + 1);
    RValue* cell = &store->m_slots[i];
    // The old value is released only now; the copy's reference then moves into the cell by plain
    // assignment, so the copy itself is not freed.
    RValue_Free(cell);
    *cell = copy;
    cell->flags = kJSConfigurable | kJSWritable;
    return true;
}

void JS_Array_GetOwn(KQObjectBase* obj, RValue* out, const char* name) {
    uint64_t i;
    KQObjectBase* store = StoreOf(obj);
    if (!store || !JS_ParseArrayIndex(name, &i)) return JS_DefaultGetOwnProperty(obj, out, name);
    // A hole is copied out as unset and so stays distinct from the undefined given at or past the
    // length.
    if (i < uint64_t(store->m_slotCount)) {
        RValue_Copy(out, &store->m_slots[i]);
    } else {
        RValue_Free(out);
        SetKind(out, VALUE_UNDEFINED);
    }
}

int JS_Array_DefineOwn(KQObjectBase* obj, const char* name, RValue* desc, bool throwFlag) {
    uint64_t i;
    KQObjectBase* store = StoreOf(obj);
    if (!store || !JS_ParseArrayIndex(name, &i)) return JS_DefaultDefineOwnProperty(obj, name, desc, throwFlag);
    JS_ArrayStorePut(store, i, desc);
    return 1;
}

int JS_ArrayPutByName(KQObjectBase* obj, const RValue* value, const char* name) {
    uint64_t i;
    if (JS_IsArrayObject(obj) && JS_ParseArrayIndex(name, &i)) {
        JS_ArrayStorePut(StoreOf(obj), i, value);
        return 1;
    }
    RValue desc{};
    desc.kind = VALUE_UNDEFINED;
    RValue_Copy(&desc, value);
    desc.flags = kJSEnumerable | kJSConfigurable | kJSWritable;
    const int r = JS_FindDefineHook(obj)(obj, name, &desc, false);
    RValue_Free(&desc);
    return r;
}

void JS_Arguments_GetOwn(KQObjectBase* obj, RValue* out, const char* name) {
    uint64_t i;
    KQObjectBase* backing = StoreOf(obj);
    if (!backing || !JS_ParseArrayIndex(name, &i) || i >= uint64_t(backing->m_slotCount > 0 ? backing->m_slotCount : 0))
        return JS_DefaultGetOwnProperty(obj, out, name);
    if (RValue* cell = JS_FindInternal(backing, int32_t(i))) {
        RValue_Copy(out, cell);
    } else {
        RValue_Free(out);
        SetKind(out, VALUE_UNDEFINED);
    }
}

void JS_Arguments_Put(KQObjectBase* obj, const RValue* value, const char* name) {
    uint64_t i;
    KQObjectBase* backing = StoreOf(obj);
    if (backing && JS_ParseArrayIndex(name, &i) && i < uint64_t(backing->m_slotCount > 0 ? backing->m_slotCount : 0)) {
        if (RValue* cell = backing->GetPropertyRef(int32_t(i))) {
            GCOwnerScope owner(backing);
            // The flags are picked before RValue_Copy writes the cell, because an existing
            // argument keeps its flags, while a cell that was unset starts with all three.
            const uint32_t flags = Kind(cell) == VALUE_UNSET ? kJSEnumerable | kJSConfigurable | kJSWritable : cell->flags;
            RValue_Copy(cell, value);
            cell->flags = flags;
        }
        return;
    }
    JS_ArrayPutByName(obj, value, name);
}

namespace {
int ArgumentsPutHook(KQObjectBase* obj, const char* name, RValue* desc, bool) {
    JS_Arguments_Put(obj, desc, name);
    return 1;
}
}  // namespace

void JS_Array_LengthGet(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* obj = JS_AsObject(self);
    KQObjectBase* store = JS_IsArrayObject(obj) ? StoreOf(obj) : nullptr;
    RValue_SetReal(&result, store ? double(store->m_slotCount) : 0.0);
}

void JS_Array_LengthSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* obj = JS_AsObject(self);
    KQObjectBase* store = JS_IsArrayObject(obj) ? StoreOf(obj) : nullptr;
    if (!store) return;
    RValue undefinedValue{};
    undefinedValue.kind = VALUE_UNDEFINED;
    const uint32_t serial = g_JSThrowSerial;
    const uint64_t n = JS_ValueAsUInt32(args && argc > 0 ? &args[0] : &undefinedValue);
    // A new length whose valueOf threw changes nothing (it does not read as 0).
    if (g_VMUnwindState.pending && g_JSThrowSerial != serial) return;
    if (n > kJSArrayMaxCells) return JS_ThrowRangeError("NoMessage");
    // Read after the conversion, since a valueOf may have resized this same array.
    const int32_t c = store->m_slotCapacity;
    if (int64_t(n) < c) {
        // Cells are emptied up to the capacity, not just the length, so the tail can be cut off
        // without leaking: with capacity 6 and a new length of 4, cells 4 and 5 go and the
        // capacity becomes 4.
        for (int32_t i = int32_t(n); i < c; ++i) {
            RValue_Free(&store->m_slots[i]);
            SetKind(&store->m_slots[i], VALUE_UNSET);
        }
        // ResizeCells needs at least one cell, so length 0 frees the block here instead.
        if (n == 0) {
            MemFree(store->m_slots);
            store->m_slots = nullptr;
            store->m_slotCapacity = 0;
        } else if (!ResizeCells(store, int32_t(n), VALUE_UNSET)) {
            return;
        }
    } else if (int64_t(n) > c && !ResizeCells(store, int32_t(n), VALUE_UNDEFINED)) {
        return;
    }
    store->m_slotCount = int32_t(n);
}

// Both sides are compared as unsigned, so index -1 becomes 4294967295 and reads as undefined like
// any index past the end.
void JS_GetElement(KQObjectBase* arrayObject, int32_t index, RValue* out) {
    KQObjectBase* store = StoreOf(arrayObject);
    // The machine's result slot holds nothing to release: the cell is copied over it.
    if (store && uint32_t(index) < uint32_t(store->m_slotCount > 0 ? store->m_slotCount : 0)) {
        const RValue* cell = &store->m_slots[index];
        // The assignment below copies bits only, so the cell's reference has to be counted for the
        // new holder first.
        RValue_TakeReference(cell->kind, cell->ptr);
        *out = *cell;
        return;
    }
    SetKind(out, VALUE_UNDEFINED);
}

namespace {

void IsArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Only the class name is looked at here, without the element store that JS_IsArrayObject also
    // asks for.
    const bool yes = args && argc > 0 && Kind(&args[0]) == VALUE_OBJECT && args[0].pObj &&
                     args[0].pObj->ClassName() && std::strcmp(args[0].pObj->ClassName(), "Array") == 0;
    RValue_Free(&result);
    result.val = yes ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
}

}  // namespace

void JS_InitArray() {
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    GCContainer_Add(proto);
    JS_SetupPlainObject(proto);
    // This name differs from "Array", so neither JS_IsArrayObject nor isArray takes the prototype
    // for an array.
    proto->SetClassName("[[Array]]");
    g_JSArrayPrototype = proto;
    JS_ForgetArrayLengthAccessor();
    int count = 0;
    const JSArrayMethod* methods = JS_ArrayMethods(&count);
    // The methods are added without kJSEnumerable, so scripts may replace or delete them but do
    // not meet them when enumerating.
    for (int i = 0; i < count; ++i)
        JS_AddMethod(proto, methods[i].name, methods[i].fn, methods[i].length, kJSConfigurable | kJSWritable);

    CScriptRef* ctor = JS_CreateFunctionObject(JS_Array_Constructor, 0, false);
    JS_AddMethod(ctor, "isArray", IsArray, 0, 0);
    ctor->m_construct = reinterpret_cast<void*>(&JS_Array_Construct);
    proto->AddObject("constructor", ctor, 0);
    // The constructor's internal slot 0 points at the prototype, whose "constructor" names the
    // function, so the two refer to each other.
    JS_SetInternalObject(ctor, 0, proto, 0);
    g_JSGlobalObject->AddObject("Array", ctor, 0);

    g_JSVMHooks.arrayPut = JS_Array_DefineOwn;
    g_JSVMHooks.argumentsPut = ArgumentsPutHook;
    g_JSVMHooks.argumentsGetOwn = JS_Arguments_GetOwn;
}
