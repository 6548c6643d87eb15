// Running bytecode: the single entry Code_Execute, VMExecute (stack block, arguments, locals and
// context for one run: VM_Entry.cpp), the fast loop over a buffer's prepared records and the
// debugger-aware loop beside it (VM_Exec.cpp), the pool of 32 KB value-stack blocks
// (VM_StackPool.cpp) and the locals structs (VM_Locals.cpp). Preparation: VM_Prepare.h.
// Invariants: a run owns its stack block from entry to the loop's end; frames and the unwinder
// hold positions as distances from the block's end, so growth may move the block; the stack
// pointer of a run always lies between the block's reserve and its base frame, checked after
// every instruction. Main thread only; nothing here is locked.
#pragma once

#include <cstdint>

#include "platform/NativeStack.h"
#include "runtime/RValue.h"
#include "vm/VM_Context.h"

class KQTXLException;

struct JSHeldRun;

class CCode;
class CInstance;
struct CScript;
class KQObjectBase;
class VMBuffer;

// ---- machine state read by many modules ----
// The running code's arguments: those of the current context's frame (VMContext_Args), none
// outside a run.
inline RValue* VM_RunArgs() { return VMCurrentContext ? VMContext_Args(VMCurrentContext) : nullptr; }
inline int32_t VM_RunArgCount() { return VMCurrentContext ? VMContext_ArgCount(VMCurrentContext) : 0; }
extern bool VMTraceCalls;       // "-trace": log every run and script call
extern bool VMLoopEnabled;      // cleared by "-oldexec": no script code runs
extern bool BadReferencesIgnored;  // "VMBadRefsIgnore" / "VMBadRefsCrash"
extern bool VMTraceInstructions;   // "VMTraceOn" / "VMTraceOff" (debug_event), "-vmtrace"
// Slot count of new locals structs: the variable table's maximum local count.
extern int32_t VMLocalsSlotCount;

// What the loops need from the call machinery and the runtime's exceptions. Null members mean
// "none": no try block can be active, no frame can be open.
struct VMCallHooks {
    // Pops the frame of a finished callee; returns the caller's stack pointer.
    uint8_t* (*returnFromFrame)(uint8_t* sp, VMContext* context);
    // True when some active frame has a try record with a catch or finally offset (the loops
    // then hand a runtime error to the runtime's throw instead of passing it on).
    bool (*hasEnclosingTry)();
};
extern VMCallHooks g_VMCallHooks;

// What the debug loop needs from the debugger. Null members: no debugger.
struct VMDebuggerHooks {
    bool (*exists)();              // the debugger object exists
    bool (*gameRunning)();         // polling only while the game runs
    void (*tick)();                // DebuggerTick
    int64_t (*lastPollTime)();     // microseconds of the last DebuggerTick
    void (*profilerPush)(int32_t kind, int32_t id);
    void (*profilerPop)();
};
extern VMDebuggerHooks g_VMDebuggerHooks;
// To be called whenever `exists`, `profilerPush` or `profilerPop` of g_VMDebuggerHooks, or
// VMTraceCalls, change: the fast loop resolves a call site's callee only while all are unset and
// then enters it without asking again until the code epoch moves, which this advances.
void VM_DebuggerHooksChanged();
inline void VM_SetDebuggerHooks(const VMDebuggerHooks& hooks) {
    g_VMDebuggerHooks = hooks;
    VM_DebuggerHooksChanged();
}

// The debugger's step request and break request, read by the debug loop.
struct VMStepRequest {
    int32_t kind = -1;  // -1 none, 0 into, 1 over, 2 out
    int32_t depth = 0;
    const CCode* code = nullptr;  // where the step began (none: not inside a script)
    int32_t line = -1;
    bool breakRequest = false;
};
extern VMStepRequest VMDebugStep;
// The script call depth at a context: over the chain outwards, each context's nested script
// frames plus one.
inline int32_t VM_ScriptCallDepth(const VMContext* context) {
    int32_t depth = 0;
    for (; context; context = context->parent) depth += context->callDepth + 1;
    return depth;
}
extern int32_t VMDebugPollCounter;

