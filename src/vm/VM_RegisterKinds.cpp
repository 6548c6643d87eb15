// The kinds of a translated entry's slots where each instruction starts (VM_RegisterKinds.h). Each
// instruction's effect is what the register loop makes of it on every way it may go: its inline
// case or the stack instruction's handler. A temporary its reader takes is left holding nothing to
// release (a reference moves out with the value; a number read inline stays as it was); a local
// read while it may be unset may take the stand-in real the game's option gives such a read.
#include "vm/VM_RegisterKinds.h"

#include <algorithm>
#include <deque>

#include "vm/VM_Opcodes.h"
#include "vm/VM_Register.h"

namespace vmreg {

namespace {

using T = vm::DataType;
constexpr uint8_t kVar = uint8_t(T::Variable);

// What a slot of stack type `type` holds when written with a typed result: the register loop keeps
// a typed slot as a value of the type's kind (a text, a real, else an int32).
uint8_t TypedKinds(uint8_t type) {
    if (type == uint8_t(T::String)) return kKindRef;
    if (type == uint8_t(T::Double)) return kKindReal;
    return kKindPlain;
}

// A value read from a slot that may hold `kinds`: an unset local either raises or gives the real
// that stands in for it.
uint8_t ReadKinds(uint8_t kinds) {
    return uint8_t((kinds & ~kKindUnset) | ((kinds & kKindUnset) ? kKindReal : 0));
}

class Analysis {
public:
    explicit Analysis(const Translation& form) : m_form(form), m_locals(int32_t(form.localIds.size())) {
        m_out.slots = form.SlotCount();
    }

    SlotKinds Run() {
        const size_t n = m_form.code.size();
        const size_t slots = size_t(m_out.slots);
        m_out.before.assign(n * slots, 0);
        m_reached.assign(n, false);
        if (n == 0) return std::move(m_out);
        std::vector<uint8_t> start(slots, kKindPlain);
        for (int32_t s = 0; s < m_locals; ++s) start[size_t(s)] = kKindUnset;
        std::deque<size_t> work;
        if (Join(0, start.data())) work.push_back(0);
        std::vector<uint8_t> state(slots);
        while (!work.empty()) {
            const size_t i = work.front();
            work.pop_front();
            std::copy_n(m_out.before.begin() + std::ptrdiff_t(i * slots), slots, state.begin());
            const Insn& in = m_form.code[i];
            Apply(in, state.data());
            const auto flow = [&](size_t to) {
                if (to < n && Join(to, state.data())) work.push_back(to);
            };
            // A try hook: its handler may be reached from any instruction of the block that raises
            // or calls, each with kinds of its own. What holds there is what holds everywhere
            // after the hook: a local stored by then stays stored; anything else may be anything.
            for (const Handler& h : m_form.handlers) {
                if (size_t(h.hook) != i) continue;
                std::vector<uint8_t> landing(state.begin(), state.end());
                for (int32_t s = 0; s < m_out.slots; ++s)
                    landing[size_t(s)] =
                        uint8_t((landing[size_t(s)] & kKindUnset) | kKindPlain | kKindReal | kKindRef);
                if (size_t(h.at) < n && Join(size_t(h.at), landing.data())) work.push_back(size_t(h.at));
            }
            switch (in.op) {
                case Op::Return:
                case Op::Exit:
                case Op::End:
                    break;
                case Op::Jump:
                    flow(size_t(in.target));
                    break;
                case Op::JumpIf:
                case Op::CompareJump:
                    flow(size_t(in.target));
                    flow(i + 1);
                    break;
                case Op::Switch:
                    // A switch: to each test's target, where no test is taken, or on to the chain.
                    for (const int32_t target : m_form.switches[size_t(in.count)].targets)
                        flow(size_t(target));
                    if (in.target >= 0) flow(size_t(in.target));
                    flow(i + 1);
                    break;
                case Op::EnterWith:
                case Op::NextWith:
                    // A with block's start and step: on, or to the block's end or back to its
                    // start (the early exit only on).
                    if (in.target >= 0) flow(size_t(in.target));
                    flow(i + 1);
                    break;
                default:
                    flow(i + 1);
                    break;
            }
        }
        return std::move(m_out);
    }

private:
    // The kinds at instruction `i` joined with `state`; whether they grew (or were first reached).
    bool Join(size_t i, const uint8_t* state) {
        uint8_t* at = m_out.before.data() + i * size_t(m_out.slots);
        bool grew = !m_reached[i];
        m_reached[i] = true;
        for (int32_t s = 0; s < m_out.slots; ++s) {
            const uint8_t joined = uint8_t(at[s] | state[s]);
            grew |= joined != at[s];
            at[s] = joined;
        }
        return grew;
    }

    bool IsSlot(const Operand& o) const {
        return o.kind == OperandKind::Slot && o.index >= 0 && o.index < m_out.slots;
    }

    // The kinds operand `o` gives its reader, read as stack type `type`.
    uint8_t Kinds(const uint8_t* state, const Operand& o, uint8_t type) const {
        if (type != kVar) return TypedKinds(type);
        if (IsSlot(o)) return ReadKinds(state[o.index]);
        if (o.kind == OperandKind::Constant && size_t(o.index) < m_form.constants.size())
            return TypedKinds(m_form.constants[size_t(o.index)].type);
        return kKindAny;  // an argument: anything its caller passed
    }

