// Running the register form (VM_RegisterRun.cpp): a code entry whose translation the loop can run
// whole has the record of its first instruction enter it; the run ends on the stack code's own
// return, exit or end. Main thread only.
#pragma once

#include <cstdint>

#include "vm/VM_Context.h"

class CCode;
namespace vmreg {
struct Translation;
}

// Set to run translated entries on the register loop (read when a buffer is prepared, and at each
// entry). On by default; TARVEX_VM_REGISTER_FORM=0 in the environment turns it off from the start
// (the test suite's second way), and the tests and the bytecode target run every program on it
// beside the stack code.
extern bool VMRegisterFormEnabled;

// Runs taken on the register form since the start (diagnostics and tests).
extern uint64_t VMRegisterRuns;
// Script calls entered from the register form on the callee's own form (diagnostics and tests).
extern uint64_t VMRegisterCalls;

// The most arguments a call of the register form passes (an array literal's elements are a
// builtin call's arguments).
inline constexpr int32_t kVMRegisterMaxCallArguments = 256;

// Translates `code` (its buffer prepared) and, when the loop can run the form, makes its first
// record enter it. Called when the buffer is prepared, while VMRegisterFormEnabled is set.
void VMRegister_PrepareCode(CCode* code);
void VMRegister_Free(CCode* code);
// Why the loop cannot run the translated `form` of `self` whole (the first thing found), or null.
const char* VMRegister_RunRefusal(const vmreg::Translation& form, CCode* self);
// Whether runs of `code` take the register form (when nothing asks for the stack form's hooks).
bool VMRegister_Runs(const CCode* code);
// A run of its own (`sp` its base frame, nothing run yet) of code with a register form, taken on
// that form when nothing asks for the stack form's hooks: the stack as the stack code leaves it
// where the form ends (the run ended, or the stack code's instruction to go on with set); `sp`
// untouched when the stack code runs it. A `result` given takes the value the run's own code
// returns (the stack then left empty, as a run that returned nothing leaves it); null: the value
// is left on top of the stack, as the stack code's ret leaves it.
uint8_t* VMRegister_RunOwn(VMContext* context, uint8_t* sp, RValue* result);
// The form of `code` when a held run (a builtin's calls of one code over and over, VM_Entry.cpp)
// may start it at once: the form on, every argument it reads among the run's `argSlots` and its
// window within the `room` bytes below the run's base frame (no growth to test at each call);
// else null. The answer stands while g_VMCodeEpoch does (a form let go of moves it on); the hooks
// that ask for the stack form are the caller's to test at each call.
VMRegisterCode* VMRegister_HeldForm(const CCode* code, int32_t argSlots, int64_t room);
// VMRunFast of a run that VMRegister_HeldForm gave `rc`, standing at its start with its base
// frame empty, the room VMRegister_HeldForm asked for below it and no hook asking for the stack
// form (a held run's call): the form's run without the checks of a run of its own, its common end
// (the value given into `result`) at once.
void VMRegister_RunHeld(VMContext* context, VMRegisterCode* rc, RValue* result);
// A builtin's held run (VM_Entry.cpp's HeldContext) as its calls on the form take it: the
// context and base frame set up once, the form VMRegister_HeldForm gave for them, and as many
// argument slots as the calls pass. Between two calls the context is off the chain.
struct CallerRunState;
struct JSHeldRun;
struct CScript;
struct VMFastInsn;
struct VMHeldCall {
    VMContext* context;
    VMRegisterCode* rc;
    CCode* code;
    VMBuffer* buffer;
    const VMFastInsn* fast;
    VMFrame* frame;  // the run's base frame, its arguments above it
    uint8_t* block;  // the held block the context runs in
    RValue* argArea;
    int32_t argc;  // the calls' arguments: every slot of the frame
    int32_t startIndex;
    bool* busy;  // set while a call runs
    JSHeldRun* held;
    void* owner;
    // Every end of a call but the common one (the run left something behind, an exception passes
    // through it): the context off the chain, the arguments back, the caller's state restored and
    // the held run given up where it cannot be kept. `finished`: the run came to its end.
    void (*leave)(VMHeldCall* call, RValue* callerArgs, bool finished, const CallerRunState& caller);
    uint64_t epoch;  // g_VMCodeEpoch when `rc` was asked for
    // The context's fields of the code's level (its code, buffer, records and base frame) are to be
    // written at the next call: set by the set-up and by every end but the common one, which leaves
    // them as the call found them.
    bool fresh;
    // The run kept open: a call went to VMRegister_CallHeld after the full checks, and nothing gave
    // the run up since; the next call asks only VMRegister_CallOpen's.
    bool open;
    // The full checks and the call, for a call VMRegister_CallOpen finds not to fit (VM_RunHeldScript's).
    bool (*reopen)(JSHeldRun* held, CScript* script, KQObjectBase* self, KQObjectBase* other, RValue* result,
                   int argc, RValue* args);
};
// One call of a held run on its form (no hook asking for the stack form, the form as
// VMRegister_HeldForm gave it for this epoch): the native stack's room asked, the arguments in, self and
// other, the context on the chain for the run's time, the run from the code's first instruction, the value
// given into `result`; every end but the common one through VMRunFastGoOn and `leave`, as a held run's call
// on the stack code ends, and the profiler's end after it. True.
bool VMRegister_CallHeld(VMHeldCall* call, KQObjectBase* self, KQObjectBase* other, RValue* result,
                         RValue* args);
// One more call of a held run kept open (`call->open`): VMRegister_CallHeld when the code, the
// argument count and the epoch are still the ones it was opened for and no hook asks for the stack
// form; else the run no longer open and the call to `call->reopen`. As VM_RunHeldScript answers.
bool VMRegister_CallOpen(VMHeldCall* call, CScript* script, KQObjectBase* self, KQObjectBase* other,
                         RValue* result, int argc, RValue* args);
// The handler of a translated entry's first record: the register form's run, else the first
// instruction's own handler.
uint8_t* VMRegister_Enter(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);
