// The execution entry and the two interpreter loops. The fast loop runs over records prepared
// once per bytecode block: the commonest instructions, short sequences of them and the plain
// script calls and returns (the frames the handlers write: VM_FrameFast.h) run inline
// (computed-goto dispatch, no call), everything else through its handler with the program
// counter, handler index and position stored first; the stack pointer stays in a register and
// only its valid range and the unwind flag are tested between instructions. The debug loop
// dispatches every word by opcode and polls the debugger. Prepared forms are shared by every
// buffer over one bytecode address and counted, so the last buffer to let go frees them.
#include "vm/VM_Exec.h"

#include <algorithm>
#include <array>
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

int32_t VMArgCount = 0;
RValue* VMArgs = nullptr;
bool VMTraceCalls = false;
bool VMLoopEnabled = true;
bool BadReferencesIgnored = false;
int32_t VMLocalsSlotCount = 0;
VMCallHooks g_VMCallHooks{};
VMDebuggerHooks g_VMDebuggerHooks{};
VMStepRequest VMDebugStep{};
int32_t VMDebugPollCounter = 0;

// ---- the dispatch table, generated from the opcode table ----

namespace {
constexpr std::array<VMHandler, 32> MakeHandlerTable() {
    std::array<VMHandler, 32> table{};
    for (VMHandler& h : table) h = &DoPopNull;  // unnamed slots: as HandlerNameForSlot says
#define TARVEX_X(name, op, mnemonic, asmName, shape, handler, effect) table[(op)&vm::kOpSlotMask] = &handler;
    TARVEX_VM_OPCODES(TARVEX_X)
#undef TARVEX_X
    return table;
}
constexpr std::array<VMHandler, 32> kHandlerTable = MakeHandlerTable();

// Interpreter operand bytes by type1 (a type-7 operand is 4 bytes here).
constexpr std::array<uint8_t, 16> MakeOperandSizes() {
    std::array<uint8_t, 16> sizes{};
    for (uint32_t t = 0; t < 16; ++t) sizes[t] = uint8_t(vm::InterpreterOperandSize(t));
    return sizes;
}
constexpr std::array<uint8_t, 16> kOperandSize = MakeOperandSizes();

inline uint32_t NextInstructionOffset(uint32_t word) {
    return 4 + ((word & 0x40000000u) ? kOperandSize[(word >> 16) & 0xF] : 0);
}
}  // namespace

const VMHandler VMHandlerTable[32] = {
    kHandlerTable[0],  kHandlerTable[1],  kHandlerTable[2],  kHandlerTable[3],  kHandlerTable[4],
    kHandlerTable[5],  kHandlerTable[6],  kHandlerTable[7],  kHandlerTable[8],  kHandlerTable[9],
    kHandlerTable[10], kHandlerTable[11], kHandlerTable[12], kHandlerTable[13], kHandlerTable[14],
    kHandlerTable[15], kHandlerTable[16], kHandlerTable[17], kHandlerTable[18], kHandlerTable[19],
    kHandlerTable[20], kHandlerTable[21], kHandlerTable[22], kHandlerTable[23], kHandlerTable[24],
    kHandlerTable[25], kHandlerTable[26], kHandlerTable[27], kHandlerTable[28], kHandlerTable[29],
    kHandlerTable[30], kHandlerTable[31],
};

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

// A word whose operand would run past the end of its code: never executed.
static uint8_t* DoTruncatedInstruction(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    const int32_t at = context->currentPosition;
    VM_EndRun(context);
    VMFatalError(context, "Instruction %08x at %d runs past the end of the code", word, at);
    return sp;
}

// ---- prepared forms ----

// The fast loop's record of one instruction, built beside the handler array: the handler, the
// word, where the instruction starts and where the next one does, and an inline case (VMFastOp)
// with its argument (a local id, an immediate, a branch target's index). The record at the
// instruction count is the end of the code.
namespace {
enum VMFastOp : uint32_t {
    kFastGeneric,
    kFastEnd,
    kFastPushLocal,   // arg: variable id
    kFastPopLocal,    // arg: variable id (no index, instance in the immediate)
    kFastPushImm,     // arg: the int32 pushed
    kFastPush4,       // push of a 4-byte constant (float, int32, bool); arg: its bits
    kFastPushArg,     // push.v argument.argumentN; arg: the operand
    kFastPushLocalElement,  // push.v local.a[]; arg: the operand
    kFastPopLocalElement,   // pop.v.v local.a[]; arg: variable id
    kFastPushMember,        // push.v self.m / stacktop.m; arg: the operand
    kFastPopMember,         // pop.v.v self.m / stacktop.m; arg: the operand
    kFastPopzValue,         // popz.v of a set value
    kFastConvIntVar,  // int32 to a real value
    kFastConvVarTo4,  // a value to int32 or bool
    kFastAdd,
    kFastSub,
    kFastMul,
    kFastMod,
    kFastSet,
    kFastBranch,       // arg: the target's index
    kFastBranchTrue,   // likewise
    kFastBranchFalse,  // likewise
    kFastCallScript,   // call.i of a script; arg: the script's index
    kFastRet,          // ret.v
    kFastCallValue,    // callv.v
    // Sequences run as one case (each record of a sequence keeps its own case for a branch
    // into it). "const" is a 4-byte constant push read as the int32 the next instruction takes;
    // "op" an add, sub, mul or mod of the record after it (or a set, where allowed).
    kFastConstOp,             // const, op or set: on the value on top; aux: the constant
    kFastCompareBranch,       // set, bt or bf
    kFastConstCompareBranch,  // const, set, bt or bf; aux: the constant
    kFastLocalConstOp,        // pushl, const, op or set; arg: the local, aux: the constant
    kFastLocalConstOpStore,   // pushl, const, op, the local store; arg, aux: as above
    kFastPushLocal2,          // pushl, pushl; arg: the first local, aux: the second
    kFastLocalsCompareBranch, // pushl, pushl, set, bt or bf; arg, aux: as above
    kFastOpStore,             // op, the local store
    kFastConstOpStore,        // const, op, the local store; aux: the constant
    kFastArgConstOp,          // push.v argument.argumentN, const, op or set; aux: the constant
    kFastArgConstCompareBranch,  // push.v argument.argumentN, const, set, bt or bf; aux: as above
    kFastLocalLocalConstOpOp,    // pushl a, pushl b, const, op, op of values; arg: a, aux: the constant
    kFastLocalConstOpConstCompareBranch,  // pushl, const, op, const, set, bt or bf; aux: the first constant
    kFastLocalPushMember,        // pushl, push.v stacktop.m; arg: the local
    kFastLocalPopMember,         // pushl, pop.v.v stacktop.m; arg: the local
    kFastArgOp,                  // push.v argument.argumentN, op of values
    kFastArgOpPopSelfMember,     // push.v argument.argumentN, op of values, pop.v.v self.m
    kFastOpPopSelfMember,        // op, pop.v.v self.m
    kFastConstOpLocalPopMember,  // const, op, pushl, pop.v.v stacktop.m; aux: the constant
    kFastOpRet,                  // op, ret.v
    kFastArgRet,                 // push.v argument.argumentN, ret.v
    kFastLocalMethodCall,        // pushl x, pushl x, push.v stacktop.m, callv.v; arg: x
    kFastLocalIndexPushElement,        // pushl i, conv.v.i, push.v local.a[]; arg: i
    kFastLocalIndexStoreElement,       // pushl i, conv.v.i, pop.v.v local.a[]; arg: i
    kFastLocalLocalIndexStoreElement,  // pushl x, pushl i, conv.v.i, pop.v.v local.a[]; arg: x, aux: i
    kFastLocalElementOp,               // pushl x, pushl i, conv.v.i, push.v local.a[], op of values; arg, aux: as above
    kFastLocalElementOpStore,          // the same and the local store after it
    kFastArgConstOpCall,               // push.v argument.argumentN, const, op, call.i of 1 argument; aux: the constant
    kFastSelfMemberArgOpPopSelfMember, // push.v self.m, push.v argument.argumentN, op of values, pop.v.v self.n
    kFastOpCount
};
}  // namespace

// Advanced whenever a buffer's prepared form is attached or released. A callee's code entry and
// buffer can only go away with its prepared form released (deleting a code entry deletes its
// buffer; scripts leave the table only by being deleted with their code), and the entry's start,
// flags and counts are fixed when it is made, so a call site's callee found at one epoch is still
// the same callee, at the same start, while the epoch is unchanged. Never 0.
namespace {
uint64_t s_codeEpoch = 1;

// A call site's callee as the call cases last resolved it (valid while `epoch` is the code
// epoch): filled only for a callee the inline call can enter whatever the dynamic state.
struct CallSiteCache {
    uint64_t epoch = 0;
    const CScript* script = nullptr;  // the script it was resolved for (function values vary)
    CCode* code = nullptr;
    VMBuffer* buffer = nullptr;
    int32_t startIndex = 0;  // the record of the callee's first instruction
    const VMFastInsn* first = nullptr;  // that record (the buffer's records stay while the epoch does)
    bool makesLocals = false;  // the callee gets a locals struct of its own
};
}  // namespace

struct VMFastInsn {
    VMHandler handler;
    uint32_t word;
    int32_t pos;
    int32_t next;
    int32_t arg;
    int32_t aux;
    uint16_t op;
    uint16_t baseOp;  // the instruction's own case, which a sequence's case falls back to
    mutable vmfast::MemberCache member;  // the member cases' cell
    mutable CallSiteCache call;          // the call cases' callee
};