// The string table of code a debugger sent, while that code runs (a push of operand type 7 takes
// entry `operand` of it); null and 0 otherwise. The sender owns the strings.
extern RefString* const* VMDebugStrings;
extern int32_t VMDebugStringCount;

// ---- entry (VM_Entry.cpp) ----
// A run of `code` with the running code's arguments (VM_RunArgs), which get back what the run
// assigns to them.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int mode);
// Code_Execute with the `argCount` arguments at `args` instead.
bool Code_ExecuteWithArguments(CInstance* self, CInstance* other, CCode* code, RValue* result, int32_t argCount,
                               RValue* args);
bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int mode);
// One code entry run on instance after instance (a stage's pass of an event over an object's
// instances) from one set-up: the value-stack block of a run that finishes is kept for the next,
// and whether a run needs a locals struct is asked once per code. Each Run does what
// Code_Execute(self, other, code, &result, 0) does, the result dropped; a run the set-up does not
// fit (arguments from the caller's globals, a profiler, a debugger, call tracing) goes through
// Code_Execute. Not copyable; main thread only.
class VMRepeatedRuns {
public:
    VMRepeatedRuns() = default;
    ~VMRepeatedRuns();
    VMRepeatedRuns(const VMRepeatedRuns&) = delete;
    VMRepeatedRuns& operator=(const VMRepeatedRuns&) = delete;
    void Run(CCode* code, CInstance* self, CInstance* other);

private:
    enum class Locals : uint8_t { kUnasked, kNone, kMake };
    CCode* m_code = nullptr;
    VMBuffer* m_buffer = nullptr;
    uint8_t* m_block = nullptr;  // the pool's block kept between runs
    Locals m_locals = Locals::kUnasked;
};
void VMExecute(CCode* code, KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* locals,
               int32_t argCount, RValue* args, int32_t reserved, KQObjectBase* argumentsObject);
// The runtime's executeScript hook (a JS_Call of script code: comparators, constructors, method
// values): a run of the script's code with a new locals struct whose outer link is `scope`, made
// only when something could see it (asked once per call), released afterwards unless the code
// keeps it; inside a profiler scope while profiling.
void VM_ExecuteScript(CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* scope,
                      int argc, RValue* args, const RValue* argumentsObject);
// The runtime's executeScriptHeld and releaseHeldRun hooks (JSRepeatedCalls: a sort's comparisons,
// forEach's callbacks): VM_ExecuteScript keeping the run's value-stack block and the code's
// locals answer in `held` between calls.
void VM_ExecuteScriptHeld(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result,
                          KQObjectBase* scope, int argc, RValue* args, const RValue* argumentsObject);
void VM_ReleaseHeldRun(JSHeldRun* held);
// The runtime's runHeld hook: one more call in the run `held` keeps (see JSVMHooks::runHeld).
bool VM_RunHeldScript(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result,
                      int argc, RValue* args);
void VMRunFast(VMContext* context, RValue* result);
// VMRunFast's way on after a start on the register form that did not end the run with its value
// given (VMRegister_RunHeld): `sp` where the form left the stack, `thrown` when an error raised in
// it was thrown as the script's exception.
void VMRunFastGoOn(VMContext* context, uint8_t* sp, RValue* result, bool thrown);
// Inside a run's catch of an error raised in its code: the error thrown on as the script's
// exception when a try encloses the run (the unwinder then goes on from where it lands), rethrown
// as it is otherwise.
void VMThrowRaisedIntoTry(VMContext* context, const KQTXLException& e);
void VMRunDebug(VMContext* context, RValue* result, bool freeLocals);

