// Preparing bytecode for the loops: the handler of each instruction (the opcode table's, or a
// specialised one for the commonest forms), the offset map, and the fast loop's records with the
// case each runs, chosen from the tables of VM_FastCases.h. See VM_Prepare.h.
#include "vm/VM_Prepare.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Hash.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/VM_BuiltinKernels.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"
#include "vm/VM_KernelRegistry.h"
#include "vm/VM_MathKernels.h"
#include "vm/VM_RegisterRun.h"
#include "vm/VM_RuntimeBuiltins.h"

uint64_t g_VMCodeEpoch = 1;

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

uint8_t* DoTruncatedInstruction(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) {
    const int32_t at = context->currentPosition;
    VM_EndRun(context);
    VMFatalError(context, "Instruction %08x at %d runs past the end of the code", word, at);
    return sp;
}

// ---- the maths builtins run inline ----

BuiltinHandler g_VMMathBuiltins[vmmath::kCount] = {};

void VM_RegisterMathBuiltin(vmmath::Kernel kernel, BuiltinHandler handler) {
    vmkernels::Register(g_VMMathBuiltins, kernel, handler);
}

vmmath::Kernel VM_MathKernelOf(BuiltinHandler handler, int32_t argc) {
    return vmkernels::Find<vmmath::Kernel>(g_VMMathBuiltins, vmmath::kArity, handler, argc);
}

// ---- the case table ----

namespace {
struct CaseInfo {
    const char* name;
    const char* pattern;
    bool fused;
};
constexpr CaseInfo kCaseInfo[] = {
#define TARVEX_X(name, pattern, condition, arg) {#name, pattern, false},
    TARVEX_VM_FAST_SINGLES(TARVEX_X)
#undef TARVEX_X
#define TARVEX_X(name, pattern, condition, aux) {#name, pattern, true},
        TARVEX_VM_FAST_FUSED(TARVEX_X)
#undef TARVEX_X
};
static_assert(sizeof(kCaseInfo) / sizeof(kCaseInfo[0]) == kFastOpCount);
}  // namespace

const char* VMFastCase_Name(uint32_t op) { return op < kFastOpCount ? kCaseInfo[op].name : nullptr; }
const char* VMFastCase_Pattern(uint32_t op) { return op < kFastOpCount ? kCaseInfo[op].pattern : nullptr; }
bool VMFastCase_IsFused(uint32_t op) { return op < kFastOpCount && kCaseInfo[op].fused; }

// ---- choosing the cases ----

namespace {
constexpr uint32_t kOperandShape =
    vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;

// One instruction as the single cases' conditions read it (see TARVEX_VM_FAST_SINGLES).
struct SingleSite {
    VMHandler handler;
    uint32_t word;
    const uint8_t* operand;  // the operand's bytes (read only where the word has one)
    int32_t pos;
    int32_t size;
    const int32_t* offsetMap;
    int32_t count;

