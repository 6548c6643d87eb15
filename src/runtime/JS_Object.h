// Property hooks and object helpers of the JavaScript-style runtime: the default get-own, define-
// own and delete hooks (ECMAScript 5.1 [[GetOwnProperty]], [[DefineOwnProperty]], [[Delete]] over
// the attribute flags of a property cell), lookups by name through the prototype chain, the
// generic store [[Put]], the callable test and the factories for plain, function and accessor
// objects. A null hook on an object means the nearest hook up its prototype chain serves, and the
// defaults when none has one. Values that the lookups hand out carry their own reference: the
// caller releases them. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"

// Attribute flags of a property cell.
inline constexpr uint32_t kJSEnumerable = RVFLAG_ENUMERABLE;
inline constexpr uint32_t kJSConfigurable = RVFLAG_CONFIGURABLE;
inline constexpr uint32_t kJSWritable = RVFLAG_WRITABLE;

void JS_DefaultGetOwnProperty(KQObjectBase* obj, RValue* out, const char* name);
// 1 defined or changed; 0 rejected; 2 rejected with the throw flag set (the caller throws).
int JS_DefaultDefineOwnProperty(KQObjectBase* obj, const char* name, RValue* desc, bool throwFlag);
void JS_DefaultDelete(KQObjectBase* obj, RValue* out, const char* name, bool throwFlag);
// Installs the defaults as the hooks of plain structs (the object model's shared record).
void JS_InstallDefaultHooks();

// The nearest hooks from obj up its chain (the defaults when none has one).
GetOwnPropertyHook JS_FindGetOwnHook(KQObjectBase* obj);
DefineOwnPropertyHook JS_FindDefineHook(KQObjectBase* obj);
DeletePropertyHook JS_FindDeleteHook(KQObjectBase* obj);
// Own property through the nearest get-own hook (unset when absent).
void JS_GetOwnProperty(KQObjectBase* obj, RValue* out, const char* name);

void JS_GetProperty(KQObjectBase* obj, RValue* out, const char* name);
bool JS_HasProperty(KQObjectBase* obj, const char* name);
// [[Get]]: like JS_GetProperty, accessors resolved through their getter.
void JS_GetValue(KQObjectBase* obj, RValue* out, const char* name);
// [[Put]]: obj[name] = value. Returns the runtime status (2 after a TypeError was thrown).
int JS_PutValue(KQObjectBase* obj, const RValue* value, const char* name, bool throwFlag);

// Numbers, int32, int64 by value; strings by text; undefined and null always; structs by
// identity; any other kind (bool too) never.
bool JS_SameValue(const RValue* a, const RValue* b);

bool JS_IsCallable(const RValue* value);
inline bool JS_IsFunctionObject(const KQObjectBase* obj) { return obj && obj->m_objectKind == OBJECT_KIND_FUNCTION; }
// instanceof of function objects: 0 false, 1 true, 2 the function has no object prototype.
int JS_HasInstance(KQObjectBase* function, const RValue* value);

// ---- factories ----
// Turns obj into a plain runtime object (Object prototype, class "Object", extensible, default
// hooks).
void JS_SetupPlainObject(KQObjectBase* obj);
void JS_NewPlainObject(RValue* out);
KQObjectBase* JS_NewPlainObjectRaw();
// A plain runtime object made with the given prototype (null: none) instead of the Object one:
// a construction's struct, its prototype set once.
KQObjectBase* JS_NewPlainObjectWithPrototype(KQObjectBase* prototype);
// The construct form of JS_NewPlainObject (the construct hook of constructible natives).
void JS_NewPlainObjectConstruct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
// Function prototype, class "Function", extensible, default hooks, has-instance hook.
void JS_SetupFunctionObject(CScriptRef* fn);
CScriptRef* JS_CreateFunctionObject(BuiltinHandler fn, int length, bool constructible);
KQObjectBase* JS_NewAccessorFunctions(BuiltinHandler getter, BuiltinHandler setter);
// fn: a JSCppBuiltinGetter or JSCppBuiltinSetter; the accessor cell it sits in says which.
CScriptRef* JS_NewCppBuiltinFunction(void* fn, int length);
KQObjectBase* JS_NewBuiltinVariableAccessor(JSCppBuiltinGetter getter, JSCppBuiltinSetter setter);
// Adds a method (a function object of the standard form) to obj.
CScriptRef* JS_AddMethod(KQObjectBase* obj, const char* name, BuiltinHandler fn, int length, uint32_t flags);
// A standard constructor: a function object with the call and construct operations whose
// internal slot 0 is the prototype (flags 6), the prototype's "constructor" (flags 0) and the
// global object's property of that name (flags 0).
CScriptRef* JS_AddConstructor(const char* globalName, KQObjectBase* prototype, BuiltinHandler call,
                              JSConstructHook construct, int length);
// The handler of methods that exist by name only: ReferenceError "unimplemented function".
void JS_UnimplementedFunction(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The accessor object behind an accessor property (a struct or accessor value whose object is of
// object kind 2), or null.
inline KQObjectBase* JS_AccessorObject(const RValue* v) {
    const uint32_t k = v->kind & kKindMask;
    return (k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->pObj && v->pObj->m_objectKind == OBJECT_KIND_ACCESSOR
               ? v->pObj
               : nullptr;
}
