// The two interpreter loops. The fast loop runs over the records VM_Prepare makes once per
// bytecode block: the commonest instructions, short runs of them and the plain script calls and
// returns (the frames the handlers write: VM_FrameFast.h) run inline (computed-goto dispatch, no
// call), everything else through its handler with the program counter, handler index and position
// stored first; the stack pointer stays in a register and only its valid range and the unwind
// flag are tested between instructions. The debug loop dispatches every word by opcode and polls
// the debugger. The entry (VM_Entry.cpp) picks one of them for each run.
#include "vm/VM_Exec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstring>

#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_FrameFast.h"
#include "vm/VM_Frames.h"
#include "vm/Code_Function.h"
#include "vm/Script_Main.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_MathKernels.h"
#include "vm/VM_StackLayout.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Calls.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_WithFrames.h"

bool VMTraceCalls = false;
bool VMLoopEnabled = true;
bool BadReferencesIgnored = false;
bool VMTraceInstructions = false;
int32_t VMLocalsSlotCount = 0;
VMCallHooks g_VMCallHooks{};
VMDebuggerHooks g_VMDebuggerHooks{};
void VM_DebuggerHooksChanged() { ++g_VMCodeEpoch; }
VMStepRequest VMDebugStep{};
RefString* const* VMDebugStrings = nullptr;
int32_t VMDebugStringCount = 0;
int32_t VMDebugPollCounter = 0;

// ---- program counter ----

void VM_EndRun(VMContext* context) {
    context->pc = context->codeSize;
    context->handlerIndex = VMContext_InstructionCount(context);
}

void VM_BranchTo(VMContext* context, int32_t target) {
    if (target >= 0 && target <= context->codeSize && (target & 3) == 0) {
        if (target == context->codeSize) {
            VM_EndRun(context);
            return;
        }
        const int32_t* map = VMContext_OffsetMap(context);
        const int32_t index = map ? map[target >> 2] : 0;
        if (index >= 0) {
            context->pc = target;
            context->handlerIndex = index;
            return;
        }
    }
    const int32_t from = context->currentPosition;
    VM_EndRun(context);
    VMFatalError(context, "Branch from %d to %d does not reach an instruction", from, target);
}

// ---- the loops ----

vmfast::SharedMemberCell vmfast::g_SharedMemberCells[1 << vmfast::kSharedMemberCellBits] = {};

namespace {

inline uint8_t* StackLow(const VMContext* c) { return c->stackBlock + kVMStackReserve; }
// The stack as the handler of the instruction at `position` is given it (bit 0 set: as the
// instruction there will find it, none of it run): what an error ending the run releases is
// worked out from it (VMStack_ReleaseAfterError).
[[gnu::always_inline]] inline void MarkStack(VMContext* c, int32_t position, const uint8_t* sp) {
    const uint8_t* end = c->stackBlock + c->stackSize;
    c->markPosition = position;
    c->markDistance = int32_t(end - sp);
    c->markFrameDistance = int32_t(end - reinterpret_cast<const uint8_t*>(c->frame));
}
inline uint8_t* StackEmpty(const VMContext* c) { return c->stackBlock + c->stackSize - c->baseFrameDistance; }

// The stack pointer left the range [reserve, base frame]: grow, or stop an underflowing run.
uint8_t* StackOutOfRange(VMContext* context, uint8_t* sp) {
    if (sp < StackLow(context)) return VMStack_Grow(context, sp, 0);
    uint8_t* empty = StackEmpty(context);
    VM_EndRun(context);
    context->callDepth = 0;
    VMFatalError(context, "Value stack underflow at %d in %s", context->currentPosition,
                 VMContext_CodeName(context) ? VMContext_CodeName(context) : "<unknown>");
    return empty;
}

// The stack's valid range [low, low + span], which the loops keep in registers (the block it lies
// in is `low - kVMStackReserve`): only a growth (a new block) changes it.
[[gnu::always_inline]] inline void ReadStackBounds(const VMContext* c, const uint8_t*& low, uintptr_t& span) {
    low = StackLow(c);
    span = uintptr_t(StackEmpty(c) - low);
}
// After a handler: a stack pointer outside the range is reported (or the stack grown), and the
// range is read again when the stack moved to another block.
[[gnu::always_inline]] inline uint8_t* CheckStackAfterHandler(VMContext* c, uint8_t* sp, const uint8_t*& low,
                                                             uintptr_t& span) {
    if (uintptr_t(sp - low) > span || StackLow(c) != low) [[unlikely]] {
        if (uintptr_t(sp - StackLow(c)) > uintptr_t(StackEmpty(c) - StackLow(c))) {
            MarkStack(c, c->pc | 1, sp);  // the handler is done: the stack is the next instruction's
            sp = StackOutOfRange(c, sp);
            c->markPosition = -1;
        }
        ReadStackBounds(c, low, span);
    }
    return sp;
}

}  // namespace

uint8_t* VM_StackUnderflow(VMContext* context, uint8_t* sp) {
    VM_EndRun(context);
    context->callDepth = 0;
    VMFatalError(context, "Value stack underflow at %d in %s", context->currentPosition,
                 VMContext_CodeName(context) ? VMContext_CodeName(context) : "<unknown>");
    return sp;
}

namespace {

// A pending unwind after a handler: the stack pointer the loop resumes with, or null when it
// must leave (another context resumes). (The stack pointer is not passed by reference: a loop
// variable whose address reaches a call lives in memory for the whole loop.)
[[gnu::noinline, gnu::cold]] uint8_t* ResumeUnwind(VMContext* context) {
    if (g_VMUnwindState.resumeContext != context) return nullptr;
    uint8_t* sp = g_VMUnwindState.stackPointer - 16;
    // The stack gets its own reference: a finally block ends by unwinding again with the value
    // the state still holds, and the end of a catch block lets go of it.
    RValue copy{};
    copy.kind = VALUE_UNDEFINED;
    RValue_Copy(&copy, &g_VMUnwindState.exception);
    VM_StoreValue(sp, copy);
    g_VMUnwindState.pending = false;
    return sp;
}

// The end of a called script's code through the return hook: the caller gets the real 0 (or the
// struct a construction made).
uint8_t* ReturnWithRealZero(uint8_t* sp, VMContext* context) {
    KQObjectBase* constructed = nullptr;
    if (g_VMCallHooks.returnFromFrame == &ReturnFromFrame)
        sp = ReturnFromFrameConstructed(sp, context, &constructed);
    else
        sp = g_VMCallHooks.returnFromFrame(sp, context);
    sp -= 16;
    RValue zero;
    zero.val = 0.0;
    zero.flags = 0;
    zero.kind = VALUE_REAL;
    vmframe::HandBack(zero, constructed);
    VM_StoreValue(sp, zero);
    return sp;
}

// Debugger work before one instruction; returns the word to execute (the break word to stop).
uint32_t DebugBeforeInstruction(VMContext* context, uint32_t word) {
    const VMDebuggerHooks& hooks = g_VMDebuggerHooks;
    if (hooks.gameRunning && hooks.gameRunning()) {
        if (++VMDebugPollCounter > 20000) {
            VMDebugPollCounter = 0;
            const int64_t last = hooks.lastPollTime ? hooks.lastPollTime() : 0;
            if (TimeMicroseconds() - last > 500000 && hooks.tick) hooks.tick();
        }
    }
    bool stop = VMDebugStep.breakRequest;
    if (!stop && VMDebugStep.kind >= 0 && context->code) {
        const LineTableEntry* entry = DebugInfo_FindEntry(VMContext_LineTable(context), context->currentPosition);
        const int32_t line = DebugInfo_GetLine(entry, VMContext_SourceText(context));
        const bool otherCode = context->code != VMDebugStep.code;
        if (otherCode || line != VMDebugStep.line) {
            const int32_t depth = VM_ScriptCallDepth(context);
            stop = VMDebugStep.kind == 0 || (depth <= VMDebugStep.depth && (VMDebugStep.kind != 2 || otherCode));
        }
    }
    if (!stop) return word;
    VMDebugStep.breakRequest = false;
    VMDebugStep.kind = -1;
    return 0xFF0F0000u;
}

// Runs until the end of the context's code at depth 0, or until another context must resume.
template <bool Debug>
uint8_t* RunInstructions(VMContext* context, uint8_t* sp) {
    // The stack's valid range, kept in registers: only a growth (a new block) changes it, so it is
    // refreshed when the block differs or the stack pointer leaves it.
    const uint8_t* low;
    uintptr_t span;
    ReadStackBounds(context, low, span);
    for (;;) {
        while (context->pc < context->codeSize) {
            const int32_t pos = context->pc;
            uint32_t word = VM_Load<uint32_t>(context->bytecodeBase + pos);
            context->currentPosition = pos;
            context->pc = pos + int32_t(VM_NextInstructionOffset(word));
            VMHandler handler;
            if constexpr (Debug) {
                const int32_t* map = VMContext_OffsetMap(context);
                context->handlerIndex = map && context->pc <= context->codeSize ? map[context->pc >> 2] : 0;
                if (g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists()) word = DebugBeforeInstruction(context, word);
                handler = context->pc > context->codeSize ? &DoTruncatedInstruction : VMHandlerTable[(word >> 24) & 31];
            } else {
                const int32_t index = context->handlerIndex;
                context->handlerIndex = index + 1;
                handler = static_cast<const VMHandler*>(context->buffer->m_preparedHandlers)[index];
            }
            MarkStack(context, pos, sp);
            sp = handler(word, sp, context->bytecodeBase + pos + 4, context);
            VMCurrentContext = context;
            sp = CheckStackAfterHandler(context, sp, low, span);
            if (g_VMUnwindState.pending) [[unlikely]] {
                uint8_t* resumed = ResumeUnwind(context);
                if (!resumed) return sp;
                sp = resumed;
            }
        }
        if (context->callDepth <= 0 || g_VMUnwindState.pending) return sp;
        // End of a called script's code: back to the caller, which gets the real 0.
        if (!g_VMCallHooks.returnFromFrame) {
            VM_EndRun(context);
            context->callDepth = 0;
            VMFatalError(context, "Script frame cannot be returned from");
            return sp;
        }
        sp = ReturnWithRealZero(sp, context);
    }
}

// The fast loop over the prepared records: the inline cases run here without a call and without
// touching the context's program counter, handler index or position, which only the handlers
// (and whatever they call) read; before any handler runs, those three are stored exactly as the
// handler convention states. An inline case whose operands are not of its form goes to the
// handler, which does the general work. Between instructions the same checks as in the handler
// loop: the stack's valid range after every instruction, the unwind flag after a handler.
// ---- helpers of the sequence cases: each gives what the separate instructions give ----

// A cell holding a real or bool: the value the arithmetic and conv take as a real.
[[gnu::always_inline]] inline bool IsRealCell(const RValue* cell) {
    const uint32_t k = RValue_Kind(cell);
    return k == VALUE_REAL || k == VALUE_BOOL;
}

// A known local cell holding a real or bool, read as the real the arithmetic would take from it
// (`current`: vmfast::LocalCacheCurrent's answer).
[[gnu::always_inline]] inline bool LocalReal(VMContext* c, vmfast::LocalCacheIds current, int32_t id, double& x) {
    const RValue* cell = vmfast::LocalCell(c, current, id);
    if (!cell || !IsRealCell(cell)) return false;
    x = cell->val;
    return true;
}

// Argument N of the running frame (`raw`: an argumentN operand without index) holding a real or
// bool, read as the real the arithmetic would take from it.
[[gnu::always_inline]] inline bool ArgumentReal(const VMContext* c, uint32_t raw, double& x) {
    const RValue* v = vmfast::ArgumentSlot(c, raw);
    if (!v || !IsRealCell(v)) return false;
    x = v->val;
    return true;
}

// add, sub, mul, mod or div (by the case of the instruction `rec`) of two reals, as the typed
// form's real pair gives it, or an and, or, xor, shift or rem (the IntegerOp case, its kind the
// record's arg) as vmfast::IntOpOfReals gives it; false for a divisor the handler would refuse or
// report. (Tests in order of how common each is, as in RealOpConst.)
[[gnu::always_inline]] inline bool RealOp(const VMFastInsn& rec, double x, double y, double& r) {
    const uint32_t op = rec.baseOp;
    if (op == kFastAdd) {
        r = x + y;
        return true;
    }
    if (op == kFastSub) {
        r = x - y;
        return true;
    }
    if (op == kFastMul) {
        r = x * y;
        return true;
    }
    if (op == kFastMod) {
        if (!(std::fabs(y) >= 1e-10)) return false;
        r = vmfast::FastFmod(x, y);
        return true;
    }
    if (op == kFastDiv) {
        if (y == 0) return false;  // a zero divisor stays with the handler, whatever it makes of it
        r = x / y;
        return true;
    }
    if (op == kFastIntegerOp) return vmfast::IntOpOfReals(rec.arg, x, y, r);
    return false;
}

// RealOp with the int32 constant of a sequence as the right operand.
// (Tests in order of how common each is, not a switch: a counter's step and a remainder cost a
// compare each instead of a table jump.)
[[gnu::always_inline]] inline bool RealOpConst(const VMFastInsn& rec, double x, int32_t k, double& r) {
    const uint32_t op = rec.baseOp;
    if (op == kFastAdd) {
        r = x + double(k);
        return true;
    }
    if (op == kFastMod) {
        if (k == 0) return false;  // the only int32 the divisor check refuses
        r = vmfast::FastFmodByInt(x, k);
        return true;
    }
    if (op == kFastSub) {
        r = x - double(k);
        return true;
    }
    if (op == kFastMul) {
        r = x * double(k);
        return true;
    }
    // (The opaque copy keeps the compiler from turning the five tests into a table jump.)
    uint32_t rare = op;
    __asm__("" : "+r"(rare));
    if (rare == kFastDiv) {
        if (k == 0) return false;
        r = x / double(k);
        return true;
    }
    if (rare == kFastIntegerOp) return vmfast::IntOpOfInt64s(rec.arg, vmfast::TruncReal64(x), k, r);
    return false;
}

// The typed comparison of a set record on two reals (its `arg`: the kind's mask, see
// vmfast::kCompareMasks); false for a NaN difference (general rules). A NaN lands in row 0, which
// a number reaches only under a negative tolerance: that rare row goes to the handler as well.
[[gnu::always_inline]] inline bool RealCompare(const VMFastInsn& set, double x, double y, bool& r) {
    const double d = x - y;
    const double e = g_MathEpsilon;
    const uint32_t row = uint32_t(d >= -e) | (uint32_t(d <= e) << 1);
    if (row == 0) [[unlikely]]
        return false;
    r = (uint32_t(set.arg) >> row) & 1;
    return true;
}

// A cell holding a real with clear flags (kind and flags words both 0) takes the new number alone.
static_assert(VALUE_REAL == 0 && offsetof(RValue, kind) == offsetof(RValue, flags) + 4);
[[gnu::always_inline]] inline void SetLocalReal(RValue* cell, double d) {
    uint64_t flagsAndKind;
    std::memcpy(&flagsAndKind, &cell->flags, 8);
    if (flagsAndKind != 0) [[unlikely]] {
        if (RValue_IsRefKind(cell->kind)) RValue_Free(cell);
        cell->flags = 0;
        cell->kind = VALUE_REAL;
    }
    cell->val = d;
}

// The value a constant's push and conv.i.v (a real) or conv.b.v (`aux` 1: a bool) make.
[[gnu::always_inline]] inline RValue ConstantValue(const VMFastInsn& constant) {
    RValue v;
    v.val = constant.aux ? (constant.arg != 0 ? 1.0 : 0.0) : double(constant.arg);
    v.flags = 0;
    v.kind = constant.aux ? VALUE_BOOL : VALUE_REAL;
    return v;
}

// The local store of a number where it writes the cell directly; false, with nothing done, where
// vmfast::LocalStoreCell has no cell.
[[gnu::always_inline]] inline bool StoreLocalReal(VMContext* c, vmfast::LocalCacheIds current, int32_t id, double d) {
    RValue* cell = vmfast::LocalStoreCell(c, current, id);
    if (!cell) return false;
    SetLocalReal(cell, d);
    return true;
}

[[gnu::always_inline]] inline void StoreReal(uint8_t* at, double d) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    VM_StoreValue(at, v);
}