    bool Is(VMHandler h) const { return handler == h; }
    bool HasOperand() const { return (word & 0x40000000u) != 0; }
    uint32_t T1() const { return vm::WordType1(word); }
    uint32_t T2() const { return vm::WordType2(word); }
    int32_t Immediate() const { return vm::WordSignedImmediate(word); }
    int32_t Operand() const { return VM_Load<int32_t>(operand); }
    uint32_t RawOperand() const { return VM_Load<uint32_t>(operand); }
    int32_t VariableId() const { return int32_t(RawOperand() & vm::kVarIdMask); }
    // Every bit of `bits` set in the variable operand.
    bool OperandHas(uint32_t bits) const { return (RawOperand() & bits) == bits; }
    // The variable operand's shape bits exactly `form`.
    bool OperandForm(uint32_t form) const { return (RawOperand() & kOperandShape) == form; }
    bool SelfOrStackTop() const { return Immediate() == -1 || Immediate() == -9; }
    // A builtin variable's read (pushb) of the record named `name`.
    bool BuiltinRead(const char* name) const {
        if (!Is(&DoPushBuiltin) || !HasOperand()) return false;
        const BuiltinVariableRecord* record = BuiltinVariable_Get(VariableId());
        return record && record->name && std::strcmp(record->name, name) == 0;
    }
    // A store into argumentN (instance -15, no index): a value, an int32, a double or a bool.
    bool PlainArgumentStore() const {
        return Is(&DoPop) && HasOperand() && T1() == 5 && (T2() == 5 || T2() == 2 || T2() == 0 || T2() == 4) &&
               Immediate() == -15 && OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate) &&
               VariableId() >= BuiltinInstanceVariableCount + 2;
    }
    // A member of the static struct, no index.
    bool StaticMember() const {
        return Immediate() == -16 && OperandForm(vm::kVarNoIndex | vm::kVarInstanceInImmediate);
    }
    // The maths kernel of a builtin call: its builtin's handler computes with one that takes the
    // call's number of arguments (vmmath::kNone otherwise).
    vmmath::Kernel MathKernel() const {
        return VM_MathKernelOf(BuiltinHandlerAt(Operand()), int32_t(word & 0xFFFF));
    }
    // The inline kernel of a string or array builtin call (vmbuiltin::kNone otherwise).
    vmbuiltin::Kernel InlineBuiltin() const {
        return VM_InlineBuiltinOf(BuiltinHandlerAt(Operand()), int32_t(word & 0xFFFF));
    }
    // A builtin call of "@@NewTXLObject@@" with the constructor among its values.
    bool NewStruct() const { return BuiltinHandlerAt(Operand()) == &F_NewTXLObject && (word & 0xFFFF) >= 1; }
    // A builtin call of "@@try_hook@@" with its two offsets or of "@@try_unhook@@" with none.
    bool TryBlockBuiltin() const {
        const BuiltinHandler h = BuiltinHandlerAt(Operand());
        return (h == &F_TryHook && (word & 0xFFFF) == 2) || (h == &F_TryUnhook && (word & 0xFFFF) == 0);
    }
    uint32_t CompareKind() const { return (word >> 8) & 0xF; }
    // Typed arithmetic of a real pair: no extra type bits, each side a value, an int32 or a double,
    // at least one of them a value (two typed operands give a typed result).
    bool RealArith() const { return (word & 0xF00u) == 0 && RealTypes(); }
    // Two values, no extra type bits (1, else 0).
    int32_t TwoValues() const { return (word & 0xF00u) == 0 && T1() == 5 && T2() == 5 ? 1 : 0; }
    bool RealTypes() const {
        auto real = [](uint32_t t) { return t == 0 || t == 2 || t == 5; };
        return real(T1()) && real(T2()) && (T1() == 5 || T2() == 5);
    }
    // The record index of the branch target; -1 for a target that is not an instruction start.
    int32_t BranchIndex() const {
        const int64_t target = int64_t(pos) + 4 * int64_t(vm::WordBranchOffset(word));
        if (target < 0 || target > size || (target & 3) != 0) return -1;
        return target == size ? count : offsetMap[target >> 2];
    }
};

// A run of records as the fused cases' conditions read it (see TARVEX_VM_FAST_FUSED): offsets
// from its first record, past the last one the end case.
struct FusedSite {
    const VMFastInsn* fast;
    int32_t count;
    int32_t i;

