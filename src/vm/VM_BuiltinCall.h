// A builtin's call by id, inline for the callers that make one on every step: the stack code's
// call handlers (VM_Calls.cpp) and the register loop's builtin call (VM_RegisterRun.cpp), which
// would otherwise reach the same work through a call of its own (its entry, the saved registers
// and the arguments' spills, on every builtin call).
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FrameFast.h"
#include "vm/VM_Handlers.h"

// The handler called with an aligned copy of its `n` arguments at sp (they lie off alignment),
// put back into their slots however the call ends (VM_Calls.cpp keeps the copies' list).
void VM_CallHandlerAligned(BuiltinHandler handler, RValue& result, VMContext* context, int32_t n,
                           uint8_t* sp);

namespace vmcall {

// A slot's value released, out of line (the common slot holds nothing to release).
void ReleaseSlotValue(uint8_t* slot);
// Only a slot holding something to release is read whole.
[[gnu::always_inline]] inline void ReleaseIfHeld(uint8_t* slot) {
    if (vmframe::SlotHoldsReference(slot)) [[unlikely]]
        ReleaseSlotValue(slot);
}

// Releases the argument slots in order and gives the deepest one (pushed when none), which the
// result goes into. The usual counts are spelt out, one kind test per slot.
[[gnu::always_inline]] inline uint8_t* ReleaseArguments(uint8_t* args, int32_t count) {
    switch (count) {
        case 0:
            break;
        case 1:
            ReleaseIfHeld(args);
            break;
        case 2:
            ReleaseIfHeld(args);
            ReleaseIfHeld(args + 16);
            break;
        case 3:
            ReleaseIfHeld(args);
            ReleaseIfHeld(args + 16);
            ReleaseIfHeld(args + 32);
            break;
        default:
            for (int32_t i = 0; i < count; ++i) ReleaseIfHeld(args + 16 * i);
            break;
    }
    return args + 16 * int64_t(count) - 16;
}
// The arguments released and the result stored in the deepest slot.
[[gnu::always_inline]] inline uint8_t* PlaceResult(uint8_t* args, int32_t count, const RValue& result) {
    uint8_t* slot = ReleaseArguments(args, count);
    VM_StoreValue(slot, result);
    return slot;
}

// A builtin's run: the builtin name and array owner saved, and a null owner pushed for the
// collector's barrier (Profiling: a profiler scope that may be open). All of it restored however
// the call ends, the owner as soon as the handler returns (PopOwner); the owner stack goes back to
// its depth before the push, which is the push's pop when the handler kept its own pushes and pops
// paired.
template <bool Profiling>
struct NativeCallScope {
    const char* savedName = CurrentBuiltinName;
    int64_t savedOwner = CurrentArrayOwner;
    int32_t savedRoots = g_GCRootCount;
    bool profiling = false;
    explicit NativeCallScope(bool profilingOn) : profiling(Profiling && profilingOn) {
        if (savedRoots == g_GCRootCapacity) [[unlikely]] {
            GCPushRoot(nullptr);  // grows the stack (a failed growth has reported and pushed nothing)
            return;
        }
        g_GCRootStack[savedRoots] = nullptr;
        g_GCRootCount = savedRoots + 1;
    }
    void PopOwner() const { g_GCRootCount = savedRoots; }
    ~NativeCallScope() {
        PopOwner();
        CurrentBuiltinName = savedName;
        CurrentArrayOwner = savedOwner;
        if (Profiling && profiling && g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
    }
    NativeCallScope(const NativeCallScope&) = delete;
    NativeCallScope& operator=(const NativeCallScope&) = delete;
};

// A builtin's call by id. `General`: the call instruction's own way, which counts the call for a
// profiler and hands arguments off their alignment over as an aligned copy; without it, the fast
// loop's call case, which leaves both of those to the instruction.
// `Place` false: the result is left in `result` for the caller, who stores it where it goes next
// rather than in the slot returned (and into that slot only on the ways the slot is read, when
// `placed`); `placed` false: an unwinding is pending, and the result was let go of.
template <bool General, bool Place = true>
[[gnu::always_inline]] inline uint8_t* CallBuiltinKeeping(int32_t id, int32_t n, uint8_t* sp,
                                                          VMContext* context, RValue& result, bool& placed) {
    // The record read in place (every call of a builtin comes here).
    const bool known = uint32_t(id) < uint32_t(g_BuiltinCount);
    BuiltinFunctionRecord* record = &g_BuiltinRecords[known ? id : 0];
    BuiltinHandler handler = known ? record->handler : nullptr;
    if (!handler) [[unlikely]] {
        // Operands come from the load pass; one that names no builtin is corrupt data.
        VMFatalError(context, "DoCall :: no builtin function with id %d", id);
        return sp;
    }
    result = RValue_Undefined();
    placed = false;
    const bool profiling = General && g_VMDebuggerHooks.profilerPush != nullptr;
    if (profiling) [[unlikely]]
        g_VMDebuggerHooks.profilerPush(0, id);
    {
        NativeCallScope<General> scope(profiling);
        // A name too long for its record is kept whole beside the table; messages show it whole.
        CurrentBuiltinName = BuiltinRunningName(id);
        // The handler called directly with the slots when they are aligned (a closure for the
        // aligned copy would be built on every call).
        if (General && (reinterpret_cast<uintptr_t>(sp) & (alignof(RValue) - 1)) && n > 0) [[unlikely]]
            VM_CallHandlerAligned(handler, result, context, n, sp);
        else
            handler(result, JS_AsInstance(context->self), JS_AsInstance(context->other), n,
                    reinterpret_cast<RValue*>(sp));
        scope.PopOwner();
        VMCurrentContext = context;
        ResetStringScratchIfPlaced();
        if (g_VMUnwindState.pending) [[unlikely]] {
            // The handler resumes above the arguments (or in an outer run), and the unwinder
            // releases no slot it passes over: the arguments are let go of here.
            RValue_Free(&result);
            vmframe::ReleaseSlots(sp, sp + 16 * int64_t(n));
            return sp;
        }
        if constexpr (Place)
            sp = PlaceResult(sp, n, result);
        else
            sp = ReleaseArguments(sp, n);
        placed = true;
    }
    // A safe point for the arrays whose count reached 0 (Array_FreeZeroCounted): the builtin has
    // returned, and no native code called this run.
    if (Array_ZeroCountPending() && !context->parent) [[unlikely]]
        Array_FreeZeroCounted();
    return sp;
}
template <bool General>
[[gnu::always_inline]] inline uint8_t* CallBuiltin(int32_t id, int32_t n, uint8_t* sp, VMContext* context) {
    RValue result;
    bool placed;
    return CallBuiltinKeeping<General>(id, n, sp, context, result, placed);
}

}  // namespace vmcall