namespace {
struct PreparedKey {
    static uint32_t Hash(const uint8_t* k) { return (uint32_t(reinterpret_cast<uintptr_t>(k)) + 1) & 0x7FFFFFFFu; }
    static bool Equals(const uint8_t* a, const uint8_t* b) { return a == b; }
};

struct PreparedCode {
    VMHandler* handlers;
    int32_t* offsetMap;
    VMFastInsn* fast;
    bool localsUnused;
    int32_t size;
    int32_t count;
    int32_t users;
};

CHashTable<const uint8_t*, PreparedCode*, PreparedKey> s_preparedCodeMap;

VMHandler ChooseHandler(const uint8_t* code, int32_t pc, uint32_t word) {
    const uint32_t slot = (word >> 24) & vm::kOpSlotMask;
    const bool hasOperand = (word & 0x40000000u) != 0;
    if (slot == (uint32_t(vm::Opcode::Conv) & vm::kOpSlotMask) && (word & 0xF00u) == 0 &&
        ((word >> 16) & 0xFF) == 0x52)
        return &DoConvIntToVarFast;
    if (slot == (uint32_t(vm::Opcode::Call) & vm::kOpSlotMask) && hasOperand && vm::WordType1(word) == 2) {
        const int32_t id = VM_Load<int32_t>(code + pc + 4);
        if (id >= 0 && id < 100000) return &DoCallBuiltinFast;
        if (id >= 100000 && id <= 499998) return &DoCallScriptFast;
        return kHandlerTable[slot];
    }
    if (slot == (uint32_t(vm::Opcode::Pop) & vm::kOpSlotMask) && hasOperand && vm::WordType1(word) == 5 &&
        vm::WordType2(word) == 5 && vm::WordSignedImmediate(word) == vm::kInstanceLocal)
        return &DoPopLocalFast;
    return kHandlerTable[slot];
}

// The inline case of an instruction whose handler is `handler`; generic when its operands are
// not of a form the fast loop runs itself. Branch targets come from the finished offset map.
void ChooseFastOp(VMFastInsn& f, const uint8_t* code, int32_t size, const int32_t* offsetMap, int32_t count) {
    const uint32_t word = f.word;
    const bool hasOperand = (word & 0x40000000u) != 0;
    const VMHandler h = f.handler;
    const uint32_t t1 = vm::WordType1(word);
    const bool realArith = (word & 0xF00u) == 0 && vm::WordType2(word) == 5 && (t1 == 2 || t1 == 5);
    f.op = kFastGeneric;
    f.arg = 0;
    f.aux = 0;
    if (h == &DoPushLocal && hasOperand) {
        f.op = kFastPushLocal;
        f.arg = int32_t(VM_Load<uint32_t>(code + f.pos + 4) & vm::kVarIdMask);
    } else if (h == &DoPopLocalFast) {
        const uint32_t raw = VM_Load<uint32_t>(code + f.pos + 4);
        if ((raw & vm::kVarNoIndex) && (raw & vm::kVarInstanceInImmediate)) {
            f.op = kFastPopLocal;
            f.arg = int32_t(raw & vm::kVarIdMask);
        } else if (raw & vm::kVarInstanceInImmediate) {
            f.op = kFastPopLocalElement;
            f.arg = int32_t(raw & vm::kVarIdMask);
        }
    } else if (h == &DoPushImmediate) {
        f.op = kFastPushImm;
        f.arg = vm::WordSignedImmediate(word);
    } else if (h == &DoPush && hasOperand && (t1 == 1 || t1 == 2 || t1 == 4)) {
        f.op = kFastPush4;
        f.arg = VM_Load<int32_t>(code + f.pos + 4);
    } else if (h == &DoPush && hasOperand && t1 == 5 && vm::WordSignedImmediate(word) == vm::kInstanceLocal &&
               (VM_Load<uint32_t>(code + f.pos + 4) &
                (vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId)) ==
                   vm::kVarInstanceInImmediate) {
        f.op = kFastPushLocalElement;
        f.arg = VM_Load<int32_t>(code + f.pos + 4);
    } else if ((h == &DoPush || (h == &DoPop && vm::WordType2(word) == 5)) && hasOperand && t1 == 5 &&
               (vm::WordSignedImmediate(word) == -1 || vm::WordSignedImmediate(word) == -9) &&
               (VM_Load<uint32_t>(code + f.pos + 4) &
                (vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId)) ==
                   (vm::kVarNoIndex | vm::kVarInstanceInImmediate)) {
        f.op = h == &DoPush ? kFastPushMember : kFastPopMember;
        f.arg = VM_Load<int32_t>(code + f.pos + 4);
    } else if (h == &DoPush && hasOperand && t1 == 5 && vm::WordSignedImmediate(word) == -15) {
        f.op = kFastPushArg;
        f.arg = VM_Load<int32_t>(code + f.pos + 4);
    } else if (h == &DoPopNull && word < 0xFF000000u && t1 == 5) {
        f.op = kFastPopzValue;
    } else if (h == &DoConvIntToVarFast) {
        f.op = kFastConvIntVar;
    } else if (h == &DoConv && t1 == 5 && (vm::WordType2(word) == 2 || vm::WordType2(word) == 4) &&
               ((word >> 8) & 3) == 0) {
        f.op = kFastConvVarTo4;
    } else if (h == &DoAdd && realArith) {
        f.op = kFastAdd;
    } else if (h == &DoSub && realArith) {
        f.op = kFastSub;
    } else if (h == &DoMul && realArith) {
        f.op = kFastMul;
    } else if (h == &DoMod && realArith) {
        f.op = kFastMod;
    } else if (h == &DoSet && vm::WordType2(word) == 5 && (t1 == 2 || t1 == 5) && ((word >> 8) & 0xF) >= 1 &&
               ((word >> 8) & 0xF) <= 6) {
        f.op = kFastSet;
        f.arg = vmfast::kCompareMasks[(word >> 8) & 0xF];  // for the sequences' comparisons
    } else if (h == &DoBranch || h == &DoBranchTrue || h == &DoBranchFalse) {
        const int64_t target = int64_t(f.pos) + 4 * int64_t(vm::WordBranchOffset(word));
        int32_t index = -1;
        if (target >= 0 && target <= size && (target & 3) == 0)
            index = target == size ? count : offsetMap[target >> 2];
        if (index >= 0) {  // a bad target stays with the handler, which reports it
            f.op = h == &DoBranch ? kFastBranch : h == &DoBranchTrue ? kFastBranchTrue : kFastBranchFalse;
            f.arg = index;
        }
    } else if (h == &DoCallScriptFast) {
        f.op = kFastCallScript;
        f.arg = VM_Load<int32_t>(code + f.pos + 4) - kScriptFunctionIdBase;
    } else if (h == &DoRet && ((word >> 16) & 0xFF) == 5) {
        f.op = kFastRet;
    } else if (h == &DoCall && t1 == 5) {
        f.op = kFastCallValue;
    }
}

// Marks the starts of the sequences the fast loop runs as one case (see VMFastOp).
void FuseSequences(VMFastInsn* fast, int32_t count) {
    auto base = [&](int32_t i) -> uint32_t { return i < count ? fast[i].baseOp : uint32_t(kFastEnd); };
    auto isConst = [&](int32_t i) { return base(i) == kFastPushImm || base(i) == kFastPush4; };
    // An operation whose right operand is the int32 below it.
    auto isIntOp = [&](int32_t i, bool orSet) {
        const uint32_t b = base(i);
        return (b == kFastAdd || b == kFastSub || b == kFastMul || b == kFastMod || (orSet && b == kFastSet)) &&
               vm::WordType1(fast[i].word) == 2;
    };
    auto isCondBranch = [&](int32_t i) { return base(i) == kFastBranchTrue || base(i) == kFastBranchFalse; };
    // An argument read without index through the immediate (the form PushArgumentFast takes).
    auto isPlainArgument = [&](int32_t i) {
        return base(i) == kFastPushArg &&
               (uint32_t(fast[i].arg) &
                (vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId)) ==
                   (vm::kVarNoIndex | vm::kVarInstanceInImmediate);
    };
    auto isValueOp = [&](int32_t i) {
        const uint32_t b = base(i);
        return (b == kFastAdd || b == kFastSub || b == kFastMul || b == kFastMod) && vm::WordType1(fast[i].word) == 5;
    };
    auto isStackTopMember = [&](int32_t i, uint32_t op) {
        return base(i) == op && vm::WordSignedImmediate(fast[i].word) == -9;
    };
    // A member of self without index read, or written from a value (pop.v.v).
    auto isSelfMember = [&](int32_t i, uint32_t op) {
        return base(i) == op && vm::WordSignedImmediate(fast[i].word) == -1 &&
               (op == kFastPushMember || (vm::WordType1(fast[i].word) == 5 && vm::WordType2(fast[i].word) == 5));
    };
    // A local converted to the int32 index of an element access (pushl i, conv.v.i).
    auto isLocalIndex = [&](int32_t i) {
        return base(i) == kFastPushLocal && base(i + 1) == kFastConvVarTo4 && vm::WordType2(fast[i + 1].word) == 2;
    };
    for (int32_t i = 0; i < count; ++i) {
        VMFastInsn& f = fast[i];
        if (base(i) == kFastPushLocal && base(i + 1) == kFastPushLocal && fast[i + 1].arg == f.arg &&
            isStackTopMember(i + 2, kFastPushMember) && base(i + 3) == kFastCallValue) {
            f.op = kFastLocalMethodCall;
        } else if (base(i) == kFastPushLocal && isLocalIndex(i + 1) && base(i + 3) == kFastPushLocalElement &&
            isValueOp(i + 4)) {
            f.op = base(i + 5) == kFastPopLocal ? kFastLocalElementOpStore : kFastLocalElementOp;
            f.aux = fast[i + 1].arg;
        } else if (base(i) == kFastPushLocal && isLocalIndex(i + 1) && base(i + 3) == kFastPopLocalElement) {
            f.op = kFastLocalLocalIndexStoreElement;
            f.aux = fast[i + 1].arg;
        } else if (isLocalIndex(i) && base(i + 2) == kFastPushLocalElement) {
            f.op = kFastLocalIndexPushElement;
        } else if (isLocalIndex(i) && base(i + 2) == kFastPopLocalElement) {
            f.op = kFastLocalIndexStoreElement;
        } else if (base(i) == kFastPushLocal && base(i + 1) == kFastPushLocal && isConst(i + 2) && isIntOp(i + 3, false) &&
            isValueOp(i + 4)) {
            f.op = kFastLocalLocalConstOpOp;
            f.aux = fast[i + 2].arg;
        } else if (base(i) == kFastPushLocal && isConst(i + 1) && isIntOp(i + 2, false) && isConst(i + 3) &&
                   base(i + 4) == kFastSet && vm::WordType1(fast[i + 4].word) == 2 && isCondBranch(i + 5)) {
            f.op = kFastLocalConstOpConstCompareBranch;
            f.aux = fast[i + 1].arg;
        } else if (isConst(i) && isIntOp(i + 1, false) && base(i + 2) == kFastPushLocal &&
                   isStackTopMember(i + 3, kFastPopMember)) {
            f.op = kFastConstOpLocalPopMember;
            f.aux = f.arg;
        } else if ((base(i) == kFastAdd || base(i) == kFastSub || base(i) == kFastMul || base(i) == kFastMod) &&
                   base(i + 1) == kFastRet) {
            f.op = kFastOpRet;
            // Two values with no extra type bits: the operands are read without decoding the word.
            f.aux = (f.word & 0xF00u) == 0 && vm::WordType1(f.word) == 5 && vm::WordType2(f.word) == 5;
        } else if (isPlainArgument(i) && base(i + 1) == kFastRet) {
            f.op = kFastArgRet;
        } else if (isSelfMember(i, kFastPushMember) && isPlainArgument(i + 1) && isValueOp(i + 2) &&
                   isSelfMember(i + 3, kFastPopMember)) {
            f.op = kFastSelfMemberArgOpPopSelfMember;
        } else if (isPlainArgument(i) && isValueOp(i + 1) && base(i + 2) == kFastPopMember &&
                   vm::WordSignedImmediate(fast[i + 2].word) == -1) {
            f.op = kFastArgOpPopSelfMember;
        } else if (isPlainArgument(i) && isValueOp(i + 1)) {
            f.op = kFastArgOp;
        } else if ((base(i) == kFastAdd || base(i) == kFastSub || base(i) == kFastMul || base(i) == kFastMod) &&
                   base(i + 1) == kFastPopMember && vm::WordSignedImmediate(fast[i + 1].word) == -1) {
            f.op = kFastOpPopSelfMember;
        } else if (base(i) == kFastPushLocal && isStackTopMember(i + 1, kFastPushMember)) {
            f.op = kFastLocalPushMember;
        } else if (base(i) == kFastPushLocal && isStackTopMember(i + 1, kFastPopMember)) {
            f.op = kFastLocalPopMember;
        } else if (isPlainArgument(i) && isConst(i + 1) && base(i + 2) == kFastSet && vm::WordType1(fast[i + 2].word) == 2 &&
            isCondBranch(i + 3)) {
            f.op = kFastArgConstCompareBranch;
            f.aux = fast[i + 1].arg;
        } else if (isPlainArgument(i) && isConst(i + 1) && isIntOp(i + 2, false) && base(i + 3) == kFastCallScript &&
                   (fast[i + 3].word & 0xFFFF) == 1) {
            f.op = kFastArgConstOpCall;
            f.aux = fast[i + 1].arg;
        } else if (isPlainArgument(i) && isConst(i + 1) && isIntOp(i + 2, true)) {
            f.op = kFastArgConstOp;
            f.aux = fast[i + 1].arg;
        } else if (base(i) == kFastPushLocal && isConst(i + 1) && isIntOp(i + 2, false) && base(i + 3) == kFastPopLocal) {
            f.op = kFastLocalConstOpStore;
            f.aux = fast[i + 1].arg;
        } else if (base(i) == kFastPushLocal && isConst(i + 1) && isIntOp(i + 2, true)) {
            f.op = kFastLocalConstOp;
            f.aux = fast[i + 1].arg;
        } else if (base(i) == kFastPushLocal && base(i + 1) == kFastPushLocal && base(i + 2) == kFastSet &&
                   vm::WordType1(fast[i + 2].word) == 5 && isCondBranch(i + 3)) {
            f.op = kFastLocalsCompareBranch;
            f.aux = fast[i + 1].arg;
        } else if (base(i) == kFastPushLocal && base(i + 1) == kFastPushLocal && !(isConst(i + 2) && isIntOp(i + 3, true))) {
            // (Not when the second starts "pushl, const, op": that sequence saves more.)
            f.op = kFastPushLocal2;
            f.aux = fast[i + 1].arg;
        } else if (isConst(i) && isIntOp(i + 1, false) && base(i + 2) == kFastPopLocal) {
            f.op = kFastConstOpStore;
            f.aux = f.arg;
        } else if (isConst(i) && base(i + 1) == kFastSet && vm::WordType1(fast[i + 1].word) == 2 &&
                   isCondBranch(i + 2)) {
            f.op = kFastConstCompareBranch;
            f.aux = f.arg;
        } else if (isConst(i) && isIntOp(i + 1, true)) {
            f.op = kFastConstOp;
            f.aux = f.arg;
        } else if (base(i) == kFastSet && isCondBranch(i + 1)) {
            f.op = kFastCompareBranch;
        } else if ((base(i) == kFastAdd || base(i) == kFastSub || base(i) == kFastMul || base(i) == kFastMod) &&
                   base(i + 1) == kFastPopLocal) {
            f.op = kFastOpStore;
        }
    }
}

// Whether an instruction can never reach the running context's locals struct. Only these do:
// the local instructions, variable accesses through the local, scope and scope-argument
// instances (-7, -8, -12, -13) or through an instance taken from the stack (it may be any of
// them), builtin and function-value calls (a builtin such as "@@script_ref@@" keeps the
// running locals), and the break operations. Script calls give the callee its own.
bool LeavesLocalsAlone(VMHandler h, uint32_t word, const uint8_t* operand) {
    if (h == &DoPushLocal || h == &DoPopLocalFast || h == &DoCall || h == &DoCallBuiltinFast ||
        h == &DoTruncatedInstruction)
        return false;
    if (h == &DoPopNull) return word < 0xFF000000u;
    const uint32_t t1 = vm::WordType1(word);
    const bool variableAccess = (h == &DoPush && t1 == 5) || (h == &DoPop && (t1 == 5 || t1 == 2));
    if (!variableAccess) return true;
    if (!(word & 0x40000000u)) return false;
    const uint32_t raw = VM_Load<uint32_t>(operand);
    if (!(raw & vm::kVarInstanceInImmediate)) return false;
    const int32_t instance = vm::WordSignedImmediate(word);
    return instance != -7 && instance != -8 && instance != -12 && instance != -13;
}

PreparedCode* BuildPrepared(const uint8_t* code, int32_t size) {
    int32_t count = 0;
    for (int32_t pc = 0; pc + 4 <= size;) {
        ++count;
        pc += int32_t(NextInstructionOffset(VM_Load<uint32_t>(code + pc)));
    }
    auto* prepared = static_cast<PreparedCode*>(Code_Alloc(sizeof(PreparedCode)));
    prepared->handlers = static_cast<VMHandler*>(Code_Alloc(sizeof(VMHandler) * size_t(count + 1)));
    const int32_t words = size / 4;
    prepared->offsetMap = static_cast<int32_t*>(Code_Alloc(sizeof(int32_t) * size_t(words + 1)));
    for (int32_t i = 0; i < words; ++i) prepared->offsetMap[i] = -1;
    prepared->offsetMap[words] = count;  // the end of code: the terminal entry
    int32_t index = 0;
    for (int32_t pc = 0; pc + 4 <= size; ++index) {
        const uint32_t word = VM_Load<uint32_t>(code + pc);
        const int32_t next = pc + int32_t(NextInstructionOffset(word));
        prepared->offsetMap[pc >> 2] = index;
        prepared->handlers[index] = next > size ? &DoTruncatedInstruction : ChooseHandler(code, pc, word);
        pc = next;
    }
    prepared->handlers[count] = nullptr;
    prepared->fast = static_cast<VMFastInsn*>(Code_Alloc(sizeof(VMFastInsn) * size_t(count + 1)));
    index = 0;
    for (int32_t pc = 0; pc + 4 <= size; ++index) {
        const uint32_t word = VM_Load<uint32_t>(code + pc);
        const int32_t next = pc + int32_t(NextInstructionOffset(word));
        VMFastInsn& f = prepared->fast[index];
        f.member = vmfast::MemberCache{};
        f.call = CallSiteCache{};
        f.handler = prepared->handlers[index];
        f.word = word;
        f.pos = pc;
        f.next = next;
        if (next > size) {
            f.op = kFastGeneric;
            f.arg = 0;
            f.aux = 0;
        } else {
            ChooseFastOp(f, code, size, prepared->offsetMap, count);
        }
        f.baseOp = f.op;
        pc = next;
    }
    prepared->fast[count] = VMFastInsn{nullptr, 0, size, size, 0, 0, kFastEnd, kFastEnd, {}, {}};
    FuseSequences(prepared->fast, count);
    prepared->localsUnused = true;
    for (int32_t i = 0; i < count && prepared->localsUnused; ++i) {
        const VMFastInsn& f = prepared->fast[i];
        if (!LeavesLocalsAlone(f.handler, f.word, code + f.pos + 4)) prepared->localsUnused = false;
    }
    prepared->size = size;
    prepared->count = count;
    prepared->users = 0;
    return prepared;
}

void FreePrepared(PreparedCode* prepared) {
    Code_Free(prepared->handlers);
    Code_Free(prepared->fast);
    Code_Free(prepared->offsetMap);
    Code_Free(prepared);
}
}  // namespace

