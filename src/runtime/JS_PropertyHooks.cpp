// The default property hooks, lookups by name, [[Put]] and the object factories. The define hook
// pushes its target as the current owner while it copies, so the write barrier names the object
// that receives a struct. Names become variable ids through the shared name map: the get-own hook
// and the adding path register unknown names, the replacing and deleting paths only look them up.
#include <cstdlib>
#include <cstring>

#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }
// Overwrites the cell without releasing what it held, so callers use it only on fresh locals or
// right after RValue_Free.
inline void SetUnset(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNSET;
}
inline bool IsAbsent(const RValue* v) { return Kind(v) == VALUE_UNSET || Kind(v) == VALUE_UNDEFINED; }
// A property holding undefined counts as absent, so it can be defined over whatever its flags;
// the global object's own "undefined" (undefined with flags 0) is the exception: scripts must not
// be able to change or redefine it.
inline bool IsPinnedUndefined(const KQObjectBase* obj, const RValue* v) {
    return obj == g_JSGlobalObject && Kind(v) == VALUE_UNDEFINED && v->flags == 0;
}

// Takes a negative id as an unknown name and returns null. The cell it returns is the live one in
// the map, and it may be VALUE_UNSET if the property was deleted earlier.
RValue* OwnCell(KQObjectBase* obj, int32_t id) {
    if (id < 0 || !obj->m_propertyMap) return nullptr;
    RValue** cell = obj->m_propertyMap->FindValue(id);
    return cell ? *cell : nullptr;
}

// Copies value, kind and flags (with the value's reference) into a cell owned by obj.
void StoreInto(KQObjectBase* obj, RValue* cell, const RValue* desc, uint32_t flags) {
    GCOwnerScope owner(obj);
    RValue_Copy(cell, desc);
    // Set after the copy, so the flags passed in win over the ones desc carries.
    cell->flags = flags;
}

// Digits only: "12" and "007" pass, while an empty name, "-1" and "1.5" do not.
bool IsDecimalName(const char* name) {
    if (!name || !*name) return false;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
    }
    return true;
}

bool IsClass(const KQObjectBase* obj, const char* cls) {
    return obj->ClassName() && std::strcmp(obj->ClassName(), cls) == 0;
}

void SetBool(RValue* out, bool b) {
    RValue_Free(out);
    out->val = b ? 1.0 : 0.0;
    out->flags = 0;
    out->kind = VALUE_BOOL;
}

}  // namespace

// ---- default hooks ----

void JS_DefaultGetOwnProperty(KQObjectBase* obj, RValue* out, const char* name) {
    // out is released first, so callers must hand in an initialised value, never raw stack memory.
    RValue_Free(out);
    SetUnset(out);
    if (!obj || !obj->m_propertyMap || !name) return;
    RValue* cell = OwnCell(obj, VariableIdMake(name));
    if (!cell) return;
    RValue_Copy(out, cell);
    out->flags = cell->flags;
}