// Pushes `x op constant` for the sequences that read x from a local or an argument: an int32 for a
// compare, a real otherwise. False: the operands are not this case's, nothing is pushed.
[[gnu::always_inline]] inline bool PushConstOpResult(const VMFastInsn* op, double x, int32_t constant, uint8_t*& sp) {
    if (op->baseOp == kFastSet) {
        bool r;
        if (!RealCompare(*op, x, double(constant), r)) return false;
        sp -= 4;
        VM_Store<int32_t>(sp, r ? 1 : 0);
    } else {
        double r;
        if (!RealOpConst(*op, x, constant, r)) return false;
        sp -= 16;
        StoreReal(sp, r);
    }
    return true;
}

// Whether a call may skip the general entry's hooks: no call tracing, debugger or profiler.
[[gnu::always_inline]] inline bool PlainCallsOnly() {
    return (uintptr_t(VMTraceCalls) | reinterpret_cast<uintptr_t>(g_VMDebuggerHooks.exists) |
            reinterpret_cast<uintptr_t>(g_VMDebuggerHooks.profilerPush)) == 0;
}

// Resolves a call site's callee into its cache when the inline call can enter it (never while a
// hook is set: a site filled is entered without asking, see VM_DebuggerHooksChanged): prepared code
// starting at an instruction, no constructor, at most kMaxInlinePadding arguments declared beyond
// the `n` passed, and for a function value (`value`) neither an arguments object nor a locals
// struct that outlives the call. False leaves the site as it was: the call goes to its handler.
constexpr int32_t kMaxInlinePadding = 64;
[[gnu::noinline]] bool FillCallSite(CallSiteCache& site, CScript* script, int32_t n, bool value) {
    if (!PlainCallsOnly()) return false;
    CCode* callee = script ? script->m_code : nullptr;
    VMBuffer* buffer = callee ? callee->m_buffer : nullptr;
    if (!buffer || !buffer->m_preparedFast || !buffer->m_code || callee->m_argumentCount - n > kMaxInlinePadding ||
        (callee->m_flags & kCodeFlagConstructor))
        return false;
    // A script call into code whose struct could only reach a closure made through a function
    // value makes none: it would be empty with no scope link (see m_localsForCallsOnly).
    const bool makesLocals = !((callee->m_flags & kCodeFlagNoLocals) || buffer->m_localsUnused ||
                               (!value && buffer->m_localsForCallsOnly));
    if (value && ((callee->m_flags & kCodeFlagArgumentsObject) ||
                  (makesLocals && (callee->m_flags & kCodeFlagLocalsOutlive))))
        return false;
    const int32_t start = callee->m_startOffset;
    if (start < 0 || start >= buffer->m_size || (start & 3) != 0 || buffer->m_offsetMap[start >> 2] < 0) return false;
    const int32_t startIndex = buffer->m_offsetMap[start >> 2];
    site = CallSiteCache{script, callee, buffer, startIndex, makesLocals};
    site.missing = uint16_t(callee->m_argumentCount > n ? callee->m_argumentCount - n : 0);
    return true;
}

// A call of `n` arguments at `sp` to code declaring `missing` more: the passed ones become the
// first slots of a run ending where the caller's pushes ended, the rest undefined (as the general
// entry pads them). The room below `sp` was checked. Returns the run's first slot.
[[gnu::noinline]] uint8_t* PadArguments(uint8_t* sp, int32_t n, int32_t missing) {
    uint8_t* args = sp - 16 * int64_t(missing);
    if (n > 0) std::memmove(args, sp, size_t(n) * 16);
    for (int32_t i = n; i < n + missing; ++i) VM_StoreUndefined(args + 16 * i);
    return args;
}

// The locals struct of a function value's call into code that has one (`site.makesLocals`), as
// the general call makes it: of the run's slot count, linked to the function's scope; taken from
// those the code keeps when its code only reads and writes locals by name (VM_EnterCallLocals).
// The context's locals from then on.
[[gnu::noinline]] void MethodCallLocals(VMContext* context, const CallSiteCache& site, const CScriptRef* fn) {
    if (site.buffer->m_localsPrivate) {
        vmfast::EnterCallLocals(context, site.code, VMLocalsSlotCount);
    } else {
        context->locals = NewLocalsObject(VMLocalsSlotCount, site.code->m_localsCount);
        context->localsSupplied = 0;
    }
    KQObjectBase* locals = context->locals;
    if (locals && RValue_Kind(&fn->m_scope) == VALUE_OBJECT) locals->SetOuterScope(fn->m_scope.pObj);
}

// Behind the two entries of a function value's call site, one table shared by every such site,
// by script and argument count: a site meeting more scripts than it holds (a loop calling
// listeners bound to scripts of several kinds) finds its further callees here instead of
// resolving one again on every call. An entry holds under the same rule as a site's (the epoch).
struct SharedValueCallee {
    uint64_t epoch = 0;
    CallSiteCache site;
    int32_t n = -1;  // the argument count it was resolved for (the padding depends on it)
};
constexpr uint32_t kSharedValueCallees = 256;
SharedValueCallee g_SharedValueCallees[kSharedValueCallees];

// The shared table's entry for `script` called with `n` arguments.
[[gnu::always_inline]] inline SharedValueCallee& SharedValueCalleeOf(const CScript* script, int32_t n) {
    const uintptr_t key = reinterpret_cast<uintptr_t>(script);
    return g_SharedValueCallees[((key >> 4) ^ (key >> 12) ^ (uint32_t(n) * 0x9E37u)) & (kSharedValueCallees - 1)];
}

// A function value's call site entry for `script` when neither entry holds it: an entry not
// filled in this epoch is filled, the first before the second; once both hold callees, they keep
// them and the shared table holds the others (a site whose callee changes each call resolves
// none again). Null: the call goes to its handler.
[[gnu::noinline]] const CallSiteCache* RefillValueCallSite(const VMFastInsn* in, CScript* script, int32_t n) {
    const uint64_t epoch = g_VMCodeEpoch;
    CallSites& sites = in->calls;
    if (sites.epoch != epoch) {
        if (!FillCallSite(sites.entry[0], script, n, true)) return nullptr;
        sites.epoch = epoch;
        sites.entry[1].script = nullptr;
        return &sites.entry[0];
    }
    if (!sites.entry[1].script) return FillCallSite(sites.entry[1], script, n, true) ? &sites.entry[1] : nullptr;
    SharedValueCallee& shared = SharedValueCalleeOf(script, n);
    if (shared.epoch == epoch && shared.site.script == script && shared.n == n) return &shared.site;
    if (!FillCallSite(shared.site, script, n, true)) return nullptr;
    shared.epoch = epoch;
    shared.n = n;
    return &shared.site;
}

