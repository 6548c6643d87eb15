// The running context of the interpreter as error reports and call-stack texts see it: one
// VMContext per active run (chained child/parent, the newest is VMCurrentContext) and, inside a
// run's value-stack block, one VMFrame per script call. Frames store caller positions as distances
// from the block's end so they survive the block being moved into a larger one; every frame
// carries the marker 0xAABBCCDD, checked whenever a frame is walked. The execution loop fills
// these records; this module only reads them. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"
#include "vm/Code_Main.h"

class KQObjectBase;

inline constexpr uint32_t kVMFrameMarker = 0xAABBCCDDu;

struct VMTryRecord;
struct VMFastInsn;

struct VMFrame {
    uint32_t marker;              // kVMFrameMarker
    int32_t returnPosition;       // caller's program counter, past the call instruction
    // The frame's own arguments: `argCount` value slots just above it (VMFrameArgs), the only
    // record of them; a return finds the caller's in the caller's frame.
    int32_t argCount;
    int32_t callerFramePosition;  // distance from the block's end down to the caller's frame; -1 none
    int32_t callerLocalsSupplied;
    // 1: the frame of a struct's construction by `new` (its self the new struct), which hands its
    // caller that struct in place of what the code returns; 0 otherwise.
    int32_t construction;
    int32_t callerWithState;
    // The caller's record to resume at (its instruction ordinal past the call, which its
    // returnPosition names) when the fast loop's call cases pushed the frame: their callees are no
    // constructors. -1: looked up from returnPosition, the callee's constructor flag asked.
    int32_t resumeIndex;
    // The caller's locals, self, other and code in the order the context keeps them, so a call
    // and its return move them as two 16-byte blocks.
    KQObjectBase* callerLocals;
    KQObjectBase* callerSelf;
    KQObjectBase* callerOther;
    CCode* callerCode;
    VMBuffer* callerBuffer;       // null: the base frame of a run, where returns stop
    VMTryRecord* tryRecord;
    union {
        KQObjectBase* selfSavedPrototype;  // a constructor called as a script: self's prototype before
        const char* callerBuiltinName;     // a construction: the builtin name its caller ran under
    };
    // A construction: the array owner stamp its caller ran under. (The frame stays a multiple of
    // 16 bytes, so the values a callee pushes below it stay 16-byte aligned.)
    int64_t callerArrayOwner;
    // The bytes the callee's arguments were moved down to be 8-byte aligned (0 or 4: values
    // pushed below an int32, a repeat's count, start 4 bytes off); the pop gives them back.
    int32_t argShift;
    // 1: the caller's level is a window of the register form (the register loop made this call),
    // which that loop lets go of itself; the stack walks pass over it. 0 otherwise.
    int32_t callerInRegisters;
    int32_t reserved[2];  // the frame stays a multiple of 16 bytes
};
static_assert(sizeof(VMFrame) % 16 == 0, "values below a frame stay 16-byte aligned");

inline constexpr int32_t kVMLocalCacheSize = 1 << kVMLocalCacheBits;
// Caches per context: the running struct's and those of the callers and callees it ran with last,
// so a call chain this deep finds each level's cache again on its return.
inline constexpr int32_t kVMLocalCacheCount = 8;

// Cells of a locals struct (`owner`) found by id, so a local read or write skips the property-map
// hash. Valid while no property cell has been freed since it was filled (`epoch` against
// g_PropertyCellFreeCount); cells never move while in their map. Open-addressed by a hash of the
// id (`hash`: the running code's multiplier when the cache was emptied, see
// vmfast::LocalCacheSlot and LocalCacheProbe); entries hold existing cells only.
struct VMLocalCache {
    KQObjectBase* owner;
    uint32_t epoch;
    uint32_t hash;
    int32_t ids[kVMLocalCacheSize];
    RValue* cells[kVMLocalCacheSize];
    // The index of the cache in use when this one was last made the one in use by a switch or an
    // emptying (a callee's, made so at its first local: its caller's), where a return looks after
    // the one before; it may serve another struct by then (each use checks it, and reads it
    // modulo the count).
    uint32_t callerIndex;
};