// The locals struct of a run or call: class "Locals", no prototype, cells in its map
// (VM_Locals.cpp). Releasing takes it out of the collector's remembered sets first. `declared`:
// the locals the code declares, when known (its map is made for as many), else -1 (`slotCount`'s).
KQObjectBase* NewLocalsObject(int32_t slotCount, int32_t declared = -1);
void ReleaseLocalsObject(KQObjectBase* locals);
class CCode;
// A script call's locals struct for `code`: a struct one of its earlier calls gave back (outside
// the collector's table while the call runs), else a new one of `slotCount` slots.
KQObjectBase* VM_TakeCallLocals(CCode* code, int32_t slotCount);
// A running call's locals struct that something may now keep past the call (a closure's scope):
// brought into the collector when the call's struct was outside it.
void VM_LocalsEscape(KQObjectBase* locals);
// The end of a script call's locals struct, made for it by the call (neither supplied nor a
// construction's): kept for `code`'s next call when `privateLocals` (its buffer's m_localsPrivate)
// and nothing in it needs the release's work (a function value, which may be a dispose to run;
// weak references, slots, a prototype), else released.
void VM_ReleaseCallLocals(CCode* code, bool privateLocals, KQObjectBase* locals);
// The two as a script call of the fast loop makes them: the callee's struct taken for `context`
// (its locals, not supplied), and the struct of the callee that returned released once the
// context shows its caller's. Each also makes the context's local cache the one that served the
// struct now running when that cache still serves it (the one after the caller's for a callee
// whose struct was kept, the one before the callee's for the caller), so its first local read
// finds it in place.
void VM_EnterCallLocals(VMContext* context, CCode* code, int32_t slotCount);
void VM_LeaveCallLocals(VMContext* context, CCode* code, bool privateLocals, KQObjectBase* locals);
// Frees the structs `code` keeps (its deletion).
void VM_FreeSpareLocals(CCode* code);

// ---- value-stack blocks (VM_StackPool.cpp) ----
inline constexpr int32_t kVMStackBlockSize = 32768;
inline constexpr int32_t kVMStackReserve = 1024;  // growth happens when fewer bytes remain
inline constexpr int32_t kVMStackGrowth = 16384;
// The most bytes a run's value stack may grow to. Runaway recursion stops with the runtime error
// "Stack overflow" here instead of growing until the process is killed.
inline constexpr int64_t kVMStackLimitDefault = int64_t(64) << 20;
extern int64_t VMStackLimit;

// Makes the pool the runtime's (g_pVMStackPool) on first use; every run's entry calls it.
void VMStackPool_Init();
uint8_t* VMStackPool_Alloc();
// Returns a block to the pool when it is one of the pool's, else frees it.
void VMStackPool_Free(uint8_t* block);
// Returns a block VMStackPool_Alloc handed out (no search of the pool's pages).
void VMStackPool_FreeTaken(uint8_t* block);
uint32_t VMStackPool_FreeCount();
uint32_t VMStackPool_UsedCount();
uint32_t VMStackPool_PageCount();
// Moves the context's stack into a block larger by at least `needBytes` + the growth step; the
// frame pointer (and so the arguments above each frame) moves with it. Returns the moved sp.
// Beyond VMStackLimit it raises "Stack overflow" and ends the run; when errors are suppressed the
// block still grows this once, so the caller's pushes stay inside it.
uint8_t* VMStack_Grow(VMContext* context, uint8_t* sp, int32_t needBytes);
// Makes room for `bytes` more below sp (growing when needed); returns the possibly moved sp.
inline uint8_t* VMStack_Reserve(VMContext* context, uint8_t* sp, int32_t bytes) {
    if (sp - context->stackBlock < int64_t(bytes) + kVMStackReserve) return VMStack_Grow(context, sp, bytes);
    return sp;
}

// The running code's call stack, innermost first: "name:line" of every running code entry and of
// each frame's caller, at most `depth` of them (none for a negative depth), and a real 0 after
// them; a new array (VM_CallStack.cpp; the builtin debug_get_callstack gives it).
RefDynamicArrayOfRValue* VM_CallStackArray(int32_t depth);
