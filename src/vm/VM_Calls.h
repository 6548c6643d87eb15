// What the call instructions and the frame module share: entering a script frame with a chosen
// self (calls of function values run the callee with the function's self), and the native call
// of a builtin by id that both the generic and the prepared call handlers use.
// Main thread only.
#pragma once

#include <cstdint>

#include "vm/VM_Context.h"

class KQObjectBase;
struct CScript;

// CallScript with the callee's self: the frame keeps the caller's self, the context runs with
// `self`. *entered tells whether a frame was pushed (false: missing script or no bytecode).
uint8_t* EnterScriptFrame(CScript* script, int32_t argCount, uint8_t* sp, VMContext* context, KQObjectBase* locals,
                          KQObjectBase* argumentsObject, KQObjectBase* self, bool* entered);

// Calls builtin `id` with the `argCount` arguments at sp (argument 0 on top); returns the stack
// pointer with the result in place of the arguments (pushed when there are none).
uint8_t* CallBuiltinById(int32_t id, int32_t argCount, uint8_t* sp, VMContext* context);
// The same for the fast loop's call case, with the arguments' slots aligned (8 bytes) and no
// profiler counting builtin calls: the handler called with the arguments in their slots, the
// result in the deepest one's (the instruction's way does the rest).
uint8_t* VM_CallBuiltinInPlace(int32_t id, int32_t argCount, uint8_t* sp, VMContext* context);

// Native calls given an aligned copy of their arguments (their slots lie off alignment): with
// `toSlots`, each running call's copy is written into its slots (what an unwinding releases
// there is what the call holds now); without, the slots are read back into the copies (what it
// released stays released when the call puts its copy back).
void VM_SyncAlignedArguments(bool toSlots);