// Returns 1 when the property now matches desc, and on refusal 2 with throwFlag or 0 without it.
// Apart from the two-accessor case it raises nothing itself, so callers have to act on the code.
int JS_DefaultDefineOwnProperty(KQObjectBase* obj, const char* name, RValue* desc, bool throwFlag) {
    const int reject = throwFlag ? 2 : 0;
    if (!obj || !name || !desc) return reject;
    RValue current;
    SetUnset(&current);
    // Reads through the hook lookup instead of the map, so an object with its own get-own hook is
    // judged by what that hook reports. The copy may hold a reference, which releaseCurrent drops
    // on every return below.
    JS_GetOwnProperty(obj, &current, name);
    struct Release {
        RValue* v;
        ~Release() { RValue_Free(v); }
    } releaseCurrent{&current};

    // Nothing is there yet, or only an undefined that may be overwritten: the object must be
    // extensible, and desc is stored with its flags unchanged.
    if (IsAbsent(&current) && !IsPinnedUndefined(obj, &current)) {
        if (!obj->IsExtensible()) return reject;
        int32_t id = VariableIdMake(name);
        RValue* cell = id < 0 ? nullptr : obj->FindOrAllocProperty(id);
        if (!cell) return reject;
        StoreInto(obj, cell, desc, desc->flags);
        return 1;
    }
    const uint32_t cur = current.flags;
    // An unset desc asks for no change, and an identical value with identical flags needs none, so
    // both succeed even on a locked property.
    if (Kind(desc) == VALUE_UNSET || (JS_SameValue(&current, desc) && cur == desc->flags)) return 1;
    // A non-configurable property can be made neither configurable nor enumerable again.
    if (!(cur & kJSConfigurable)) {
        if (desc->flags & kJSConfigurable) return reject;
        if ((desc->flags & kJSEnumerable) && !(cur & kJSEnumerable)) return reject;
    }
    uint32_t c = desc->flags;
    const bool curAccessor = JS_AccessorObject(&current) != nullptr;
    const bool descAccessor = JS_AccessorObject(desc) != nullptr;
    if (!curAccessor && !descAccessor) {
        // With neither configurable nor writable set, the value is frozen. If the property holds 5
        // with only kJSEnumerable, a desc of 6, or of 5 with kJSWritable, is refused, while 5 with
        // flags 0 goes through. The global object's pinned undefined is also protected here, since
        // its flags are 0.
        if (!(cur & (kJSConfigurable | kJSWritable)) && ((c & kJSWritable) || !JS_SameValue(&current, desc)))
            return reject;
    } else if (curAccessor && descAccessor) {
        JS_RaiseError("these are both accessors i guess??");
        return reject;
    } else {
        // Switching between data and accessor needs a configurable property. Writable then comes
        // from desc alone, while enumerable and configurable survive only if both sides have them:
        // enumerable+configurable redefined as configurable+writable ends as
        // configurable+writable.
        if (!(cur & kJSConfigurable)) return reject;
        c = (c & kJSWritable) | (c & cur & (kJSEnumerable | kJSConfigurable));
    }
    // The property was found by the get-own hook, which need not read the map. If the map has no
    // cell for the name, AddValue creates one.
    if (RValue* cell = OwnCell(obj, VariableIdOf(name))) {
        StoreInto(obj, cell, desc, c);
    } else {
        obj->AddValue(name, desc, c);
    }
    return 1;
}

// Writes a boolean to out: true when the property is gone or never existed, false when it has to
// stay.
void JS_DefaultDelete(KQObjectBase* obj, RValue* out, const char* name, bool throwFlag) {
    if (!obj || !name) {
        SetBool(out, true);
        return;
    }
    // Index names on these two classes refer to the element store kept in internal entry 1, not to
    // the property map.
    if (IsDecimalName(name) && (IsClass(obj, "Array") || IsClass(obj, "Arguments"))) {
        RValue* storeCell = JS_FindInternal(obj, 1);
        KQObjectBase* store = storeCell && Kind(storeCell) == VALUE_OBJECT ? storeCell->pObj : nullptr;
        char* end = nullptr;
        unsigned long long index = std::strtoull(name, &end, 10);
        // The comparison is made in 64 bits before the index is narrowed to int32_t, so
        // "4294967296" is out of range instead of wrapping to element 0. Digits too long for
        // strtoull saturate at its maximum and fail here too. The sign test comes first because a
        // negative count would turn huge in the cast.
        if (!store || store->m_slotCount <= 0 || index >= uint64_t(store->m_slotCount)) {
            SetBool(out, false);
            return;
        }
        if (RValue* element = store->GetPropertyRef(int32_t(index))) {
            RValue_Free(element);
            // The element becomes undefined and the store keeps its slot count, so later elements
            // keep their indices.
            element->v64 = 0;
            element->flags = 0;
            element->kind = VALUE_UNDEFINED;
        }
        SetBool(out, true);
        return;
    }
    RValue* cell = OwnCell(obj, VariableIdOf(name));
    // A cell left unset by an earlier delete counts as missing, so deleting twice gives true both
    // times.
    if (!cell || Kind(cell) == VALUE_UNSET) {
        SetBool(out, true);
        return;
    }
    if (cell->flags & kJSConfigurable) {
        RValue_Free(cell);
        // The entry stays in the map as an unset cell. Lookups treat that as not found and
        // PropertyIterator skips it; because nothing leaves the table, a running enumeration that
        // counts used entries does not lose its place.
        SetUnset(cell);
        SetBool(out, true);
        return;
    }
    SetBool(out, false);
    if (throwFlag) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
}