void VMBuffer::Prepare() {
    if (m_preparedHandlers || !m_code || m_size <= 0) return;
    PreparedCode** found = s_preparedCodeMap.FindValue(m_code);
    PreparedCode* prepared = found ? *found : nullptr;
    // Another buffer over the same address but of another length cannot share: its map would not
    // cover this buffer's instructions. It gets a private form.
    bool privateForm = false;
    if (!prepared || prepared->size != m_size) {
        PreparedCode* built = BuildPrepared(m_code, m_size);
        if (!prepared) s_preparedCodeMap.Insert(m_code, built);
        else privateForm = true;
        prepared = built;
    }
    ++prepared->users;
    ++s_codeEpoch;
    m_preparedHandlers = prepared->handlers;
    m_offsetMap = prepared->offsetMap;
    m_preparedFast = prepared->fast;
    m_localsUnused = prepared->localsUnused;
    m_instructionCount = prepared->count;
    // A private form's arrays are freed one by one (ReleasePrepared); its record is not needed.
    if (privateForm) Code_Free(prepared);
}

void VMBuffer::ReleasePrepared() {
    if (!m_preparedHandlers) return;
    ++s_codeEpoch;
    PreparedCode** found = m_code ? s_preparedCodeMap.FindValue(m_code) : nullptr;
    if (found && (*found)->handlers == m_preparedHandlers) {
        PreparedCode* prepared = *found;
        if (--prepared->users <= 0) {
            s_preparedCodeMap.Delete(m_code);
            FreePrepared(prepared);
        }
    } else {
        // A private form: the record sits just before nothing we can find, so free by arrays.
        Code_Free(m_preparedHandlers);
        Code_Free(m_offsetMap);
        Code_Free(m_preparedFast);
    }
    m_preparedHandlers = nullptr;
    m_preparedFast = nullptr;
    m_localsUnused = false;
    m_offsetMap = nullptr;
    m_instructionCount = 0;
}

int32_t VMPrepared_Count() { return int32_t(s_preparedCodeMap.Count()); }

// ---- value-stack pool ----

namespace {
CBucket<kVMStackBlockSize, 1u << 20, 0> s_stackPool;
uint32_t s_stackPages = 0;
bool s_stackPoolReady = false;

void StackPoolFirstUse() {
    if (s_stackPoolReady) return;
    s_stackPool.ResetCounters();
    g_pVMStackPool = &s_stackPool;
    s_stackPoolReady = true;
}
}  // namespace

uint8_t* VMStackPool_Alloc() {
    StackPoolFirstUse();
    void* page = nullptr;
    auto* block = static_cast<uint8_t*>(s_stackPool.Alloc(false, &page));
    if (page) ++s_stackPages;
    return block;
}

void VMStackPool_Free(uint8_t* block) {
    if (!block) return;
    if (s_stackPoolReady && s_stackPool.FreeBlock(block)) return;
    MemFree(block);
}

uint32_t VMStackPool_FreeCount() { return s_stackPool.FreeCount(); }
uint32_t VMStackPool_UsedCount() { return s_stackPool.InUseCount(); }
uint32_t VMStackPool_PageCount() { return s_stackPages; }

int64_t VMStackLimit = kVMStackLimitDefault;

uint8_t* VMStack_Grow(VMContext* context, uint8_t* sp, int32_t needBytes) {
    const int32_t oldSize = context->stackSize;
    int32_t extra = kVMStackGrowth;
    while (extra < needBytes + kVMStackReserve) extra += kVMStackGrowth;
    const int64_t wanted = int64_t(oldSize) + extra;
    if (wanted > VMStackLimit || wanted > INT32_MAX) {
        VM_EndRun(context);
        VMFatalError(context, "Stack overflow");
        if (wanted > INT32_MAX) return sp;  // not reachable with a sane limit; nothing to grow into
    }
    const int32_t newSize = int32_t(wanted);
    auto* block = static_cast<uint8_t*>(MemAlloc(uint64_t(newSize), MEM_SITE, true));
    if (!block) {
        VM_EndRun(context);
        VMFatalError(context, "Out of memory growing the value stack to %d bytes", newSize);
        return sp;
    }
    uint8_t* oldBlock = context->stackBlock;
    std::memcpy(block + extra, oldBlock, size_t(oldSize));
    const ptrdiff_t delta = (block + extra) - oldBlock;
    auto moved = [&](auto* p) -> decltype(p) {
        auto* b = reinterpret_cast<uint8_t*>(p);
        if (b >= oldBlock && b <= oldBlock + oldSize) return reinterpret_cast<decltype(p)>(b + delta);
        return p;
    };
    context->frame = moved(context->frame);
    if (context->args) context->args = moved(context->args);
    if (VMArgs) VMArgs = moved(VMArgs);
    if (g_VMUnwindState.stackPointer) g_VMUnwindState.stackPointer = moved(g_VMUnwindState.stackPointer);
    sp = moved(sp);
    context->stackBlock = block;
    context->stackSize = newSize;
    VMStackPool_Free(oldBlock);
    return sp;
}

// ---- locals ----