struct VMContext {
    VMContext* child;
    VMContext* parent;
    uint8_t* stackBlock;
    int32_t localsSupplied;
    int32_t markPosition;
    // locals, self, other and code: in the order a frame saves them (see VMFrame).
    KQObjectBase* locals;
    KQObjectBase* self;
    KQObjectBase* other;
    CCode* code;
    int32_t markDistance;
    // Set when an error raised while errors are suppressed stopped the run where it was (its
    // stack in whatever state the failing instruction left it): the run gives no result.
    int32_t stoppedByError;
    uint8_t* bytecodeBase;
    VMFrame* frame;
    VMBuffer* buffer;
    // Non-zero once the running level entered a with block (pushenv): its return or exit then
    // frees the lists of the blocks it leaves open (VMStack_LeaveWithFramesAtReturn). Saved and
    // cleared by a frame's push, given back by its pop.
    int32_t withState;
    int32_t stackSize;
    int32_t pc;
    int32_t handlerIndex;
    int32_t callDepth;
    int32_t codeSize;
    int32_t currentPosition;  // the instruction being executed
    // Added for the loops: the base frame's distance from the block's end (the stack is empty
    // when the stack pointer is there).
    int32_t baseFrameDistance;
    // The stack as a handler is given it (written before each handler runs): the position of
    // its instruction (markPosition; bit 0 set: of the instruction next to run, none of it
    // started; -1: no record), the stack pointer's and the frame's distances from the block's
    // end. What an error that ends the run releases is found from it (VMStack_ReleaseAfterError).
    // The first two fill what alignment left free.
    int32_t markFrameDistance;
    // 0, or where the running level resumes (past its call) while it runs a callee as a run of its
    // own in place of a frame (the register form's calls aside, see VMContext_AsideCall): the stack texts
    // show the level as the frame the stack code would have pushed would show its caller.
    int32_t asideReturn;
    // Local cells found by id (see VMLocalCache): the cache in use (`localCache`, one of them,
    // which serves the context's locals struct when its owner is that struct) and those of the
    // structs the running code's callers and last callees ran with, so a call and its return
    // switch between them instead of emptying the one cache (vmfast::SwitchLocalCache). A cache
    // whose owner is null serves nothing; its ids are emptied when it is given an owner.
    VMLocalCache* localCache;
    VMLocalCache localCaches[kVMLocalCacheCount];
    // The fast loop's form of the current buffer (see VM_Exec.cpp), set with the handler array;
    // null makes the fast loop dispatch through the handler array alone.
    const VMFastInsn* fastCode;
};

// A frame's arguments: the slots just above it (a call's frame is written just below the values
// it takes as arguments; a run's base frame just below its argument area).
inline RValue* VMFrameArgs(const VMFrame* frame) {
    return reinterpret_cast<RValue*>(const_cast<VMFrame*>(frame) + 1);
}
// The running code's arguments: its frame's (none without a frame).
inline RValue* VMContext_Args(const VMContext* c) { return c->frame ? VMFrameArgs(c->frame) : nullptr; }
inline int32_t VMContext_ArgCount(const VMContext* c) { return c->frame ? c->frame->argCount : 0; }

// The running code's name, line table and line source text, and its buffer's prepared handler
// array, offset map and instruction count (the terminal entry, where a finished run's handler
// index points): read from the code entry and buffer, which a call switches, rather than
// mirrored in the context. Null or 0 without a code entry or buffer.
inline const char* VMContext_CodeName(const VMContext* c) { return c->code ? c->code->m_name : nullptr; }
inline VMBuffer* VMContext_LineTable(const VMContext* c) { return c->code ? c->code->m_lineTable : nullptr; }
inline const char* VMContext_SourceText(const VMContext* c) { return c->code ? c->code->m_lineSourceText : nullptr; }
inline void* VMContext_PreparedHandlers(const VMContext* c) { return c->buffer ? c->buffer->m_preparedHandlers : nullptr; }
inline int32_t* VMContext_OffsetMap(const VMContext* c) { return c->buffer ? c->buffer->m_offsetMap : nullptr; }
inline int32_t VMContext_InstructionCount(const VMContext* c) { return c->buffer ? c->buffer->m_instructionCount : 0; }

extern VMContext* VMCurrentContext;

// Pushes a context on the chain (the previous head becomes its parent) and pops it again. The
// execution loop does this around each run.
inline void VMContext_Push(VMContext* context) {
    context->parent = VMCurrentContext;
    context->child = nullptr;
    if (VMCurrentContext) VMCurrentContext->child = context;
    VMCurrentContext = context;
}
inline void VMContext_Pop(VMContext* context) {
    if (context->parent) context->parent->child = nullptr;
    VMCurrentContext = context->parent;
}

// Marks `context`'s running level as the caller of a callee run as a run of its own where the stack
// code pushes a frame (resuming at context->pc), for the scope's time.
struct VMContext_AsideCall {
    VMContext* context;
    int32_t saved;
    explicit VMContext_AsideCall(VMContext* c) : context(c), saved(c->asideReturn) { c->asideReturn = c->pc; }
    ~VMContext_AsideCall() { context->asideReturn = saved; }
    VMContext_AsideCall(const VMContext_AsideCall&) = delete;
    VMContext_AsideCall& operator=(const VMContext_AsideCall&) = delete;
};

// One caller position of the frame walk: the code that made the call and where it resumes.
struct VMCallerPosition {
    CCode* code;
    const char* codeName;
    VMBuffer* lineTable;
    const char* sourceText;
    int32_t returnPosition;
    // The caller of a construction's frame, reported as the construction by the builtin reports
    // it: as a run of its own (`returnPosition` is then the call's position; a stack row without
    // the source line).
    bool asRun;
};

// Calls `visit` for each frame of the context whose caller has bytecode, innermost first. A frame
// whose marker is wrong means the value stack is corrupt: a fatal internal error (never returns).
using VMFrameVisitor = void (*)(const VMCallerPosition& caller, void* user);
void VMContext_WalkFrames(const VMContext* context, VMFrameVisitor visit, void* user);

// The frame `distance` bytes below the end of the context's stack block (null for -1 or outside it).
VMFrame* VMContext_FrameAt(const VMContext* context, int32_t distance);
