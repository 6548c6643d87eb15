// Script calls inside one interpreter loop: CallScript writes a VMFrame below the callee's
// arguments and switches the running context to the callee, ReturnFromFrame undoes it; the frame
// walks that decide whether a script try block can catch, and the unwinder's choice of handler;
// method values, static structs and calls of function values from native code.
// Invariants: every frame carries kVMFrameMarker and stores caller positions as distances from
// the stack block's end (try records too), so a frame survives the block moving into a larger
// one; a frame's locals die with it unless the caller supplied them. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"
#include "runtime/RValue.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exec.h"

class CCode;
class CInstance;
class KQObjectBase;
struct CScript;

// One active try block of a frame; the newest hangs from the frame and links the older ones.
struct VMTryRecord {
    VMTryRecord* next;
    KQObjectBase* self;
    KQObjectBase* other;
    int32_t stackDistance;  // the stack position to resume at, as a distance from the block's end
    int32_t catchOffset;    // bytecode offsets; -1 when absent
    int32_t finallyOffset;
};

// The property of a static struct that marks it initialised.
inline constexpr int32_t kStaticInitMarkerId = 99999;

// ---- frames ----
// Pushes the callee's frame below its `argCount` arguments (argument 0 at `sp`) and switches the
// context to the callee; returns the callee's stack pointer. A missing script is a fatal error;
// a script without bytecode releases the arguments and leaves undefined in their place.
uint8_t* CallScript(CScript* script, int32_t argCount, uint8_t* sp, VMContext* context, KQObjectBase* locals,
                    KQObjectBase* argumentsObject);
// Whether a run of `code` goes without a locals struct although its code does not say so: nothing
// in it can see one (its prepared form, made here when missing, says so), no arguments object
// would live in one, and no debugger could look at it.
// VM_CodeRunsWithoutLocals is its part that depends on the code alone (asked once per code by
// repeated runs).
inline bool VM_CodeRunsWithoutLocals(CCode* code, const KQObjectBase* argumentsObject) {
    VMBuffer* buffer = code ? code->m_buffer : nullptr;
    if (!buffer || !buffer->m_code || buffer->m_size <= 0 || argumentsObject || (code->m_flags & kCodeFlagArgumentsObject))
        return false;
    if (!buffer->m_preparedHandlers) [[unlikely]] buffer->Prepare();
    return buffer->m_localsUnused;
}
inline bool VM_RunsWithoutLocals(CCode* code, const KQObjectBase* argumentsObject) {
    return VM_CodeRunsWithoutLocals(code, argumentsObject) && !(g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists());
}
// Pops the context's current frame; returns the address just past the callee's argument slots
// (the caller's stack before it pushed them). At the base frame of a run it only reports where
// the run's arguments start.
uint8_t* ReturnFromFrame(uint8_t* sp, VMContext* context);
// ReturnFromFrame that also names what the caller gets in place of the callee's result: the struct
// a construction's frame made (what the callee returned is then the caller's to release), or null.
uint8_t* ReturnFromFrameConstructed(uint8_t* sp, VMContext* context, KQObjectBase** constructed);
// Frees the try records of every frame still open when a run ends (the base frame's, and those
// of frames a suppressed error left behind), and hands the collector the locals structs of the
// calls left open.
void VMFrames_ReleaseRun(VMContext* context);
// Script-object runtime: a locals object's slot 0 holds the call's arguments object, or a null
// object when the call has none.
void VM_SetArgumentsCell(KQObjectBase* locals, KQObjectBase* argumentsObject);
// Some active frame of some run inside the handler barrier has a try block with a catch or a
// finally.
bool VMHasEnclosingTry();
// While a scope lives, an error raised in runs started inside it is never handed to a try block
// of the runs around it (the one running when the scope began, and its callers): it leaves the
// inner runs as an uncaught error for the native caller that set the scope to report.
class VMHandlerBarrierScope {
public:
    VMHandlerBarrierScope();
    ~VMHandlerBarrierScope();
    VMHandlerBarrierScope(const VMHandlerBarrierScope&) = delete;
    VMHandlerBarrierScope& operator=(const VMHandlerBarrierScope&) = delete;

private:
    VMContext* m_saved;
};
// The unwinder's walk (the runtime's selectHandler hook): pops frames without a try record and
// arranges the resume in the nearest context whose frame has a catch or finally.
bool VM_SelectHandler(VMUnwindState* state);
// Set by a loop that turns an error raised in a handler into a script exception, for the
// unwinder: the handler was left at once, so a call there still holds its operands.
extern bool VMUnwindFromRaise;
// The script call stack of the running code, "name:line\n" per frame (MemAlloc'd).
char* VM_CallStackText();