KQObjectBase* NewLocalsObject(int32_t slotCount) {
    KQObjectBase* locals = NewScriptObject(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (!locals) return nullptr;
    locals->m_className = "Locals";
    locals->SetPrototype(nullptr);
    return locals;
}

// FreeNow takes the struct out of the collector's remembered sets first.
static void ReleaseLocals(KQObjectBase* locals) {
    if (!locals) return;
    locals->FreeNow(false);
}

// ---- the loops ----

namespace {

inline uint8_t* StackLow(const VMContext* c) { return c->stackBlock + kVMStackReserve; }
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

// The stack's valid range [low, low + span], which the loops keep in registers with the block it
// lies in: only a growth (a new block) changes it.
[[gnu::always_inline]] inline void ReadStackBounds(const VMContext* c, const uint8_t*& block, const uint8_t*& low,
                                                   uintptr_t& span) {
    block = c->stackBlock;
    low = StackLow(c);
    span = uintptr_t(StackEmpty(c) - low);
}
// After a handler: a stack pointer outside the range is reported (or the stack grown), and the
// range is read again when the stack moved to another block.
[[gnu::always_inline]] inline uint8_t* CheckStackAfterHandler(VMContext* c, uint8_t* sp, const uint8_t*& block,
                                                             const uint8_t*& low, uintptr_t& span) {
    if (uintptr_t(sp - low) > span || c->stackBlock != block) [[unlikely]] {
        if (uintptr_t(sp - StackLow(c)) > uintptr_t(StackEmpty(c) - StackLow(c))) sp = StackOutOfRange(c, sp);
        ReadStackBounds(c, block, low, span);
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

// A pending unwind after a handler: false when the loop must leave (another context resumes).
bool ResumeUnwind(VMContext* context, uint8_t*& sp) {
    if (g_VMUnwindState.resumeContext != context) return false;
    sp = g_VMUnwindState.stackPointer - 16;
    // The stack gets its own reference: a finally block ends by unwinding again with the value
    // the state still holds, and the end of a catch block lets go of it.
    RValue copy{};
    copy.kind = VALUE_UNDEFINED;
    RValue_Copy(&copy, &g_VMUnwindState.exception);
    VM_StoreValue(sp, copy);
    g_VMUnwindState.pending = false;
    VMArgCount = g_VMUnwindState.argCount;
    VMArgs = g_VMUnwindState.args;
    return true;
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
    const char* sourceText = VMContext_SourceText(context);
    if (!stop && VMDebugStep.kind >= 0 && sourceText) {
        const LineTableEntry* entry = DebugInfo_FindEntry(VMContext_LineTable(context), context->currentPosition);
        const int32_t line = DebugInfo_GetLine(entry, sourceText);
        const bool otherText = sourceText != VMDebugStep.sourceText;
        if (otherText || line != VMDebugStep.line) {
            int32_t depth = 0;
            for (VMContext* c = VMCurrentContext; c; c = c->parent) depth += c->callDepth + 1;
            stop = VMDebugStep.kind == 0 ||
                   (depth <= VMDebugStep.depth && (VMDebugStep.kind != 2 || otherText));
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
    const uint8_t* block;
    const uint8_t* low;
    uintptr_t span;
    ReadStackBounds(context, block, low, span);
    for (;;) {
        while (context->pc < context->codeSize) {
            const int32_t pos = context->pc;
            uint32_t word = VM_Load<uint32_t>(context->bytecodeBase + pos);
            context->currentPosition = pos;
            context->pc = pos + int32_t(NextInstructionOffset(word));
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
            sp = handler(word, sp, context->bytecodeBase + pos + 4, context);
            VMCurrentContext = context;
            sp = CheckStackAfterHandler(context, sp, block, low, span);
            if (g_VMUnwindState.pending && !ResumeUnwind(context, sp)) return sp;
        }
        if (context->callDepth <= 0 || g_VMUnwindState.pending) return sp;
        // End of a called script's code: back to the caller, which gets the real 0.
        if (!g_VMCallHooks.returnFromFrame) {
            VM_EndRun(context);
            context->callDepth = 0;
            VMFatalError(context, "Script frame cannot be returned from");
            return sp;
        }
        sp = g_VMCallHooks.returnFromFrame(sp, context);
        sp -= 16;
        RValue zero;
        zero.val = 0.0;
        zero.flags = 0;
        zero.kind = VALUE_REAL;
        VM_StoreValue(sp, zero);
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
[[gnu::always_inline]] inline bool ArgumentReal(uint32_t raw, double& x) {
    const RValue* v = vmfast::ArgumentSlot(raw);
    if (!v || !IsRealCell(v)) return false;
    x = v->val;
    return true;
}

// add, sub, mul or mod (by the case of the instruction) of two reals, as the typed form's real
// pair gives it; false for a mod whose divisor the handler would refuse.
// (Tests in order of how common each is, as in RealOpConst.)
[[gnu::always_inline]] inline bool RealOp(uint32_t op, double x, double y, double& r) {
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
    return false;
}

// RealOp with the int32 constant of a sequence as the right operand.
// (Tests in order of how common each is, not a switch: a counter's step and a remainder cost a
// compare each instead of a table jump.)
[[gnu::always_inline]] inline bool RealOpConst(uint32_t op, double x, int32_t k, double& r) {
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
        if (!RealOpConst(op->baseOp, x, constant, r)) return false;
        sp -= 16;
        StoreReal(sp, r);
    }
    return true;
}

// Resolves a call site's callee into its cache when the inline call can enter it: prepared code
// starting at an instruction, no constructor, no padding for the `n` arguments passed, and for a
// function value (`value`) neither an arguments object nor a locals struct to make. False leaves
// the site as it was: the call goes to its handler.
[[gnu::noinline]] bool FillCallSite(const VMFastInsn* in, CScript* script, int32_t n, bool value) {
    CCode* callee = script ? script->m_code : nullptr;
    VMBuffer* buffer = callee ? callee->m_buffer : nullptr;
    if (!buffer || !buffer->m_preparedFast || !buffer->m_code || callee->m_argumentCount > n ||
        (callee->m_flags & kCodeFlagConstructor))
        return false;
    const bool makesLocals = !((callee->m_flags & kCodeFlagNoLocals) || buffer->m_localsUnused);
    if (value && ((callee->m_flags & kCodeFlagArgumentsObject) || makesLocals)) return false;
    const int32_t start = callee->m_startOffset;
    if (start < 0 || start >= buffer->m_size || (start & 3) != 0 || buffer->m_offsetMap[start >> 2] < 0) return false;
    const int32_t startIndex = buffer->m_offsetMap[start >> 2];
    in->call = CallSiteCache{s_codeEpoch, script, callee, buffer, startIndex,
                             static_cast<const VMFastInsn*>(buffer->m_preparedFast) + startIndex, makesLocals};
    return true;
}

// Whether a call may skip the general entry's hooks: no call tracing, debugger or profiler.
[[gnu::always_inline]] inline bool PlainCallsOnly() {
    return (uintptr_t(VMTraceCalls) | reinterpret_cast<uintptr_t>(g_VMDebuggerHooks.exists) |
            reinterpret_cast<uintptr_t>(g_VMDebuggerHooks.profilerPush)) == 0;
}

// Growing an array may raise (out of memory): the position, the program counter and the
// handler index must then name the store `insn` (record `at`), as they do for its handler. The
// lambdas that call it are inlined into the growth path: a call would take the address of the
// loop's record index and keep it in memory.
#define TARVEX_INLINE __attribute__((always_inline))
inline void NamePosition(VMContext* context, const VMFastInsn* insn, int32_t at) {
    context->currentPosition = insn->pos;
    context->pc = insn->next;
    context->handlerIndex = at + 1;
}

uint8_t* RunFastInstructions(VMContext* context, uint8_t* sp) {
    // One dispatch jump per case (computed goto), in the order of VMFastOp.
    static const void* const kCases[] = {
        &&caseGeneric, &&caseEnd,  &&casePushLocal, &&casePopLocal, &&casePushImm, &&casePush4, &&casePushArg,
        &&casePushLocalElement, &&casePopLocalElement, &&casePushMember, &&casePopMember,
        &&casePopzValue,
        &&caseConvIntVar, &&caseConvVarTo4, &&caseAdd, &&caseSub, &&caseMul, &&caseMod, &&caseSet,
        &&caseBranch, &&caseBranchTrue, &&caseBranchFalse, &&caseCallScript, &&caseRet, &&caseCallValue,
        &&caseConstOp, &&caseCompareBranch,
        &&caseConstCompareBranch, &&caseLocalConstOp, &&caseLocalConstOpStore, &&casePushLocal2,
        &&caseLocalsCompareBranch, &&caseOpStore, &&caseConstOpStore,
        &&caseArgConstOp, &&caseArgConstCompareBranch, &&caseLocalLocalConstOpOp,
        &&caseLocalConstOpConstCompareBranch, &&caseLocalPushMember, &&caseLocalPopMember, &&caseArgOp, &&caseArgOpPopSelfMember,
        &&caseOpPopSelfMember, &&caseConstOpLocalPopMember, &&caseOpRet, &&caseArgRet,
        &&caseLocalMethodCall,
        &&caseLocalIndexPushElement, &&caseLocalIndexStoreElement, &&caseLocalLocalIndexStoreElement,
        &&caseLocalElementOp, &&caseLocalElementOpStore, &&caseArgConstOpCall,
        &&caseSelfMemberArgOpPopSelfMember,
    };
    static_assert(sizeof(kCases) / sizeof(kCases[0]) == kFastOpCount);
    RValue returned;  // the value a return case hands back to the caller
    // A bound method's entry, shared by the two method-call cases (see enterMethod).
    struct MethodEntry {
        const VMFastInsn* call;  // the call record (its site holds the callee)
        uint8_t* args;
        KQObjectBase* self;
    } method{};
    for (;;) {
        const VMFastInsn* code = context->fastCode;
        if (!code) return RunInstructions<false>(context, sp);
        const uint8_t* block;
        const uint8_t* low;
        uintptr_t span;
        ReadStackBounds(context, block, low, span);
        const uint8_t* base = context->bytecodeBase;
        int32_t index = context->handlerIndex;
        const VMFastInsn* in;
        double realResult;  // see pushRealResult
        double localValue;  // see localsCompareBranchLeft and localConstOpValue
        vmfast::LocalCacheIds cacheCurrent;  // see localsCompareBranch
        if (context->pc >= context->codeSize) goto leave;

#define TARVEX_DISPATCH()             \
    do {                              \
        in = &code[index];            \
        goto* kCases[in->op];         \
    } while (0)
// An inline case done: the next record, once the stack is checked.
#define TARVEX_NEXT()                                            \
    do {                                                         \
        ++index;                                                 \
        if (uintptr_t(sp - low) > span) [[unlikely]] goto outOfRange; \
        TARVEX_DISPATCH();                                       \
    } while (0)

// Whether the running frame holds `n` bytes of values: a case that consumes values it was not
// given leaves them to the handler, which raises the underflow before touching the frame.
#define TARVEX_HOLDS(n) VM_StackHolds(context, sp, (n))
// A sequence's case that does not apply: the first instruction's own case runs it alone.
#define TARVEX_BASE() goto* kCases[in->baseOp]
// A sequence done: `index` and `in` name the record after it and the last one run.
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
#define TARVEX_RETURN()                                                                              \
    do {                                                                                             \
        VMFrame* callerFrame;                                                                        \
        VMFrame* frame;                                                                              \
        if (context->callDepth <= 0 || g_VMDebuggerHooks.profilerPop ||                              \
            !(frame = vmframe::PoppableFrame(context, callerFrame)))                                 \
            goto caseGeneric;                                                                        \
        --context->callDepth;                                                                        \
        vmframe::ResumePoint resume;                                                                 \
        sp = vmframe::PopFrame<true>(context, frame, callerFrame, resume);                           \
        code = resume.fast;                                                                          \
        base = resume.base;                                                                          \
        index = resume.index;                                                                        \
        TARVEX_HAND_BACK();                                                                          \
    } while (0)
// `returned` goes where the caller's pushes for the call began (`sp`), unless the caller's next
// instruction drops it at once (popz.v of a set value): then it is only released, as the drop
// would. `code`, `base` and `index` are the caller's resume point (`resume`); a return to the
// end of the caller's code lands on its end record, which leaves.
#define TARVEX_HAND_BACK()                                                                           \
    do {                                                                                             \
        if (!code) [[unlikely]] {                                                                    \
            sp -= 16;                                                                                \
            VM_StoreValue(sp, returned);                                                             \
            context->pc = resume.pc;                                                                 \
            context->handlerIndex = index;                                                           \
            return RunInstructions<false>(context, sp);                                              \
        }                                                                                            \
        if (code[index].baseOp == kFastPopzValue && RValue_Kind(&returned) != VALUE_UNSET) {         \
            RValue_Free(&returned);                                                                  \
            in = &code[index];                                                                       \
            ++index;                                                                                 \
            TARVEX_CONTINUE();                                                                       \
        }                                                                                            \
        sp -= 16;                                                                                    \
        VM_StoreValue(sp, returned);                                                                 \
        TARVEX_CONTINUE();                                                                           \
    } while (0)

        TARVEX_DISPATCH();

// A conditional branch's next record as a real branch: a conditional move would make every later
// record wait for the compared values (a remainder, say) instead of running on the prediction.
// (The empty volatile statement keeps the compiler from turning the branch into that move.)
#define TARVEX_BRANCH_INDEX(taken, target, fallThrough) \
    do {                                                \
        if (taken) {                                    \
            __asm__ volatile("");                       \
            index = (target);                           \
        } else {                                        \
            index = (fallThrough);                      \
        }                                               \
    } while (0)

    caseConstOp: {
        const VMFastInsn* op = in + 1;
        if (!TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp)) TARVEX_BASE();
        const double x = VM_Load<double>(sp);
        if (op->baseOp == kFastSet) {
            bool r;
            if (!RealCompare(*op, x, double(in->aux), r)) TARVEX_BASE();
            sp += 12;
            VM_Store<int32_t>(sp, r ? 1 : 0);
        } else {
            double r;
            if (!RealOpConst(op->baseOp, x, in->aux, r)) TARVEX_BASE();
            StoreReal(sp, r);
        }
        in = op;
        index += 2;
        TARVEX_CONTINUE();
    }
    caseCompareBranch: {
        if (((g_BranchCounter + 1) & 0xFFF) == 0) TARVEX_BASE();
        uint8_t* p = sp;
        if (!vmfast::CompareReals(context, in->word, p)) TARVEX_BASE();
        ++g_BranchCounter;
        const VMFastInsn* branch = in + 1;
        const bool taken = (VM_Load<int32_t>(p) != 0) == (branch->baseOp == kFastBranchTrue);
        sp = p + 4;
        TARVEX_BRANCH_INDEX(taken, branch->arg, index + 2);
        TARVEX_CONTINUE_AT(branch - 1);
    }
    caseConstCompareBranch: {
        if (((g_BranchCounter + 1) & 0xFFF) == 0 || !TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp))
            TARVEX_BASE();
        bool r;
        if (!RealCompare(in[1], VM_Load<double>(sp), double(in->aux), r)) TARVEX_BASE();
        ++g_BranchCounter;
        const VMFastInsn* branch = in + 2;
        VM_Store<int32_t>(sp + 12, r ? 1 : 0);
        sp += 16;
        TARVEX_BRANCH_INDEX(r == (branch->baseOp == kFastBranchTrue), branch->arg, index + 3);
        TARVEX_CONTINUE_AT(branch - 1);
    }
    caseLocalConstOp:
        cacheCurrent = vmfast::LocalCacheCurrent(context);
    localConstOp:
        if (!LocalReal(context, cacheCurrent, in->arg, localValue)) TARVEX_BASE();
    localConstOpValue: {
        // `localValue`: the local's real, read here or by the case that ran just before (which
        // read the same local and left it as it was).
        const VMFastInsn* op = in + 2;
        if (uintptr_t(sp - low) < 32 || !PushConstOpResult(op, localValue, in->aux, sp)) TARVEX_BASE();
        in = op;
        index += 3;
        TARVEX_DISPATCH();  // one push into the room checked above: the stack stays in range
    }
    caseArgConstOp: {
        double x;
        if (uintptr_t(sp - low) < 32 || !ArgumentReal(uint32_t(in->arg), x)) TARVEX_BASE();
        const VMFastInsn* op = in + 2;
        if (!PushConstOpResult(op, x, in->aux, sp)) TARVEX_BASE();
        VariableTargetMissing = false;  // as the argument read leaves it
        vmfast::ClearIndexErrorIfSet();
        in = op;
        index += 3;
        TARVEX_DISPATCH();  // one push into the room checked above: the stack stays in range
    }
    caseArgConstCompareBranch: {
        double x;
        bool r;
        if (((g_BranchCounter + 1) & 0xFFF) == 0 || uintptr_t(sp - low) < 32 || !ArgumentReal(uint32_t(in->arg), x) ||
            !RealCompare(in[2], x, double(in->aux), r))
            TARVEX_BASE();
        VariableTargetMissing = false;
        vmfast::ClearIndexErrorIfSet();
        ++g_BranchCounter;
        const VMFastInsn* branch = in + 3;
        in = branch;
        TARVEX_BRANCH_INDEX(r == (branch->baseOp == kFastBranchTrue), branch->arg, index + 4);
        TARVEX_DISPATCH();
    }
    caseOpStore: {
        vmfast::RealPair p;
        double r;
        if (!vmfast::ReadRealPair(context, in->word, sp, p) || !RealOp(in->baseOp, p.x, p.y, r))
            TARVEX_BASE();
        if (!StoreLocalReal(context, vmfast::LocalCacheCurrent(context), in[1].arg, r)) TARVEX_BASE();
        sp += p.consumed;
        index += 2;
        TARVEX_CONTINUE_AT(in);
    }
    caseConstOpStore: {
        double r;
        if (!TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp) ||
            !RealOpConst(in[1].baseOp, VM_Load<double>(sp), in->aux, r))
            TARVEX_BASE();
        if (!StoreLocalReal(context, vmfast::LocalCacheCurrent(context), in[2].arg, r)) TARVEX_BASE();
        sp += 16;
        index += 3;
        TARVEX_CONTINUE_AT(in + 1);
    }
    caseLocalConstOpStore:
        cacheCurrent = vmfast::LocalCacheCurrent(context);
    localConstOpStore: {
        double x, r;
        const vmfast::LocalCacheIds current = cacheCurrent;
        if (uintptr_t(sp - low) < 32 || !LocalReal(context, current, in->arg, x) ||
            !RealOpConst(in[2].baseOp, x, in->aux, r))
            TARVEX_BASE();
        const int32_t storedId = in[3].arg;
        if (!StoreLocalReal(context, current, storedId, r)) TARVEX_BASE();
        in += 3;
        index += 4;
        // A loop's closing branch after the counter's store: taken here, counted as its case counts;
        // a condition on two locals at its target runs next with the cache state known (the
        // store freed no cell: the cell held no array or struct).
        if (code[index].op == kFastBranch && ((g_BranchCounter + 1) & 0xFFF) != 0) {
            ++g_BranchCounter;
            index = code[index].arg;
            if (code[index].op == kFastLocalsCompareBranch) {
                in = &code[index];
                cacheCurrent = current;
                // The counter just stored compared ("i < n"): its value is the one stored.
                if (in->arg == storedId) {
                    localValue = r;
                    goto localsCompareBranchLeft;
                }
                goto localsCompareBranch;
            }
        }
        TARVEX_DISPATCH();
    }
    caseLocalLocalConstOpOp: {
        double a, b, r1, r;
        const vmfast::LocalCacheIds current = vmfast::LocalCacheCurrent(context);
        if (uintptr_t(sp - low) < 32 || !LocalReal(context, current, in->arg, a) ||
            !LocalReal(context, current, in[1].arg, b) || !RealOpConst(in[3].baseOp, b, in->aux, r1) ||
            !RealOp(in[4].baseOp, a, r1, r))
            TARVEX_BASE();
        in += 4;
        index += 5;
        realResult = r;
        cacheCurrent = current;  // (nothing freed since)
        goto pushRealResult;
    }
    caseLocalConstOpConstCompareBranch: {
        double x, r1;
        bool r;
        const vmfast::LocalCacheIds current = vmfast::LocalCacheCurrent(context);
        if (((g_BranchCounter + 1) & 0xFFF) == 0 || uintptr_t(sp - low) < 32 || !LocalReal(context, current, in->arg, x) ||
            !RealOpConst(in[2].baseOp, x, in->aux, r1) || !RealCompare(in[4], r1, double(in[3].arg), r))
            TARVEX_BASE();
        ++g_BranchCounter;
        const VMFastInsn* branch = in + 5;
        in = branch;
        TARVEX_BRANCH_INDEX(r == (branch->baseOp == kFastBranchTrue), branch->arg, index + 6);
        // A local's step ("if (i mod k == 0) n += 1") runs next with the cache state known.
        if (code[index].op == kFastLocalConstOpStore) {
            in = &code[index];
            cacheCurrent = current;
            goto localConstOpStore;
        }
        TARVEX_DISPATCH();
    }
    caseLocalPushMember: {
        // The struct in the local gives way to its member at once: the member read of -9.
        const vmfast::LocalCacheIds current = vmfast::LocalCacheCurrent(context);
        const RValue* local = vmfast::LocalCell(context, current, in->arg);
        if (uintptr_t(sp - low) < 32 || !local || RValue_Kind(local) != VALUE_OBJECT) TARVEX_BASE();
        const uint32_t raw = uint32_t(in[1].arg);
        RValue* cell = vmfast::OwnMemberCell(local->pObj, int32_t(raw & vm::kVarIdMask), in[1].member);
        if (!cell) TARVEX_BASE();
        const uint32_t kind = RValue_Kind(cell);
        if ((kind == VALUE_REAL || kind == VALUE_BOOL) && in[2].op == kFastConstOpLocalPopMember) {
            // "a.m = b.n op constant" whole: the member read goes to the operation and the member
            // store after it in a register, with each step's effects in order; anything the store
            // cannot take leaves it to its own case, after the read's push.
            // (The store is a pop.v.v of the stack top's member: the only member pop the sequence takes.)
            const VMFastInsn* store = in + 5;
            double r;
            if (RealOpConst(in[3].baseOp, cell->val, in[2].aux, r)) {
                // The same local and member written as read ("a.m += k"): the cell just read.
                const bool same = in[4].arg == in->arg && ((uint32_t(store->arg) ^ raw) & vm::kVarIdMask) == 0;
                const RValue* target = same ? local : vmfast::LocalCell(context, current, in[4].arg);
                RValue* out = same ? cell
                              : target && RValue_Kind(target) == VALUE_OBJECT
                                  ? vmfast::OwnMemberCell(target->pObj, int32_t(uint32_t(store->arg) & vm::kVarIdMask),
                                                          store->member)
                                  : nullptr;
                if (out && vmfast::IsSimpleMemberKind(RValue_Kind(out))) {
                    vmfast::TakeStructReference(local);  // the struct's push, as pushl makes it
                    VariableTargetMissing = false;                   // the member read
                    vmfast::TakeStructReference(target);
                    vmfast::ClearIndexErrorIfSet();
                    SetLocalReal(out, r);
                    in = store;
                    index += 6;
                    // A local's step after it (a loop's counter) runs next with the cache state
                    // known: nothing above freed a cell.
                    if (code[index].op == kFastLocalConstOpStore) {
                        in = &code[index];
                        cacheCurrent = current;
                        goto localConstOpStore;
                    }
                    TARVEX_DISPATCH();
                }
            }
        }
        if (!vmfast::IsSimpleMemberKind(kind) &&
            (kind != VALUE_OBJECT || (cell->pObj && cell->pObj->m_objectKind == OBJECT_KIND_PROPERTY)))
            TARVEX_BASE();
        vmfast::TakeStructReference(local);  // the struct's push, as pushl makes it
        RValue value = *cell;
        if (kind == VALUE_STRING && value.pRefString) RefString_AddRef(value.pRefString);
        VariableTargetMissing = false;
        vmfast::ClearIndexErrorIfSet();
        sp -= 16;
        VM_StoreValue(sp, value);
        in += 1;
        index += 2;
        TARVEX_DISPATCH();  // one push into the room checked above
    }
    caseArgOp: {
        // The value below (left) and argument N (right), both reals or bools.
        double y, r;
        if (!TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp) || !ArgumentReal(uint32_t(in->arg), y) ||
            !RealOp(in[1].baseOp, VM_Load<double>(sp), y, r))
            TARVEX_BASE();
        VariableTargetMissing = false;  // as the argument read leaves it
        vmfast::ClearIndexErrorIfSet();
        StoreReal(sp, r);
        index += 2;
        TARVEX_CONTINUE_AT(in + 1);
    }
    caseOpRet: {
        // The operation, then the return case on the record after it (a return it cannot make
        // goes to the handler there).
        vmfast::RealPair p;
        double r;
        if (in->aux) {
            if (!TARVEX_HOLDS(32) || !vmfast::IsRealSlot(sp) || !vmfast::IsRealSlot(sp + 16)) TARVEX_BASE();
            p = vmfast::RealPair{VM_Load<double>(sp + 16), VM_Load<double>(sp), 32};
        } else if (!vmfast::ReadRealPair(context, in->word, sp, p)) {
            TARVEX_BASE();
        }
        if (!RealOp(in->baseOp, p.x, p.y, r)) TARVEX_BASE();
        sp = vmfast::WriteReal(sp, p.consumed, r);
        ++index;
        if (uintptr_t(sp - low) > span) [[unlikely]] goto outOfRange;
        ++in;
        // The result passes in registers too: reading back the slot just written would wait.
        returned.val = r;
        returned.flags = 0;
        returned.kind = VALUE_REAL;
        TARVEX_RETURN();
    }
    caseArgRet:
        // (The operand's form was checked when the sequence was chosen.)
        if (!vmfast::PushPlainArgument(uint32_t(in->arg), sp, &returned)) TARVEX_BASE();
        ++index;
        if (uintptr_t(sp - low) > span) [[unlikely]] goto outOfRange;
        ++in;
        TARVEX_RETURN();
    caseArgOpPopSelfMember: {
        // self.m = value op argument N: the three instructions' result without the stack.
        double y, r;
        if (!TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp) || !ArgumentReal(uint32_t(in->arg), y) ||
            !RealOp(in[1].baseOp, VM_Load<double>(sp), y, r) || vm::WordType1(in[2].word) != 5 ||
            vm::WordType2(in[2].word) != 5)
            TARVEX_BASE();
        const uint32_t raw = uint32_t(in[2].arg);
        RValue* cell = vmfast::OwnMemberCell(context->self, int32_t(raw & vm::kVarIdMask), in[2].member);
        if (!cell || !vmfast::IsSimpleMemberKind(RValue_Kind(cell))) TARVEX_BASE();
        VariableTargetMissing = false;  // as the argument read leaves it
        vmfast::ClearIndexErrorIfSet();
        SetLocalReal(cell, r);
        sp += 16;
        index += 3;
        TARVEX_CONTINUE_AT(in + 1);
    }
    caseSelfMemberArgOpPopSelfMember: {
        // self.n = self.m op argument N ("self.total += argument0") on reals: the member read, the
        // argument read, the operation and the member write without the stack. The same member
        // read and written is the cell just read (one lookup); anything else goes to the read's
        // own case, with nothing done.
        const uint32_t raw = uint32_t(in->arg);
        RValue* cell = vmfast::OwnMemberCell(context->self, int32_t(raw & vm::kVarIdMask), in->member);
        double y, r;
        if (uintptr_t(sp - low) < 32 || !cell || !IsRealCell(cell) || !ArgumentReal(uint32_t(in[1].arg), y) ||
            !RealOp(in[2].baseOp, cell->val, y, r))
            TARVEX_BASE();
        const uint32_t storeRaw = uint32_t(in[3].arg);
        RValue* out = cell;  // (a real or bool: a kind the write replaces)
        if (((storeRaw ^ raw) & vm::kVarIdMask) != 0) {
            out = vmfast::OwnMemberCell(context->self, int32_t(storeRaw & vm::kVarIdMask), in[3].member);
            if (!out || !vmfast::IsSimpleMemberKind(RValue_Kind(out))) TARVEX_BASE();
        }
        VariableTargetMissing = false;  // as the two reads leave it
        vmfast::ClearIndexErrorIfSet();
        SetLocalReal(out, r);
        in += 3;
        index += 4;
        TARVEX_DISPATCH();  // the stack is as it was
    }
    caseOpPopSelfMember: {
        // The real result goes straight into self's member (the member write of -1).
        vmfast::RealPair p;
        double r;
        if (vm::WordType1(in[1].word) != 5 || vm::WordType2(in[1].word) != 5 ||
            !vmfast::ReadRealPair(context, in->word, sp, p) || !RealOp(in->baseOp, p.x, p.y, r))
            TARVEX_BASE();
        const uint32_t raw = uint32_t(in[1].arg);
        RValue* cell = vmfast::OwnMemberCell(context->self, int32_t(raw & vm::kVarIdMask), in[1].member);
        if (!cell || !vmfast::IsSimpleMemberKind(RValue_Kind(cell))) TARVEX_BASE();
        vmfast::ClearIndexErrorIfSet();
        SetLocalReal(cell, r);
        sp += p.consumed;
        index += 2;
        TARVEX_CONTINUE_AT(in);
    }
    caseConstOpLocalPopMember: {
        // (value op constant) stored into the member of the struct in a local.
        double r;
        if (!TARVEX_HOLDS(16) || !vmfast::IsRealSlot(sp) ||
            !RealOpConst(in[1].baseOp, VM_Load<double>(sp), in->aux, r) ||
            vm::WordType1(in[3].word) != 5 || vm::WordType2(in[3].word) != 5)
            TARVEX_BASE();
        const RValue* local = vmfast::LocalCell(context, vmfast::LocalCacheCurrent(context), in[2].arg);
        if (!local || RValue_Kind(local) != VALUE_OBJECT) TARVEX_BASE();
        const uint32_t raw = uint32_t(in[3].arg);
        RValue* cell = vmfast::OwnMemberCell(local->pObj, int32_t(raw & vm::kVarIdMask), in[3].member);
        if (!cell || !vmfast::IsSimpleMemberKind(RValue_Kind(cell))) TARVEX_BASE();
        vmfast::TakeStructReference(local);  // the struct's push, as pushl makes it
        vmfast::ClearIndexErrorIfSet();
        SetLocalReal(cell, r);
        sp += 16;
        index += 4;
        TARVEX_CONTINUE_AT(in + 1);
    }
    caseLocalPopMember: {
        // The value below is stored into the member of the struct in the local (pop of -9).
        const RValue* local = vmfast::LocalCell(context, vmfast::LocalCacheCurrent(context), in->arg);
        if (uintptr_t(sp - low) < 32 || !TARVEX_HOLDS(16) || !local || RValue_Kind(local) != VALUE_OBJECT ||
            vm::WordType1(in[1].word) != 5 || vm::WordType2(in[1].word) != 5)
            TARVEX_BASE();
        const RValue value = VM_LoadValue(sp);
        if (!vmfast::IsSimpleMemberKind(RValue_Kind(&value))) TARVEX_BASE();
        const uint32_t raw = uint32_t(in[1].arg);
        RValue* cell = vmfast::OwnMemberCell(local->pObj, int32_t(raw & vm::kVarIdMask), in[1].member);
        if (!cell || !vmfast::IsSimpleMemberKind(RValue_Kind(cell))) TARVEX_BASE();
        vmfast::TakeStructReference(local);
        vmfast::ClearIndexErrorIfSet();
        RValue_Free(cell);
        *cell = value;
        sp += 16;
        in += 1;
        index += 2;
        TARVEX_CONTINUE();
    }
    caseLocalIndexPushElement: {
        // a[i]: the local's real truncated as conv makes it, the element read in range.
        double x;
        RValue value;
        if (uintptr_t(sp - low) < 32 || !LocalReal(context, vmfast::LocalCacheCurrent(context), in->arg, x) ||
            !vmfast::ReadLocalElement(context, uint32_t(in[2].arg), TruncateToInt32(x), value))
            TARVEX_BASE();
        sp -= 16;
        VM_StoreValue(sp, value);
        in += 2;
        index += 3;
        TARVEX_CONTINUE();
    }
    caseLocalIndexStoreElement: {
        // a[i] = the value on top. Growing the array may raise (out of memory): the position
        // must name the store.
        double x;
        if (uintptr_t(sp - low) < 32 || !TARVEX_HOLDS(16) || !LocalReal(context, vmfast::LocalCacheCurrent(context), in->arg, x)) TARVEX_BASE();
        const VMFastInsn* store = in + 2;
        const auto name = [&]() TARVEX_INLINE { NamePosition(context, store, index + 2); };
        if (!vmfast::StoreLocalElementFast(context, store->arg, TruncateToInt32(x), sp, name)) TARVEX_BASE();
        sp += 16;
        in = store;
        index += 3;
        TARVEX_CONTINUE();
    }
    caseLocalLocalIndexStoreElement: {
        // a[i] = x of two locals (perhaps the same one), without the stack.
        KQObjectBase* locals = context->locals;
        if (uintptr_t(sp - low) < 32 || !locals) TARVEX_BASE();
        const RValue* source = vmfast::KnownLocalCell(context, locals, in->arg);
        const RValue* indexCell = in->aux == in->arg ? source : vmfast::KnownLocalCell(context, locals, in->aux);
        if (!source || !indexCell || !IsRealCell(indexCell)) TARVEX_BASE();
        const RValue value = *source;  // a kind the store refuses (unset too) goes to the base
        const VMFastInsn* store = in + 3;
        const auto name = [&]() TARVEX_INLINE { NamePosition(context, store, index + 3); };
        if (!vmfast::StoreLocalElementValue(context, store->arg, TruncateToInt32(indexCell->val), value, name))
            TARVEX_BASE();
        in = store;
        index += 4;
        TARVEX_DISPATCH();  // the stack is as it was
    }
    caseLocalElementOp:
    caseLocalElementOpStore: {
        // x op a[i] of reals (or bools), pushed or stored into the local after it (often x itself).
        KQObjectBase* locals = context->locals;
        if (uintptr_t(sp - low) < 32 || !locals || locals->m_slotCount == 0) TARVEX_BASE();
        RValue* xCell = vmfast::KnownLocalCell(context, locals, in->arg);
        double i, r;
        if (!xCell || !IsRealCell(xCell) || !LocalReal(context, vmfast::LocalCacheCurrent(context), in->aux, i)) TARVEX_BASE();
        const RValue* cell = vmfast::KnownLocalCell(context, locals, int32_t(uint32_t(in[3].arg) & vm::kVarIdMask));
        if (!cell || RValue_Kind(cell) != VALUE_ARRAY || !cell->pRefArray) TARVEX_BASE();
        RefDynamicArrayOfRValue* array = cell->pRefArray;
        const int32_t at = TruncateToInt32(i);
        if (at < 0 || at >= array->m_length) TARVEX_BASE();
        const RValue* element = &array->m_items[at];
        if (!IsRealCell(element) || !RealOp(in[4].baseOp, xCell->val, element->val, r)) TARVEX_BASE();
        RValue* target = nullptr;
        if (in->op == kFastLocalElementOpStore &&
            !(target = in[5].arg == in->arg ? xCell
                                            : vmfast::LocalStoreCell(context, vmfast::LocalCacheCurrent(context), in[5].arg)))
            TARVEX_BASE();
        array->ClaimOwner();  // the element read's side effects
        VariableTargetMissing = false;
        vmfast::ClearIndexErrorIfSet();
        if (target) {
            SetLocalReal(target, r);
            in += 5;
            index += 6;
            TARVEX_DISPATCH();  // the stack is as it was
        }
        sp -= 16;
        StoreReal(sp, r);
        in += 4;
        index += 5;
        TARVEX_CONTINUE();
    }
    casePushLocal2: {
        const vmfast::LocalCacheIds current = vmfast::LocalCacheCurrent(context);
        if (uintptr_t(sp - low) < 32 || !vmfast::PushLocalIn(context, current, in->arg, sp)) TARVEX_BASE();
        if (!vmfast::PushLocalIn(context, current, in->aux, sp)) TARVEX_NEXT();
        ++in;
        index += 2;
        TARVEX_DISPATCH();
    }
    caseLocalsCompareBranch:
        cacheCurrent = vmfast::LocalCacheCurrent(context);
    localsCompareBranch:
        if (!LocalReal(context, cacheCurrent, in->arg, localValue)) TARVEX_BASE();
    localsCompareBranchLeft: {
        // `localValue`: the first local's real (read above, or the value the case before stored).
        double y;
        bool r;
        if (((g_BranchCounter + 1) & 0xFFF) == 0 || uintptr_t(sp - low) < 32 ||
            !LocalReal(context, cacheCurrent, in->aux, y) || !RealCompare(in[2], localValue, y, r))
            TARVEX_BASE();
        ++g_BranchCounter;
        const VMFastInsn* branch = in + 3;
        const int32_t left = in->arg, right = in->aux;
        const double x = localValue;
        in = branch;
        TARVEX_BRANCH_INDEX(r == (branch->baseOp == kFastBranchTrue), branch->arg, index + 4);
        // A statement on one of the two locals next ("i mod k", say) runs with the cache state and
        // that local's value known: the compare changed nothing.
        if (code[index].op == kFastLocalConstOp) {
            in = &code[index];
            if (in->arg == left || in->arg == right) {
                localValue = in->arg == left ? x : y;
                goto localConstOpValue;
            }
            goto localConstOp;
        }
        TARVEX_DISPATCH();
    }

    pushRealResult: {
        // A sequence's real result, to be pushed (`in` is its last record, `index` the next;
        // `cacheCurrent` the local cache's state). A constant operation and local store right
        // after take it from the register instead: the value they would pop is this one, so they
        // need no depth check.
        const VMFastInsn* next = &code[index];
        if (next->op == kFastConstOpStore) {
            double r;
            if (RealOpConst(next[1].baseOp, realResult, next->aux, r) &&
                StoreLocalReal(context, cacheCurrent, next[2].arg, r)) {
                in = next + 2;
                index += 3;
                TARVEX_DISPATCH();
            }
        }
        sp -= 16;
        StoreReal(sp, realResult);
        TARVEX_CONTINUE();
    }

    casePushLocal:
        if (!vmfast::PushLocal(context, in->arg, sp)) goto caseGeneric;
        TARVEX_NEXT();
    casePopLocal:
        if (!vmfast::PopLocalScalar(context, in->arg, sp)) goto caseGeneric;
        TARVEX_NEXT();
    casePushImm:
        sp -= 4;
        VM_Store<int32_t>(sp, in->arg);
        TARVEX_NEXT();
    casePush4:
        sp -= 4;
        VM_Store<int32_t>(sp, in->arg);
        TARVEX_NEXT();
    casePushArg:
        if (!vmfast::PushArgumentFast(in->word, uint32_t(in->arg), sp)) goto caseGeneric;
        TARVEX_NEXT();
    casePushLocalElement:
        if (!vmfast::PushLocalElementFast(context, in->word, uint32_t(in->arg), sp)) goto caseGeneric;
        TARVEX_NEXT();
    casePopLocalElement: {
        const auto name = [&]() TARVEX_INLINE { NamePosition(context, in, index); };
        if (!TARVEX_HOLDS(20) ||
            !vmfast::StoreLocalElementFast(context, in->arg, VM_Load<int32_t>(sp), sp + 4, name))
            goto caseGeneric;
        sp += 20;
        TARVEX_NEXT();
    }
    casePushMember:
        if (!vmfast::PushMemberFast(context, in->word, uint32_t(in->arg), sp, in->member)) goto caseGeneric;
        TARVEX_NEXT();
    casePopMember:
        if (!vmfast::PopMemberFast(context, in->word, uint32_t(in->arg), sp, in->member)) goto caseGeneric;
        TARVEX_NEXT();
    casePopzValue: {
        if (!TARVEX_HOLDS(16)) goto caseGeneric;
        RValue v = VM_LoadValue(sp);
        if (RValue_Kind(&v) == VALUE_UNSET) goto caseGeneric;  // the handler raises
        RValue_Free(&v);
        sp += 16;
        TARVEX_NEXT();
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
        TARVEX_NEXT();
    }
    caseConvVarTo4:
        if (!vmfast::ConvRealTo4(context, in->word, sp)) goto caseGeneric;
        TARVEX_NEXT();
    caseAdd: {
        vmfast::RealPair p;
        if (!vmfast::ReadRealPair(context, in->word, sp, p)) goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, p.x + p.y);
        TARVEX_NEXT();
    }
    caseSub: {
        vmfast::RealPair p;
        if (!vmfast::ReadRealPair(context, in->word, sp, p)) goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, p.x - p.y);
        TARVEX_NEXT();
    }
    caseMul: {
        vmfast::RealPair p;
        if (!vmfast::ReadRealPair(context, in->word, sp, p)) goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, p.x * p.y);
        TARVEX_NEXT();
    }
    caseMod: {
        vmfast::RealPair p;
        if (!vmfast::ReadRealPair(context, in->word, sp, p) || !(std::fabs(p.y) >= 1e-10)) goto caseGeneric;
        sp = vmfast::WriteReal(sp, p.consumed, vmfast::FastFmod(p.x, p.y));
        TARVEX_NEXT();
    }
    caseSet:
        if (!vmfast::CompareReals(context, in->word, sp)) goto caseGeneric;
        TARVEX_NEXT();
    caseBranch:
        // Every 4,096th branch goes through the handler, which pumps the messages.
        if (((g_BranchCounter + 1) & 0xFFF) == 0) goto caseGeneric;
        ++g_BranchCounter;
        index = in->arg;
        TARVEX_DISPATCH();
    caseBranchTrue:
        if (((g_BranchCounter + 1) & 0xFFF) == 0 || !TARVEX_HOLDS(4)) goto caseGeneric;
        ++g_BranchCounter;
        TARVEX_BRANCH_INDEX(VM_Load<int32_t>(sp) != 0, in->arg - 1, index);
        sp += 4;
        TARVEX_NEXT();
    caseBranchFalse:
        if (((g_BranchCounter + 1) & 0xFFF) == 0 || !TARVEX_HOLDS(4)) goto caseGeneric;
        ++g_BranchCounter;
        TARVEX_BRANCH_INDEX(VM_Load<int32_t>(sp) == 0, in->arg - 1, index);
        sp += 4;
        TARVEX_NEXT();
    caseArgConstOpCall: {
        // argumentN op const, pushed as the one argument of the script call after it: the call
        // case's entry without a dispatch between, nor a check that the frame holds the value.
        double x;
        if (uintptr_t(sp - low) - 32 > span - 32 || !ArgumentReal(uint32_t(in->arg), x)) TARVEX_BASE();
        const VMFastInsn* op = in + 2;
        double r;
        if (!RealOpConst(op->baseOp, x, in->aux, r)) TARVEX_BASE();
        sp -= 16;
        StoreReal(sp, r);
        VariableTargetMissing = false;  // as the argument read leaves it
        vmfast::ClearIndexErrorIfSet();
        // The stack was in range with room for both pushes (one unsigned compare above; a block
        // is far larger than 32 bytes): the value pushed leaves it in range.
        index += 3;
        in = op + 1;
        goto enterScript;  // the call passes this one value: the frame holds it
    }
    caseCallScript:
        if (!TARVEX_HOLDS(16 * int64_t(in->word & 0xFFFF))) goto caseGeneric;
    enterScript: {
        // A script call that needs none of the general entry's extra work (padding, a constructor
        // prototype, a larger stack, tracing, a profiler or debugger): the same frame and state.
        // The frame holds the arguments (checked by whoever comes here).
        const int32_t n = int32_t(in->word & 0xFFFF);
        if (in->call.epoch != s_codeEpoch) [[unlikely]] {
            if (!FillCallSite(in, Script_Get(in->arg), n, false)) goto caseGeneric;
        }
        if (!PlainCallsOnly() || sp - block < int64_t(sizeof(VMFrame)) + kVMStackReserve) goto caseGeneric;
        const CallSiteCache& site = in->call;
        context->currentPosition = in->pos;
        VMFrame* frame = vmframe::PushFrame<false, true>(context, sp, n, site.code, site.buffer, context->self, in->next);
        if (!site.makesLocals) {
            context->locals = nullptr;  // nothing in the callee could see it: not made
            context->localsSupplied = 1;
        } else {
            const int32_t slots = site.code->m_localsCount;
            context->locals = NewLocalsObject(slots > 0 ? slots : VMLocalsSlotCount);
            context->localsSupplied = 0;
        }
        ++context->callDepth;
        index = site.startIndex;  // the callee's program counter and handler index: see PushFrame
        sp = reinterpret_cast<uint8_t*>(frame);  // in range: the room was checked above
        code = static_cast<const VMFastInsn*>(site.buffer->m_preparedFast);
        base = site.buffer->m_code;
        in = site.first;
        goto* kCases[in->op];
    }
    caseCallValue: {
        // callv of a script method with a bound self and no members (so no bound arguments and
        // no declared length) whose code needs no locals struct: what the general call does
        // there (the self value below the function is released, the frame overwrites both).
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
        if (in->call.epoch != s_codeEpoch || in->call.script != script) [[unlikely]] {
            if (!FillCallSite(in, script, n, true)) goto caseGeneric;
        }
        if (RValue_Kind(&fn->m_boundSelf) != VALUE_OBJECT || !fn->m_boundSelf.pObj || !PlainCallsOnly() ||
            sp + 32 - block < int64_t(sizeof(VMFrame)) + kVMStackReserve)
            goto caseGeneric;
        context->currentPosition = in->pos;
        if (vmframe::SlotHoldsReference(sp + 16)) [[unlikely]] {
            RValue selfValue = VM_LoadValue(sp + 16);
            RValue_Free(&selfValue);
        }
        method = MethodEntry{in, sp + 32, fn->m_boundSelf.pObj};
        goto enterMethod;
    }
    caseLocalMethodCall: {
        // x.m(...) of a struct in local x: the call the four instructions make (x pushed twice,
        // the second replaced by its member m, the call of it with x as the self value below),
        // for a method the call case enters, without the two values its frame overwrites.
        const VMFastInsn* call = in + 3;
        const int32_t n = int32_t(call->word & 0xFFFF);
        KQObjectBase* locals = context->locals;
        if (!locals || !TARVEX_HOLDS(16 * int64_t(n)) || sp - block < int64_t(sizeof(VMFrame)) + kVMStackReserve)
            TARVEX_BASE();
        const RValue* cell = vmfast::KnownLocalCell(context, locals, in->arg);
        if (!cell || RValue_Kind(cell) != VALUE_OBJECT || !cell->pObj) TARVEX_BASE();
        KQObjectBase* receiver = cell->pObj;
        const RValue* member = vmfast::OwnMemberCell(receiver, int32_t(uint32_t(in[2].arg) & vm::kVarIdMask), in[2].member);
        if (!member || RValue_Kind(member) != VALUE_OBJECT) TARVEX_BASE();
        KQObjectBase* object = member->pObj;
        if (!object || object->m_objectKind != OBJECT_KIND_FUNCTION || object->m_slots ||
            (object->m_propertyMap && object->m_propertyMap->Count() != 0))
            TARVEX_BASE();
        auto* fn = static_cast<CScriptRef*>(object);
        CScript* script = fn->m_script;
        if (call->call.epoch != s_codeEpoch || call->call.script != script) [[unlikely]] {
            if (!FillCallSite(call, script, n, true)) TARVEX_BASE();
        }
        if (RValue_Kind(&fn->m_boundSelf) != VALUE_OBJECT || !fn->m_boundSelf.pObj || !PlainCallsOnly()) TARVEX_BASE();
        // What the two local reads and the member read leave behind besides their values: each
        // local read's copy of the struct under the running owner, if any.
        if (KQObjectBase* owner = GCTopRoot()) [[unlikely]] {
            GCWriteBarrier(owner, receiver);
            GCWriteBarrier(owner, receiver);
        }
        VariableTargetMissing = false;
        vmfast::ClearIndexErrorIfSet();
        context->currentPosition = call->pos;
        method = MethodEntry{call, sp, fn->m_boundSelf.pObj};
        goto enterMethod;
    }
    enterMethod: {
        // The callee's frame over the arguments, no locals struct (the site was filled only for
        // code that needs none), then its first record.
        const CallSiteCache& site = method.call->call;
        VMFrame* frame = vmframe::PushFrame<false, true>(context, method.args, int32_t(method.call->word & 0xFFFF),
                                                         site.code, site.buffer, method.self, method.call->next);
        context->locals = nullptr;
        context->localsSupplied = 1;
        ++context->callDepth;
        index = site.startIndex;  // the callee's program counter and handler index: see PushFrame
        sp = reinterpret_cast<uint8_t*>(frame);  // in range: the room was checked above
        code = static_cast<const VMFastInsn*>(site.buffer->m_preparedFast);
        base = site.buffer->m_code;
        TARVEX_DISPATCH();
    }
    caseRet:
        if (!TARVEX_HOLDS(16)) goto caseGeneric;
        returned = VM_LoadValue(sp);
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
        sp = vmframe::PopFrame<true>(context, frame, callerFrame, resume);
        code = resume.fast;
        base = resume.base;
        index = resume.index;
        if (!code) [[unlikely]] {
            sp -= 16;
            StoreReal(sp, 0.0);
            context->pc = resume.pc;
            context->handlerIndex = index;
            return RunInstructions<false>(context, sp);
        }
        // The hand-back of the real 0, which a drop at once has nothing to release of.
        if (code[index].baseOp == kFastPopzValue) {
            in = &code[index];
            ++index;
            TARVEX_CONTINUE();
        }
        sp -= 16;
        StoreReal(sp, 0.0);
        TARVEX_CONTINUE();
    }
    caseGeneric:
        context->currentPosition = in->pos;
        context->pc = in->next;
        context->handlerIndex = index + 1;
        sp = in->handler(in->word, sp, base + in->pos + 4, context);
        VMCurrentContext = context;
        sp = CheckStackAfterHandler(context, sp, block, low, span);
        if (g_VMUnwindState.pending && !ResumeUnwind(context, sp)) return sp;
        if (context->fastCode != code) [[unlikely]] {
            code = context->fastCode;
            if (!code) return RunInstructions<false>(context, sp);
        }
        base = context->bytecodeBase;
        if (context->pc >= context->codeSize) goto leave;
        index = context->handlerIndex;
        TARVEX_DISPATCH();
    outOfRange:
        // `index` is the next record already.
        context->currentPosition = in->pos;
        context->pc = code[index].pos;
        context->handlerIndex = index;
        sp = StackOutOfRange(context, sp);
        ReadStackBounds(context, block, low, span);
        if (context->pc >= context->codeSize) goto leave;
        index = context->handlerIndex;
        TARVEX_DISPATCH();