// The entry holding `script`'s callee for a function value's call of `n` arguments at record
// `in`: one of the record's two, else the shared table's (see RefillValueCallSite). The entry is
// read before any other call site is resolved. (A null script matches no entry: the first is
// filled whenever the epoch is set, the second tested for one.)
[[gnu::always_inline]] inline const CallSiteCache* ValueCallSite(const VMFastInsn* in, CScript* script, int32_t n) {
    const uint64_t epoch = g_VMCodeEpoch;
    const CallSites& sites = in->calls;
    if (sites.epoch == epoch) [[likely]] {
        if (sites.entry[0].script == script) [[likely]]
            return &sites.entry[0];
        if (script && sites.entry[1].script == script) return &sites.entry[1];
        // Both entries hold callees (the first is filled before the second): the shared table's
        // entry, when it holds this one, without the call.
        if (sites.entry[1].script) {
            const SharedValueCallee& shared = SharedValueCalleeOf(script, n);
            if (shared.epoch == epoch && shared.site.script == script && shared.n == n) return &shared.site;
        }
    }
    return RefillValueCallSite(in, script, n);
}

// The ordinal of the running code's record `rec` (the context's records are the running code's
// whenever a case runs: the loop keeps no copy of their address, branch targets being offsets
// from the branch's own record).
[[gnu::always_inline]] inline int32_t RecordIndex(const VMContext* context, const VMFastInsn* rec) {
    return int32_t(rec - context->fastCode);
}

// Growing an array may raise (out of memory): the position, the program counter and the
// handler index must then name the store `insn`, as they do for its handler. The lambdas that
// call it are inlined into the growth path: a call would take the address of the loop's values
// and keep them in memory.
#define TARVEX_INLINE __attribute__((always_inline))
inline void NamePosition(VMContext* context, const VMFastInsn* insn) {
    context->currentPosition = insn->pos;
    context->pc = insn->next;
    context->handlerIndex = RecordIndex(context, insn) + 1;
}

