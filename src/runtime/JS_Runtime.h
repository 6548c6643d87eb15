// Shared state of the JavaScript-style runtime: the global object, the standard prototypes kept
// for later use, the exception state that the throw operations write and the virtual machine
// reads back, and the hooks through which this library (which sits below the virtual machine)
// runs script code and walks script frames. The machine installs the hooks at start-up; until
// then script calls do nothing and no handler is ever found. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/Object.h"

struct CScript;

// Status of the runtime's conversions and calls.
enum JSStatus : int {
    JS_DONE = 0,
    JS_FAILED = 1,      // the caller raises its own TypeError
    JS_EXCEPTION = 2,   // a script exception is pending: return at once, passing the 2 on
};

// The global object and the standard prototypes (null until set up).
extern KQObjectBase* g_JSGlobalObject;
// The global object of every game: the runtime's once it is set up (flag 0x8000), else the one
// the loader made. Null only before loading.
KQObjectBase* JS_GlobalObject();
extern KQObjectBase* g_JSObjectPrototype;
extern KQObjectBase* g_JSFunctionPrototype;
extern KQObjectBase* g_JSArrayPrototype;
extern KQObjectBase* g_JSBooleanPrototype;
extern KQObjectBase* g_JSErrorPrototype;
extern KQObjectBase* g_JSEvalErrorPrototype;
extern KQObjectBase* g_JSRangeErrorPrototype;
extern KQObjectBase* g_JSReferenceErrorPrototype;
extern KQObjectBase* g_JSSyntaxErrorPrototype;
extern KQObjectBase* g_JSTypeErrorPrototype;
extern KQObjectBase* g_JSURIErrorPrototype;

// ---- exception state ----
// The unwinder's record: the machine resumes in `resumeContext` at the position it selected,
// with the exception value stored just below `stackPointer`.
struct VMUnwindState {
    bool pending = false;          // the unwind-pending flag
    void* resumeContext = nullptr; // the VMContext to resume in
    uint8_t* stackPointer = nullptr;
    RValue exception{};            // the value being thrown (holds its reference)
};
extern VMUnwindState g_VMUnwindState;
// A value was thrown and no catch block has finished it.
extern bool JS_ExceptionPending;
// Raised by every throw: a call reports a propagating exception only when one was thrown during
// it (an exception already unwinding around native code is not the call's).
extern uint32_t g_JSThrowSerial;

// ---- what the virtual machine provides ----
// Function-object call signatures.
using JSHasInstanceHook = int (*)(KQObjectBase* function, const RValue* value);
using JSConstructHook = void (*)(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
// The pointer form of native functions.
using JSPointerFunction = void (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
// Builtin-variable accessors wrapped as "[[Call_Cpp_Builtin]]" (self, array index 0, value): the
// engine's getter and setter forms.
using JSCppBuiltinGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);
using JSCppBuiltinSetter = bool (*)(CInstance* self, int32_t arrayIndex, const RValue* value);

// What calls of script code made over and over from native code keep between calls (a sort's
// comparisons, a forEach's callbacks): the machine's value-stack block and the answer it asks
// once per code. Starts empty; the machine fills it and releaseHeldRun empties it.
struct JSHeldRun {
    uint8_t* block = nullptr;      // the pool's block kept between runs
    const void* code = nullptr;    // the code entry and buffer the answer below is about
    const void* buffer = nullptr;
    bool withoutLocals = false;    // nothing in that code could see a locals struct
    void* context = nullptr;       // the machine's run context kept between calls (its own)
};

struct JSVMHooks {
    // Code-entry flags of a script's code (bit 1: arguments object; bit 2: locals outlive the
    // call); 0 when unknown.
    uint32_t (*scriptCodeFlags)(CScript* script);
    // Runs a script's code with a new locals object whose outer-scope link is `scope` (may be
    // null), inside a profiler scope while profiling; releases the locals afterwards unless the
    // code keeps them. `argumentsObject` is undefined when the code uses none.
    void (*executeScript)(CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result,
                          KQObjectBase* scope, int argc, RValue* args, const RValue* argumentsObject);
    // executeScript keeping what `held` holds between calls; null: executeScript serves.
    void (*executeScriptHeld)(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other,
                              RValue* result, KQObjectBase* scope, int argc, RValue* args,
                              const RValue* argumentsObject);
    // One more call of the script `held` was set up for by an earlier executeScriptHeld (same
    // code and argument count, code with no arguments object): false, without running anything,
    // when the held run does not fit the call; executeScriptHeld serves then. Null: never fits.
    bool (*runHeld)(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result,
                    int argc, RValue* args);
    // Gives back what a JSHeldRun holds and leaves it empty.
    void (*releaseHeldRun)(JSHeldRun* held);
    // Walks the active contexts for the nearest try record (popping frames without one) and
    // fills the resume part of the state; false when no context has a handler.
    bool (*selectHandler)(VMUnwindState* state);
    // The script call stack as text (MemAlloc'd), for an error object's "callstack".
    char* (*callStackText)();
    // The arguments object's get-own hook (array machinery); null leaves the default.
    GetOwnPropertyHook argumentsGetOwn;
    // Stores a data property of an "Array" / "Arguments" object through its element store.
    int (*arrayPut)(KQObjectBase* obj, const char* name, RValue* desc, bool throwFlag);
    int (*argumentsPut)(KQObjectBase* obj, const char* name, RValue* desc, bool throwFlag);
    // Constructs a wrapper object around a primitive (Number, String, Boolean): the
    // constructors' construct operations; null: the kind cannot be converted yet.
    JSConstructHook constructNumber;
    JSConstructHook constructString;
    JSConstructHook constructBoolean;
};
extern JSVMHooks g_JSVMHooks;

// Builtin self/other are instances by type; runtime objects travel in the same pointer. This only
// carries the pointer: whoever uses it as an instance asks Instance_Of (runtime/Instance.h) first.
inline CInstance* JS_AsInstance(KQObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }
inline KQObjectBase* JS_AsObject(CInstance* inst) { return reinterpret_cast<KQObjectBase*>(inst); }

// Internal entries (ids below the user names): the slot when the object has a slot array that
// covers the id, else the map entry. The reader never creates one.
RValue* JS_FindInternal(KQObjectBase* obj, int32_t id);
inline RValue* JS_InternalForWrite(KQObjectBase* obj, int32_t id) { return obj->GetPropertyRef(id); }
// Stores a struct value in an internal entry (with the write barrier).
void JS_SetInternalObject(KQObjectBase* obj, int32_t id, KQObjectBase* value, uint32_t flags);

// Formats a runtime error (bounded to 1,023 characters) and raises it through the object model's
// error path; while errors are suppressed that only sets the pending flag and returns.
void JS_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