#undef TARVEX_INLINE
#undef TARVEX_BRANCH_INDEX
#undef TARVEX_RETURN
#undef TARVEX_HAND_BACK
#undef TARVEX_CONTINUE
#undef TARVEX_CONTINUE_AT
#undef TARVEX_HOLDS
#undef TARVEX_BASE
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
                StoreReal(sp, 0.0);
                context->pc = resume.pc;
                context->handlerIndex = resume.index;
                continue;
            }
        }
        sp = g_VMCallHooks.returnFromFrame(sp, context);
        sp -= 16;
        RValue zero;
        zero.val = 0.0;
        zero.flags = 0;
        zero.kind = VALUE_REAL;
        VM_StoreValue(sp, zero);
    }
}

template <bool Debug>
uint8_t* RunLoop(VMContext* context, uint8_t* sp) {
    for (;;) {
        try {
            if constexpr (!Debug) return RunFastInstructions(context, sp);
            return RunInstructions<Debug>(context, sp);
        } catch (const KQTXLException& e) {
            VMCurrentContext = context;
            if (!g_VMCallHooks.hasEnclosingTry || !g_VMCallHooks.hasEnclosingTry()) throw;
            JS_Throw(&e.m_value);
            if (!g_VMUnwindState.pending || !ResumeUnwind(context, sp)) return sp;
        }
    }
}

