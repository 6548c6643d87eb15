// Preparing bytecode for the loops: once per bytecode block, a handler per instruction, a map from
// word offsets to instruction indexes, and the fast loop's records, each with the inline case it
// runs (VM_FastCases.h) and, at the start of a run of instructions one case runs whole, that
// case. Prepared forms are shared by every buffer over one bytecode address and counted, so the
// last buffer to let go frees them.
// Invariants: a record's `baseOp` is the instruction's own case and never changes after
// preparation; `op` differs from it only where a fused case starts. The code epoch changes
// whenever a prepared form is attached or released (the call-site caches key on it).
#pragma once

#include <cstdint>

#include "vm/VM_FastCases.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Opcodes.h"

class CCode;
struct CScript;
class VMBuffer;

// The fast loop's cases: the single ones, then the fused ones in the order they are tried.
enum VMFastOp : uint32_t {
#define TARVEX_X(name, pattern, condition, arg) kFast##name,
    TARVEX_VM_FAST_SINGLES(TARVEX_X) TARVEX_VM_FAST_FUSED(TARVEX_X)
#undef TARVEX_X
        kFastOpCount
};

// Advanced whenever a buffer's prepared form is attached or released, and when the call hooks
// change (VM_DebuggerHooksChanged). A callee's code entry and
// buffer can only go away with its prepared form released (deleting a code entry deletes its
// buffer; scripts leave the table only by being deleted with their code), and the entry's start,
// flags and counts are fixed when it is made, so a call site's callee found at one epoch is still
// the same callee, at the same start, while the epoch is unchanged. Never 0.
extern uint64_t g_VMCodeEpoch;

// A call site's callee as the call cases last resolved it: filled only for a callee the inline
// call can enter whatever the dynamic state, and only while no call tracing, debugger or profiler
// is set (see VM_DebuggerHooksChanged); valid while the epoch it was filled at (kept beside it:
// CallSites, SharedValueCallee) is the code epoch.
struct CallSiteCache {
    const CScript* script = nullptr;  // the script it was resolved for (function values vary)
    CCode* code = nullptr;
    VMBuffer* buffer = nullptr;
    int32_t startIndex = 0;  // the record of the callee's first instruction
    bool makesLocals = false;  // the callee gets a locals struct of its own
    // Arguments the callee declares beyond those the call passes: undefined slots the call adds.
    uint16_t missing = 0;
};

// A call record's two entries under one epoch: both hold while `epoch` is the code epoch. The
// first is filled whenever the epoch is set (a filling that sets a new epoch clears the second);
// the second is filled when its script is not null.
struct CallSites {
    uint64_t epoch = 0;
    CallSiteCache entry[2];
};

// The fast loop's record of one instruction, built beside the handler array: the handler, the
// word, where the instruction starts and where the next one does, and an inline case with its
// argument (a local id, an immediate, a branch target as its offset from the branch's own
// record). The record at the instruction count is the end of the code.
struct VMFastInsn {
    VMHandler handler;
    uint32_t word;
    int32_t pos;
    int32_t next;
    int32_t arg;
    int32_t aux;
    uint16_t op;
    uint16_t baseOp;  // the instruction's own case, which a fused case falls back to
    mutable vmfast::MemberCache member;  // the member cases' cell
    // The call cases' callee: a script call's in the first entry; a function value's call keeps
    // the first two scripts it met (a method call over structs of two kinds), further ones in a
    // table all such sites share.
    mutable CallSites calls;
};
// 128 bytes: the loop's index dispatch finds a record with a shift.
static_assert(sizeof(VMFastInsn) == 128);

// The local cache's hash multiplier (see vmfast::LocalCacheSlot) for code naming the local
// `ids` (as often as each is named): the one under which the fewest names find their entry
// held by another id, the identity where that already has none.
uint32_t VM_ChooseLocalHash(const int32_t* ids, int32_t count);

// Interpreter operand bytes by type1 (a type-7 operand is 4 bytes here).
inline constexpr auto kVMOperandSize = [] {
    struct Sizes {
        uint8_t bytes[16];
    } sizes{};
    for (uint32_t t = 0; t < 16; ++t) sizes.bytes[t] = uint8_t(vm::InterpreterOperandSize(t));
    return sizes;
}();

inline uint32_t VM_NextInstructionOffset(uint32_t word) {
    return 4 + ((word & 0x40000000u) ? kVMOperandSize.bytes[(word >> 16) & 0xF] : 0);
}

// A word whose operand would run past the end of its code: never executed (a fatal error).
uint8_t* DoTruncatedInstruction(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context);

// Of a prepared buffer (false when it is not prepared): what reaches its locals struct is only
// plain reads and writes of one local, function-value calls and "@@script_ref@@" making closures of
// it (VMPrepared_LocalsForClosures); nothing reaches past the code's own locals (no scope read or
// write, no function-value call, no closure made), so the scope a closure of the code keeps is
// never looked at (VMPrepared_ScopeUnread). The register form's translation asks both once.
bool VMPrepared_LocalsForClosures(const VMBuffer* buffer);
bool VMPrepared_ScopeUnread(const VMBuffer* buffer);

// ---- queries (tests and diagnostics) ----
int32_t VMPrepared_Count();  // entries of the prepared-code map
// The case name of `op` ("Generic", "ConstOp", ...), its pattern text and whether it is fused;
// null for an op past the table.
const char* VMFastCase_Name(uint32_t op);
const char* VMFastCase_Pattern(uint32_t op);
bool VMFastCase_IsFused(uint32_t op);
// The case the fast loop runs first at the buffer's instruction `instruction` (counted from 0;
// the instruction count names the end record), and the instruction's own case; -1 when the
// buffer is not prepared or has no such instruction.
int32_t VMPrepared_CaseAt(const VMBuffer* buffer, int32_t instruction);
int32_t VMPrepared_BaseCaseAt(const VMBuffer* buffer, int32_t instruction);