void JS_InstallDefaultHooks() {
    g_DefaultPropertyHooks = {JS_DefaultGetOwnProperty, JS_DefaultDelete, JS_DefaultDefineOwnProperty};
}

// An object without a hook of its own uses the one of its nearest prototype that has one, and the
// default when the chain has none. Callers still pass the original object to the hook, so it acts
// on that object and not on the prototype that supplied it. The define and delete lookups below
// work the same way.
GetOwnPropertyHook JS_FindGetOwnHook(KQObjectBase* obj) {
    for (KQObjectBase* o = obj; o; o = o->m_prototype) {
        if (GetOwnPropertyHook hook = o->GetOwnHook()) return hook;
    }
    return JS_DefaultGetOwnProperty;
}

DefineOwnPropertyHook JS_FindDefineHook(KQObjectBase* obj) {
    for (KQObjectBase* o = obj; o; o = o->m_prototype) {
        if (DefineOwnPropertyHook hook = o->DefineHook()) return hook;
    }
    return JS_DefaultDefineOwnProperty;
}

DeletePropertyHook JS_FindDeleteHook(KQObjectBase* obj) {
    for (KQObjectBase* o = obj; o; o = o->m_prototype) {
        if (DeletePropertyHook hook = o->DeleteHook()) return hook;
    }
    return JS_DefaultDelete;
}

void JS_GetOwnProperty(KQObjectBase* obj, RValue* out, const char* name) {
    if (!obj) {
        RValue_Free(out);
        SetUnset(out);
        return;
    }
    JS_FindGetOwnHook(obj)(obj, out, name);
}

// ---- lookups ----

void JS_GetProperty(KQObjectBase* obj, RValue* out, const char* name) {
    // Each object on the chain is asked through the hook found from that object upward. Only
    // VALUE_UNSET continues the walk, so a property holding undefined ends it and hides any
    // inherited one.
    for (KQObjectBase* o = obj; o; o = o->m_prototype) {
        JS_FindGetOwnHook(o)(o, out, name);
        if (Kind(out) != VALUE_UNSET) return;
    }
    RValue_Free(out);
    SetUnset(out);
}

bool JS_HasProperty(KQObjectBase* obj, const char* name) {
    if (!obj) return false;
    RValue v;
    SetUnset(&v);
    JS_GetOwnProperty(obj, &v, name);
    // Tests for unset rather than undefined: a property that exists but holds undefined is
    // reported as present.
    if (Kind(&v) == VALUE_UNSET) JS_GetProperty(obj->m_prototype, &v, name);
    bool found = Kind(&v) != VALUE_UNSET;
    RValue_Free(&v);
    return found;
}

// Like JS_GetProperty, but an accessor is replaced by its getter's result. The getter receives obj
// even when the accessor was inherited. A missing property stays unset, whereas an accessor
// without a getter reads as undefined.
void JS_GetValue(KQObjectBase* obj, RValue* out, const char* name) {
    JS_GetProperty(obj, out, name);
    KQObjectBase* accessorObj = JS_AccessorObject(out);
    if (!accessorObj) return;
    RValue accessor = *out;  // takes over out's payload (object payloads hold no counted reference)
    SetUnset(out);
    out->kind = VALUE_UNDEFINED;
    RValue* getter = JS_FindInternal(accessorObj, 0);
    if (!getter || Kind(getter) == VALUE_UNDEFINED || Kind(getter) == VALUE_UNSET) return;
    JS_CallGetter(obj, out, &accessor);
}