void FinishLoop(VMContext* context, uint8_t* sp, RValue* result) {
    // The value on top, when a whole value lies above the base frame, is the run's result.
    if (result && !g_VMUnwindState.pending && StackEmpty(context) - sp >= 16) *result = VM_LoadValue(sp);
}

}  // namespace

void VMRunFast(VMContext* context, RValue* result) {
    VMCurrentContext = context;
    const int32_t savedArgCount = VMArgCount;
    uint8_t* sp = RunLoop<false>(context, reinterpret_cast<uint8_t*>(context->frame));
    VMArgCount = savedArgCount;
    FinishLoop(context, sp, result);
}

void VMRunDebug(VMContext* context, RValue* result, bool freeLocals) {
    VMCurrentContext = context;
    const int32_t savedArgCount = VMArgCount;
    uint8_t* sp = RunLoop<true>(context, reinterpret_cast<uint8_t*>(context->frame));
    VMArgCount = savedArgCount;
    FinishLoop(context, sp, result);
    if (freeLocals && context->localsSupplied && context->locals) {
        ReleaseLocals(context->locals);
        context->locals = nullptr;
    }
}

// ---- entry ----

namespace {
// Undoes one run whatever way it ends: the chain, the argument globals, the stack block and the
// locals the run made. An exception passing through leaves no dangling context behind.
struct RunScope {
    VMContext* context;
    int32_t savedArgCount;
    RValue* savedArgs;
    int64_t savedOwner;
    RValue* callerArgs;
    int32_t callerArgCount;
    int32_t n;
    bool finished = false;

