// The two halves of a script-to-script call that every call and return runs: writing the frame
// with the caller's state and switching the context to the callee, and restoring the caller
// from the frame. A frame holds its own argument count (its arguments lie just above it), so
// neither half saves or restores any argument state: switching the frame switches them.
// EnterScriptFrame and ReturnFromFrame use them, and so do the fast loop's call and return cases,
// so that a frame written or popped inline is the very frame the walks, the call-stack texts and
// the unwinder read. Positions in a frame are distances from the stack
// block's end; the callers check room, markers and hooks before using these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/VM_Context.h"
#include "vm/VM_Exec.h"
#include "vm/VM_Handlers.h"

namespace vmframe {

// The owner stamp of the arrays the running code writes: its self.
[[gnu::always_inline]] inline void SetArrayOwnerOf(KQObjectBase* self) {
    CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(self));
}

// Only strings, arrays and pointer values hold something to release (an owned pointer value too,
// which is no reference kind).
static_assert(VALUE_STRING == 1 && VALUE_ARRAY == 2 && VALUE_PTR == 3);
[[gnu::always_inline]] inline bool SlotHoldsReference(const uint8_t* slot) {
    return ((VM_Load<uint32_t>(slot + 12) & kKindMask) - 1u) < 3u;
}

// Releases what the value slots [from, to) hold and leaves them undefined.
void ReleaseSlots(uint8_t* from, uint8_t* to);
// Moves `count` argument slots `shift` bytes down; their new place.
uint8_t* MoveArguments(uint8_t* args, int32_t count, int32_t shift);

// Writes the callee's frame just below its `argCount` arguments at `args` (their count and the
// caller's state, resuming at `returnPosition`, past the call) and switches the context's frame,
// code, self and prepared forms to the callee, whose buffer is prepared; the callee's arguments
// are its frame's from then on. Locals, the constructor prototype, the call depth and the
// handler index are the caller's to set. The saved prototype is read back only
// when a constructor's frame is popped: `MayConstruct` false (the callee is no constructor)
// leaves it null instead of reading self's. `Running`: the caller is code of the fast loop, whose
// context always has a frame (the run's base frame at least), arguments and a code entry, and
// whose program counter and handler index are the loop's to store before any handler runs.
// `resumeIndex`: the caller's record at `returnPosition` when the caller knows it and the callee is
// no constructor (the fast loop's call cases), else -1. `InRegisters`: the caller is a level of
// the register form's run (VMFrame::callerInRegisters).
template <bool MayConstruct = true, bool Running = false, bool InRegisters = false>
[[gnu::always_inline]] inline VMFrame* PushFrame(VMContext* context, uint8_t* args, int32_t argCount,
                                                 CCode* code, VMBuffer* buffer, KQObjectBase* self,
                                                 int32_t returnPosition, int32_t resumeIndex = -1) {
    // Values pushed below an int32 (a repeat's count) start 4 bytes off their alignment: the
    // arguments move down to it, so the frame and the records the callee reads are aligned.
    const int32_t shift = int32_t(reinterpret_cast<uintptr_t>(args) & 7);
    if (shift) [[unlikely]] args = MoveArguments(args, argCount, shift);
    auto* frame = reinterpret_cast<VMFrame*>(args - sizeof(VMFrame));
    // Each of the caller's fields goes from the context straight into the frame, none held
    // across the others (held, they are spilled in the fast loop's call cases); the caller's
    // locals, self, other and code as two 16-byte blocks.
    frame->marker = kVMFrameMarker;
    frame->returnPosition = returnPosition;
    frame->argCount = argCount;
    const VMFrame* callerFrame = context->frame;
    frame->callerFramePosition =
        Running || callerFrame
            ? int32_t(context->stackBlock + context->stackSize - reinterpret_cast<const uint8_t*>(callerFrame))
            : -1;
    frame->callerLocalsSupplied = context->localsSupplied;
    frame->construction = 0;
    frame->callerWithState = context->withState;
    frame->resumeIndex = resumeIndex;
    static_assert(offsetof(VMContext, self) == offsetof(VMContext, locals) + 8 &&
                  offsetof(VMContext, other) == offsetof(VMContext, locals) + 16 &&
                  offsetof(VMContext, code) == offsetof(VMContext, locals) + 24 &&
                  offsetof(VMFrame, callerSelf) == offsetof(VMFrame, callerLocals) + 8 &&
                  offsetof(VMFrame, callerOther) == offsetof(VMFrame, callerLocals) + 16 &&
                  offsetof(VMFrame, callerCode) == offsetof(VMFrame, callerLocals) + 24);
    std::memcpy(&frame->callerLocals, &context->locals, 32);
    VMBuffer* callerBuffer = context->buffer;
    frame->callerBuffer = callerBuffer;
    frame->tryRecord = nullptr;
    frame->selfSavedPrototype = MayConstruct && self ? self->m_prototype : nullptr;
    frame->argShift = shift;
    frame->callerInRegisters = InRegisters;

    context->withState = 0;
    context->self = self;
    if constexpr (!Running) context->pc = code->m_startOffset;
    context->code = code;
    // A running caller's context already mirrors its buffer (bytecode, size and prepared records
    // stay the buffer's from its preparation until it is deleted, which a buffer being run is
    // not): a call into the same buffer, as a recursion, leaves those four fields as they are.
    if (!Running || callerBuffer != buffer) {
        context->buffer = buffer;
        context->bytecodeBase = buffer->m_code;
        context->codeSize = buffer->m_size;
        context->fastCode = static_cast<const VMFastInsn*>(buffer->m_preparedFast);
    }
    context->frame = frame;
    SetArrayOwnerOf(self);
    return frame;
}

