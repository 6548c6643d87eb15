// The register loop: runs a code entry's register form (VM_Register.h) in place of its stack code.
// A run enters at the entry's first record (its handler is VMRegister_Enter) and keeps the frame
// the call or run made; its slots are a window of whole values just below that frame, where the
// stack code's values would lie. It ends by leaving the stack as the stack code's own return,
// exit or end finds it and handing the loop that instruction, so every way back to a caller is the
// stack machine's own. What the form does not do inline (accesses, builtin calls, conversions and
// arithmetic on anything but numbers) runs through the stack instruction's own handler on the
// operands pushed below the window, with the context's position, program counter and handler
// index set as for that instruction: errors, lines and the profiler's view are the stack form's.
// Invariants: every value the run holds lies in its window (never only in a machine register
// across a handler); a temporary is read once (a read moves it out), a local, an argument or a
// constant is copied; the window is released value by value on every way out. Main thread only.
#include "vm/VM_RegisterRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Timing.h"
#include "runtime/JS_Runtime.h"
#include "runtime/RValue.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/VM_Compare.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"
#include "vm/VM_FastPaths.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_Register.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_StackLayout.h"

namespace {
// TARVEX_VM_REGISTER_FORM=1 (or 0) sets the default at start, so that the test suite can run whole
// with the register form on as well as off.
bool RegisterFormDefault() {
    const char* value = std::getenv("TARVEX_VM_REGISTER_FORM");
    return value && value[0] == '1' && value[1] == 0;
}
}  // namespace

bool VMRegisterFormEnabled = RegisterFormDefault();
uint64_t VMRegisterRuns = 0;

// Raises the stack machine's error for a read of local `id` before any store (VM_Stack.cpp).
void VM_UnsetLocalRead(VMContext* context, int32_t id);

namespace {

using vmreg::Insn;
using vmreg::Op;
using vmreg::Operand;
using vmreg::OperandKind;
using T = vm::DataType;

constexpr uint8_t kVar = uint8_t(T::Variable);

}  // namespace

namespace {

// The loop's own form of an instruction: its case, operands as indexes from the window's first
// slot (the locals, the temporaries, the run's own slot, the constants copied in; the frame's
// arguments lie past the window and the frame), and the translation's instruction it stands for
// (`src`: its handler, position and general form).
enum RunOp : uint8_t {
    kMove,        // dst = a, as it lies (a temporary moved, anything else copied)
    kMoveNumber,  // dst = the real of an int32 or double a
    // Arithmetic and compares on numbers come in three shapes each, in this order: any (a value, an
    // int32 or a double on each side, read by its stack type), both values holding reals, and a
    // known real a (a double, or a number constant held as a real) with a value b. A shape that
    // misses falls back to the handler.
    kAdd,
    kSub = kAdd + 3,
    kMul = kSub + 3,
    kDiv = kMul + 3,
    kMod = kDiv + 3,              // dst = b op a on numbers, else the handler
    kCompare = kMod + 3,          // dst = the bool of b cmp a on numbers, else the handler
    kCompareJump = kCompare + 3,  // jump when b cmp a is the flag's
    kJump = kCompareJump + 3,
    kJumpIf,   // jump when a's truth is the flag's
    kNeg,      // dst = -a of a real, else the handler
    kDiscard,  // a let go of (a local: only read)
    kGeneral,  // the handler
    kReturn,   // the stack code's return, a on top
    kLeave,    // the stack code's exit or end of code
    kRunOpCount
};
enum Shape : uint8_t { kAny, kReals, kRealA };
enum : uint8_t { kJumpWhen = 1, kTakeA = 2, kLocalA = 4, kNumbers = 8, kFreshText = 16 };

struct RInsn {
    uint8_t op;
    uint8_t t1, t2;  // the stack types of a and b
    uint8_t flags;
    uint8_t mask;  // a compare's rows (vmfast::kCompareMasks)
    int32_t a, b, dst;
    int32_t target;  // jumps: the instruction
    int32_t src;     // the translation's instruction
};

}  // namespace

// What a translated entry needs at run time besides its form: its constants as values, and for
// each instruction its stack instruction's handler, the byte after it and its record's index.
struct VMRegisterCode {
    vmreg::Translation form;
    std::vector<RInsn> fast;
    int32_t owned = 0;              // the window's slots the run owns: locals, temporaries and its own
    std::vector<RValue> constants;  // typed payloads (a string holds a reference)
    struct Step {
        VMHandler handler;
        int32_t next;   // the byte position after the stack instruction
        int32_t index;  // its record
    };
    std::vector<Step> steps;
    int32_t locals = 0;
    int32_t slots = 0;
    int32_t highestArgument = -1;
    int32_t startIndex = 0;

    ~VMRegisterCode() {
        for (RValue& c : constants) RValue_Free(&c);
    }
};