// [[Put]] in two stages: first decide whether the write is allowed, then either replace an own
// data value, call a setter, or define a new property. Only a refusal in the first stage throws
// from here.
int JS_PutValue(KQObjectBase* obj, const RValue* value, const char* name, bool throwFlag) {
    if (!obj || !name) return JS_FAILED;
    RValue own;
    SetUnset(&own);
    JS_GetOwnProperty(obj, &own, name);
    const bool ownAccessor = JS_AccessorObject(&own) != nullptr;
    const uint32_t ownKind = Kind(&own);

    // Can-put test.
    bool canPut;
    // An own accessor accepts writes only if entry 1, its setter, is filled.
    if (ownAccessor) {
        RValue* setter = JS_FindInternal(own.pObj, 1);
        canPut = setter && Kind(setter) != VALUE_UNDEFINED && Kind(setter) != VALUE_UNSET;
    } else if ((ownKind != VALUE_UNSET && ownKind != VALUE_UNDEFINED) || IsPinnedUndefined(obj, &own)) {
        canPut = (own.flags & kJSWritable) != 0;
    } else {
        RValue inherited;
        SetUnset(&inherited);
        JS_GetProperty(obj, &inherited, name);
        uint32_t ik = Kind(&inherited);
        // An inherited read-only data property blocks the write, so assignment cannot shadow it on
        // obj. If nothing is inherited, the write would add a property, and extensibility decides.
        if (ik != VALUE_UNSET && ik != VALUE_UNDEFINED && !JS_AccessorObject(&inherited)) canPut = (inherited.flags & kJSWritable) != 0;
        else canPut = obj->IsExtensible();
        RValue_Free(&inherited);
    }
    if (!canPut) {
        RValue_Free(&own);
        if (throwFlag) {
            JS_ThrowTypeError("NoMessage");
            return JS_EXCEPTION;
        }
        return JS_FAILED;
    }

    // Existing own data property: the new value goes through the define step with the old
    // attributes, so assignment never changes flags. Arrays and arguments objects use the VM's put
    // hooks when those are installed.
    if (ownKind != VALUE_UNSET && ownKind != VALUE_UNDEFINED && !ownAccessor) {
        RValue desc{};
        desc.kind = VALUE_UNDEFINED;
        RValue_Copy(&desc, value);
        desc.flags = own.flags;
        // Released only after its flags have been copied into desc.
        RValue_Free(&own);
        int r;
        if (IsClass(obj, "Array") && g_JSVMHooks.arrayPut) r = g_JSVMHooks.arrayPut(obj, name, &desc, throwFlag);
        else if (IsClass(obj, "Arguments") && g_JSVMHooks.argumentsPut) r = g_JSVMHooks.argumentsPut(obj, name, &desc, throwFlag);
        else r = JS_FindDefineHook(obj)(obj, name, &desc, throwFlag);
        RValue_Free(&desc);
        // Only 2 is turned into JS_FAILED. A define refused without throwFlag returns 0 and is
        // reported as JS_DONE.
        return r == 2 ? JS_FAILED : JS_DONE;
    }
    RValue_Free(&own);

    RValue found;
    SetUnset(&found);
    // The search starts at obj itself, so this one lookup finds both own and inherited accessors.
    JS_GetProperty(obj, &found, name);
    if (JS_AccessorObject(&found)) {
        // The serial is taken before the call so that an unwind already pending is not blamed on
        // the setter: JS_EXCEPTION needs both a pending unwind and a changed serial.
        const uint32_t serial = g_JSThrowSerial;
        JS_CallSetter(obj, value, &found);
        RValue_Free(&found);
        return g_VMUnwindState.pending && g_JSThrowSerial != serial ? JS_EXCEPTION : JS_DONE;
    }
    RValue_Free(&found);
    RValue desc{};
    desc.kind = VALUE_UNDEFINED;
    RValue_Copy(&desc, value);
    // A property created by assignment starts with all three attributes set.
    desc.flags = kJSEnumerable | kJSConfigurable | kJSWritable;
    int r = JS_FindDefineHook(obj)(obj, name, &desc, throwFlag);
    RValue_Free(&desc);
    return r == 2 ? JS_FAILED : JS_DONE;
}

// Kinds must match before values are compared, so a real 1 and an int32 1 differ. Strings compare
// by text and objects by identity.
bool JS_SameValue(const RValue* a, const RValue* b) {
    const uint32_t k = Kind(a);
    if (k != Kind(b)) return false;
    switch (k) {
        case VALUE_REAL: return a->val == b->val;
        case VALUE_INT32: return a->v32 == b->v32;
        case VALUE_INT64: return a->v64 == b->v64;
        case VALUE_STRING: {
            const char* x = a->pRefString ? a->pRefString->Text() : nullptr;
            const char* y = b->pRefString ? b->pRefString->Text() : nullptr;
            return std::strcmp(x ? x : "", y ? y : "") == 0;
        }
        case VALUE_UNDEFINED:
        case VALUE_NULL: return true;
        case VALUE_OBJECT: return a->pObj == b->pObj;
        default: return false;
    }
}