uint8_t* RunFastInstructions(VMContext* context, uint8_t* sp) {
    // One dispatch jump per case (computed goto), generated with VMFastOp from the case tables.
    static const void* const kCases[] = {
#define TARVEX_X(name, pattern, condition, arg) &&case##name,
        TARVEX_VM_FAST_SINGLES(TARVEX_X) TARVEX_VM_FAST_FUSED(TARVEX_X)
#undef TARVEX_X
    };
    // Entries into the middle of a case. These are the only jumps from one case into another
    // (TARVEX_ENTER names them); each serves cases that often run back to back, so the second
    // starts with what the first already knows instead of reading it again.
    //   enterLocalConstOpStoreWithRoom (LocalConstOpStore) past its test of the stack's room, from
    //     LocalConstOpStore itself (one step after another), which made the same test with the
    //     stack pointer as it is; `cacheCurrent` the local cache's state (nothing freed a cell).
    //   enterLocalsCompareBranch (LocalsCompareBranch): from LocalConstOpStore, which takes a
    //     loop's closing branch itself when the loop test is next (TARVEX_STORE_LOCAL_STEP);
    //     `cacheCurrent` as above; enterLocalsCompareBranchLeftWithRoom past the test of the
    //     stack's room, with `localValue` the counter just stored.
    //   enterMethod: the frame of a bound method, from CallValue (`method`).
    //   realOnTop: a maths builtin's real result (`realResult`) in its slot, from CallMath, which
    //     the records after it take on from the register.
    //   casePushMember, casePopMember: from PushSelfBuiltin and PopSelfBuiltin when self is a
    //     struct (no builtins: a member of the builtin's id), whose records are of those cases' form
    //     (self, no index; the arg the variable id the member cases take from their operand). One
    //     copy of the member paths: a copy in each of the two cases took registers the hot cases'
    //     values then lost.
#define TARVEX_ENTER(entry) goto entry
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == kFastOpCount);
    RValue returned;  // the value a return case hands back to the caller
    // A bound method's entry from CallValue (see enterMethod).
    struct MethodEntry {
        const VMFastInsn* call;     // the call record
        const CallSiteCache* site;  // its entry holding the callee
        uint8_t* args;
        KQObjectBase* self;
        const CScriptRef* fn;  // the function value (its scope links the callee's locals)
    } method{};
    // The stack's valid range, held in memory on purpose (its address handed to an empty asm
    // statement): each check reads it as an operand at no extra instruction, and the registers
    // that must survive calls (six) go to the values the cases use most: the context, the stack
    // pointer, the record, the records and the local cache's state. (Left to the
    // register allocator, the range took two of them and the others were spilled in turn as cases
    // were added.)
    struct {
        const uint8_t* low;
        uintptr_t span;
    } range;
    __asm__("" : : "r"(&range));
    const uint8_t*& low = range.low;
    uintptr_t& span = range.span;
    for (;;) {
        if (!context->fastCode) return RunInstructions<false>(context, sp);
        ReadStackBounds(context, low, span);
        // The record to run next. Each dispatch makes it the running record `in`, and no case
        // reads it before it has written it (each works out the next record from `in`, a branch
        // from `code`): only `in` is held from case to case, and no register goes to a second
        // name for the same record. (Built with TARVEX_VERIFY_RECORD_STEP defined, each dispatch
        // spoils it, so a case reading it first fails.)
        const VMFastInsn* ahead = context->fastCode + context->handlerIndex;
        const VMFastInsn* in;
        double realResult;              // see realOnTop
        const CallSiteCache* callSite;  // see enterScriptFrame
        int32_t callCount;
        double localValue;  // see enterLocalsCompareBranchLeftWithRoom
        // The local cache's state (vmfast::LocalCacheCurrent's answer) as the cases last read it,
        // or null before the first read: held from case to case, since only a handler, a frame
        // pushed or popped (another locals struct, a released one) or a freed property cell can
        // change it, and no inline case frees a cell. Renewed after each of the others (below);
        // an answer that went from a miss for every id to the cache in the meantime (a handler
        // filled it) is still sound, as every miss looks the cell up in full.
        vmfast::LocalCacheIds cacheCurrent = nullptr;
        if (context->pc >= context->codeSize) goto leave;

#define TARVEX_CACHE() (cacheCurrent ? cacheCurrent : (cacheCurrent = vmfast::LocalCacheCurrent(context)))
#define TARVEX_DISPATCH()             \
    do {                              \
        in = ahead;                   \
        TARVEX_FORGET_AHEAD();        \
        goto* kCases[in->op];         \
    } while (0)
// The dispatch where `in` names the record before the one `ahead` names (the last one run).
// (Built with TARVEX_VERIFY_RECORD_STEP defined, a step from a record that is not the one before
// `ahead` stops the program: the check that every step site keeps `in` and `ahead` together.)
#ifdef TARVEX_VERIFY_RECORD_STEP
#define TARVEX_CHECK_STEP() (in + 1 == ahead ? void() : __builtin_trap())
#define TARVEX_FORGET_AHEAD() (ahead = reinterpret_cast<const VMFastInsn*>(uintptr_t(0xDEAD0000)))
#else
#define TARVEX_CHECK_STEP() void()
#define TARVEX_FORGET_AHEAD() void()
#endif
#define TARVEX_DISPATCH_STEP()        \
    do {                              \
        TARVEX_CHECK_STEP();          \
        in = ahead;                   \
        TARVEX_FORGET_AHEAD();        \
        goto* kCases[in->op];         \
    } while (0)
// An inline case done (`in` the record it ran): the next record, once the stack is checked.
#define TARVEX_NEXT()                                            \
    do {                                                         \
        ahead = in + 1;                                          \
        if (uintptr_t(sp - low) > span) [[unlikely]] goto outOfRange; \
        TARVEX_DISPATCH();                                       \
    } while (0)

// TARVEX_NEXT where `in` still names the record run (the case moved neither), and
// TARVEX_CONTINUE where `in` names the last record run and `ahead` the one after it (moved
// together): the next record is `in`'s neighbour.
#define TARVEX_NEXT_STEP()                                       \
    do {                                                         \
        ahead = in + 1;                                          \
        TARVEX_CONTINUE_STEP();                                  \
    } while (0)
#define TARVEX_CONTINUE_STEP()                                   \
    do {                                                         \
        if (uintptr_t(sp - low) > span) [[unlikely]] goto outOfRange; \
        TARVEX_DISPATCH_STEP();                                  \
    } while (0)

// Whether the running frame holds `n` bytes of values: a case that consumes values it was not
// given leaves them to the handler, which raises the underflow before touching the frame.
#define TARVEX_HOLDS(n) VM_StackHolds(context, sp, (n))
// A sequence's case that does not apply: the first instruction's own case runs it alone.
#define TARVEX_BASE() goto* kCases[in->baseOp]
// After a handler (or a builtin) ran with the state the general case stores: the stack checked
// (grown, or its bounds read again), an unwind taken over, and the loop going on where the
// context now stands, in code that may have changed.
#define TARVEX_AFTER_HANDLER()                                                      \
    do {                                                                            \
        cacheCurrent = nullptr;                                                     \
        sp = CheckStackAfterHandler(context, sp, low, span);                 \
        if (g_VMUnwindState.pending) [[unlikely]] {                                 \
            uint8_t* resumed = ResumeUnwind(context);                               \
            if (!resumed) return sp;                                                \
            sp = resumed;                                                           \
        }                                                                           \
        if (!context->fastCode) [[unlikely]]                                        \
            return RunInstructions<false>(context, sp);                             \
        if (context->pc >= context->codeSize) goto leave;                           \
        ahead = context->fastCode + context->handlerIndex;                          \
        TARVEX_DISPATCH();                                                          \
    } while (0)
// A sequence done: `ahead` and `in` name the record after it and the last one run.
#define TARVEX_CONTINUE()                                        \
    do {                                                         \
        if (uintptr_t(sp - low) > span) [[unlikely]] goto outOfRange; \
        TARVEX_DISPATCH();                                       \
    } while (0)
// Likewise after a sequence whose stack-consuming instruction is not its last: a stack left out
// of range is reported at `consumer`, where the handlers find it.
#define TARVEX_CONTINUE_AT(consumer)                             \
    do {                                                         \
        if (uintptr_t(sp - low) > span) [[unlikely]] {           \
            in = (consumer);                                     \
            goto outOfRange;                                     \
        }                                                        \
        TARVEX_DISPATCH();                                       \
    } while (0)

// A return made inline: `returned` (the value on top, its slot the handler's if the return is
// not made here) goes back to the caller. Each return case has its own copy, so the jump to
// the caller's next case is predicted per case.
#define TARVEX_RETURN()                                                                                 \
    do {                                                                                                \
        VMFrame* callerFrame;                                                                           \
        VMFrame* frame;                                                                                 \
        if (context->callDepth <= 0) {                                                                  \
            /* the run's own code returns: the run ends with the value on top, as the handler */        \
            /* ends it (every call through JS_Call is a run of its own) */                              \
            context->currentPosition = in->pos;                                                         \
            VM_EndRun(context);                                                                         \
            return sp;                                                                                  \
        }                                                                                               \
        /* (with blocks may be left open below: the handler's return frees their lists) */              \
        if (!(frame = vmframe::PoppableFrame(context, callerFrame)) || context->withState) [[unlikely]] \
            goto caseGeneric;                                                                           \
        vmframe::ResumePoint resume;                                                                    \
        /* a frame of the call cases was pushed with no profiler to tell (see FillCallSite) */          \
        if (frame->resumeIndex >= 0) [[likely]] {                                                       \
            --context->callDepth;                                                                       \
            sp = vmframe::PopCallFrame(context, frame, callerFrame, resume);                            \
        } else {                                                                                        \
            if (g_VMDebuggerHooks.profilerPop) goto caseGeneric;                                        \
            --context->callDepth;                                                                       \
            sp = vmframe::PopFrame<true>(context, frame, callerFrame, resume);                          \
            vmframe::HandBack(returned, resume.constructed);                                            \
        }                                                                                               \
        cacheCurrent = nullptr;                                                                         \
        TARVEX_HAND_BACK();                                                                             \
    } while (0)
// `returned` goes where the caller's pushes for the call began (`sp`), unless the caller's next
// instruction drops it at once (popz.v of a set value): then it is only released, as the drop
// would. `code` and `ahead` are the caller's resume point (`resume`); a return to the
// end of the caller's code lands on its end record, which leaves.
#define TARVEX_HAND_BACK()                                                                           \
    do {                                                                                             \
        if (!resume.fast) [[unlikely]] {                                                             \
            sp -= 16;                                                                                \
            VM_StoreValue(sp, returned);                                                             \
            context->pc = resume.pc;                                                                 \
            context->handlerIndex = resume.index;                                                                    \
            return RunInstructions<false>(context, sp);                                              \
        }                                                                                            \
        ahead = resume.fast + resume.index;                                                          \
        if (ahead->baseOp == kFastPopzValue && RValue_Kind(&returned) != VALUE_UNSET) {         \
            RValue_Free(&returned);                                                                  \
            in = ahead;                                                                       \
            ++ahead;                                                                                 \
            TARVEX_CONTINUE();                                                                       \
        }                                                                                            \
        sp -= 16;                                                                                    \
        VM_StoreValue(sp, returned);                                                                 \
        TARVEX_CONTINUE();                                                                           \
    } while (0)

        TARVEX_DISPATCH();

// The store of a four-record sequence's real result `r` into the local of its last record (a
// pop.v.v local; `current` the local cache's state), then the next record: a loop's closing branch
// is taken here, counted as its case counts, and a condition on two locals at its target runs next
// with the cache state known (the store freed no cell: the cell held no array or struct). (Every
// case using it has tested the stack's room with the stack pointer as it is.)
#define TARVEX_STORE_LOCAL_STEP(current, r)                                    \
    do {                                                                       \
        const int32_t storedId = in[3].arg;                                    \
        if (!StoreLocalReal(context, (current), storedId, (r))) TARVEX_BASE(); \
        TARVEX_LOCAL_STORED_STEP_ELSE(current, r, storedId, {});               \
    } while (0)
// The same once the real `r` is in local `storedId`, running `otherwise` (`in` the store's record,
// `ahead` the next) first when no b comes next.
#define TARVEX_LOCAL_STORED_STEP_ELSE(current, r, storedId, otherwise)               \
    do {                                                                             \
        in += 3;                                                                     \
        ahead = in + 1;                                                              \
        if (ahead->op != kFastBranch) otherwise else if (!vmfast::BranchPumpDue()) { \
                vmfast::CountInlineBranch();                                         \
                ahead += ahead->arg;                                                 \
                if (ahead->op == kFastLocalsCompareBranch) {                         \
                    in = ahead;                                                      \
                    cacheCurrent = (current);                                        \
                    /* the local just stored compared ("i < n"): its value is r */   \
                    if (in->arg == storedId) {                                       \
                        localValue = (r);                                            \
                        TARVEX_ENTER(enterLocalsCompareBranchLeftWithRoom);          \
                    }                                                                \
                    TARVEX_ENTER(enterLocalsCompareBranch);                          \
                }                                                                    \
            }                                                                        \
        TARVEX_DISPATCH();                                                           \
    } while (0)

// A conditional branch's next record as a real branch: a conditional move would make every later
// record wait for the compared values (a remainder, say) instead of running on the prediction.
// (The empty volatile statement keeps the compiler from turning the branch into that move.)
#define TARVEX_BRANCH_INDEX(taken, branch)          \
    do {                                            \
        if (taken) {                                \
            __asm__ volatile("");                   \
            ahead = (branch) + (branch)->arg;       \
        } else {                                    \
            ahead = (branch) + 1;                   \
        }                                           \
    } while (0)

    caseConstOp: {
        const VMFastInsn* op = in + 1;
        if (!TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp)) TARVEX_BASE();
        const double x = VM_Load<double>(sp);
        if (op->baseOp == kFastSet) {
            bool r;
            if (!RealCompare(*op, x, double(in->aux), r)) TARVEX_BASE();
            sp += 12;
            in = op;
            ahead = in + 1;
            VM_Store<int32_t>(sp, r ? 1 : 0);
            TARVEX_CONTINUE_STEP();
        } else {
            double r;
            if (!RealOpConst(*op, x, in->aux, r)) TARVEX_BASE();
            StoreReal(sp, r);
        }
        in = op;
        ahead = in + 1;
        TARVEX_CONTINUE_STEP();
    }
    caseArgConstOp: {
        double x;
        if (uintptr_t(sp - low) < 32 || !ArgumentReal(context, uint32_t(in->arg), x)) TARVEX_BASE();
        const VMFastInsn* op = in + 2;
        if (!PushConstOpResult(op, x, in->aux, sp)) TARVEX_BASE();
        vmfast::NoteValueRead();  // as the argument read leaves it
        in = op;
        ahead = in + 1;
        TARVEX_DISPATCH();  // one push into the room checked above: the stack stays in range
    }
    caseOpStore: {
        vmfast::RealPair p;
        double r;
        if (!vmfast::ReadRealPair(context, in->word, sp, p) || !RealOp(*in, p.x, p.y, r)) {
            // s = s + t of two strings, s the local stored into: t appended where s lies.
            if (in->baseOp != kFastAdd) TARVEX_BASE();
            if (vmfast::AppendToLocalText(context, TARVEX_CACHE(), in->word, in[1].arg, sp)) {
                sp += 32;
                ahead = in + 2;
                TARVEX_CONTINUE_AT(in);
            }
            // Any other two strings: joined as caseAdd joins them, then the store's own case.
            if (!VM_AddStrings(in->word, sp, context)) TARVEX_BASE();
            TARVEX_NEXT_STEP();
        }
        if (!StoreLocalReal(context, TARVEX_CACHE(), in[1].arg, r)) TARVEX_BASE();
        sp += p.consumed;
        ahead = in + 2;
        TARVEX_CONTINUE_AT(in);
    }
    caseLocalConstOpStore:
        (void)TARVEX_CACHE();
        if (uintptr_t(sp - low) < 32) TARVEX_BASE();
    enterLocalConstOpStoreWithRoom: {
        double r;
        const vmfast::LocalCacheIds current = cacheCurrent;
        RValue* cell = vmfast::LocalCell(context, current, in->arg);
        if (!cell || !IsRealCell(cell) || !RealOpConst(in[2], cell->val, in->aux, r)) TARVEX_BASE();
        // x = x op k (a counter's step): while the running struct has cells a store may write, the
        // store's cell is the one just read (the cell StoreLocalReal finds by the same key).
        if (const int32_t id = in->arg; in[3].arg == id && current != &vmfast::kNoLocals) [[likely]] {
            SetLocalReal(cell, r);
            // No b after it: another local's step ("t += 1; x += 2") runs here, the stack's room
            // and the cache state as they were (nothing pushed, nothing freed).
            TARVEX_LOCAL_STORED_STEP_ELSE(current, r, id, {
                if (ahead->op == kFastLocalConstOpStore) {
                    in = ahead;
                    TARVEX_ENTER(enterLocalConstOpStoreWithRoom);
                }
            });
        }
        TARVEX_STORE_LOCAL_STEP(current, r);
    }
    casePushString: {
        // The constant's shared record with a reference added, as the push instruction pushes it.
        RefString* k = Code_StringRef(in->arg);
        if (!k) goto caseGeneric;
        sp -= 8;
        VM_Store(sp, k);
        TARVEX_NEXT_STEP();
    }
    caseStringConstCompare: {
        // A string value below compared with the constant, as the typed compare compares two
        // strings (their bytes, no tolerance): the value released, the int32 result in its place.
        // Any other value takes the instructions' way (numbers read from the text, errors).
        if (!TARVEX_HOLDS(16) || (VM_Load<uint32_t>(sp + 12) & kKindMask) != VALUE_STRING) TARVEX_BASE();
        const RefString* k = Code_StringPeek(in->arg);
        if (!k) TARVEX_BASE();
        RValue left = VM_LoadValue(sp);
        const RefString* l = left.pRefString;
        const char* lt = l && l->m_pText ? l->m_pText : "";
        const char* kt = k->m_pText ? k->m_pText : "";
        // (Texts that differ in their first byte are ordered by it, as strcmp orders them.)
        const int c = l == k ? 0 : lt[0] != kt[0] ? int(uint8_t(lt[0])) - int(uint8_t(kt[0])) : std::strcmp(lt, kt);
        const bool r = vmfast::ApplyCompareKind(uint32_t(in->aux), c < 0 ? -1.0 : c > 0 ? 1.0 : 0.0, 0);
        RValue_Free(&left);
        sp += 12;
        VM_Store<int32_t>(sp, r ? 1 : 0);
        ++in;
        ahead = in + 1;
        TARVEX_CONTINUE_STEP();
    }
    caseConstValue: {
        // A constant pushed and made a value at once: the real (conv.i.v) or bool (conv.b.v, aux 1).
        if (uintptr_t(sp - low) < 64) TARVEX_BASE();
        sp -= 16;
        VM_StoreValue(sp, ConstantValue(*in));
        ++in;
        ahead = in + 1;
        // A second constant and a local pushed next ("f(x, k)", "clamp(x, 0, k)": the arguments
        // of a builtin call, its first one last) are pushed here as their own cases push them,
        // into the room checked above.
        if (ahead->op == kFastConstValue) {
            sp -= 16;
            VM_StoreValue(sp, ConstantValue(*ahead));
            in = ahead + 1;
            ahead = in + 1;
        }
        if (ahead->op == kFastPushLocal && vmfast::PushLocalIn(context, TARVEX_CACHE(), ahead->arg, sp)) {
            in = ahead;
            ++ahead;
        }
        TARVEX_DISPATCH();  // at most three pushes into the room checked above: the stack stays in range
    }
    caseLocalsCompareBranch:
        (void)TARVEX_CACHE();
    enterLocalsCompareBranch:
        if (!LocalReal(context, cacheCurrent, in->arg, localValue)) {
            // Two string locals ("word < prev"): compared in place, no reference taken.
            bool r;
            if (vmfast::BranchPumpDue() ||
                !vmfast::CompareStringCells(in[2].word, vmfast::LocalCell(context, cacheCurrent, in->arg),
                                            vmfast::LocalCell(context, cacheCurrent, in->aux), r))
                TARVEX_BASE();
            vmfast::CountInlineBranch();
            const VMFastInsn* branch = in + 3;
            in = branch;
            TARVEX_BRANCH_INDEX(r == (branch->baseOp == kFastBranchTrue), branch);
            TARVEX_CONTINUE_AT(branch - 1);
        }
        if (uintptr_t(sp - low) < 32) TARVEX_BASE();
    enterLocalsCompareBranchLeftWithRoom: {
        // `localValue`: the first local's real (read above, or the value the case before stored).
        double y;
        bool r;
        if (vmfast::BranchPumpDue() || !LocalReal(context, cacheCurrent, in->aux, y) ||
            !RealCompare(in[2], localValue, y, r))
            TARVEX_BASE();
        vmfast::CountInlineBranch();
        const VMFastInsn* branch = in + 3;
        in = branch;
        TARVEX_BRANCH_INDEX(r == (branch->baseOp == kFastBranchTrue), branch);
        TARVEX_DISPATCH();
    }
    realOnTop: {
        // A case's real result `realResult`, whose slot is at sp (`in` is the case's last record,
        // `ahead` the next). The records after it that take that value as it is run here with it
        // in a register, their effects in order: a local store, an add, sub, mul or integer
        // operation of two values (it on top; any operation when a local store follows), an
        // operation or comparison with a constant on its right (it below). Anything else (or any
        // operand not of these forms) finds the value in its slot.
        // Worked on in place: a copy of it, given a stack slot of its own, cost each case entering
        // here a store and a load.
        double& r = realResult;
        for (;;) {
            const VMFastInsn* next = in + 1;  // `ahead`: every entry and step keeps them so
            const uint32_t op = next->op;
            if (op == kFastPopLocal) {
                if (!StoreLocalReal(context, TARVEX_CACHE(), next->arg, r)) break;
                sp += 16;  // the slot the value would have been popped from: in range
                in = next;
                ahead = in + 1;
                TARVEX_DISPATCH();
            }
            if (op == kFastOpStore) {
                // an operation of the value below and it, stored into a local (see caseOpStore)
                const uint32_t w = next->word;
                double v;
                if ((w & 0xF00u) != 0 || vm::WordType1(w) != 5 || vm::WordType2(w) != 5 || !TARVEX_HOLDS(32) ||
                    !vmfast::IsRealSlot(sp + 16) || !RealOp(*next, VM_Load<double>(sp + 16), r, v) ||
                    !StoreLocalReal(context, TARVEX_CACHE(), next[1].arg, v))
                    break;
                sp += 32;  // the two slots the frame held: in range
                in = next + 1;
                ahead = in + 1;
                TARVEX_DISPATCH();
            }
            if (op == kFastAdd || op == kFastSub || op == kFastMul) {
                if (!next->arg || !TARVEX_HOLDS(32) || !vmfast::IsRealSlot(sp + 16)) break;  // arg: two values
                const double below = VM_Load<double>(sp + 16);
                r = op == kFastAdd ? below + r : op == kFastSub ? below - r : below * r;
                sp += 16;
                in = next;
                ahead = in + 1;
                continue;
            }
            if (op == kFastConstOp) {
                double v;
                if (next[1].baseOp == kFastSet) {
                    // compared with a constant (see caseConstOp): the int32 truth in its slot
                    bool truth;
                    if (!RealCompare(next[1], r, double(next->aux), truth)) break;
                    sp += 12;
                    in = next + 1;
                    ahead = in + 1;
                    VM_Store<int32_t>(sp, truth ? 1 : 0);
                    TARVEX_CONTINUE();
                }
                if (!RealOpConst(next[1], r, next->aux, v)) break;
                r = v;
                in = next + 1;
                ahead = in + 1;
                continue;
            }
            if (op == kFastIntegerOp) {
                // an and, or, xor, shift or rem of the value below and it (see caseIntegerOp)
                const uint32_t w = next->word;
                double v;
                if ((w & 0xF00u) != 0 || vm::WordType1(w) != 5 || vm::WordType2(w) != 5 || !TARVEX_HOLDS(32) ||
                    !vmfast::IsRealSlot(sp + 16) || !vmfast::IntOpOfReals(next->arg, VM_Load<double>(sp + 16), r, v))
                    break;
                r = v;
                sp += 16;
                in = next;
                ahead = in + 1;
                continue;
            }
            break;
        }
        StoreReal(sp, r);
        TARVEX_DISPATCH();
    }

    casePushLocal:
        if (!vmfast::PushLocalIn(context, TARVEX_CACHE(), in->arg, sp)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopLocal:
        if (!vmfast::PopLocalValue(context, TARVEX_CACHE(), in->arg, sp)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopLocalTyped:
        if (!vmfast::PopLocalTyped(context, TARVEX_CACHE(), in->arg, in->word, sp)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    caseNegValue: {
        // A number's sign flipped (a bool's too, which stays a bool), as the handler does.
        if (!TARVEX_HOLDS(16)) goto caseGeneric;
        const uint32_t k = VM_Load<uint32_t>(sp + 12) & kKindMask;
        if (k != VALUE_REAL && k != VALUE_BOOL) goto caseGeneric;
        VM_Store<uint64_t>(sp, VM_Load<uint64_t>(sp) ^ 0x8000000000000000ull);
        TARVEX_NEXT_STEP();
    }
    casePushImm:
        sp -= 4;
        VM_Store<int32_t>(sp, in->arg);
        TARVEX_NEXT_STEP();
    casePush4:
        sp -= 4;
        VM_Store<int32_t>(sp, in->arg);
        TARVEX_NEXT_STEP();
    casePush8:
        sp -= 8;
        std::memcpy(sp, context->bytecodeBase + in->pos + 4, 8);
        TARVEX_NEXT_STEP();
    casePushArg:
        if (!vmfast::PushArgumentFast(context, in->word, uint32_t(in->arg), sp) &&
            !vmfast::PushIndexedArgumentFast(context, in->word, uint32_t(in->arg), sp)) {
            // argumentN[i] and an array argument out of line, with a copy of the stack pointer
            // (see PopLocalValue).
            uint8_t* moved = sp;
            if (!vmfast::PushArgumentRestFast(context, in->word, uint32_t(in->arg), moved)) goto caseGeneric;
            sp = moved;
        }
        TARVEX_NEXT_STEP();
    casePushLocalElement: {
        // (The operand's form was checked when the case was chosen: the record carries the key.)
        RValue value;
        if (!TARVEX_HOLDS(4) || !vmfast::ReadLocalElementIn<vmfast::TakeReadValue>(context, TARVEX_CACHE(), in->arg,
                                                                                  VM_Load<int32_t>(sp), value))
            goto caseGeneric;
        sp = sp + 4 - 16;
        VM_StoreValue(sp, value);
        TARVEX_NEXT_STEP();
    }
    casePopLocalElement: {
        const auto name = [&]() TARVEX_INLINE { NamePosition(context, in); };
        if (!TARVEX_HOLDS(20) ||
            !vmfast::StoreLocalElementMovedIn(context, TARVEX_CACHE(), in->arg, VM_Load<int32_t>(sp), VM_LoadValue(sp + 4),
                                              name))
            goto caseGeneric;
        sp += 20;
        TARVEX_NEXT_STEP();
    }
    casePushLocalElementReference:
        if (!vmfast::PushLocalElementReference(context, TARVEX_CACHE(), in->arg, in->aux != 0, sp))
            goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePushGlobalElementReference:
        if (!vmfast::PushGlobalElementReference(context, uint32_t(in->arg), in->member, sp)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePushAf:
        if (!vmfast::PushAfReference(context, sp)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopAf: {
        const auto name = [&]() TARVEX_INLINE { NamePosition(context, in); };
        if (!vmfast::PopAfReference(context, sp, name)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    }
    casePushSelfBuiltin: {
        // An instance builtin of self read through its real getter (a real, always): what the
        // general read pushes, with its bookkeeping.
        KQObjectBase* self = context->self;
        if (self && self->m_objectKind != OBJECT_KIND_INSTANCE) {
            // A struct's self (a constructor's, a method's) has no builtins: the member of that
            // id, read as any member of self is (the record is of PushMember's form).
            TARVEX_ENTER(casePushMember);
        }
        double value;
        if (!vmfast::ReadSelfBuiltin(self, in->arg, value)) goto caseGeneric;
        sp -= 16;
        StoreReal(sp, value);
        TARVEX_NEXT_STEP();
    }
    casePopSelfBuiltin: {
        // A number or bool stored into an instance builtin of self through its real setter: what
        // the general write's setter does with RValueToReal of the value (the setter raises
        // nothing and runs no script, so nothing is left to check after it).
        KQObjectBase* self = context->self;
        if (self && self->m_objectKind != OBJECT_KIND_INSTANCE) {
            // A struct's self: the member of that id, written (or made) as any member of self is
            // (the record is of PopMember's form).
            TARVEX_ENTER(casePopMember);
        }
        const uint32_t type2 = vm::WordType2(in->word);
        double value;
        uint32_t size;
        if (type2 == 5) {
            if (!TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp)) goto caseGeneric;
            value = VM_Load<double>(sp);
            size = 16;
        } else if (type2 == 0) {
            if (!TARVEX_HOLDS(8)) goto caseGeneric;
            value = VM_Load<double>(sp);
            size = 8;
        } else {
            if (!TARVEX_HOLDS(4)) goto caseGeneric;
            const int32_t n = VM_Load<int32_t>(sp);
            value = type2 == 2 ? double(n) : n != 0 ? 1.0 : 0.0;
            size = 4;
        }
        if (!vmfast::WriteSelfBuiltin(self, in->arg, value)) goto caseGeneric;
        sp += size;
        TARVEX_NEXT_STEP();
    }
    casePushMember:
        // (Chosen for push.v with no index and self or the stack top in the immediate.)
        if (!vmfast::PushMemberFast<true, true>(context, in->word, uint32_t(in->arg), sp, in->member))
            goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePushMemberElement:
        if (!vmfast::PushMemberElementFast(context, in->word, uint32_t(in->arg), sp, in->member)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopMember:
    casePopMemberTyped:
        // (Chosen for pops of type1 5, a type PopMemberFast takes, no index, self or the stack top.)
        if (!vmfast::PopMemberFast<true, true, true>(context, in->word, uint32_t(in->arg), sp, in->member))
            goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopArg: {
        // A number, bool or undefined stored into an argument the frame has over one of those:
        // the general write's copy into the argument's slot.
        const uint32_t type2 = vm::WordType2(in->word);
        RValue* const args = VMFrameArgs(context->frame);
        if (!TARVEX_HOLDS(vm::StackSlotSize(type2)) || uint32_t(in->arg) >= uint32_t(context->frame->argCount) ||
            !vmfast::IsPlainScalarKind(RValue_Kind(&args[in->arg])))
            goto caseGeneric;
        uint8_t* after = sp;
        RValue value;
        vmfast::TakeValue(type2, true, after, value);
        if (!vmfast::IsPlainScalarKind(RValue_Kind(&value))) goto caseGeneric;
        RValue_Copy(&args[in->arg], &value);
        vmfast::NoteValueWrite();
        sp = after;
        TARVEX_NEXT_STEP();
    }
    casePushArgumentCount:
        // The getter's real.
        sp -= 16;
        StoreReal(sp, double(context->frame->argCount));
        TARVEX_NEXT_STEP();
    casePushUndefined:
        sp -= 16;
        VM_StoreUndefined(sp);
        TARVEX_NEXT_STEP();
    caseBreakStaticOk: {
        // Whether the running code's static struct holds its initialised marker (the int32 the
        // break pushes), once the struct is made.
        const KQObjectBase* statics = context->code ? context->code->m_static : nullptr;
        if (!statics) goto caseGeneric;
        const bool marked = statics->m_propertyMap && statics->m_propertyMap->FindValue(kStaticInitMarkerId);
        sp -= 4;
        VM_Store<int32_t>(sp, marked ? 1 : 0);
        TARVEX_NEXT_STEP();
    }
    casePushStatic:
        if (!vmfast::PushStaticFast(context, uint32_t(in->arg), sp, in->member)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopStatic:
        if (!vmfast::PopStaticFast(context, in->word, uint32_t(in->arg), sp, in->member)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePushGlobal:
        if (!vmfast::PushGlobalFast(uint32_t(in->arg), sp, in->member, true)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePushGlobalElement:
        if (!vmfast::PushGlobalElementFast(context, uint32_t(in->arg), sp, in->member)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopGlobalElement: {
        const auto name = [&]() TARVEX_INLINE { NamePosition(context, in); };
        if (!vmfast::PopGlobalElementFast(context, uint32_t(in->arg), sp, in->member, name)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    }
    casePushGlobalDirect:
        if (!vmfast::PushGlobalFast(uint32_t(in->arg), sp, in->member, false)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopGlobal:
        if (!vmfast::PopGlobalFast(context, uint32_t(in->arg), sp, in->member)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    caseDupValue: {
        if (!TARVEX_HOLDS(16)) goto caseGeneric;
        const RValue v = VM_LoadValue(sp);
        RValue_TakeReference(v.kind, v.ptr);
        sp -= 16;
        VM_StoreValue(sp, v);
        TARVEX_NEXT_STEP();
    }
    casePopzValue: {
        if (!TARVEX_HOLDS(16)) goto caseGeneric;
        RValue v = VM_LoadValue(sp);
        if (RValue_Kind(&v) == VALUE_UNSET) goto caseGeneric;  // the handler raises
        RValue_Free(&v);
        sp += 16;
        TARVEX_NEXT_STEP();
    }
    caseConvIntVar: {
        if (!TARVEX_HOLDS(4)) goto caseGeneric;
        const int32_t n = VM_Load<int32_t>(sp);
        sp -= 12;
        RValue v;
        v.val = double(n);
        v.flags = 0;
        v.kind = VALUE_REAL;
        VM_StoreValue(sp, v);
        TARVEX_NEXT_STEP();
    }
    caseConvBoolVar: {
        if (!TARVEX_HOLDS(4)) goto caseGeneric;
        const int32_t n = VM_Load<int32_t>(sp);
        sp -= 12;
        RValue v;
        v.val = n != 0 ? 1.0 : 0.0;
        v.flags = 0;
        v.kind = VALUE_BOOL;
        VM_StoreValue(sp, v);
        TARVEX_NEXT_STEP();
    }
    caseConvDoubleVar: {
        // A double becomes the real value it is (a literal such as 2.5 passed on).
        if (!TARVEX_HOLDS(8)) goto caseGeneric;
        const double d = VM_Load<double>(sp);
        sp -= 8;
        StoreReal(sp, d);
        TARVEX_NEXT_STEP();
    }
    caseConvStringVar: {
        // A string's reference moves into a string value (a text literal passed on or stored).
        if (!TARVEX_HOLDS(8)) goto caseGeneric;
        RValue v;
        v.pRefString = VM_Load<RefString*>(sp);
        v.flags = 0;
        v.kind = VALUE_STRING;
        sp -= 8;
        VM_StoreValue(sp, v);
        TARVEX_NEXT_STEP();
    }
    // The int32 forms of a repeat's count kept on the stack: what the handlers make of int32s.
    caseDupInt: {
        if (!TARVEX_HOLDS(4)) goto caseGeneric;
        const int32_t n = VM_Load<int32_t>(sp);
        sp -= 4;
        VM_Store<int32_t>(sp, n);
        TARVEX_NEXT_STEP();
    }
    casePopzInt:
        if (!TARVEX_HOLDS(4)) goto caseGeneric;
        sp += 4;
        TARVEX_NEXT_STEP();
    caseNotBool:
        if (!TARVEX_HOLDS(4)) goto caseGeneric;
        VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0);
        TARVEX_NEXT_STEP();
    caseConvIntBool:
        if (!TARVEX_HOLDS(4)) goto caseGeneric;
        VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) > 0 ? 1 : 0);
        TARVEX_NEXT_STEP();
    caseIntPairOp: {
        if (!TARVEX_HOLDS(8)) goto caseGeneric;
        const uint32_t right = VM_Load<uint32_t>(sp), left = VM_Load<uint32_t>(sp + 4);
        sp += 4;
        VM_Store<int32_t>(sp, int32_t(in->arg ? left - right : left + right));  // wrapping, as the handlers
        TARVEX_NEXT_STEP();
    }
    caseSetInts: {
        if (!TARVEX_HOLDS(8)) goto caseGeneric;
        const int64_t right = VM_Load<int32_t>(sp), left = VM_Load<int32_t>(sp + 4);
        sp += 4;
        VM_Store<int32_t>(sp, vmfast::ApplyCompareKind(uint32_t(in->arg), double(left - right), g_MathEpsilon) ? 1 : 0);
        TARVEX_NEXT_STEP();
    }
    caseConvVarTo4:
        if (!vmfast::ConvRealTo4(context, in->word, sp)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    caseAdd: {
        vmfast::RealPair p;
        if (!(in->arg ? vmfast::ReadValuePair(context, sp, p) : vmfast::ReadAnyRealPair(context, in->word, sp, p))) {
            // Two strings: joined without the handler's dispatch (VM_AddStrings).
            if (!VM_AddStrings(in->word, sp, context)) goto caseGeneric;
            TARVEX_NEXT_STEP();
        }
        sp = vmfast::WriteReal(sp, p.consumed, p.x + p.y);
        TARVEX_NEXT_STEP();
    }
    caseAddString:
        // A string and a text constant (or two), typed: joined as the handler joins them.
        if (!VM_AddStrings(in->word, sp, context)) goto caseGeneric;
        TARVEX_NEXT_STEP();
    caseSub: {
        vmfast::RealPair p;
        if (!(in->arg ? vmfast::ReadValuePair(context, sp, p) : vmfast::ReadAnyRealPair(context, in->word, sp, p)))
            goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, p.x - p.y);
        TARVEX_NEXT_STEP();
    }
    caseMul: {
        vmfast::RealPair p;
        if (!(in->arg ? vmfast::ReadValuePair(context, sp, p) : vmfast::ReadAnyRealPair(context, in->word, sp, p)))
            goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, p.x * p.y);
        TARVEX_NEXT_STEP();
    }
    caseMod: {
        vmfast::RealPair p;
        if (!(in->arg ? vmfast::ReadValuePair(context, sp, p) : vmfast::ReadAnyRealPair(context, in->word, sp, p)) ||
            !(std::fabs(p.y) >= 1e-10))
            goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, vmfast::FastFmod(p.x, p.y));
        TARVEX_NEXT_STEP();
    }
    caseDiv: {
        // A zero divisor stays with the handler, whatever it makes of it.
        vmfast::RealPair p;
        if (!(in->arg ? vmfast::ReadValuePair(context, sp, p) : vmfast::ReadAnyRealPair(context, in->word, sp, p)) ||
            p.y == 0)
            goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, p.x / p.y);
        TARVEX_NEXT_STEP();
    }
    caseIntegerOp: {
        vmfast::RealPair p;
        double r;
        if (!vmfast::ReadRealPair(context, in->word, sp, p) || !vmfast::IntOpOfReals(in->arg, p.x, p.y, r)) {
            // An int32 or int64 value on either side (one << bit, b & (b >> 7), a buffer's byte & 1):
            // vmfast::IntKindsOp.
            const uint32_t rs = vm::WordType1(in->word) == 2 ? 4 : 16;
            uint8_t* out;
            if ((in->word & 0xF00u) != 0 || !TARVEX_HOLDS(rs + 16) || !(out = vmfast::IntKindsOp(in->arg, sp, rs, 16)))
                goto caseGeneric;
            sp = out;
            TARVEX_NEXT_STEP();
        }
        sp = vmfast::WriteReal(sp, p.consumed, r);
        TARVEX_NEXT_STEP();
    }
    caseIntegerOpLeftInt: {
        // An int32 below a real or bool value: what the typed pair gives (vmfast::IntOpOfIntAndReal);
        // below an int32 or int64 value, vmfast::IntKindsOp.
        if (!TARVEX_HOLDS(20)) goto caseGeneric;
        if (vmfast::IsRealSlot(sp)) {
            sp = vmfast::WriteReal(sp, 20, vmfast::IntOpOfIntAndReal(in->arg, VM_Load<int32_t>(sp + 16), VM_Load<double>(sp)));
            TARVEX_NEXT_STEP();
        }
        uint8_t* out = vmfast::IntKindsOp(in->arg, sp, 16, 4);
        if (!out) goto caseGeneric;
        sp = out;
        TARVEX_NEXT_STEP();
    }
    caseSet:
        if (!vmfast::CompareAnyReals(context, in->word, sp) && !vmfast::CompareWithUndefined(context, in->word, sp) &&
            !vmfast::CompareStrings(context, in->word, sp))
            goto caseGeneric;
        TARVEX_NEXT_STEP();
    casePopEnv:
        // A with-block's end, as the handler steps its frame: the body again for the next
        // instance, else the frame left and the next record (a list frame the stack does not
        // hold whole, or the frame's end, as the handler would run them: the same code).
        if (!TARVEX_HOLDS(24)) goto caseGeneric;
        switch (StepWithFrame(context, sp)) {
            case WithStep::Short: goto caseGeneric;
            case WithStep::Next: ahead = in + in->arg; TARVEX_DISPATCH();
            case WithStep::Left: TARVEX_NEXT_STEP();
        }
        goto caseGeneric;
    casePushEnvStruct: {
        // with (a struct), the struct's value on top (or below the target -9), entered as the
        // handler enters a struct. Every other target takes the handler.
        RValue target;
        if (in->arg) {
            if (!TARVEX_HOLDS(16)) goto caseGeneric;
            target = VM_LoadValue(sp);
        } else {
            if (!TARVEX_HOLDS(20) || VM_Load<int32_t>(sp) != -9) goto caseGeneric;
            target = VM_LoadValue(sp + 4);
        }
        if (RValue_Kind(&target) != VALUE_OBJECT || !target.pObj) goto caseGeneric;
        sp = EnterWithStruct(sp + (in->arg ? 16 : 20), target.pObj, context);
        context->withState = 1;
        TARVEX_NEXT_STEP();
    }
    caseBranch:
        // Every 4,096th branch goes through the handler, which pumps the messages.
        if (vmfast::BranchPumpDue()) goto caseGeneric;
        vmfast::CountInlineBranch();
        ahead = in + in->arg;
        TARVEX_DISPATCH();
    caseBranchTrue:
        if (vmfast::BranchPumpDue() || !TARVEX_HOLDS(4)) goto caseGeneric;
        vmfast::CountInlineBranch();
        TARVEX_BRANCH_INDEX(VM_Load<int32_t>(sp) != 0, in);
        sp += 4;
        TARVEX_CONTINUE();
    caseBranchFalse:
        if (vmfast::BranchPumpDue() || !TARVEX_HOLDS(4)) goto caseGeneric;
        vmfast::CountInlineBranch();
        TARVEX_BRANCH_INDEX(VM_Load<int32_t>(sp) == 0, in);
        sp += 4;
        TARVEX_CONTINUE();
    caseCallMath: {
        // A pure maths builtin on numbers: its kernel inline (the handler computes with the same
        // one), while the id still holds the handler it was prepared for and no profiler counts
        // builtin calls. The result takes the last argument's slot, as the call's result would;
        // an operand of another kind or one the builtin refuses goes to the handler.
        const uint32_t kernel = uint32_t(in->arg) & 0xFF;
        if (BuiltinHandlerAt(in->arg >> 8) != g_VMMathBuiltins[kernel] || g_VMDebuggerHooks.profilerPush)
            goto caseGeneric;
        if (vmmath::kArity[kernel] == 1) {
            double x;  // an integer argument too: the builtin reads it as a real
            if (!TARVEX_HOLDS(16) || !vmfast::SlotAsReal(sp, x) || !vmmath::Unary(kernel, x, realResult)) goto caseGeneric;
            ahead = in + 1;
            TARVEX_ENTER(realOnTop);
        }
        if (const uint32_t arity = vmmath::kArity[kernel]; arity >= 3) {
            // Three or four arguments, argument0 on top; the result takes the deepest one's slot.
            if (!TARVEX_HOLDS(16 * int64_t(arity))) goto caseGeneric;
            double v[4];
            for (uint32_t i = 0; i < arity; ++i) {
                if (!vmfast::IsRealSlot(sp + 16 * i)) goto caseGeneric;
                v[i] = VM_Load<double>(sp + 16 * i);
            }
            if (kernel == vmmath::kMin3 || kernel == vmmath::kMax3) {
                // The argument chosen, as it is (a bool stays a bool).
                const bool wantMax = kernel == vmmath::kMax3;
                int best = vmmath::Choose(wantMax, v[0], v[1]);
                if (vmmath::Choose(wantMax, v[best], v[2])) best = 2;
                if (best != 2) std::memcpy(sp + 32, sp + 16 * best, 16);
                sp += 32;
                TARVEX_NEXT();
            }
            if (!vmmath::Multi(kernel, v, realResult)) goto caseGeneric;
            sp += 16 * (arity - 1);
            ahead = in + 1;
            TARVEX_ENTER(realOnTop);
        }
        if (!TARVEX_HOLDS(32) || !vmfast::IsRealSlot(sp) || !vmfast::IsRealSlot(sp + 16)) goto caseGeneric;
        const double a = VM_Load<double>(sp), b = VM_Load<double>(sp + 16);  // argument0, argument1
        if (kernel == vmmath::kMin || kernel == vmmath::kMax) {
            // The argument chosen, as it is (a bool stays a bool).
            if (!vmmath::Choose(kernel == vmmath::kMax, a, b)) std::memcpy(sp + 16, sp, 16);
            sp += 16;
            TARVEX_NEXT();
        }
        if (!vmmath::Binary(kernel, a, b, realResult)) goto caseGeneric;
        sp += 16;
        ahead = in + 1;
        TARVEX_ENTER(realOnTop);
    }
    caseCallInline: {
        // A string or array builtin whose kernel runs inline (VM_BuiltinKernels.h), while the id
        // still holds the handler it was prepared for and no profiler counts builtin calls; a
        // kernel that gives up leaves the call to the handler.
        const auto kernel = vmbuiltin::Kernel(uint32_t(in->arg) & 0xFF);
        // Arguments off their alignment (below a repeat's int32) are for the handler, which hands
        // them over aligned.
        if (VM_InlineKernelMoved(kernel, in->arg >> 8) || g_VMDebuggerHooks.profilerPush ||
            !TARVEX_HOLDS(16 * int64_t(vmbuiltin::kArity[kernel])) || (reinterpret_cast<uintptr_t>(sp) & 7))
            goto caseGeneric;
        uint8_t* top = VM_RunInlineBuiltin(kernel, sp);
        if (!top) goto caseGeneric;
        sp = top;
        // The result stored into a local or dropped ("keys = buffer_read(...)", a write's answer
        // left unused) runs here as its record's own case runs it, without a dispatch.
        if (const VMFastInsn* next = in + 1; next->op == kFastPopLocal) {
            if (vmfast::PopLocalValue(context, TARVEX_CACHE(), next->arg, sp)) in = next;
        } else if (next->op == kFastPopzValue && TARVEX_HOLDS(16)) {
            RValue v = VM_LoadValue(sp);
            if (RValue_Kind(&v) != VALUE_UNSET) {
                if (RValue_IsRefKind(v.kind)) RValue_Free(&v);
                sp += 16;
                in = next;
            }
        }
        TARVEX_NEXT_STEP();
    }
    caseCallThis: {
        // self as a struct value, as the builtin gives it (no profiler counting builtin calls).
        if (BuiltinHandlerAt(in->arg) != VM_ThisHandler() || g_VMDebuggerHooks.profilerPush) goto caseGeneric;
        sp -= 16;
        VM_StoreValue(sp, vmframe::StructValue(context->self));
        TARVEX_NEXT_STEP();
    }
    caseCallTryBlock: {
        // A try block opened (its two offsets numbers) or closed
        // on this run's frame as the builtin opens or closes it, while the id still holds the
        // builtin it was prepared for and no profiler counts builtin calls; the call's undefined
        // result takes the deepest argument's slot (or is pushed when there is none).
        const BuiltinHandler h = BuiltinHandlerAt(in->arg);
        if (g_VMDebuggerHooks.profilerPush || VMCurrentContext != context) goto caseGeneric;
        if (h == &F_TryHook && (in->word & 0xFFFF) == 2) {
            const auto number = [](const uint8_t* p) TARVEX_INLINE {
                const uint32_t k = RValue_Kind(reinterpret_cast<const RValue*>(p));
                return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
            };
            if (!TARVEX_HOLDS(32) || !number(sp) || !number(sp + 16)) goto caseGeneric;
            VM_OpenTryBlock(context, 2, reinterpret_cast<const RValue*>(sp));
            sp += 16;
        } else if (h == &F_TryUnhook && (in->word & 0xFFFF) == 0) {
            VM_CloseTryBlock(context);
            sp -= 16;
        } else {
            goto caseGeneric;
        }
        VM_StoreUndefined(sp);
        TARVEX_NEXT_STEP();
    }
    caseCallBuiltin: {
        // Any other builtin: its handler called from here with the arguments in their slots (the
        // general case's hop through the instruction's handler left out), while no profiler
        // counts builtin calls and the slots are aligned as handlers read them. The state around
        // the call is the general case's: the handler may raise, run scripts or unwind.
        const int32_t n = int32_t(in->word & 0xFFFF);
        if (!TARVEX_HOLDS(16 * int64_t(n)) || g_VMDebuggerHooks.profilerPush || (reinterpret_cast<uintptr_t>(sp) & 7))
            goto caseGeneric;
        context->currentPosition = in->pos;
        context->pc = in->next;
        context->handlerIndex = RecordIndex(context, in) + 1;
        MarkStack(context, in->pos, sp);
        sp = VM_CallBuiltinInPlace(in->arg, n, sp, context);
        TARVEX_AFTER_HANDLER();  // its own copy: a jump to the general case's moved the loop's code
    }
    caseCallNew: {
        // `new` of a script constructor: a construction's frame on this run wherever the
        // builtin's run of the constructor could not be told from one (VM_EnterConstruction;
        // none for a constructor that only stores arguments and constants into self), else the
        // builtin.
        if (!TARVEX_HOLDS(16 * int64_t(in->word & 0xFFFF)) || !PlainCallsOnly()) goto caseGeneric;
        context->currentPosition = in->pos;
        const CallSiteCache* site;
        int32_t start;
        uint8_t* frame = VM_EnterConstruction(context, in, sp, &site, &start);
        if (!frame) {
            if (start <= 0) goto caseGeneric;
            // The block lacks the frame's room: it grows as for a call's frame ("Stack overflow"
            // past the limit) and the construction runs again.
            context->pc = in->pos;
            context->handlerIndex = RecordIndex(context, in);
            MarkStack(context, in->pos, sp);
            sp = VMStack_Grow(context, sp, start);
            context->markPosition = -1;
            cacheCurrent = nullptr;
            ReadStackBounds(context, low, span);
            if (g_VMUnwindState.pending) [[unlikely]] {
                uint8_t* resumed = ResumeUnwind(context);
                if (!resumed) return sp;
                sp = resumed;
            }
            if (context->pc >= context->codeSize) goto leave;
            ahead = context->fastCode + context->handlerIndex;
            TARVEX_DISPATCH();
        }
        if (!site) {
            sp = frame;  // made without a frame: the struct in place of the call's values
            TARVEX_NEXT_STEP();
        }
        cacheCurrent = nullptr;
        sp = frame;                // in range: the room was checked
        ahead = static_cast<const VMFastInsn*>(site->buffer->m_preparedFast) + start;  // the callee's program counter and handler index: see PushFrame
        TARVEX_DISPATCH();
    }
    caseCallScript: {
        // A script call that needs none of the general entry's extra work (padding, a constructor
        // prototype, a larger stack, tracing, a profiler or debugger): the same frame and state.
        if (!TARVEX_HOLDS(16 * int64_t(in->word & 0xFFFF))) goto caseGeneric;
        const int32_t n = int32_t(in->word & 0xFFFF);
        if (in->calls.epoch != g_VMCodeEpoch) [[unlikely]] {
            if (!FillCallSite(in->calls.entry[0], Script_Get(in->arg), n, false)) goto caseGeneric;
            in->calls.epoch = g_VMCodeEpoch;
            in->calls.entry[1].script = nullptr;
        }
        callSite = &in->calls.entry[0];
        callCount = n;
    }
    enterScriptFrame: {
        // (From the case above and CallScriptExecute: `callSite` the callee's entry, `callCount`
        // the arguments the call passes, at `sp`.)
        const CallSiteCache& site = *callSite;
        const int32_t n = callCount;
        if (sp - low < int64_t(sizeof(VMFrame)) + 16 * int64_t(site.missing))
            goto caseGeneric;
        context->currentPosition = in->pos;
        uint8_t* args = sp;
        if (site.missing) [[unlikely]]
            args = PadArguments(sp, n, site.missing);
        VMFrame* frame = vmframe::PushFrame<false, true>(context, args, n + site.missing, site.code, site.buffer,
                                                         context->self, in->next, RecordIndex(context, in) + 1);
        if (!site.makesLocals) {
            context->locals = nullptr;  // nothing in the callee could see it: not made
            context->localsSupplied = 1;
        } else {
            const int32_t slots = site.code->m_localsCount;
            vmfast::EnterCallLocals(context, site.code, slots > 0 ? slots : VMLocalsSlotCount);
        }
        ++context->callDepth;
        cacheCurrent = nullptr;
        sp = reinterpret_cast<uint8_t*>(frame);  // in range: the room was checked above
        ahead = static_cast<const VMFastInsn*>(site.buffer->m_preparedFast) + site.startIndex;  // the callee's program counter and handler index: see PushFrame
        in = ahead;
        goto* kCases[in->op];
    }
    caseCallScriptExecute: {
        // script_execute(index, ...) of a script's index (a real, on top) entered as a call of
        // that script with the arguments after the index, the frame a call of it gets (the
        // builtin would run it as a run of its own, with copies of those arguments). Anything
        // else (a builtin's id, a replaced builtin, hooks) takes the builtin.
        const int32_t n = int32_t(in->word & 0xFFFF) - 1;
        if (BuiltinHandlerAt(in->arg) != VM_ScriptExecuteHandler() || !TARVEX_HOLDS(16 * int64_t(n + 1)) ||
            (VM_Load<uint32_t>(sp + 12) & kKindMask) != VALUE_REAL)
            goto caseGeneric;
        const int32_t id = TruncateToInt32(VM_Load<double>(sp));
        CScript* script = id >= kScriptFunctionIdBase ? Script_Get(id - kScriptFunctionIdBase) : nullptr;
        const CallSiteCache* site = script ? ValueCallSite(in, script, n) : nullptr;
        if (!site || !PlainCallsOnly() ||
            sp + 16 - low < int64_t(sizeof(VMFrame)) + 16 * int64_t(site->missing))
            goto caseGeneric;
        sp += 16;  // the index: a real, nothing to release
        callSite = site;
        callCount = n;
        TARVEX_ENTER(enterScriptFrame);
    }
    caseCallValue: {
        // callv of a script method with no members (so no bound arguments and no declared
        // length), its self the bound struct or else the struct below the function: what the
        // general call does there (the self value below the function is released, the frame
        // overwrites both).
        const int32_t n = int32_t(in->word & 0xFFFF);
        if (!TARVEX_HOLDS(32 + 16 * int64_t(n))) goto caseGeneric;
        const uint32_t fnKind = VM_Load<uint32_t>(sp + 12) & kKindMask;
        if (fnKind != VALUE_OBJECT) goto caseGeneric;
        KQObjectBase* object = VM_Load<KQObjectBase*>(sp);
        if (!object || object->m_objectKind != OBJECT_KIND_FUNCTION || object->m_slots ||
            (object->m_propertyMap && object->m_propertyMap->Count() != 0))
            goto caseGeneric;
        auto* fn = static_cast<CScriptRef*>(object);
        CScript* script = fn->m_script;
        const CallSiteCache* site = ValueCallSite(in, script, n);
        if (!site) goto caseGeneric;
        KQObjectBase* callSelf;
        if (RValue_Kind(&fn->m_boundSelf) == VALUE_OBJECT && fn->m_boundSelf.pObj)
            callSelf = fn->m_boundSelf.pObj;
        else if ((VM_Load<uint32_t>(sp + 28) & kKindMask) == VALUE_OBJECT && VM_Load<KQObjectBase*>(sp + 16))
            callSelf = VM_Load<KQObjectBase*>(sp + 16);
        else
            goto caseGeneric;
        if ((site->makesLocals && g_RuntimeJSMode) ||
            sp + 32 - low < int64_t(sizeof(VMFrame)) + 16 * int64_t(site->missing))
            goto caseGeneric;
        context->currentPosition = in->pos;
        if (vmframe::SlotHoldsReference(sp + 16)) [[unlikely]] {
            RValue selfValue = VM_LoadValue(sp + 16);
            RValue_Free(&selfValue);
        }
        method = MethodEntry{in, site, sp + 32, callSelf, fn};
        TARVEX_ENTER(enterMethod);
    }
    enterMethod: {
        // The callee's frame over the arguments (padded to those it declares), its locals struct
        // if its code has one, then its first record. The room was checked.
        const CallSiteCache& site = *method.site;
        const int32_t n = int32_t(method.call->word & 0xFFFF);
        uint8_t* args = method.args;
        if (site.missing) [[unlikely]]
            args = PadArguments(args, n, site.missing);
        VMFrame* frame =
            vmframe::PushFrame<false, true>(context, args, n + site.missing, site.code, site.buffer, method.self,
                                            method.call->next, RecordIndex(context, method.call) + 1);
        // A function with no scope would link the struct to nothing: code that only calls
        // function values gets none, as a script call into it does.
        if (!site.makesLocals ||
            (site.buffer->m_localsForCallsOnly && RValue_Kind(&method.fn->m_scope) != VALUE_OBJECT)) {
            context->locals = nullptr;
            context->localsSupplied = 1;
        } else {
            MethodCallLocals(context, site, method.fn);
        }
        ++context->callDepth;
        cacheCurrent = nullptr;
        sp = reinterpret_cast<uint8_t*>(frame);  // in range: the room was checked above
        ahead = static_cast<const VMFastInsn*>(site.buffer->m_preparedFast) + site.startIndex;  // the callee's program counter and handler index: see PushFrame
        TARVEX_DISPATCH();
    }
    caseRet:
        if (!TARVEX_HOLDS(16)) goto caseGeneric;
        returned = VM_LoadValue(sp);
        TARVEX_RETURN();
    caseExit:
        // The return of undefined (the handler's, when the frame cannot be popped here). The
        // run's own exit is the handler's: it ends the run, leaving any with-blocks' frames first.
        if (context->callDepth <= 0) goto caseGeneric;
        returned.v64 = 0;
        returned.flags = 0;
        returned.kind = VALUE_UNDEFINED;
        TARVEX_RETURN();
    caseEnd: {
        // The end of a called script's code: the return the loop's end makes (the real 0 for the
        // caller), inline when the running frame is one the return case could pop (which sets
        // the program counter and handler index the end would).
        VMFrame* callerFrame;
        VMFrame* frame;
        if (context->callDepth <= 0 || g_VMUnwindState.pending || g_VMCallHooks.returnFromFrame != &ReturnFromFrame ||
            g_VMDebuggerHooks.profilerPop || !(frame = vmframe::PoppableFrame(context, callerFrame))) {
            VM_EndRun(context);
            goto leave;
        }
        --context->callDepth;
        vmframe::ResumePoint resume;
        if (frame->resumeIndex >= 0) [[likely]]
            sp = vmframe::PopCallFrame(context, frame, callerFrame, resume);
        else
            sp = vmframe::PopFrame<true>(context, frame, callerFrame, resume);
        cacheCurrent = nullptr;
        if (resume.constructed) [[unlikely]] {
            returned = vmframe::StructValue(resume.constructed);
            TARVEX_HAND_BACK();
        }
        if (!resume.fast) [[unlikely]] {
            sp -= 16;
            StoreReal(sp, 0.0);
            context->pc = resume.pc;
            context->handlerIndex = resume.index;
            return RunInstructions<false>(context, sp);
        }
        ahead = resume.fast + resume.index;
        // The hand-back of the real 0, which a drop at once has nothing to release of.
        if (ahead->baseOp == kFastPopzValue) {
            in = ahead;
            ++ahead;
            TARVEX_CONTINUE();
        }
        sp -= 16;
        StoreReal(sp, 0.0);
        TARVEX_CONTINUE();
    }
    caseGeneric:
        context->currentPosition = in->pos;
        context->pc = in->next;
        context->handlerIndex = RecordIndex(context, in) + 1;
        MarkStack(context, in->pos, sp);
        sp = in->handler(in->word, sp, context->bytecodeBase + in->pos + 4, context);
        VMCurrentContext = context;
        TARVEX_AFTER_HANDLER();
    outOfRange:
        // `index` is the next record already.
        context->currentPosition = in->pos;
        context->pc = ahead->pos;
        context->handlerIndex = RecordIndex(context, ahead);
        MarkStack(context, ahead->pos | 1, sp);
        sp = StackOutOfRange(context, sp);
        context->markPosition = -1;  // the stack grew: it no longer stands where the mark says
        cacheCurrent = nullptr;
        ReadStackBounds(context, low, span);
        if (context->pc >= context->codeSize) goto leave;
        ahead = context->fastCode + context->handlerIndex;
        TARVEX_DISPATCH();
#undef TARVEX_INLINE
#undef TARVEX_CACHE
#undef TARVEX_ENTER
#undef TARVEX_BRANCH_INDEX
#undef TARVEX_STORE_LOCAL_STEP
#undef TARVEX_LOCAL_STORED_STEP_ELSE
#undef TARVEX_RETURN
#undef TARVEX_HAND_BACK
#undef TARVEX_CONTINUE
#undef TARVEX_CONTINUE_AT
#undef TARVEX_DISPATCH_STEP
#undef TARVEX_NEXT_STEP
#undef TARVEX_CONTINUE_STEP
#undef TARVEX_CHECK_STEP
#undef TARVEX_FORGET_AHEAD
#undef TARVEX_HOLDS
#undef TARVEX_BASE
#undef TARVEX_AFTER_HANDLER
#undef TARVEX_NEXT
#undef TARVEX_DISPATCH

    leave:
        if (context->callDepth <= 0 || g_VMUnwindState.pending) return sp;
        // End of a called script's code: back to the caller, which gets the real 0.
        if (!g_VMCallHooks.returnFromFrame) {
            VM_EndRun(context);
            context->callDepth = 0;
            VMFatalError(context, "Script frame cannot be returned from");
            return sp;
        }
        if (g_VMCallHooks.returnFromFrame == &ReturnFromFrame && !g_VMDebuggerHooks.profilerPop) {
            // The common return, as the return case makes it (see caseRet).
            VMFrame* callerFrame;
            if (VMFrame* frame = vmframe::PoppableFrame(context, callerFrame)) {
                --context->callDepth;
                vmframe::ResumePoint resume;
                sp = vmframe::PopFrame<true>(context, frame, callerFrame, resume) - 16;
                if (resume.constructed) [[unlikely]]
                    VM_StoreValue(sp, vmframe::StructValue(resume.constructed));
                else
                    StoreReal(sp, 0.0);
                context->pc = resume.pc;
                context->handlerIndex = resume.index;
                continue;
            }
        }
        sp = ReturnWithRealZero(sp, context);
    }
}

}  // namespace

void VMThrowRaisedIntoTry(VMContext* context, const KQTXLException& e) {
    VMCurrentContext = context;
    if (!g_VMCallHooks.hasEnclosingTry || !g_VMCallHooks.hasEnclosingTry()) throw;
    // For the unwinder (which takes the mark): the handler left at once; the mark goes however
    // the throw ends.
    VMUnwindFromRaise = true;
    struct ClearMark {
        ~ClearMark() { VMUnwindFromRaise = false; }
    } clearMark;
    JS_Throw(&e.m_value);
}

namespace {

// (Inline in each caller: a call of its own costs the short runs of native callers, a sort's
// comparisons, more than its work.)
template <bool Debug>
[[gnu::always_inline]] inline uint8_t* RunLoop(VMContext* context, uint8_t* sp, RValue* result, bool form) {
    // Code with a register form starts on it (inside the try: an exception from it is caught as
    // one from the loop), then the loop goes on from wherever it ended.
    bool start = !Debug && form && context->code && context->code->m_register;
    for (;;) {
        try {
            if (start) [[unlikely]] {
                start = false;
                sp = VMRegister_RunOwn(context, sp, result);
                VMCurrentContext = context;
                if (g_VMUnwindState.pending) [[unlikely]] {
                    uint8_t* resumed = ResumeUnwind(context);
                    if (!resumed) return sp;
                    sp = resumed;
                } else if (context->pc >= context->codeSize) {
                    return sp;
                }
            }
            if constexpr (!Debug) return RunFastInstructions(context, sp);
            return RunInstructions<Debug>(context, sp);
        } catch (const KQTXLException& e) {
            VMThrowRaisedIntoTry(context, e);
            if (!g_VMUnwindState.pending) return sp;
            uint8_t* resumed = ResumeUnwind(context);
            if (!resumed) return sp;
            sp = resumed;
        }
    }
}

[[gnu::always_inline]] inline void FinishLoop(VMContext* context, uint8_t* sp, RValue* result) {
    // The value on top, when a whole value lies above the base frame, is the run's result.
    if (g_VMUnwindState.pending) return;
    // A suppressed error stopped the run inside an instruction: the top of the stack is whatever
    // lay there (raw bytes of typed slots, a half-made value), never a result. What the stack
    // holds is let go of as when the error ends a run by throwing.
    if (context->stoppedByError) [[unlikely]] {
        VMStack_ReleaseAfterError(context);
        return;
    }
    const int64_t held = StackEmpty(context) - sp;
    int32_t taken = 0;
    if (result && held >= 16) {
        *result = VM_LoadValue(sp);
        taken = 16;
    }
    // Whatever code left below its result (or with no result asked for) is let go of.
    if (held > taken) [[unlikely]]
        VMStack_ReleaseLeftovers(context, sp, taken);
}

}  // namespace

void VMRunFast(VMContext* context, RValue* result) {
    VMCurrentContext = context;
    uint8_t* sp = RunLoop<false>(context, reinterpret_cast<uint8_t*>(context->frame), result, true);
    FinishLoop(context, sp, result);
}

void VMRunFastGoOn(VMContext* context, uint8_t* sp, RValue* result, bool thrown) {
    // RunLoop's way on after its start on the form (`thrown`: the start ended by an error thrown
    // as the script's exception).
    if (g_VMUnwindState.pending) {
        uint8_t* resumed = ResumeUnwind(context);
        if (!resumed) return FinishLoop(context, sp, result);
        sp = resumed;
    } else if (thrown || context->pc >= context->codeSize) {
        return FinishLoop(context, sp, result);
    }
    sp = RunLoop<false>(context, sp, result, false);
    FinishLoop(context, sp, result);
}

void VMRunDebug(VMContext* context, RValue* result, bool freeLocals) {
    VMCurrentContext = context;
    uint8_t* sp = RunLoop<true>(context, reinterpret_cast<uint8_t*>(context->frame), nullptr, false);
    FinishLoop(context, sp, result);
    if (freeLocals && context->localsSupplied && context->locals) {
        ReleaseLocalsObject(context->locals);
        context->locals = nullptr;
    }
}