namespace {

// A typed payload as a slot holds it: the stack slot's bytes first, the kind a release needs.
inline void StoreTyped(RValue* slot, uint8_t type, const uint8_t* bytes) {
    if (RValue_IsRefKind(slot->kind)) RValue_Free(slot);
    if (type == kVar) {
        std::memcpy(static_cast<void*>(slot), bytes, 16);
        return;
    }
    slot->v64 = 0;
    std::memcpy(&slot->v64, bytes, vm::StackSlotSize(type));
    slot->flags = 0;
    slot->kind = type == uint8_t(T::String)   ? VALUE_STRING
                 : type == uint8_t(T::Double) ? VALUE_REAL
                                              : VALUE_INT32;
}

// Which values a release must see: a slot with no reference kind holds nothing to let go of.
inline void ReleaseSlots(RValue* slots, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (RValue_IsRefKind(slots[i].kind)) RValue_Free(&slots[i]);
}

inline void SetReal(RValue* dst, double d) {
    if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
    dst->val = d;
    dst->flags = 0;
    dst->kind = VALUE_REAL;
}

// A number operand as the stack loop's real pair reads it: a value holding a real or bool, an
// int32 or a double; false for a value of any other kind.
[[gnu::always_inline]] inline bool Number(const RValue* v, uint8_t type, double& x) {
    if (type == kVar) {
        const uint32_t k = RValue_Kind(v);
        if (k != VALUE_REAL && k != VALUE_BOOL) return false;
        x = v->val;
        return true;
    }
    x = type == uint8_t(T::Int32) ? double(v->v32) : v->val;
    return true;
}
[[gnu::always_inline]] inline bool Numbers(const RInsn& in, const RValue* S, double& x, double& y) {
    return Number(S + in.a, in.t1, y) && Number(S + in.b, in.t2, x);
}

// Numbers read by the instruction's shape (RunOp): a reals shape tests both kinds at once (a real's
// kind is zero), a known real a is read as it lies.
template <uint8_t kShape>
[[gnu::always_inline]] inline bool ShapedNumbers(const RInsn& in, const RValue* S, double& x, double& y) {
    if constexpr (kShape == kReals) {
        if ((S[in.a].kind | S[in.b].kind) & kKindMask) return false;
    } else if constexpr (kShape == kRealA) {
        if (S[in.b].kind & kKindMask) return false;
    } else {
        return Numbers(in, S, x, y);
    }
    y = S[in.a].val;
    x = S[in.b].val;
    return true;
}

class Run {
public:
    Run(VMContext* c, VMRegisterCode* rc, uint8_t* sp) : m_c(c), m_rc(rc) {
        uint8_t* end = c->stackBlock + c->stackSize;
        m_topDistance = end - sp;
        m_consts = rc->constants.data();
    }

    uint8_t* Go();

private:
    // The window's first slot; every handler may have moved the block.
    void Locate() {
        uint8_t* end = m_c->stackBlock + m_c->stackSize;
        m_top = end - m_topDistance;
        m_slots = reinterpret_cast<RValue*>(m_top) - m_rc->slots;
        m_args = VMContext_Args(m_c);
    }
    RValue* At(const Operand& o) const {
        if (o.kind == OperandKind::Slot) return m_slots + o.index;
        if (o.kind == OperandKind::Argument) return m_args + o.index;
        return m_consts + o.index;
    }
    bool IsTemp(const Operand& o) const { return o.kind == OperandKind::Slot && o.index >= m_rc->locals; }
    bool IsLocal(const Operand& o) const { return o.kind == OperandKind::Slot && o.index < m_rc->locals; }

    // The context as the stack instruction of `insn` (at `i`) finds it before its handler runs.
    void Position(int32_t i) {
        const VMRegisterCode::Step& s = m_rc->steps[size_t(i)];
        m_c->currentPosition = m_rc->form.code[size_t(i)].pos;
        m_c->pc = s.next;
        m_c->handlerIndex = s.index + 1;
        m_c->markPosition = -1;  // the window is not the stack code's: an error's release leaves it to us
    }

    // A local read before any store raises the stack machine's error; where the game's option
    // makes such a read give the stand-in real instead, the local takes that real (every later read
    // gives it too, as each would).
    [[gnu::noinline, gnu::cold]] void UnsetLocal(int32_t i, const Operand& o) {
        Position(i);
        VM_UnsetLocalRead(m_c, m_rc->form.localIds[size_t(o.index)]);
        Locate();
        SetStandIn(At(o));
    }
    static void SetStandIn(RValue* v) {
        v->val = kUnsetReadValue;
        v->flags = 0;
        v->kind = VALUE_REAL;
    }
    void CheckSet(int32_t i, const Operand& o) {
        if (IsLocal(o) && RValue_Kind(At(o)) == VALUE_UNSET) [[unlikely]]
            UnsetLocal(i, o);
    }

