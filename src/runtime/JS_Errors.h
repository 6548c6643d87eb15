// Script exceptions of the JavaScript-style runtime: error objects, the throw operations, the
// unwinding to the nearest try record and the report of an exception nobody catches; the error
// types (Error and its six kinds) and the set-up of the standard objects on the global object.
// A throw returns to its caller after the unwinding is arranged: the caller returns at once and
// the virtual machine resumes at the selected handler. Main thread only.
#pragma once

#include "runtime/JS_Runtime.h"

void JS_NewErrorObject(const char* typeName, KQObjectBase* prototype, RValue* result, int argc, RValue* args);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowTypeError(const char* message);
void JS_Throw(const RValue* value);
void JS_UnwindToHandler();
// Status of the running code after a throw: 2 while the unwinding is pending.
inline int JS_PendingStatus() { return g_VMUnwindState.pending ? 2 : 0; }

// Error types. The constructor operation serves both call and construct.
CScriptRef* JS_CreateErrorType(const char* name, BuiltinHandler operation, KQObjectBase** place,
                               KQObjectBase* parent);
void JS_Error_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The set-up steps of the standard objects that other modules provide; a null step is skipped
// (the Function and Object prototypes are then made bare, so everything else can still hang
// from them).
struct JSGlobalsSetup {
    void (*initFunction)();
    void (*initGlobalFunctions)();
    void (*initObject)();
    void (*initArray)();
    void (*initString)();
    void (*initMath)();
    void (*initBoolean)();
    void (*initNumber)();
    void (*initDate)();
    void (*initRegExp)();
    BuiltinHandler jsonParse;
    BuiltinHandler jsonStringify;
};
extern JSGlobalsSetup g_JSGlobalsSetup;

// Builds the standard objects on the global object (made here when the loader has not).
void JS_InitGlobals();
// Forgets the standard objects and the exception state (game end, tests).
void JS_ResetGlobals();