// The runtime's call-into-script service: calls a function value (or a builtin or script id)
// with `self` as self and other; 0 done, 1 not callable, 2 a script exception is propagating.
int CallFunctionService(RValue* result, KQObjectBase* self, const RValue* function, int argc, RValue* args);
// A member of a script object by name ("@@Dispose@@"): its cell when the object has the property
// (*found true), else null.
RValue* GetMemberIfPresent(KQObjectBase* obj, const char* name, bool* found);

// Installs the frame machinery as the loops' and the runtime's hooks (done at static start too).
void VMFrames_InstallHooks();

// ---- try blocks (the runtime's "@@try_hook@@" and "@@try_unhook@@") ----
void F_TryHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TryUnhook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// What the two builtins do on the running context `c`: a try record on its frame (the catch and
// finally offsets from `args`, the first two of argc values on the value stack, resumed above
// them), and the innermost one taken off again, its self and other restored.
void VM_OpenTryBlock(VMContext* c, int argc, const RValue* args);
// The same with its offsets read already and the stack it resumes at as a distance from the block's
// end (the register form's hook, whose window is not the stack the record names).
void VM_OpenTryBlockAt(VMContext* c, int32_t catchOffset, int32_t finallyOffset, int32_t stackDistance);
void VM_CloseTryBlock(VMContext* c);

// ---- method values, structs and statics ----
// A method value for a builtin id or 100000 + script index, with an undefined bound self; false
// (and `out` untouched) for an id that names neither.
bool MakeMethodForFunctionId(RValue* out, int32_t id);
// The callee of a number used as a function: a builtin id or 100000 plus an existing script.
bool IsCallableFunctionId(int32_t id);
// Calls a method value (or a function id) from native code with pointer arguments.
RValue* CallMethod(KQObjectBase* self, KQObjectBase* other, RValue* result, int32_t argCount, const RValue* method,
                   RValue** args);
// A new empty struct in `value` (the old payload is not released).
void InitStructValue(RValue* value);
// A new function object in `value`, kind struct (the old payload is not released).
void NewMethodValue(RValue* value);
// A static struct: no prototype, class "[[Method]]", native "toString", kept by the container.
KQObjectBase* CreateMethodPrototype();
// In script-runtime games: the locals' first cell holds the run's arguments object (a null object
// value when there is none).
void SetLocalsArguments(KQObjectBase* locals, KQObjectBase* argumentsObject);
// The static struct of a code entry or a script, made on first use.
KQObjectBase* Code_GetStatic(CCode* code);
KQObjectBase* Script_GetStatic(CScript* script);

// ---- the break instruction's array references ----
extern RefDynamicArrayOfRValue* SavedArrayReference;

// What the debugger break needs from the debugger. Null members: no breakpoints, no pause.
struct VMBreakpointHooks {
    bool (*newerFormat)();  // the game's newer-format flag
    // The breakpoint at a bytecode address: true when one exists; *hasCondition tells whether it
    // carries condition code.
    bool (*find)(const uint8_t* address, bool* hasCondition);
    double (*evaluateCondition)(const uint8_t* address);  // raises through PendingErrorFlag
    void (*suspendProfiling)();
    void (*restoreWords)();   // every used breakpoint's saved instruction back into the bytecode
    void (*insertWords)();    // the break word at every used breakpoint again
    bool (*suspended)();      // breakpoints are suspended
    bool (*debuggerExists)();
    void (*waitWhilePaused)();
};
extern VMBreakpointHooks g_VMBreakpointHooks;