    uint32_t Base(int32_t k) const { return i + k < count ? fast[i + k].baseOp : uint32_t(kFastEnd); }
    uint32_t Word(int32_t k) const { return fast[i + k].word; }  // (only of a record Base has seen)
    int32_t Arg(int32_t k) const { return fast[i + k].arg; }
    bool Is(int32_t k, uint32_t op) const { return Base(k) == op; }
    bool Local(int32_t k) const { return Is(k, kFastPushLocal); }
    bool Const(int32_t k) const { return Is(k, kFastPushImm) || Is(k, kFastPush4); }
    // An add, sub, mul, mod or div of a value below and an int32 or value on top (the sequences'
    // form).
    bool AnyOp(int32_t k) const {
        const uint32_t b = Base(k);
        if (b != kFastAdd && b != kFastSub && b != kFastMul && b != kFastMod && b != kFastDiv) return false;
        const uint32_t w = Word(k);
        return vm::WordType2(w) == 5 && (vm::WordType1(w) == 2 || vm::WordType1(w) == 5);
    }
    // An and, or, xor, shift or rem of a value below and an int32 or value on top (the IntegerOp
    // case, whose selection made sure of that form).
    bool BitOp(int32_t k) const { return Is(k, kFastIntegerOp); }
    // Either of the two above (the single cases' real pair as RealOp takes it).
    bool AnyOrBitOp(int32_t k) const { return AnyOp(k) || BitOp(k); }
    // An operation (arithmetic or integer) whose right operand is the int32 on top (or such a
    // compare), or a value.
    bool ValueSet(int32_t k) const { return Is(k, kFastSet) && vm::WordType1(Word(k)) == 5 && vm::WordType2(Word(k)) == 5; }
    // A typed compare of kind 1 to 6 of a value below and a string on top (its handler's).
    bool StringSet(int32_t k) const {
        if (!Is(k, kFastGeneric) || fast[i + k].handler != &DoSet) return false;
        const uint32_t w = Word(k);
        const uint32_t kind = (w >> 8) & 0xF;
        return vm::WordType1(w) == 6 && vm::WordType2(w) == 5 && kind >= 1 && kind <= 6;
    }
    bool CondBranch(int32_t k) const { return Is(k, kFastBranchTrue) || Is(k, kFastBranchFalse); }
    bool IntOp(int32_t k) const { return (AnyOp(k) || BitOp(k)) && vm::WordType1(Word(k)) == 2; }
    bool IntOpOrSet(int32_t k) const { return IntOp(k) || IntSet(k); }
    bool ValueOp(int32_t k) const { return (AnyOp(k) || BitOp(k)) && vm::WordType1(Word(k)) == 5; }
    // A compare of a value below and an int32 or value on top (the sequences' form).
    bool IntSet(int32_t k) const {
        return Is(k, kFastSet) && vm::WordType1(Word(k)) == 2 && vm::WordType2(Word(k)) == 5;
    }
    // An argument read without index through the immediate (the form PushPlainArgument takes).
    bool PlainArg(int32_t k) const {
        return Is(k, kFastPushArg) &&
               (uint32_t(Arg(k)) & kOperandShape) == (vm::kVarNoIndex | vm::kVarInstanceInImmediate);
    }
    // A member access case of the instance `instance` (-1 self, -9 the stack top's struct).
    bool Member(int32_t k, uint32_t op, int32_t instance) const {
        return Is(k, op) && vm::WordSignedImmediate(Word(k)) == instance;
    }
};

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
    // A local named by the immediate itself: an operand that takes the instance from the stack
    // or makes the immediate an instance id names something else.
    if (slot == (uint32_t(vm::Opcode::Pop) & vm::kOpSlotMask) && hasOperand && vm::WordType1(word) == 5 &&
        vm::WordType2(word) == 5 && vm::WordSignedImmediate(word) == vm::kInstanceLocal &&
        (VM_Load<uint32_t>(code + pc + 4) & (vm::kVarInstanceInImmediate | vm::kVarInstanceIsId)) ==
            vm::kVarInstanceInImmediate)
        return &DoPopLocalFast;
    return kHandlerTable[slot];
}

// The single case of one instruction (the first whose condition holds), with its argument.
void ChooseSingleCase(VMFastInsn& f, const uint8_t* code, int32_t size, const int32_t* offsetMap, int32_t count) {
    const SingleSite s{f.handler, f.word, code + f.pos + 4, f.pos, size, offsetMap, count};
    f.aux = 0;
#define TARVEX_X(name, pattern, condition, argument) \
    if (condition) {                                 \
        f.op = kFast##name;                          \
        f.arg = int32_t(argument);                   \
        return;                                      \
    }
    TARVEX_VM_FAST_SINGLES(TARVEX_X)
#undef TARVEX_X
    f.op = kFastGeneric;
    f.arg = 0;
}

// Marks the starts of the runs one case runs whole (the first fused case whose condition holds).
void ChooseFusedCases(VMFastInsn* fast, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const FusedSite m{fast, count, i};
        VMFastInsn& f = fast[i];
        if (f.op == kFastPushLocalElementReference) continue;  // its aux is its own (see BuildPrepared)
#define TARVEX_X(name, pattern, condition, auxiliary) \
    if (condition) {                                  \
        f.op = kFast##name;                           \
        f.aux = int32_t(auxiliary);                   \
        continue;                                     \
    }
        TARVEX_VM_FAST_FUSED(TARVEX_X)
#undef TARVEX_X
    }
}