    // Pushes operand `o` of stack type `type` below sp: a temporary moves, anything else is copied.
    uint8_t* PushOperand(int32_t i, uint8_t* sp, const Operand& o, uint8_t type) {
        if (type == kVar) CheckSet(i, o);
        RValue* v = At(o);
        const uint32_t bytes = vm::StackSlotSize(type);
        sp -= bytes;
        std::memcpy(sp, v, bytes);
        if (IsTemp(o)) {
            v->kind = VALUE_UNDEFINED;
        } else if (type == kVar) {
            RValue_TakeReference(v->kind, v->ptr);
        } else if (type == uint8_t(T::String)) {
            RefString_AddRef(v->pRefString);
        }
        return sp;
    }

    // Stores the handler's result (type `type`, at sp) into `dst`.
    void TakeResult(uint8_t* sp, const Operand& dst, uint8_t type) { StoreTyped(At(dst), type, sp); }

    // Runs instruction `i`'s handler (or `handler`) on the `n` operands (`ops[0]` the top) pushed
    // below the window; its result into the insn's dst. False: the run must leave (an unwinding
    // is pending, or the handler ended the run).
    // Instruction `i` by its stack instruction's handler.
    bool Slow(int32_t i);
    bool General(int32_t i, uint32_t word, VMHandler handler, const Operand* ops, const uint8_t* types,
                 int32_t n, const Operand& dst, uint8_t dstType);

    // Release of the window and the stack left as instruction `pos` of the stack code finds it.
    uint8_t* Leave() {
        Locate();
        ReleaseSlots(m_slots, m_rc->owned);
        return m_top;
    }
    uint8_t* Finish(const Insn& in);

    // A branch counted as the stack's branch instructions count it (the message pump every so
    // many, at the branch's position).
    void CountBranch(int32_t i) {
        if ((++g_BranchCounter & (kVMBranchPumpInterval - 1)) == 0) [[unlikely]]
            Pump(i);
    }
    [[gnu::noinline]] void Pump(int32_t i) {
        Position(i);
        Timing_PumpMessages();
        Locate();
    }

    // The operands pushed below the window that are ours to let go of if an error passes (the
    // first `m_held` of the `m_heldCount` of types `m_heldTypes`, top first).
    void ReleaseHeld() {
        uint8_t* p = reinterpret_cast<uint8_t*>(m_slots);
        for (int32_t k = m_heldCount; k-- > m_heldCount - m_held;) {
            const uint8_t type = m_heldTypes[k];
            p -= vm::StackSlotSize(type);
            if (type == kVar) {
                RValue v = VM_LoadValue(p);
                RValue_Free(&v);
                VM_StoreUndefined(p);
            } else if (type == uint8_t(T::String)) {
                if (RefString* text = VM_Load<RefString*>(p)) RefString_Release(text);
                VM_Store<RefString*>(p, nullptr);
            }
        }
        m_held = 0;
    }

