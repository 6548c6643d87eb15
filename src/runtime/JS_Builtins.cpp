// The runtime builtins that need only the object model: typeof and instanceof, construction,
// literals, throw and the ends of catch and finally blocks, for-in, the Object, Array and String
// constructor operations and the test functions. Every handler reads a missing argument as
// undefined, so a call with too few arguments cannot read past the argument array.
#include "runtime/JS_Builtins.h"

#include <cmath>
#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_ArrayObject.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_ObjectFunctions.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

JSArrayHooks g_JSArrayHooks = {JS_Array_GetOwn, JS_Array_DefineOwn, JS_Array_LengthGet, JS_Array_LengthSet};
JSForInHooks g_JSForInHooks = {JS_ForInBegin, JS_ForInNext, JS_ForInEnd};

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};

inline const RValue* Arg(const RValue* args, int argc, int i) { return args && i < argc ? &args[i] : &kUndefined; }

void SetBool(RValue& r, bool b) {
    RValue_Free(&r);
    r.val = b ? 1.0 : 0.0;
    r.flags = 0;
    r.kind = VALUE_BOOL;
}

// The text of a value as builtins read it (the machine's value text).
char* ArgText(const RValue* v) {
    char* text = nullptr;
    int32_t length = 0, capacity = 0;
    g_RuntimeServices.appendValueText(v, &text, &length, &capacity);
    return text;
}

void Print(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    char* text = ArgText(Arg(args, argc, 0));
    if (g_DebugConsole) g_DebugConsole->Output("%s", text ? text : "");
    MemFree(text);
}

void Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    char* text = ArgText(Arg(args, argc, 0));
    // Handed over finished: a "%" in the text is the text's own.
    struct Free {
        char* p;
        ~Free() { MemFree(p); }
    } owned{text};
    g_pRaiseRuntimeError(text ? text : "");
}

void Delete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (args && argc > 0) RValue_FreeAndUndefine(&args[0]);
    RValue_SetUndefined(&result);
}

void This(RValue& result, CInstance* self, CInstance*, int, RValue*) { RValue_SetObject(&result, JS_AsObject(self)); }
void Other(RValue& result, CInstance*, CInstance* other, int, RValue*) { RValue_SetObject(&result, JS_AsObject(other)); }
void Global(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetObject(&result, JS_GlobalObject()); }
void Null(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_NULL;
}
void NullObject(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_Free(&result);
    result.pObj = nullptr;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

void NewTXLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    // Count 1 for the result, no owner; a shell an unheld array left is taken first.
    RefDynamicArrayOfRValue* array = Array_NewSole();
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    const int64_t savedOwner = CurrentArrayOwner;
    CurrentArrayOwner = 0;
    {
        GCOwnerScope owner(JS_AsObject(self));
        if (argc > 0 && array->m_length == 0 && argc <= array->m_itemCapacity) {
            // A kept shell with room: each item written whole (what it held before is no value),
            // last first, as the copies below make them.
            for (int i = argc - 1; i >= 0; --i) {
                const RValue* value = &args[i];
                if (RValue_IsRefKind(value->kind)) RValue_TakeReference(value->kind, value->ptr);
                array->m_items[i] = *value;
            }
            array->m_length = argc;
        } else {
            if (argc > 0) array->SetLength(argc);
            for (int i = argc - 1; i >= 0 && i < array->m_length; --i) RValue_Copy(&array->m_items[i], &args[i]);
        }
    }
    CurrentArrayOwner = savedOwner;
}

void NewArray(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JS_CreateArrayObject(&result, self, other, argc > 8 ? argc : 8);
    KQObjectBase* store = Kind(&result) == VALUE_OBJECT ? JS_ArrayElementStore(result.pObj) : nullptr;
    if (!store || !store->m_slots) return;
    GCOwnerScope owner(store);
    int n = argc < store->m_slotCapacity ? argc : store->m_slotCapacity;
    store->m_slotCount = n;
    for (int i = 0; i < n; ++i) {
        RValue_Copy(&store->m_slots[i], &args[i]);
        store->m_slots[i].flags = kJSEnumerable | kJSConfigurable | kJSWritable;
    }
}

void NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* obj = JS_NewPlainObjectRaw();
    RValue_SetObject(&result, obj);
    GCOwnerScope owner(obj);
    for (int i = 0; i + 1 < argc; i += 2) {
        const RValue* name = &args[i];
        if (Kind(name) != VALUE_STRING || !name->pRefString || !name->pRefString->Text()) continue;
        int32_t id = VariableIdMake(name->pRefString->Text());
        RValue* cell = id < 0 ? nullptr : obj->GetPropertyRef(id);
        if (!cell) continue;
        RValue_Copy(cell, &args[i + 1]);
        cell->flags = kJSEnumerable | kJSConfigurable | kJSWritable;
    }
}

void NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    KQObjectBase* accessor = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    const RValue* fns[2] = {Arg(args, argc, 1), Arg(args, argc, 0)};  // getter, setter
    for (int32_t i = 0; i < 2; ++i) {
        RValue* cell = accessor->FindOrAllocProperty(i);
        if (!cell) continue;
        cell->v64 = fns[i]->v64;
        cell->flags = 0;
        cell->kind = VALUE_ACCESSOR;
        if (Kind(fns[i]) == VALUE_OBJECT) GCWriteBarrier(accessor, fns[i]->pObj);
    }
    RValue_SetObject(&result, accessor);
}

}  // namespace

void JS_Builtin_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = Arg(args, argc, 0);
    const char* text;
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64: text = "number"; break;
        case VALUE_STRING: text = "string"; break;
        case VALUE_UNDEFINED:
        case VALUE_UNSET: text = "undefined"; break;
        case VALUE_OBJECT: text = JS_IsFunctionObject(v->pObj) ? "function" : "object"; break;
        case VALUE_NULL: text = "object"; break;
        case VALUE_BOOL: text = "boolean"; break;
        default: text = "[[unknown]]"; break;
    }
    RValue_SetString(&result, text);
}

void JS_Builtin_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* rhs = Arg(args, argc, 0);
    const RValue* lhs = Arg(args, argc, 1);
    if (Kind(lhs) == VALUE_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
    if (Kind(rhs) == VALUE_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
    SetBool(result, false);
    if (Kind(rhs) != VALUE_OBJECT) return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    if (!rhs->pObj) return;
    if (!JS_IsFunctionObject(rhs->pObj))
        return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    auto* fn = static_cast<CScriptRef*>(rhs->pObj);
    if (!fn->m_hasInstance) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    int answer = reinterpret_cast<JSHasInstanceHook>(fn->m_hasInstance)(fn, lhs);
    if (answer == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    if (answer == 1) SetBool(result, true);
}

void JS_Builtin_New(RValue& result, CInstance*, CInstance* other, int argc, RValue* args) {
    const RValue* ctor = Arg(args, argc, 0);
    if (Kind(ctor) != VALUE_OBJECT) {
        if (Kind(ctor) == VALUE_UNSET) return JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return JS_ThrowTypeError("Trying to construct something which isn't an object");
    }
    if (!JS_IsFunctionObject(ctor->pObj)) return JS_ThrowTypeError("Trying to construct something that isn't a function");
    auto* fn = static_cast<CScriptRef*>(ctor->pObj);
    if (!fn->m_construct) return JS_ThrowTypeError("Trying to construct something that does not have a constructor");
    GCOwnerScope owner(fn);
    reinterpret_cast<JSConstructHook>(fn->m_construct)(&result, fn, other, argc - 1, args + 1);
}

void JS_Builtin_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args) { JS_Throw(Arg(args, argc, 0)); }

void JS_Builtin_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*) {
    JS_ExceptionPending = false;
    g_VMUnwindState.resumeContext = nullptr;
    // The catch has the value on its own; nothing unwinds with it any more.
    RValue_FreeAndUndefine(&g_VMUnwindState.exception);
}

void JS_Builtin_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*) {
    if (!JS_ExceptionPending) return;
    JS_UnwindToHandler();
    // The result holds its own reference: the unwind state keeps the value too.
    RValue_Copy(&result, &g_VMUnwindState.exception);
}