// Whether an instruction can never reach the running context's locals struct. Only these do:
// the local instructions, variable accesses through the local, scope and scope-argument
// instances (-7, -8, -12, -13) or through an instance taken from the stack (it may be any of
// them), function-value calls, the builtin "@@script_ref@@" (its closure keeps the running
// locals; a call of a builtin the table does not hold counts as one), and the debugger's break
// (it runs the instruction it replaced). Other builtins never see the running code's locals;
// script calls give the callee its own; the other break operations (index checks, the
// multi-dimensional element accesses through references, the array owner, the static marker,
// the saved array reference, the null test) work on the stack, self and the static struct.
bool LeavesLocalsAlone(VMHandler h, uint32_t word, const uint8_t* operand) {
    if (h == &DoCallBuiltinFast) {
        const BuiltinHandler handler = BuiltinHandlerAt(VM_Load<int32_t>(operand));
        return handler && handler != &F_ScriptRef;
    }
    if (h == &DoPushLocal || h == &DoPopLocalFast || h == &DoCall || h == &DoTruncatedInstruction) return false;
    if (h == &DoPopNull) {
        const int32_t subOperation = vm::WordSignedImmediate(word);
        return word < 0xFF000000u || (subOperation >= -10 && subOperation <= -1);
    }
    const uint32_t t1 = vm::WordType1(word);
    const bool variableAccess = (h == &DoPush && t1 == 5) || (h == &DoPop && (t1 == 5 || t1 == 2));
    if (!variableAccess) return true;
    if (!(word & 0x40000000u)) return false;
    const uint32_t raw = VM_Load<uint32_t>(operand);
    if (!(raw & vm::kVarInstanceInImmediate)) return false;
    const int32_t instance = vm::WordSignedImmediate(word);
    return instance != -7 && instance != -8 && instance != -12 && instance != -13;
}

// Whether an instruction reaches the running locals struct only as a plain local read or write of
// one name (pushl, pop of a local, push and pop of local.x through the immediate), or through a
// function-value call: the struct then never leaves the code's own frame but in a closure a
// called "@@script_ref@@" makes of it, which marks the struct supplied (the call's end then
// neither releases nor keeps it).
bool ReadsOrWritesLocalOnly(VMHandler h, uint32_t word, const uint8_t* operand) {
    if (h == &DoPushLocal || h == &DoPopLocalFast) return true;
    const uint32_t t1 = vm::WordType1(word);
    if (h == &DoCall) return t1 == 5;
    const bool variableAccess = (h == &DoPush && t1 == 5) || (h == &DoPop && (t1 == 5 || t1 == 2));
    if (!variableAccess || !(word & 0x40000000u)) return false;
    const uint32_t raw = VM_Load<uint32_t>(operand);
    return (raw & vm::kVarInstanceInImmediate) && vm::WordSignedImmediate(word) == vm::kInstanceLocal;
}

// Whether an instruction is a builtin call of "@@script_ref@@", which makes a closure of the
// running locals struct.
bool MakesClosure(VMHandler h, const uint8_t* operand) {
    return h == &DoCallBuiltinFast && BuiltinHandlerAt(VM_Load<int32_t>(operand)) == &F_ScriptRef;
}

// The id of the local an instruction reads or writes by name (pushl, a pop of a local, push and
// pop of local.x through the immediate), or -1.
int32_t NamedLocalId(VMHandler h, uint32_t word, const uint8_t* operand) {
    if (h == &DoCall) return -1;
    if (!ReadsOrWritesLocalOnly(h, word, operand)) return -1;
    return int32_t(VM_Load<uint32_t>(operand) & vm::kVarIdMask);
}
}  // namespace

uint32_t VM_ChooseLocalHash(const int32_t* ids, int32_t count) {
    // Each distinct id with how often the code names it.
    std::vector<int32_t> sorted(ids, ids + count);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<int32_t, int32_t>> named;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        named.push_back({sorted[i], int32_t(j - i)});
        i = j;
    }
    // The cost of a multiplier: the names of ids that share their entry with another (whichever
    // the code meets first takes the entry), so that the most named ones are the last to share.
    // The identity first, then odd multipliers of a fixed sequence.
    std::array<int32_t, kVMLocalCacheSize> names{}, held{};
    auto cost = [&](uint32_t hash) {
        names.fill(0);
        held.fill(0);
        for (const auto& [id, refs] : named) {
            const auto k = size_t(vmfast::LocalCacheSlot(hash, id));
            names[k] += refs;
            ++held[k];
        }
        int32_t shared = 0;
        for (size_t k = 0; k < size_t(kVMLocalCacheSize); ++k)
            if (held[k] > 1) shared += names[k];
        return shared;
    };
    constexpr int32_t kTries = 256;
    uint32_t best = kLocalHashIdentity;
    int32_t bestCost = cost(best);
    for (int32_t i = 1; i <= kTries && bestCost > 0; ++i) {
        const uint32_t hash = (0x9E3779B9u * uint32_t(i)) | 1u;
        const int32_t c = cost(hash);
        if (c < bestCost) {
            best = hash;
            bestCost = c;
        }
    }
    return best;
}