bool JS_IsCallable(const RValue* value) {
    switch (Kind(value)) {
        case VALUE_OBJECT: return value->pObj && value->pObj->m_objectKind == OBJECT_KIND_FUNCTION;
        case VALUE_REAL:
        case VALUE_STRING:
        case VALUE_UNDEFINED:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_NULL:
        case VALUE_BOOL:
        case VALUE_UNSET: return false;
        default: JS_RaiseError("unhandled type for JS_IsCallable %d", int(Kind(value))); return false;
    }
}

// Returns 1 if the function's prototype object is on the value's chain, 0 if not, and 2 if the
// function has no prototype object to look for. Non-object values give 0 before the function is
// examined.
int JS_HasInstance(KQObjectBase* function, const RValue* value) {
    if (Kind(value) != VALUE_OBJECT || !value->pObj) return 0;
    RValue* proto = function ? JS_FindInternal(function, 0) : nullptr;
    if (!proto || Kind(proto) != VALUE_OBJECT || !proto->pObj) return 2;
    // Starts at the value's prototype, not the value, so a prototype object is not an instance of
    // its own constructor.
    for (KQObjectBase* o = value->pObj->m_prototype; o; o = o->m_prototype) {
        if (o == proto->pObj) return 1;
    }
    return 0;
}

// ---- factories ----

namespace {
// The number of the shared record of the runtime's own hooks, found by the first object made: every
// plain object and function object takes it. Main thread.
uint8_t s_jsHookSet = 0;
inline uint8_t JSDefaultHookSet() {
    // 0 doubles as "not interned yet", so the shared record is looked up once and then reused.
    if (s_jsHookSet == 0) [[unlikely]]
        s_jsHookSet = PropertyHooks_Number(
            PropertyHooks_Intern(JS_DefaultGetOwnProperty, JS_DefaultDelete, JS_DefaultDefineOwnProperty));
    return s_jsHookSet;
}

void SetupPlain(KQObjectBase* obj, KQObjectBase* prototype) {
    obj->SetPrototype(prototype);
    obj->SetObjectClassName();
    obj->m_flags |= OBJFLAG_EXTENSIBLE;
    obj->m_hookSet = JSDefaultHookSet();
}
}  // namespace

// For an object that is already allocated; the factories below allocate one and apply the same
// setup.
void JS_SetupPlainObject(KQObjectBase* obj) {
    if (obj) SetupPlain(obj, g_JSObjectPrototype);
}

KQObjectBase* JS_NewPlainObjectWithPrototype(KQObjectBase* prototype) {
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (obj) SetupPlain(obj, prototype);
    return obj;
}

KQObjectBase* JS_NewPlainObjectRaw() { return JS_NewPlainObjectWithPrototype(g_JSObjectPrototype); }

void JS_NewPlainObject(RValue* out) { RValue_SetObject(out, JS_NewPlainObjectRaw()); }

void JS_NewPlainObjectConstruct(RValue* out, KQObjectBase*, CInstance*, int, RValue*) { JS_NewPlainObject(out); }

// Leaves "length" to the caller; SetupFunction adds it for native functions.
void JS_SetupFunctionObject(CScriptRef* fn) {
    fn->SetPrototype(g_JSFunctionPrototype);
    fn->SetClassName("Function");
    fn->m_flags |= OBJFLAG_EXTENSIBLE;
    fn->m_hookSet = JSDefaultHookSet();
    fn->m_hasInstance = reinterpret_cast<void*>(&JS_HasInstance);
}

namespace {
void SetupFunction(CScriptRef* fn, int length) {
    JS_SetupFunctionObject(fn);
    // Flags 0 make it read-only, hidden from enumeration and impossible to delete.
    fn->AddReal("length", double(length), 0);
}
}  // namespace