void JS_Builtin_ForInIterator(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = Arg(args, argc, 0);
    const uint32_t k = Kind(v);
    if (k == VALUE_UNDEFINED || k == VALUE_NULL || k == VALUE_UNSET) {
        RValue_SetUndefined(&result);
        return;
    }
    RValue obj{};
    obj.kind = VALUE_UNSET;
    if (F_JS_ToObject(&obj, v) != JS_DONE || Kind(&obj) != VALUE_OBJECT || !obj.pObj) {
        RValue_Free(&obj);
        return JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    }
    void* iterator = g_JSForInHooks.begin ? g_JSForInHooks.begin(obj.pObj) : nullptr;
    RValue_Free(&obj);
    RValue_Free(&result);
    if (!iterator) {
        // Nothing to enumerate: the loop ends at its first step, like an exhausted iterator.
        result.v64 = 0;
        result.flags = 0;
        result.kind = VALUE_UNDEFINED;
        return;
    }
    result.ptr = iterator;
    result.flags = 0;
    result.kind = VALUE_ITERATOR;
}

namespace {
constexpr const char* kForInImbalance =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";
}

void JS_Builtin_ForInIteratorGetNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = Arg(args, argc, 0);
    if (Kind(v) == VALUE_UNDEFINED) {
        RValue_SetUndefined(&result);  // a loop over nothing
        return;
    }
    if (Kind(v) != VALUE_ITERATOR) return g_pRaiseRuntimeError(kForInImbalance);
    if (!v->ptr || !g_JSForInHooks.next || !g_JSForInHooks.next(v->ptr, &result)) RValue_SetUndefined(&result);
}

void JS_Builtin_ForInIteratorDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RValue* v = args && argc > 0 ? &args[0] : nullptr;
    if (!v || Kind(v) == VALUE_UNDEFINED) return;
    if (Kind(v) != VALUE_ITERATOR) return g_pRaiseRuntimeError(kForInImbalance);
    if (v->ptr && g_JSForInHooks.end) g_JSForInHooks.end(v->ptr);
    v->ptr = nullptr;
    v->kind = VALUE_UNDEFINED;
}

// ---- Array objects ----

KQObjectBase* JS_ArrayElementStore(KQObjectBase* array) {
    if (array && array->m_objectKind == OBJECT_KIND_JS_ARRAY) {
        const RValue* cell = &static_cast<JSArrayObject*>(array)->m_internal[1];
        return Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
    }
    RValue* cell = JS_FindInternal(array, 1);
    return cell && Kind(cell) == VALUE_OBJECT ? cell->pObj : nullptr;
}

namespace {
// Every Array object's "length" is one accessor (its getter and setter read the array they are
// called on), made once per runtime for the hooks of the time and held by the container of
// engine-held objects (while there is one): an array costs its own object, its internal object
// and its element store, not three more objects with their maps for an accessor alike in every
// array.
KQObjectBase* s_lengthAccessor = nullptr;
BuiltinHandler s_lengthAccessorHooks[2] = {nullptr, nullptr};
GCObjectContainer* s_lengthAccessorHolder = nullptr;

KQObjectBase* LengthAccessor() {
    // Nothing to hold a shared one (a runtime without a collector's container): one per array.
    if (!g_pGCObjectContainer) return JS_NewAccessorFunctions(g_JSArrayHooks.lengthGetter, g_JSArrayHooks.lengthSetter);
    if (s_lengthAccessor && s_lengthAccessorHooks[0] == g_JSArrayHooks.lengthGetter &&
        s_lengthAccessorHooks[1] == g_JSArrayHooks.lengthSetter && s_lengthAccessorHolder == g_pGCObjectContainer)
        return s_lengthAccessor;
    // Other hooks: the old accessor is let go; another container: it went with the old one.
    if (s_lengthAccessor && s_lengthAccessorHolder == g_pGCObjectContainer) GCContainer_Remove(s_lengthAccessor);
    s_lengthAccessor = JS_NewAccessorFunctions(g_JSArrayHooks.lengthGetter, g_JSArrayHooks.lengthSetter);
    GCContainer_Add(s_lengthAccessor);
    s_lengthAccessorHooks[0] = g_JSArrayHooks.lengthGetter;
    s_lengthAccessorHooks[1] = g_JSArrayHooks.lengthSetter;
    s_lengthAccessorHolder = g_pGCObjectContainer;
    return s_lengthAccessor;
}

// A member name's variable id, made again when the name map changed.
struct CachedNameId {
    const char* name;
    int32_t id = -1;
    uint32_t generation = 0;
    int32_t Get() {
        if (id < 0 || generation != g_VariableNamesGeneration) {
            id = VariableIdMake(name);
            generation = g_VariableNamesGeneration;
        }
        return id;
    }
};
CachedNameId s_lengthName{"length"};
CachedNameId s_constructorName{"constructor"};

// As KQObjectBase::AddObject, by a name's id.
void AddObjectById(KQObjectBase* obj, int32_t id, KQObjectBase* value, uint32_t flags) {
    if (!obj->IsExtensible() || id < 0) return;
    RValue* cell = obj->GetPropertyRef(id);
    if (!cell) return;
    RValue_Free(cell);
    cell->pObj = value;
    cell->kind = VALUE_OBJECT;
    GCWriteBarrier(obj, value);
    cell->flags = flags;
}
}  // namespace