    // Whether an arithmetic operand is a number the loop reads as a double: a real value, a typed
    // double or a typed int32 (1: an int32, 2: a double or a real, 0: anything else).
    int NumberOperand(const uint8_t* state, const Operand& o, uint8_t type) const {
        if (type == uint8_t(T::Int32)) return 1;
        if (type == uint8_t(T::Double)) return 2;
        return type == kVar && Kinds(state, o, type) == kKindReal ? 2 : 0;
    }

    // What instruction `in` writes into its destination.
    uint8_t Result(const Insn& in, const uint8_t* state) const {
        if (in.dstType != kVar) return TypedKinds(in.dstType);
        const uint8_t t1 = uint8_t(vm::WordType1(in.word)), t2 = uint8_t(vm::WordType2(in.word));
        const uint32_t opcode = vm::WordOpcode(in.word);
        switch (in.op) {
            case Op::Move:
                // A store or a copy: a value as it is; an int32 or a double becomes a real.
                if (t1 == kVar) return Kinds(state, in.a, t1);
                if (t1 == uint8_t(T::Int32) || t1 == uint8_t(T::Double)) return kKindReal;
                return kKindAny;
            case Op::Arith: {
                // Two numbers (not both int32s) give a real, inline or by the handler. Otherwise
                // an add joins texts and a multiply repeats one; the others read texts as numbers
                // and give a number of some kind, or raise.
                const int x = NumberOperand(state, in.b, t2), y = NumberOperand(state, in.a, t1);
                if (x && y && x + y > 2) return kKindReal;
                if (opcode == uint32_t(vm::Opcode::Add) || opcode == uint32_t(vm::Opcode::Mul))
                    return kKindAny;
                switch (vm::Opcode(opcode)) {
                    case vm::Opcode::Sub:
                    case vm::Opcode::Div:
                    case vm::Opcode::Mod:
                    case vm::Opcode::Rem:
                    case vm::Opcode::And:
                    case vm::Opcode::Or:
                    case vm::Opcode::Xor:
                    case vm::Opcode::Shl:
                    case vm::Opcode::Shr:
                        return kKindPlain | kKindReal;
                    default:
                        return kKindAny;
                }
            }
            case Op::Unary:
                // A negated real is a real; a negated anything else is a number or an error.
                if (opcode != uint32_t(vm::Opcode::Neg)) return kKindAny;
                return NumberOperand(state, in.a, t1) == 2 ? kKindReal : kKindPlain | kKindReal;
            default:
                return kKindAny;  // accesses, calls: any value
        }
    }

    // A temporary its reader took holds nothing to release afterwards; a local that may have been
    // unset may hold the stand-in real.
    void Read(uint8_t* state, const Operand& o, bool takes) const {
        if (!IsSlot(o)) return;
        uint8_t& k = state[o.index];
        if (o.index < m_locals) {
            if (k & kKindUnset) k |= kKindReal;
        } else if (takes && (k & kKindRef)) {
            k = uint8_t((k & ~kKindRef) | kKindPlain);
        }
    }

    void Apply(const Insn& in, uint8_t* state) const {
        const uint8_t result = in.dst.kind == OperandKind::None ? 0 : Result(in, state);
        const bool takes = !in.copy && in.op != Op::Switch;
        if (in.op == Op::Call) {
            for (int32_t k = 0; k < in.CallSlots(); ++k)
                Read(state, Operand{OperandKind::Slot, in.a.index + k}, true);
        } else {
            Read(state, in.a, takes);
            Read(state, in.b, takes);
            Read(state, in.c, takes);
        }
        // An access of a local's array may change what the local holds.
        if (in.op == Op::Access && in.local >= 0 && in.local < m_out.slots) state[in.local] = kKindAny;
        if (IsSlot(in.dst)) state[in.dst.index] = result;
    }

    const Translation& m_form;
    int32_t m_locals;
    SlotKinds m_out;
    std::vector<bool> m_reached;
};

}  // namespace

SlotKinds AnalyseSlotKinds(const Translation& form) { return Analysis(form).Run(); }

bool SlotKinds::HoldsReal(const Translation& form, size_t insn, const Operand& o, uint8_t type) const {
    if (type == uint8_t(T::Double)) return true;
    if (type != kVar || insn * size_t(slots) >= before.size()) return false;
    if (o.kind == OperandKind::Constant)
        return size_t(o.index) < form.constants.size() &&
               form.constants[size_t(o.index)].type == uint8_t(T::Double);
    if (o.kind != OperandKind::Slot || o.index < 0 || o.index >= slots) return false;
    return At(insn, o.index) == kKindReal;
}

bool SlotKinds::HoldsPlain(size_t insn, const Operand& o) const {
    if (o.kind != OperandKind::Slot || o.index < 0 || o.index >= slots ||
        insn * size_t(slots) >= before.size())
        return false;
    return (At(insn, o.index) & (kKindRef | kKindUnset)) == 0;
}

bool SlotKinds::HoldsSetLocal(size_t insn, const Operand& o) const {
    if (o.kind != OperandKind::Slot || o.index < 0 || o.index >= slots ||
        insn * size_t(slots) >= before.size())
        return false;
    return (At(insn, o.index) & kKindUnset) == 0;
}

bool SlotKinds::HoldsNoReference(size_t insn, const Operand& dst) const {
    if (dst.kind != OperandKind::Slot || dst.index < 0 || dst.index >= slots ||
        insn * size_t(slots) >= before.size())
        return false;
    return (At(insn, dst.index) & kKindRef) == 0;
}

}  // namespace vmreg