    ~RunScope() {
        VMContext_Pop(context);
        VMFrames_ReleaseRun(context);
        uint8_t* end = context->stackBlock + context->stackSize;
        auto* args = reinterpret_cast<RValue*>(end - 16 - 16 * int64_t(n));
        if (finished && !g_VMUnwindState.pending) {
            // Assignments to arguments reach the caller; the padding slots were the run's own.
            if (callerArgs && callerArgCount > 0) std::memcpy(callerArgs, args, size_t(callerArgCount) * 16);
            for (int32_t i = callerArgCount; i < n; ++i) {
                RValue v = VM_LoadValue(reinterpret_cast<uint8_t*>(args + i));
                RValue_Free(&v);
            }
        }
        VMArgCount = savedArgCount;
        VMArgs = savedArgs;
        CurrentArrayOwner = savedOwner;
        ResetStringScratch();
        if (!context->localsSupplied) ReleaseLocals(context->locals);
        context->locals = nullptr;
        VMStackPool_Free(context->stackBlock);
        context->stackBlock = nullptr;
    }
};
}  // namespace

void VMExecute(CCode* code, KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* locals,
               int32_t argCount, RValue* args, int32_t /*reserved*/, KQObjectBase* argumentsObject) {
    if (!code || !code->m_buffer || !code->m_buffer->m_code || code->m_buffer->m_size <= 0) return;
    VMBuffer* buffer = code->m_buffer;
    StackPoolFirstUse();
    if (VMTraceCalls && g_DebugConsole) g_DebugConsole->Output("script = %s\n", code->m_name ? code->m_name : "");
    if (argCount < 0 || !args) argCount = 0;
    const int32_t n = std::max(argCount, code->m_argumentCount);

    // A run whose arguments do not fit a pooled block with room to work gets a larger block.
    const int64_t needed = 16 + 16 * int64_t(n) + int64_t(sizeof(VMFrame)) + 2 * kVMStackReserve;
    int32_t stackSize = kVMStackBlockSize;
    uint8_t* block;
    if (needed <= kVMStackBlockSize) {
        block = VMStackPool_Alloc();
    } else {
        stackSize = int32_t((needed + kVMStackGrowth - 1) / kVMStackGrowth * kVMStackGrowth);
        block = static_cast<uint8_t*>(MemAlloc(uint64_t(stackSize), MEM_SITE, true));
    }
    if (!block) {
        RaiseRuntimeError("Out of memory for a value stack");
        return;
    }
    uint8_t* end = block + stackSize;
    auto* argArea = reinterpret_cast<RValue*>(end - 16 - 16 * int64_t(n));
    if (argCount > 0) std::memcpy(argArea, args, size_t(argCount) * 16);
    for (int32_t i = argCount; i < n; ++i) VM_StoreUndefined(reinterpret_cast<uint8_t*>(argArea + i));

    VMContext context{};
    auto* frame = reinterpret_cast<VMFrame*>(reinterpret_cast<uint8_t*>(argArea) - sizeof(VMFrame));
    std::memset(static_cast<void*>(frame), 0, sizeof(VMFrame));
    frame->marker = kVMFrameMarker;
    frame->callerFramePosition = -1;
    frame->callerArgCount = n;
    frame->callerArgPosition = int32_t(end - reinterpret_cast<uint8_t*>(argArea));

    context.stackBlock = block;
    context.stackSize = stackSize;
    context.self = self;
    context.other = other;
    context.code = code;
    context.args = argArea;
    context.argCount = n;
    context.bytecodeBase = buffer->m_code;
    context.frame = frame;
    context.buffer = buffer;
    context.pc = code->m_startOffset;
    context.codeSize = buffer->m_size;
    context.baseFrameDistance = int32_t(end - reinterpret_cast<uint8_t*>(frame));
    VMContext_Push(&context);
    RunScope scope{&context, VMArgCount, VMArgs, CurrentArrayOwner, args, argCount, n};
    VMArgCount = n;
    VMArgs = argArea;
    CurrentArrayOwner = int64_t(reinterpret_cast<intptr_t>(self));

    buffer->Prepare();
    context.fastCode = static_cast<const VMFastInsn*>(buffer->m_preparedFast);

    if (locals) {
        context.locals = locals;
        context.localsSupplied = 1;
    } else {
        context.locals = NewLocalsObject(VMLocalsSlotCount);
        context.localsSupplied = 0;
    }
    if (g_RuntimeJSMode && context.locals) {
        GCOwnerScope owner(context.locals);
        RValue* cell = context.locals->FindOrAllocProperty(0);
        if (cell) {
            if (argumentsObject) {
                RValue_SetObject(cell, argumentsObject);
            } else {
                RValue_Free(cell);
                cell->pObj = nullptr;
                cell->flags = 0;
                cell->kind = VALUE_OBJECT;
            }
        }
    }

    if (!buffer->m_offsetMap) {
        VM_EndRun(&context);
    } else {
        const int32_t start = context.pc;
        context.handlerIndex = (start & 3) == 0 ? buffer->m_offsetMap[start >> 2] : -1;
        if (context.handlerIndex < 0) {
            VM_EndRun(&context);
            VMFatalError(&context, "Code %s starts inside an instruction (%d)", code->m_name ? code->m_name : "",
                         start);
        }
    }
    if (g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists())
        VMRunDebug(&context, result, false);
    else
        VMRunFast(&context, result);
    scope.finished = true;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int /*mode*/) {
    if (!VMLoopEnabled) return true;
    PendingErrorFlag = false;
    if (!code || !code->m_buffer || code->m_buffer->m_size <= 0) return true;
    if (g_VMDebuggerHooks.profilerPush) g_VMDebuggerHooks.profilerPush(1, code->m_codeIndex);
    try {
        VMExecute(code, self, other, result, nullptr, VMArgCount, VMArgs, 0, nullptr);
    } catch (...) {
        if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
        throw;
    }
    if (g_VMDebuggerHooks.profilerPop) g_VMDebuggerHooks.profilerPop();
    return true;
}