void JS_ForgetArrayLengthAccessor() { s_lengthAccessor = nullptr; }

RValue* JS_ArrayInternal(JSArrayObject* array, int32_t id) {
    RValue* cell = &array->m_internal[id];
    if (id != 0 || Kind(cell) != VALUE_UNSET) return cell;
    // The record whose "constructor" is the array: nothing but a reader of the entry sees it, so
    // it is made for the first one rather than with every array.
    KQObjectBase* back = NewScriptObject(g_InstanceVariableCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (!back) return nullptr;
    back->SetPrototype(g_JSObjectPrototype);
    AddObjectById(back, s_constructorName.Get(), array, kJSConfigurable | kJSWritable);
    cell->pObj = back;
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
    GCWriteBarrier(array, back);
    return cell;
}

void JS_CreateArrayObject(RValue* out, CInstance*, CInstance*, int64_t room) {
    if (room < 0) room = 0;
    // Room is only reserved (the length stays 0): room for more than a store can ever hold
    // reserves nothing.
    if (uint64_t(room) > kJSArrayMaxCells) room = 0;
    auto* array = new JSArrayObject;
    JS_SetupPlainObject(array);
    RValue_SetObject(out, array);
    array->SetPrototype(g_JSArrayPrototype);
    array->m_flags |= OBJFLAG_EXTENSIBLE;
    array->SetClassName("Array");
    array->SetHooks(g_JSArrayHooks.getOwn ? g_JSArrayHooks.getOwn : array->GetOwnHook(), array->DeleteHook(),
                    g_JSArrayHooks.defineOwn ? g_JSArrayHooks.defineOwn : array->DefineHook());
    if (g_JSArrayHooks.lengthGetter || g_JSArrayHooks.lengthSetter) {
        AddObjectById(array, s_lengthName.Get(), LengthAccessor(), kJSConfigurable | kJSWritable);
    }
    // Entry 0 stays unset until it is read (JS_ArrayInternal).
    // The element store: room cells, all unset, length 0. A room too large to allocate leaves
    // an empty store rather than no store.
    KQObjectBase* store = NewScriptObject(int32_t(room), VALUE_UNSET, OBJECT_KIND_INSTANCE, true);
    if (store->m_slots) {
        for (int32_t i = 0; i < store->m_slotCapacity; ++i) store->m_slots[i].kind = VALUE_UNSET;
    }
    store->m_slotCount = 0;
    JS_SetInternalObject(array, 1, store, 0);
}

namespace {
void ArrayConstruct(RValue* out, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc == 1) {
        const RValue* a = &args[0];
        const uint32_t k = Kind(a);
        int64_t room = -1;
        if (k == VALUE_REAL) {
            double d = a->val;
            if (std::isnan(d) || d < 0 || d > 4294967295.0 || d != std::floor(d)) return JS_ThrowRangeError("NoMessage");
            room = int64_t(d);
        } else if (k == VALUE_INT32 || k == VALUE_INT64) {
            int64_t n = k == VALUE_INT32 ? a->v32 : a->v64;
            if (n > 0xFFFFFFFFll || n < 0) return JS_ThrowRangeError("NoMessage");
            room = n;
        }
        if (room >= 0) {
            // Room the element store cannot hold is refused as an index past it is, rather than
            // made into an array that holds nothing.
            if (uint64_t(room) > kJSArrayMaxCells) return JS_ThrowRangeError("NoMessage");
            JS_CreateArrayObject(out, self, other, room);
            return;
        }
        JS_CreateArrayObject(out, self, other, 1);
        KQObjectBase* store = JS_ArrayElementStore(out->pObj);
        if (store && store->m_slots && store->m_slotCapacity >= 1) {
            GCOwnerScope owner(store);
            RValue_Copy(&store->m_slots[0], a);
            store->m_slotCount = 1;
        }
        return;
    }
    JS_CreateArrayObject(out, self, other, argc);
    KQObjectBase* store = JS_ArrayElementStore(out->pObj);
    if (!store || !store->m_slots) return;
    GCOwnerScope owner(store);
    int n = argc < store->m_slotCapacity ? argc : store->m_slotCapacity;
    for (int i = 0; i < n; ++i) {
        RValue_Copy(&store->m_slots[i], &args[i]);
        store->m_slots[i].flags = kJSConfigurable | kJSWritable;
    }
    store->m_slotCount = n;
}
}  // namespace

