// The runtime's internal builtins ("@@...@@" names that compiled scripts call, and the test
// functions), as a table the virtual machine registers in order. Entries whose handler is null
// belong to the machine (they touch frames, scripts or instances) and are filled in by it.
// Missing arguments read as undefined. Main thread only.
#pragma once

#include "runtime/JS_Runtime.h"

struct JSRuntimeBuiltin {
    const char* name;
    BuiltinHandler handler;  // null: provided by the virtual machine
    int argumentCount;
};
// The registration table, in registration order.
const JSRuntimeBuiltin* JS_RuntimeBuiltinTable(int* count);

// Array objects (the element-store machinery installs its hooks and the prototype).
struct JSArrayHooks {
    GetOwnPropertyHook getOwn;
    DefineOwnPropertyHook defineOwn;
    BuiltinHandler lengthGetter;
    BuiltinHandler lengthSetter;
};
extern JSArrayHooks g_JSArrayHooks;
void JS_CreateArrayObject(RValue* out, CInstance* self, CInstance* other, int64_t room);
// A new runtime's arrays get a "length" accessor of their own making (the Array prototype's
// setup calls it: the previous runtime's accessor went with its objects).
void JS_ForgetArrayLengthAccessor();
// The element store of an Array object (internal entry 1), or null.
KQObjectBase* JS_ArrayElementStore(KQObjectBase* array);

// Constructor operations: Object(v) / new Object(v), Array(...) / new Array(...), String(v).
void JS_Object_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_Construct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_Array_Constructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_Construct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_String_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// For-in enumeration over an object (the enumeration module installs it): start, next name
// (false at the end), end.
struct JSForInHooks {
    void* (*begin)(KQObjectBase* obj);
    bool (*next)(void* iterator, RValue* name);
    void (*end)(void* iterator);
};
extern JSForInHooks g_JSForInHooks;

// Individual handlers (also reachable through the table).
void JS_Builtin_Typeof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_Instanceof(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_New(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_Throw(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_FinishCatch(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_FinishFinally(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_ForInIterator(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_ForInIteratorGetNext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Builtin_ForInIteratorDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