namespace {
// ---- prepared forms ----

struct PreparedKey {
    static uint32_t Hash(const uint8_t* k) { return (uint32_t(reinterpret_cast<uintptr_t>(k)) + 1) & 0x7FFFFFFFu; }
    static bool Equals(const uint8_t* a, const uint8_t* b) { return a == b; }
};

struct PreparedCode {
    VMHandler* handlers;
    int32_t* offsetMap;
    VMFastInsn* fast;
    bool localsUnused;
    bool localsPrivate;
    bool localsForCallsOnly;
    uint32_t localHash;
    int32_t size;
    int32_t count;
    int32_t users;
};

// The branch targets made offsets from the records naming them (the fast loop steps from the
// record it runs, holding no address of the records' start): a branch's arg.
void RelativeBranchTargets(VMFastInsn* fast, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        VMFastInsn& f = fast[i];
        if (f.baseOp == kFastBranch || f.baseOp == kFastBranchTrue || f.baseOp == kFastBranchFalse ||
            f.baseOp == kFastPopEnv)
            f.arg -= i;
    }
}

CHashTable<const uint8_t*, PreparedCode*, PreparedKey> s_preparedCodeMap;

PreparedCode* BuildPrepared(const uint8_t* code, int32_t size) {
    int32_t count = 0;
    for (int32_t pc = 0; pc + 4 <= size;) {
        ++count;
        pc += int32_t(VM_NextInstructionOffset(VM_Load<uint32_t>(code + pc)));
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
        const int32_t next = pc + int32_t(VM_NextInstructionOffset(word));
        prepared->offsetMap[pc >> 2] = index;
        prepared->handlers[index] = next > size ? &DoTruncatedInstruction : ChooseHandler(code, pc, word);
        pc = next;
    }
    prepared->handlers[count] = nullptr;
    prepared->fast = static_cast<VMFastInsn*>(Code_Alloc(sizeof(VMFastInsn) * size_t(count + 1)));
    index = 0;
    for (int32_t pc = 0; pc + 4 <= size; ++index) {
        const uint32_t word = VM_Load<uint32_t>(code + pc);
        const int32_t next = pc + int32_t(VM_NextInstructionOffset(word));
        VMFastInsn& f = prepared->fast[index];
        f.member = vmfast::MemberCache{};
        f.calls = CallSites{};
        f.handler = prepared->handlers[index];
        f.word = word;
        f.pos = pc;
        f.next = next;
        if (next > size) {
            f.op = kFastGeneric;
            f.arg = 0;
            f.aux = 0;
        } else {
            ChooseSingleCase(f, code, size, prepared->offsetMap, count);
        }
        f.baseOp = f.op;
        pc = next;
    }
    prepared->fast[count] = VMFastInsn{nullptr, 0, size, size, 0, 0, kFastEnd, kFastEnd, {}, {}};
    // The local cache's multiplier for the locals the code names, and their keys in the local
    // records (before the fused cases copy any of them).
    std::vector<int32_t> localIds;
    for (int32_t i = 0; i < count; ++i) {
        const VMFastInsn& f = prepared->fast[i];
        const int32_t id = NamedLocalId(f.handler, f.word, code + f.pos + 4);
        if (id >= 0) localIds.push_back(id);
    }
    prepared->localHash = VM_ChooseLocalHash(localIds.data(), int32_t(localIds.size()));
    for (int32_t i = 0; i < count; ++i) {
        VMFastInsn& f = prepared->fast[i];
        if (f.op == kFastPushLocal || f.op == kFastPopLocal || f.op == kFastPopLocalElement ||
            f.op == kFastPopLocalTyped || f.op == kFastPushLocalElement) {
            f.arg = vmfast::LocalKey(prepared->localHash, f.arg);
        } else if (f.op == kFastPushLocalElementReference) {
            // The written form's bit moves to aux (no fused case starts at this record).
            f.aux = f.arg < 0 ? 1 : 0;
            f.arg = vmfast::LocalKey(prepared->localHash, f.arg & 0x7FFFFFFF);
        }
    }
    ChooseFusedCases(prepared->fast, count);
    RelativeBranchTargets(prepared->fast, count);
    prepared->localsUnused = true;
    for (int32_t i = 0; i < count && prepared->localsUnused; ++i) {
        const VMFastInsn& f = prepared->fast[i];
        if (!LeavesLocalsAlone(f.handler, f.word, code + f.pos + 4)) prepared->localsUnused = false;
    }
    prepared->localsPrivate = true;
    prepared->localsForCallsOnly = !prepared->localsUnused;
    for (int32_t i = 0; i < count && (prepared->localsPrivate || prepared->localsForCallsOnly); ++i) {
        const VMFastInsn& f = prepared->fast[i];
        const uint8_t* operand = code + f.pos + 4;
        if (LeavesLocalsAlone(f.handler, f.word, operand)) continue;
        if (!ReadsOrWritesLocalOnly(f.handler, f.word, operand)) prepared->localsPrivate = false;
        if (!(f.handler == &DoCall && vm::WordType1(f.word) == 5)) prepared->localsForCallsOnly = false;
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

// The record of instruction `instruction`, or null.
const VMFastInsn* RecordAt(const VMBuffer* buffer, int32_t instruction) {
    if (!buffer || !buffer->m_preparedFast || instruction < 0 || instruction > buffer->m_instructionCount)
        return nullptr;
    return static_cast<const VMFastInsn*>(buffer->m_preparedFast) + instruction;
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
    ++g_VMCodeEpoch;
    BuiltinBindings_CodeHeld(1);
    m_preparedHandlers = prepared->handlers;
    m_offsetMap = prepared->offsetMap;
    m_preparedFast = prepared->fast;
    m_localsUnused = prepared->localsUnused;
    m_localsPrivate = prepared->localsPrivate;
    m_localsForCallsOnly = prepared->localsForCallsOnly;
    m_localHash = prepared->localHash;
    m_instructionCount = prepared->count;
    // A private form's arrays are freed one by one (ReleasePrepared); its record is not needed.
    if (privateForm) Code_Free(prepared);
    if (m_entry && VMRegisterFormEnabled) VMRegister_PrepareCode(m_entry);
}

void VMBuffer::ReleasePrepared() {
    if (!m_preparedHandlers) return;
    if (m_entry) VMRegister_Free(m_entry);
    ++g_VMCodeEpoch;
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
    BuiltinBindings_CodeHeld(-1);
    m_localsUnused = false;
    m_localsPrivate = false;
    m_localsForCallsOnly = false;
    m_localHash = kLocalHashIdentity;
    m_offsetMap = nullptr;
    m_instructionCount = 0;
}

namespace {
// Whether every instruction of a prepared buffer (false when it is not prepared) either leaves
// the locals alone or passes `reaches(handler, word, operand)`.
template <typename Reaches>
bool EveryInstructionLeavesLocals(const VMBuffer* buffer, Reaches reaches) {
    if (!buffer || !buffer->m_preparedFast) return false;
    const auto* fast = static_cast<const VMFastInsn*>(buffer->m_preparedFast);
    for (int32_t i = 0; i < buffer->m_instructionCount; ++i) {
        const uint8_t* operand = buffer->m_code + fast[i].pos + 4;
        if (!LeavesLocalsAlone(fast[i].handler, fast[i].word, operand) &&
            !reaches(fast[i].handler, fast[i].word, operand))
            return false;
    }
    return true;
}
}  // namespace

bool VMPrepared_LocalsForClosures(const VMBuffer* buffer) {
    return EveryInstructionLeavesLocals(buffer, [](VMHandler h, uint32_t word, const uint8_t* operand) {
        return ReadsOrWritesLocalOnly(h, word, operand) || MakesClosure(h, operand);
    });
}

bool VMPrepared_ScopeUnread(const VMBuffer* buffer) {
    return EveryInstructionLeavesLocals(buffer, [](VMHandler h, uint32_t word, const uint8_t* operand) {
        return h != &DoCall && ReadsOrWritesLocalOnly(h, word, operand);
    });
}

int32_t VMPrepared_Count() { return int32_t(s_preparedCodeMap.Count()); }

int32_t VMPrepared_CaseAt(const VMBuffer* buffer, int32_t instruction) {
    const VMFastInsn* f = RecordAt(buffer, instruction);
    return f ? int32_t(f->op) : -1;
}

int32_t VMPrepared_BaseCaseAt(const VMBuffer* buffer, int32_t instruction) {
    const VMFastInsn* f = RecordAt(buffer, instruction);
    return f ? int32_t(f->baseOp) : -1;
}