void JS_Array_Constructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ArrayConstruct(&result, self, other, args ? argc : 0, args);
}

void JS_Array_Construct(RValue* out, KQObjectBase*, CInstance* other, int argc, RValue* args) {
    ArrayConstruct(out, nullptr, other, args ? argc : 0, args);
}

// ---- Object and String ----

void JS_Object_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = Arg(args, argc, 0);
    switch (Kind(v)) {
        case VALUE_UNDEFINED:
        case VALUE_NULL: JS_NewPlainObject(&result); return;
        case VALUE_OBJECT: RValue_Copy(&result, v); return;
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_STRING:
        case VALUE_BOOL:
            if (F_JS_ToObject(&result, v) != JS_DONE) JS_NewPlainObject(&result);
            return;
        default: JS_RaiseError("Calling ToObject on an unhandled type %d", int(Kind(v))); return;
    }
}

void JS_Object_Construct(RValue* out, KQObjectBase*, CInstance*, int argc, RValue* args) {
    const RValue* v = Arg(args, argc, 0);
    switch (Kind(v)) {
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
            if (F_JS_ToObject(out, v) != JS_DONE) JS_ThrowTypeError("Could not convert argument to new Object");
            return;
        case VALUE_OBJECT: RValue_Copy(out, v); return;
        default: JS_NewPlainObject(out); return;
    }
}

void JS_String_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const RValue* v = Arg(args, argc, 0);
    if (argc < 1 || Kind(v) == VALUE_UNSET) {
        RValue_SetString(&result, "");
        return;
    }
    // A conversion that threw (a toString of the value's own) passes its exception on.
    if (JS_ToString(&result, v) == JS_FAILED) JS_ThrowTypeError("NoMessage");
}

// ---- the table ----

const JSRuntimeBuiltin* JS_RuntimeBuiltinTable(int* count) {
    static const JSRuntimeBuiltin table[] = {
        {"$PRINT", Print, 1},
        {"$FAIL", Fail, 1},
        {"$ERROR", Fail, 1},
        {"ERROR", Fail, 1},
        {"testFailed", Fail, 1},
        {"@@typeof@@", JS_Builtin_Typeof, 1},
        {"@@new@@", JS_Builtin_New, 1},
        {"@@delete@@", Delete, 1},
        {"@@try_hook@@", nullptr, 2},
        {"@@try_unhook@@", nullptr, 0},
        {"exception_unhandled_handler", nullptr, 1},
        {"@@throw@@", JS_Builtin_Throw, 1},
        {"@@finish_catch@@", JS_Builtin_FinishCatch, 0},
        {"@@finish_finally@@", JS_Builtin_FinishFinally, 0},
        {"@@script_ref@@", nullptr, 0},
        {"@@instanceof@@", JS_Builtin_Instanceof, 2},
        {"@@This@@", This, 0},
        {"@@Null@@", Null, 0},
        {"@@NullObject@@", NullObject, 0},
        {"@@Other@@", Other, 0},
        {"@@Global@@", Global, 0},
        {"@@GetInstance@@", nullptr, 1},
        {"@@GlobalScope@@", nullptr, 0},
        {"@@NewTXLArray@@", NewTXLArray, 0},
        {"@@NewArray@@", NewArray, 0},
        {"@@NewObject@@", NewObject, 0},
        {"@@NewTXLObject@@", nullptr, 0},
        {"@@NewProperty@@", NewProperty, 0},
        {"@@CopyStatic@@", nullptr, 1},
        {"@@ForInIterator@@", JS_Builtin_ForInIterator, 0},
        {"@@ForInIteratorGetNext@@", JS_Builtin_ForInIteratorGetNext, 0},
        {"@@ForInIteratorDelete@@", JS_Builtin_ForInIteratorDelete, 0},
    };
    if (count) *count = int(sizeof table / sizeof table[0]);
    return table;
}