// Where the caller resumes after a pop: its prepared records, its bytecode and the record of its
// return position, as the pop also leaves them in the context (the fast loop takes them from
// here rather than reading back what was just stored).
struct ResumePoint {
    const VMFastInsn* fast;
    const uint8_t* base;
    int32_t index;
    int32_t pc;
    // The struct a construction's frame made, which the caller gets in place of the callee's
    // result (see HandBack); null for every other frame.
    KQObjectBase* constructed;
};

// A struct value (objects are not counted: the bits are the value).
[[gnu::always_inline]] inline RValue StructValue(KQObjectBase* object) {
    RValue v;
    v.pObj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// A frame just pushed marked as a construction's: the caller's builtin name and array owner kept for
// its pop, and the name of the construction's builtin (`builtinId`, one of the table's) current
// while its constructor runs, as the builtin's call names it.
[[gnu::always_inline]] inline void MarkConstruction(VMFrame* frame, int32_t builtinId,
                                                    int64_t callerArrayOwner, const char* callerBuiltinName) {
    frame->construction = 1;
    frame->callerBuiltinName = callerBuiltinName;
    frame->callerArrayOwner = callerArrayOwner;
    if (uint32_t(builtinId) < uint32_t(g_BuiltinCount)) CurrentBuiltinName = BuiltinRunningName(builtinId);
}

// What a popped frame hands its caller: `returned`, or for a construction the struct it made (what
// the code returned is released, as the construction by the builtin releases it).
[[gnu::always_inline]] inline void HandBack(RValue& returned, KQObjectBase* constructed) {
    if (constructed) [[unlikely]] {
        RValue_Free(&returned);
        returned = StructValue(constructed);
    }
}

// Releases a popped frame's `count` argument slots from `args` on and leaves them undefined;
// returns the address just past them. From the first slot holding something to release on, the
// out-of-line release takes over (a call inside this loop would cost every return spills).
[[gnu::always_inline]] inline uint8_t* ReleaseArguments(uint8_t* args, int32_t count) {
    uint8_t* const argsEnd = args + 16 * int64_t(count);
    uint8_t* slot = args;
    for (; slot < argsEnd; slot += 16) {
        if (SlotHoldsReference(slot)) [[unlikely]] break;
        VM_StoreUndefined(slot);
    }
    if (slot < argsEnd) [[unlikely]] ReleaseSlots(slot, argsEnd);
    return argsEnd;
}

// Points `resume` (and the context's mirror of the running code, unless it already shows
// `buffer`) at the caller's buffer.
[[gnu::always_inline]] inline void ResumeInBuffer(VMContext* context, VMBuffer* buffer, bool sameBuffer,
                                                  ResumePoint& resume) {
    if (sameBuffer) {
        resume.base = context->bytecodeBase;
        resume.fast = context->fastCode;
    } else {
        if (!buffer->m_preparedHandlers) [[unlikely]] buffer->Prepare();
        resume.base = buffer->m_code;
        resume.fast = static_cast<const VMFastInsn*>(buffer->m_preparedFast);
        context->bytecodeBase = buffer->m_code;
        context->codeSize = buffer->m_size;
        context->fastCode = resume.fast;
    }
}

// Restores the caller saved in `frame` (the context's current frame, its marker checked, its
// caller with bytecode, its try records already freed); `callerFrame` is the checked frame its
// callerFramePosition names, or null for -1. Releases the callee's locals unless supplied and
// its argument slots; returns the address just past them. `Running`: the callee is code of the
// fast loop (it has a code entry), which stores the caller's program counter and handler index
// (`resume`) itself when a handler or the loop's top needs them.
template <bool Running = false>
[[gnu::always_inline]] inline uint8_t* PopFrame(VMContext* context, VMFrame* frame, VMFrame* callerFrame,
                                                ResumePoint& resume) {
    KQObjectBase* calleeSelf = context->self;
    CCode* calleeCode = context->code;
    const VMBuffer* calleeBuffer = context->buffer;
    // A constructor called as a script gets self's prototype back; a construction (whose struct
    // keeps the prototype it was given) restores the caller's builtin name and array owner below.
    // A frame that knows its resume record was pushed for no constructor.
    const int32_t knownIndex = frame->resumeIndex;
    KQObjectBase* constructed = nullptr;
    if (knownIndex < 0 && (Running || calleeCode) && (calleeCode->m_flags & kCodeFlagConstructor) && calleeSelf)
        [[unlikely]] {
        if (frame->construction)
            constructed = calleeSelf;
        else
            calleeSelf->SetPrototype(frame->selfSavedPrototype);
    }

    uint8_t* calleeArgs = reinterpret_cast<uint8_t*>(VMFrameArgs(frame));
    const int32_t calleeArgCount = frame->argCount;
    KQObjectBase* calleeLocals = context->locals;
    const int32_t calleeLocalsSupplied = context->localsSupplied;

    KQObjectBase* callerSelf = frame->callerSelf;
    VMBuffer* buffer = frame->callerBuffer;
    // A running callee returning into its own buffer (a recursion): the context mirrors that
    // buffer already, which is prepared (its records are running).
    const bool sameBuffer = Running && context->buffer == buffer;
    const int32_t back = frame->returnPosition;
    context->self = callerSelf;
    context->other = frame->callerOther;
    context->code = frame->callerCode;
    if constexpr (!Running) context->pc = back;
    context->buffer = buffer;
    context->withState = frame->callerWithState;
    context->frame = callerFrame;

    // A construction's locals go with it even when a closure took them (as the builtin's run
    // releases the locals it made for code that does not keep them).
    // A running callee's own struct may go back to its code for the next call.
    if ((!calleeLocalsSupplied || constructed) && calleeLocals) [[unlikely]] {
        if (Running && !constructed)
            VM_ReleaseCallLocals(calleeCode, calleeBuffer->m_localsPrivate, calleeLocals);
        else
            calleeLocals->FreeNow(false);
    }
    context->locals = frame->callerLocals;
    context->localsSupplied = frame->callerLocalsSupplied;

    ResumeInBuffer(context, buffer, sameBuffer, resume);
    if (knownIndex >= 0) {
        // Records stay the buffer's while it lives, so the index the call stored still names
        // the instruction at `back`.
        resume.index = knownIndex;
    } else {
        const int32_t codeSize = buffer->m_size;
        const int32_t* map = buffer->m_offsetMap;
        const int32_t count = buffer->m_instructionCount;
        // A prepared buffer has its offset map (the two are set and cleared together).
        resume.index = uint32_t(back) <= uint32_t(codeSize) && (back & 3) == 0 ? map[back >> 2] : count;
    }
    resume.pc = back;
    if constexpr (!Running) context->handlerIndex = resume.index;

    uint8_t* const argsEnd = ReleaseArguments(calleeArgs, calleeArgCount);
    const int32_t argShift = frame->argShift;

    SetArrayOwnerOf(callerSelf);
    resume.constructed = constructed;
    if (constructed) [[unlikely]] {
        CurrentArrayOwner = frame->callerArrayOwner;
        CurrentBuiltinName = frame->callerBuiltinName;
    }
    return argsEnd + argShift;
}

// PopFrame<true> for a frame the fast loop's call cases pushed (resumeIndex >= 0): no
// constructor's, so no prototype to give back and no struct to hand over, and the caller's record
// is the one stored. The same state restored in the same order, without the tests only other
// frames need; `resume.constructed` is null.
[[gnu::always_inline]] inline uint8_t* PopCallFrame(VMContext* context, VMFrame* frame, VMFrame* callerFrame,
                                                    ResumePoint& resume) {
    CCode* calleeCode = context->code;
    const VMBuffer* calleeBuffer = context->buffer;
    KQObjectBase* calleeLocals = context->locals;
    const int32_t calleeLocalsSupplied = context->localsSupplied;

    // The caller's state back before the callee's struct goes (whatever its release runs sees
    // the caller's).
    KQObjectBase* callerSelf = frame->callerSelf;
    VMBuffer* buffer = frame->callerBuffer;
    context->locals = frame->callerLocals;
    context->self = callerSelf;
    context->other = frame->callerOther;
    context->code = frame->callerCode;
    context->localsSupplied = frame->callerLocalsSupplied;
    context->buffer = buffer;
    context->withState = frame->callerWithState;
    context->frame = callerFrame;
    if (!calleeLocalsSupplied && calleeLocals) [[unlikely]]
        VM_LeaveCallLocals(context, calleeCode, calleeBuffer->m_localsPrivate, calleeLocals);

    // A return into the callee's own buffer (a recursion) finds the context mirroring it already.
    ResumeInBuffer(context, buffer, calleeBuffer == buffer, resume);
    resume.index = frame->resumeIndex;
    resume.pc = frame->returnPosition;
    resume.constructed = nullptr;

    uint8_t* const argsEnd = ReleaseArguments(reinterpret_cast<uint8_t*>(VMFrameArgs(frame)), frame->argCount);
    const int32_t argShift = frame->argShift;
    SetArrayOwnerOf(callerSelf);
    return argsEnd + argShift;
}

// The frame `distance` bytes below the end of a running context's stack block (a run always has
// one) when it lies in the block and carries the marker; null otherwise (the general return then
// reports the corrupt stack).
[[gnu::always_inline]] inline VMFrame* MarkedFrameAt(const VMContext* context, int32_t distance) {
    // One unsigned compare for sizeof(VMFrame) <= distance <= stackSize.
    if (uint32_t(distance) - uint32_t(sizeof(VMFrame)) > uint32_t(context->stackSize) - uint32_t(sizeof(VMFrame)))
        return nullptr;
    auto* frame = reinterpret_cast<VMFrame*>(context->stackBlock + context->stackSize - distance);
    return frame->marker == kVMFrameMarker ? frame : nullptr;
}

// The running frame of a run's context when a return can pop it without the general return's
// work: marked, with a caller that has bytecode, no try record, and a marked caller frame
// (`callerFrame`, or null for none). Null: the general return handles it (and reports a corrupt
// stack). A running context always has a frame (the run's base frame at least).
[[gnu::always_inline]] inline VMFrame* PoppableFrame(const VMContext* context, VMFrame*& callerFrame) {
    VMFrame* frame = context->frame;
    if (frame->marker != kVMFrameMarker || !frame->callerBuffer || frame->tryRecord) return nullptr;
    callerFrame = nullptr;
    if (frame->callerFramePosition != -1 && !(callerFrame = MarkedFrameAt(context, frame->callerFramePosition)))
        return nullptr;
    return frame;
}

}  // namespace vmframe