bool Code_ExecuteChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int mode) {
    return Code_Execute(self, other, code, result, mode);
}

// ---- debug_get_callstack ----

namespace {
struct CallStackBuilder {
    RefDynamicArrayOfRValue* array;
    int32_t next;
    int32_t count;

    void Add(const char* name, VMBuffer* lineTable, const char* sourceText, int32_t position) {
        if (next >= count) return;
        char text[512];
        const char* n = name ? name : "";
        if (lineTable) {
            const int32_t line = DebugInfo_GetLine(DebugInfo_FindEntry(lineTable, position), sourceText);
            std::snprintf(text, sizeof text, "%s:%d", n, line);
        } else {
            std::snprintf(text, sizeof text, "%s", n);
        }
        RValue* slot = &array->m_items[next++];
        slot->kind = VALUE_UNDEFINED;
        RValue_SetString(slot, text);
    }
};
}  // namespace

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t depth = argc > 0 ? ArgAsInt32(args, 0) : 100;
    int32_t total = 0;
    for (VMContext* c = VMCurrentContext; c; c = c->parent) total += c->callDepth + 1;
    const int32_t count = depth < 0 ? 0 : std::min(total, depth);
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(count + 1);
    for (int32_t i = 0; i < count + 1; ++i) {
        array->m_items[i].val = 0.0;
        array->m_items[i].flags = 0;
        array->m_items[i].kind = VALUE_REAL;
    }
    CallStackBuilder builder{array, 0, count};
    for (VMContext* c = VMCurrentContext; c && builder.next < count; c = c->parent) {
        builder.Add(VMContext_CodeName(c), VMContext_LineTable(c), VMContext_SourceText(c), c->currentPosition);
        VMContext_WalkFrames(
            c,
            [](const VMCallerPosition& caller, void* user) {
                static_cast<CallStackBuilder*>(user)->Add(caller.codeName, caller.lineTable, caller.sourceText,
                                                          caller.returnPosition);
            },
            &builder);
    }
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
}