    VMContext* m_c;
    VMRegisterCode* m_rc;
    const uint8_t* m_heldTypes = nullptr;
    int32_t m_heldCount = 0;
    int32_t m_held = 0;
    int64_t m_topDistance;
    uint8_t* m_top = nullptr;
    RValue* m_slots = nullptr;
    RValue* m_args = nullptr;
    RValue* m_consts;
};

bool Run::General(int32_t i, uint32_t word, VMHandler handler, const Operand* ops, const uint8_t* types,
                  int32_t n, const Operand& dst, uint8_t dstType) {
    int32_t bytes = 0;
    for (int32_t k = 0; k < n; ++k) bytes += int32_t(vm::StackSlotSize(types[k]));
    uint8_t* bottom = reinterpret_cast<uint8_t*>(m_slots);
    if (bottom - m_c->stackBlock < int64_t(bytes) + 64 + kVMStackReserve) {
        VMStack_Reserve(m_c, bottom, bytes + 64);
        Locate();
        bottom = reinterpret_cast<uint8_t*>(m_slots);
    }
    uint8_t* sp = bottom;
    m_heldTypes = types;
    m_heldCount = n;
    for (int32_t k = n; k-- > 0;) {
        sp = PushOperand(i, sp, ops[k], types[k]);
        m_held = n - k;
    }
    Position(i);
    const Insn& in = m_rc->form.code[size_t(i)];
    // A handler that raises has let go of its operands, but for a call: its arguments stay for
    // whoever catches the error (as the stack code's release takes them).
    if (in.op != Op::Call) m_held = 0;
    sp = handler(word, sp, m_c->bytecodeBase + in.pos + 4, m_c);
    m_held = 0;
    VMCurrentContext = m_c;
    Locate();
    if (g_VMUnwindState.pending) [[unlikely]]
        return false;
    const int32_t resultBytes = dstType == 0xFF ? 0 : int32_t(vm::StackSlotSize(dstType));
    if (sp != reinterpret_cast<uint8_t*>(m_slots) - resultBytes || m_c->pc != m_rc->steps[size_t(i)].next)
        [[unlikely]] {
        // The handler ended the run (an error while errors are suppressed) or left the stack
        // otherwise than its instruction does: what it left below the window is its own.
        if (m_c->pc < m_c->codeSize) {
            VM_EndRun(m_c);
            VMFatalError(m_c, "Register form lost its stack at %d", in.pos);
        }
        return false;
    }
    if (resultBytes) TakeResult(sp, dst, dstType);
    return true;
}

uint8_t* Run::Finish(const Insn& in) {
    uint8_t* sp;
    if (in.op == Op::Return) {
        // The value the stack's ret takes: moved from a temporary, else copied, then the window goes.
        RValue value;
        RValue* from = At(in.a);
        std::memcpy(static_cast<void*>(&value), from, 16);
        if (IsTemp(in.a))
            from->kind = VALUE_UNDEFINED;
        else
            RValue_TakeReference(value.kind, value.ptr);
        sp = Leave() - 16;
        VM_StoreValue(sp, value);
    } else {
        sp = Leave();
    }
    if (in.op == Op::End) {
        VM_EndRun(m_c);
        return sp;
    }
    const int32_t index = VMContext_OffsetMap(m_c)[in.pos >> 2];
    m_c->currentPosition = in.pos;
    m_c->pc = in.pos;
    m_c->handlerIndex = index;
    return sp;
}

bool Run::Slow(int32_t i) {
    const Insn& in = m_rc->form.code[size_t(i)];
    const VMHandler handler = m_rc->steps[size_t(i)].handler;
    const uint8_t t1 = uint8_t(vm::WordType1(in.word)), t2 = uint8_t(vm::WordType2(in.word));
    switch (in.op) {
        case Op::Move:
            return General(i, in.word, &DoConv, &in.a, &t1, 1, in.dst, in.dstType);
        case Op::Arith:
        case Op::Compare: {
            const Operand ops[2] = {in.a, in.b};
            const uint8_t types[2] = {t1, t2};
            return General(i, in.word, handler, ops, types, 2, in.dst, in.dstType);
        }
        case Op::Unary:
            return General(i, in.word, handler, &in.a, &t1, 1, in.dst, in.dstType);
        case Op::Discard:
            return General(i, in.word, handler, &in.a, &t1, 1, in.dst, 0xFF);
        case Op::Access: {
            const Operand ops[3] = {in.a, in.b, in.c};
            const int32_t n = int32_t(in.a.kind != OperandKind::None) +
                              int32_t(in.b.kind != OperandKind::None) +
                              int32_t(in.c.kind != OperandKind::None);
            return General(i, in.word, handler, ops, in.types, n, in.dst, in.dstType);
        }
        case Op::Call: {
            Operand ops[kVMRegisterMaxCallArguments];
            uint8_t types[kVMRegisterMaxCallArguments];
            for (int32_t k = 0; k < in.count; ++k) {
                ops[k] = Operand{OperandKind::Slot, in.a.index + in.count - 1 - k};
                types[k] = kVar;
            }
            return General(i, in.word, handler, ops, types, in.count, in.dst, in.dstType);
        }
        default:
            return true;
    }
}

uint8_t* Run::Go() {
    VMStack_Reserve(m_c, m_c->stackBlock + m_c->stackSize - m_topDistance, 16 * m_rc->slots + 64);
    Locate();
    // The window: locals unset, temporaries holding nothing, then the constants (borrowed: the
    // code's own table holds their references).
    for (int32_t k = 0; k < m_rc->owned; ++k) {
        m_slots[k].v64 = 0;
        m_slots[k].flags = 0;
        m_slots[k].kind = k < m_rc->locals ? VALUE_UNSET : VALUE_UNDEFINED;
    }
    if (!m_rc->constants.empty())
        std::memcpy(static_cast<void*>(m_slots + m_rc->owned), m_rc->constants.data(),
                    16 * m_rc->constants.size());
    const RInsn* const code = m_rc->fast.data();
    const RInsn* pc = code;
    RValue* S = m_slots;
    // One label per RunOp, dispatched by computed goto; each case its inline form, else the stack
    // instruction's handler (`general`).
#define TX_SHAPES(name) &&name##Any, &&name##Reals, &&name##RealA
    static const void* const kCases[kRunOpCount] = {
        &&caseMove,         &&caseMoveNumber,       TX_SHAPES(caseAdd),
        TX_SHAPES(caseSub), TX_SHAPES(caseMul),     TX_SHAPES(caseDiv),
        TX_SHAPES(caseMod), TX_SHAPES(caseCompare), TX_SHAPES(caseCompareJump),
        &&caseJump,         &&caseJumpIf,           &&caseNeg,
        &&caseDiscard,      &&caseGeneral,          &&caseReturn,
        &&caseLeave};
#undef TX_SHAPES
#define TX_NEXT()             \
    do {                      \
        ++pc;                 \
        goto* kCases[pc->op]; \
    } while (0)
#define TX_JUMP(to)           \
    do {                      \
        pc = code + (to);     \
        goto* kCases[pc->op]; \
    } while (0)
    // dst = b op a on numbers of the shape, else the handler (`guard` refuses what the handler does).
#define TX_ARITH(name, shape, guard, result)                              \
    name : {                                                              \
        const RInsn& in = *pc;                                            \
        double x, y;                                                      \
        if (!ShapedNumbers<shape>(in, S, x, y) || !(guard)) goto general; \
        SetReal(S + in.dst, result);                                      \
        TX_NEXT();                                                        \
    }
#define TX_ARITH_SHAPES(name, guard, result)     \
    TX_ARITH(name##Any, kAny, guard, result)     \
    TX_ARITH(name##Reals, kReals, guard, result) \
    TX_ARITH(name##RealA, kRealA, guard, result)
#define TX_COMPARE(name, shape)                                                    \
    name : {                                                                       \
        const RInsn& in = *pc;                                                     \
        double x, y;                                                               \
        if (!ShapedNumbers<shape>(in, S, x, y) || std::isnan(x - y)) goto general; \
        RValue* dst = S + in.dst;                                                  \
        if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);                         \
        dst->v64 = vmfast::ApplyCompareMask(in.mask, x - y, g_MathEpsilon);        \
        dst->flags = 0;                                                            \
        dst->kind = VALUE_INT32;                                                   \
        TX_NEXT();                                                                 \
    }
#define TX_COMPARE_JUMP(name, shape)                                                           \
    name : {                                                                                   \
        const RInsn& in = *pc;                                                                 \
        double x, y;                                                                           \
        if (!(in.flags & kNumbers) || !ShapedNumbers<shape>(in, S, x, y) || std::isnan(x - y)) \
            goto compareJumpGeneral;                                                           \
        const bool r = vmfast::ApplyCompareMask(in.mask, x - y, g_MathEpsilon);                \
        if ((++g_BranchCounter & (kVMBranchPumpInterval - 1)) == 0) [[unlikely]] {             \
            Pump(in.src);                                                                      \
            S = m_slots;                                                                       \
        }                                                                                      \
        if (r == bool(in.flags & kJumpWhen)) TX_JUMP(in.target);                               \
        TX_NEXT();                                                                             \
    }
    // Each case: its inline form, else the stack instruction's handler (`general`).
    try {
        goto* kCases[pc->op];
    caseMove : {
        const RInsn& in = *pc;
        RValue* src = S + in.a;
        RValue* dst = S + in.dst;
        if (in.flags & kLocalA) [[unlikely]]
            if (RValue_Kind(src) == VALUE_UNSET) UnsetLocal(in.src, m_rc->form.code[size_t(in.src)].a);
        if (in.flags & kTakeA) {
            if (RValue_IsRefKind(dst->kind)) RValue_Free(dst);
            *dst = *src;
            src->kind = VALUE_UNDEFINED;
        } else if (in.t1 == kVar) {
            RValue_Copy(dst, src);
        } else {
            StoreTyped(dst, in.t1, reinterpret_cast<const uint8_t*>(src));
            if (in.t1 == uint8_t(T::String)) {
                if (!(in.flags & kFreshText))
                    RefString_AddRef(dst->pRefString);
                else if (const RefString* text = dst->pRefString)
                    dst->pRefString = RefString_CreateLen(text->Text(), text->Length());
            }
        }
        TX_NEXT();
    }
    caseMoveNumber : {
        const RInsn& in = *pc;
        SetReal(S + in.dst, in.t1 == uint8_t(T::Int32) ? double(S[in.a].v32) : S[in.a].val);
        TX_NEXT();
    }
        TX_ARITH_SHAPES(caseAdd, true, x + y)
        TX_ARITH_SHAPES(caseSub, true, x - y)
        TX_ARITH_SHAPES(caseMul, true, x * y)
        TX_ARITH_SHAPES(caseDiv, y != 0, x / y)  // a zero divisor: the handler's
        TX_ARITH_SHAPES(caseMod, std::fabs(y) >= 1e-10, vmfast::FastFmod(x, y))
        TX_COMPARE(caseCompareAny, kAny)
        TX_COMPARE(caseCompareReals, kReals)
        TX_COMPARE(caseCompareRealA, kRealA)
        TX_COMPARE_JUMP(caseCompareJumpAny, kAny)
        TX_COMPARE_JUMP(caseCompareJumpReals, kReals)
        TX_COMPARE_JUMP(caseCompareJumpRealA, kRealA)
    compareJumpGeneral : {
        // The compare by its handler, its bool into the run's own last slot.
        const RInsn& in = *pc;
        const Insn& f = m_rc->form.code[size_t(in.src)];
        const Operand ops[2] = {f.a, f.b};
        const uint8_t types[2] = {uint8_t(vm::WordType1(f.word)), uint8_t(vm::WordType2(f.word))};
        const Operand scratch{OperandKind::Slot, m_rc->owned - 1};
        if (!General(in.src, f.word, m_rc->steps[size_t(in.src)].handler, ops, types, 2, scratch,
                     uint8_t(T::Int32)))
            return Leave();
        const bool r = m_slots[m_rc->owned - 1].v32 != 0;
        CountBranch(in.src);
        S = m_slots;
        if (r == bool(in.flags & kJumpWhen)) TX_JUMP(in.target);
        TX_NEXT();
    }
    caseJump:
        CountBranch(pc->src);
        S = m_slots;
        TX_JUMP(pc->target);
    caseJumpIf : {
        const RInsn& in = *pc;
        CountBranch(in.src);
        S = m_slots;
        if ((S[in.a].v32 != 0) == bool(in.flags & kJumpWhen)) TX_JUMP(in.target);
        TX_NEXT();
    }
    caseNeg : {
        const RInsn& in = *pc;
        if (RValue_Kind(S + in.a) != VALUE_REAL) goto general;
        SetReal(S + in.dst, -S[in.a].val);
        TX_NEXT();
    }
    caseDiscard : {
        const RInsn& in = *pc;
        RValue* v = S + in.a;
        if (in.flags & kLocalA) {
            if (RValue_Kind(v) == VALUE_UNSET) UnsetLocal(in.src, m_rc->form.code[size_t(in.src)].a);
            TX_NEXT();
        }
        // An unset value (JavaScript mode) is refused by the handler.
        if (in.t1 == kVar && RValue_Kind(v) == VALUE_UNSET) goto general;
        if (RValue_IsRefKind(v->kind)) RValue_Free(v);
        v->kind = VALUE_UNDEFINED;
        TX_NEXT();
    }
    caseReturn:
        if ((pc->flags & kLocalA) && RValue_Kind(S + pc->a) == VALUE_UNSET)
            UnsetLocal(pc->src, m_rc->form.code[size_t(pc->src)].a);
        return Finish(m_rc->form.code[size_t(pc->src)]);
    caseLeave:
        return Finish(m_rc->form.code[size_t(pc->src)]);
    caseGeneral:
    general:
        if (!Slow(pc->src)) return Leave();
        S = m_slots;
        TX_NEXT();
#undef TX_COMPARE_JUMP
#undef TX_COMPARE
#undef TX_ARITH_SHAPES
#undef TX_ARITH
#undef TX_JUMP
#undef TX_NEXT
    } catch (...) {
        // An error passing through: the window goes, and what was pushed below it for a handler
        // that still holds it.
        Locate();
        ReleaseHeld();
        ReleaseSlots(m_slots, m_rc->owned);
        throw;
    }
}

}  // namespace

// ---- preparation and entry ----

// Why the register loop cannot run every instruction of `form` whole, or null: what it leaves to
// handlers must be what those handlers do on the stack the form pushes them (no locals struct
// behind an access, no script frame behind a call), and every way out must leave the stack code's
// stack.
const char* VMRegister_RunRefusal(const vmreg::Translation& form) {
    if (!form.ok || form.code.empty()) return "not translated";
    for (const Insn& in : form.code) {
        switch (in.op) {
            case Op::Access:
                if (in.local >= 0) return "an access of a local's array";
                break;
            case Op::Call: {
                if (in.callee < 0 || in.callee >= 100000) return "a script call";
                if (in.count > kVMRegisterMaxCallArguments || (in.count > 0 && in.types[0] != kVar))
                    return "a call's arguments";
                // `new`: the fast loop runs the constructor on the caller's own run.
                BuiltinFunctionRecord* record = nullptr;
                BuiltinHandler builtin = nullptr;
                int32_t declared = 0;
                GetBuiltinRecord(in.callee, &record, &builtin, &declared);
                if (builtin == &F_NewTXLObject) return "a construction by new";
                break;
            }
            case Op::Return:
            case Op::Exit:
                if (in.count != 0) return "a return or exit with values below it";
                break;
            case Op::Jump:
            case Op::JumpIf:
            case Op::CompareJump:
                // A jump back to the first instruction would enter the run again from the stack code.
                if (in.target == 0) return "a jump to the first instruction";
                break;
            default:
                break;
        }
    }
    const Op first = form.code[0].op;
    if (first == Op::Exit || first == Op::End || first == Op::Return) return "nothing before its end";
    return nullptr;
}

namespace {

RValue ConstantValue(const vmreg::Constant& c) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_INT32;
    switch (T(c.type)) {
        case T::Double:
            std::memcpy(&v.val, &c.bits, 8);
            v.kind = VALUE_REAL;
            break;
        case T::Int64:
            v.v64 = c.bits;
            break;
        case T::String: {
            RefString* s = Code_StringRef(int32_t(c.bits));
            if (!s) s = RefString_Create(nullptr);
            v.pRefString = s;
            v.kind = VALUE_STRING;
            break;
        }
        default:
            v.v32 = int32_t(c.bits);
            break;
    }
    return v;
}

}  // namespace

// The loop's form of each instruction (see RInsn): operands as window indexes, the arithmetic
// and compares whose operands can be numbers (the stack loop's real pair: no extra type bits,
// each side a value, an int32 or a double, at least one a value) as their own cases.
void BuildFastForm(VMRegisterCode* rc) {
    const int32_t frameSlots = int32_t(sizeof(VMFrame) / 16);
    const auto numbers = [](uint32_t word) {
        const uint32_t t1 = vm::WordType1(word), t2 = vm::WordType2(word);
        constexpr uint32_t kFits = (1u << 5) | (1u << 2) | (1u << 0);
        return ((kFits >> t1) & 1) && ((kFits >> t2) & 1) && (t1 == 5 || t2 == 5);
    };
    const vmreg::Translation& form = rc->form;
    // An int32 constant a number case reads is held a second time as a real (after the code's own
    // constants), so the case reads it as it reads a double.
    const auto numberCase = [&](const Insn& in) {
        if (in.op == Op::Arith) return (in.word & 0xF00u) == 0 && numbers(in.word) && in.dstType == kVar;
        if (in.op != Op::Compare && in.op != Op::CompareJump) return false;
        const uint32_t kind = (in.word >> 8) & 0xF;
        return kind >= 1 && kind <= 6 && numbers(in.word & ~0xF00u);
    };
    std::vector<int32_t> asReal(rc->constants.size(), -1);
    for (const Insn& in : form.code) {
        if (!numberCase(in)) continue;
        for (const Operand* o : {&in.a, &in.b}) {
            const size_t c = size_t(o->index);
            if (o->kind != OperandKind::Constant || asReal[c] >= 0 ||
                form.constants[c].type != uint8_t(T::Int32))
                continue;
            asReal[c] = int32_t(rc->constants.size());
            RValue v;
            v.val = double(int32_t(form.constants[c].bits));
            v.flags = 0;
            v.kind = VALUE_REAL;
            rc->constants.push_back(v);
        }
    }
    rc->slots = rc->owned + int32_t(rc->constants.size());
    const auto index = [&](const Operand& o) -> int32_t {
        switch (o.kind) {
            case OperandKind::Slot:
                return o.index;
            case OperandKind::Argument:
                return rc->slots + frameSlots + o.index;
            case OperandKind::Constant:
                return rc->owned + o.index;
            default:
                return 0;
        }
    };
    for (size_t k = 0; k < form.code.size(); ++k) {
        const Insn& in = form.code[k];
        RInsn r{};
        r.op = kGeneral;
        r.src = int32_t(k);
        r.a = index(in.a);
        r.b = index(in.b);
        r.dst = index(in.dst);
        r.target = in.target;
        r.t1 = uint8_t(vm::WordType1(in.word));
        r.t2 = uint8_t(vm::WordType2(in.word));
        if (in.jumpWhen) r.flags |= kJumpWhen;
        if (in.a.kind == OperandKind::Slot && in.a.index < rc->locals) r.flags |= kLocalA;
        const uint32_t opcode = vm::WordOpcode(in.word);
        switch (in.op) {
            case Op::Move:
                if (r.t1 == r.t2) {
                    r.op = kMove;
                    const bool temp = in.a.kind == OperandKind::Slot && in.a.index >= rc->locals;
                    if (temp && !in.copy && r.a != r.dst) r.flags |= kTakeA;
                    if (in.fresh) r.flags |= kFreshText;
                    if (r.t1 != kVar) r.flags &= uint8_t(~kLocalA);
                } else if (r.t2 == kVar && (r.t1 == uint8_t(T::Int32) || r.t1 == uint8_t(T::Double))) {
                    r.op = kMoveNumber;
                }
                break;
            case Op::Arith:
                if (numberCase(in)) {
                    switch (vm::Opcode(opcode)) {
                        case vm::Opcode::Add:
                            r.op = kAdd;
                            break;
                        case vm::Opcode::Sub:
                            r.op = kSub;
                            break;
                        case vm::Opcode::Mul:
                            r.op = kMul;
                            break;
                        case vm::Opcode::Div:
                            r.op = kDiv;
                            break;
                        case vm::Opcode::Mod:
                            r.op = kMod;
                            break;
                        default:
                            break;
                    }
                }
                break;
            case Op::Compare:
            case Op::CompareJump: {
                if (in.op == Op::CompareJump) r.op = kCompareJump;
                if (numberCase(in)) {
                    r.mask = vmfast::kCompareMasks[(in.word >> 8) & 0xF];
                    r.flags |= kNumbers;
                    if (in.op == Op::Compare) r.op = kCompare;
                }
                break;
            }
            case Op::Jump:
                r.op = kJump;
                break;
            case Op::JumpIf:
                r.op = kJumpIf;
                break;
            case Op::Unary:
                if (opcode == uint32_t(vm::Opcode::Neg) && r.t1 == kVar && in.dstType == kVar) r.op = kNeg;
                break;
            case Op::Discard:
                r.op = kDiscard;
                break;
            case Op::Return:
                r.op = kReturn;
                break;
            case Op::Exit:
            case Op::End:
                r.op = kLeave;
                break;
            default:
                break;
        }
        if (numberCase(in) && r.op != kGeneral) {
            // Number constants as reals, and the shape the operands' stack types allow.
            if (in.a.kind == OperandKind::Constant && asReal[size_t(in.a.index)] >= 0) {
                r.a = rc->owned + asReal[size_t(in.a.index)];
                r.t1 = uint8_t(T::Double);
            }
            if (in.b.kind == OperandKind::Constant && asReal[size_t(in.b.index)] >= 0) {
                r.b = rc->owned + asReal[size_t(in.b.index)];
                r.t2 = uint8_t(T::Double);
            }
            if (r.t1 == kVar && r.t2 == kVar)
                r.op = uint8_t(r.op + kReals);
            else if (r.t1 == uint8_t(T::Double) && r.t2 == kVar)
                r.op = uint8_t(r.op + kRealA);
        }
        rc->fast.push_back(r);
    }
}

void VMRegister_PrepareCode(CCode* code) {
    VMRegister_Free(code);
    VMBuffer* buffer = code ? code->m_buffer : nullptr;
    if (!buffer || !buffer->m_preparedFast || !buffer->m_offsetMap) return;
    vmreg::Translation form = vmreg::TranslateCode(code);
    if (VMRegister_RunRefusal(form)) return;
    auto* rc = new VMRegisterCode;
    rc->locals = int32_t(form.localIds.size());
    rc->slots = form.SlotCount() + 1;  // and one of the run's own (a compare's result for its jump)
    for (const vmreg::Constant& c : form.constants) rc->constants.push_back(ConstantValue(c));
    const auto* handlers = static_cast<const VMHandler*>(buffer->m_preparedHandlers);
    for (const Insn& in : form.code) {
        VMRegisterCode::Step s{nullptr, buffer->m_size, buffer->m_instructionCount};
        if (in.pos < buffer->m_size) {
            s.index = buffer->m_offsetMap[in.pos >> 2];
            s.handler = handlers[s.index];
            s.next = in.pos + int32_t(VM_NextInstructionOffset(VM_Load<uint32_t>(buffer->m_code + in.pos)));
        }
        rc->steps.push_back(s);
        for (const Operand* o : {&in.a, &in.b, &in.c, &in.dst})
            if (o->kind == OperandKind::Argument)
                rc->highestArgument = std::max(rc->highestArgument, o->index);
    }
    rc->startIndex = buffer->m_offsetMap[code->m_startOffset >> 2];
    rc->owned = rc->slots;
    rc->form = std::move(form);
    BuildFastForm(rc);
    code->m_register = rc;
    // The first record enters the register loop (every code entry starting there asks its own).
    auto* records = static_cast<VMFastInsn*>(buffer->m_preparedFast);
    records[rc->startIndex].op = kFastGeneric;
    records[rc->startIndex].handler = &VMRegister_Enter;
    static_cast<VMHandler*>(buffer->m_preparedHandlers)[rc->startIndex] = &VMRegister_Enter;
}

void VMRegister_Free(CCode* code) {
    if (!code) return;
    delete code->m_register;
    code->m_register = nullptr;
}

bool VMRegister_Runs(const CCode* code) { return code && code->m_register; }

uint8_t* VMRegister_Enter(uint32_t word, uint8_t* sp, const uint8_t* operand, VMContext* context) {
    CCode* code = context->code;
    VMRegisterCode* rc = code ? code->m_register : nullptr;
    if (rc && VMRegisterFormEnabled && context->currentPosition == code->m_startOffset &&
        sp == reinterpret_cast<uint8_t*>(context->frame) &&
        VMContext_ArgCount(context) > rc->highestArgument && !ErrorSuppression && !VMTraceCalls &&
        !VMTraceInstructions && !g_VMDebuggerHooks.profilerPush &&
        !(g_VMDebuggerHooks.exists && g_VMDebuggerHooks.exists())) {
        ++VMRegisterRuns;
        return Run(context, rc, sp).Go();
    }
    return VMHandlerTable[(word >> 24) & 31](word, sp, operand, context);
}