// A constructible function gets a construct hook that ignores its arguments and returns an empty
// plain object.
CScriptRef* JS_CreateFunctionObject(BuiltinHandler fn, int length, bool constructible) {
    auto* f = new CScriptRef(0, VALUE_UNSET);
    f->m_nativeFunction = fn;
    SetupFunction(f, length);
    if (constructible) f->m_construct = reinterpret_cast<void*>(&JS_NewPlainObjectConstruct);
    return f;
}

// The function is created and returned even when obj is null; it is just not attached to anything.
CScriptRef* JS_AddMethod(KQObjectBase* obj, const char* name, BuiltinHandler fn, int length, uint32_t flags) {
    CScriptRef* f = JS_CreateFunctionObject(fn, length, false);
    if (obj) obj->AddObject(name, f, flags);
    return f;
}

// Ties constructor and prototype together in both directions and publishes the constructor as a
// global. g_JSGlobalObject must already exist and prototype must not be null.
CScriptRef* JS_AddConstructor(const char* globalName, KQObjectBase* prototype, BuiltinHandler call,
                              JSConstructHook construct, int length) {
    CScriptRef* ctor = JS_CreateFunctionObject(call, length, false);
    ctor->m_construct = reinterpret_cast<void*>(construct);
    // Internal entry 0 is where JS_HasInstance looks for the prototype object, so instance tests
    // on this constructor depend on it.
    JS_SetInternalObject(ctor, 0, prototype, kJSConfigurable | kJSWritable);
    prototype->AddObject("constructor", ctor, 0);
    g_JSGlobalObject->AddObject(globalName, ctor, 0);
    return ctor;
}

namespace {
void SetAccessorSlot(KQObjectBase* accessor, int32_t id, KQObjectBase* fn) {
    RValue* cell = accessor->FindOrAllocProperty(id);
    if (!cell) return;
    RValue_Free(cell);
    cell->pObj = fn;
    cell->flags = 0;
    cell->kind = VALUE_ACCESSOR;
    // The cell is written directly, without a GCOwnerScope, so the collector has to be told
    // explicitly that accessor now refers to fn.
    GCWriteBarrier(accessor, fn);
}
}  // namespace

// Entry 0 is the getter and entry 1 the setter, the order JS_GetValue and JS_PutValue read them
// in. Both are always created, unlike in JS_NewBuiltinVariableAccessor.
KQObjectBase* JS_NewAccessorFunctions(BuiltinHandler getter, BuiltinHandler setter) {
    KQObjectBase* accessor = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    SetAccessorSlot(accessor, 0, JS_CreateFunctionObject(getter, 0, false));
    SetAccessorSlot(accessor, 1, JS_CreateFunctionObject(setter, 0, false));
    return accessor;
}

// Keeps the C++ function as a raw pointer property, whose "[[" prefix hides it from ordinary
// enumeration. The type is lost in the cast, so whoever calls it must cast back to the exact
// signature. JS_SetupFunctionObject is not run, so this function sets no prototype, class name or
// hook set.
CScriptRef* JS_NewCppBuiltinFunction(void* fn, int length) {
    auto* f = new CScriptRef(0, VALUE_UNSET);
    f->AddPtr("[[Call_Cpp_Builtin]]", fn, 0);
    f->m_hasInstance = reinterpret_cast<void*>(&JS_HasInstance);
    f->m_construct = reinterpret_cast<void*>(&JS_NewPlainObjectConstruct);
    f->AddReal("length", double(length), 0);
    return f;
}

// A null getter or setter leaves its entry unfilled. Without a setter, JS_PutValue refuses the
// write; without a getter, JS_GetValue yields undefined.
KQObjectBase* JS_NewBuiltinVariableAccessor(JSCppBuiltinGetter getter, JSCppBuiltinSetter setter) {
    KQObjectBase* accessor = NewScriptObject(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    if (getter) SetAccessorSlot(accessor, 0, JS_NewCppBuiltinFunction(reinterpret_cast<void*>(getter), 0));
    if (setter) SetAccessorSlot(accessor, 1, JS_NewCppBuiltinFunction(reinterpret_cast<void*>(setter), 1));
    return accessor;
}

// Stands in for a built-in that has no implementation: calling it throws and leaves the result
// untouched.
void JS_UnimplementedFunction(RValue&, CInstance*, CInstance*, int, RValue*) {
    JS_ThrowReferenceError("unimplemented function");
}
