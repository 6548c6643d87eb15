// The translation of stack code into the register form. One pass in code order keeps a model of
// the stack: each entry says where its value lies. A push of a local, an argument or a constant
// costs nothing (the entry names the local's slot, the argument or the constant); an operation
// writes its result into the temporary of its depth; a store into a local retargets the operation
// that made the value when nothing lies between. Where control flow meets (a jump, a jump target,
// a call's arguments) every entry is put into the temporary of its depth, so each instruction sees
// one layout from every side. The stack walk of the unwinder (vmlayout::ApplyInstruction) checks
// each instruction's effect, so the two cannot disagree on what an instruction takes and leaves.
#include "vm/VM_Register.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "runtime/JS_Builtins.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_Prepare.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_StackLayout.h"
#include "vm/Variable_BuiltIn.h"

namespace vmreg {

int32_t Translation::LocalSlot(int32_t id) const {
    for (size_t i = 0; i < localIds.size(); ++i)
        if (localIds[i] == id) return int32_t(i);
    return -1;
}

namespace {

using vm::Opcode;

constexpr uint32_t kPlainLocal = vm::kVarNoIndex | vm::kVarInstanceInImmediate;
constexpr int32_t kArgumentInstance = -15;  // the instance of an argument variable (argument.argumentN)
constexpr int32_t kStackTopInstance = -9;   // the instance of a struct's member read off the stack
// The stack type of a with block's entry of the stack (the walk's kWith, a frame of raw words).
constexpr uint8_t kWithType = 0xFF;

// A temporary is numbered by its depth while the locals are still being counted: -1 - depth.
Operand Temp(int32_t depth) { return {OperandKind::Slot, -1 - depth}; }
bool IsTemp(const Operand& o) { return o.kind == OperandKind::Slot && o.index < 0; }

struct Decoded {
    int32_t pos;
    uint32_t word;
    const uint8_t* operand;
    uint32_t operandWord;  // the first four operand bytes, when there are any
};

// The stack a try block's handler starts with (the walk's kinds and the stack types): the hook's
// stack below its two offsets, then the exception.
struct HandlerLayout {
    std::vector<char> kinds;
    std::vector<uint8_t> types;
};
using HandlerLayouts = std::unordered_map<int32_t, HandlerLayout>;

class Translator {
public:
    // `handlerLayouts`: the stack each handler starts with (a handler's code may come before its
    // hook). `learning`: a pass that only fills it from the hooks it reaches, passing over the code
    // it cannot place yet (its translation is of no use where the code opens a try block); else
    // a handler not named there is taken to start with the exception alone.
    // `throwsEnd`: a throw's call ends its way, what follows it left out (see FindReachable).
    Translator(const uint8_t* code, int32_t size, int32_t start, HandlerLayouts* handlerLayouts,
               bool learning, bool throwsEnd)
        : m_code(code),
          m_size(size),
          m_start(start),
          m_handlerLayouts(handlerLayouts),
          m_learning(learning),
          m_throwsEnd(throwsEnd) {}

    // The code opens a try block with a handler.
    bool HasHandlers() const { return !m_hookTargets.empty(); }
    // Some way reaches a throw's call.
    bool Throws() const { return m_throws; }

    Translation Run(bool localsPrivate) {
        if (!Decode()) return std::move(m_out);
        if (!localsPrivate) {
            Refuse(m_start, "its locals are seen by more than its own code");
            return std::move(m_out);
        }
        for (size_t i = 0; i < m_insns.size(); ++i) {
            const Decoded& d = m_insns[i];
            if (!m_reachable[i]) {
                m_live = false;
                continue;
            }
            if (m_labels.count(d.pos)) {
                if (m_live) {
                    MaterializeAll();
                    if (!Meet(d.pos)) return std::move(m_out);
                } else if (m_learning && HasHandlers() && !m_labels[d.pos].known) {
                    continue;  // (a handler's code, or code only it jumps to: placed by the next pass)
                } else if (!Resume(d.pos)) {
                    return std::move(m_out);
                }
                m_labelIndex[d.pos] = int32_t(m_out.code.size());
                m_lastFresh = -1;
                m_localsRead.clear();
            }
            // Code no jump and no handler reaches (after a return or a jump, and a throw's call
            // where it ends its way) is left out: every catch and finally is a label.
            if (!m_live) continue;
            const size_t emitted = m_out.code.size();
            if (!Apply(d)) return std::move(m_out);
            NoteDepth(emitted);
        }
        // (The learning pass passed over code whose labels it never placed: it has no form to finish.)
        if (m_learning && HasHandlers()) {
            Refuse(m_size, "a try block's handlers not placed yet");
            return std::move(m_out);
        }
        if (m_live) MaterializeAll();
        if (m_labels.count(m_size) && !(m_live ? Meet(m_size) : Resume(m_size))) return std::move(m_out);
        // A run that ends there hands the value on top to whoever ran it (a watch, an event),
        // a script call its caller's default: only an empty stack ends alike for all of them.
        if (m_live && !m_stack.empty()) {
            Refuse(m_size, "the code's end reached with values on the stack");
            return std::move(m_out);
        }
        m_labelIndex[m_size] = int32_t(m_out.code.size());
        Insn end;
        end.op = Op::End;
        end.pos = m_size;
        m_out.code.push_back(end);
        return Finish();
    }

private:
    // The stack code's depth after the instruction whose form starts at `emitted` (see
    // Translation::deepest).
    void NoteDepth(size_t emitted) {
        const int32_t deepest = m_out.deepest.empty() ? -1 : m_out.deepest.back().bytes;
        for (size_t k = emitted; k < m_out.code.size(); ++k) {
            const Insn& in = m_out.code[k];
            if (in.op != Op::Call) continue;
            if (in.below + 16 * in.CallSlots() > deepest)
                m_out.deepest.push_back({in.below + 16 * in.CallSlots(), int32_t(k), true});
            return;
        }
        // (No entry holds more than a with block's 24 bytes: a stack of few entries is passed over.)
        if (24 * int32_t(m_types.size()) <= deepest) return;
        const int32_t bytes = BytesBelow();
        if (bytes > deepest) m_out.deepest.push_back({bytes, int32_t(m_out.code.size()), false});
    }
    // The entry keeps its stack form: the first reason found is the one reported.
    bool Refuse(int32_t pos, const std::string& reason) {
        m_out = Translation{};
        m_out.reason = reason;
        m_out.failPos = pos;
        return false;
    }

    // The instructions from the start to the end, and every jump's target.
    bool Decode() {
        if (!m_code || m_size <= 0 || m_start < 0 || m_start >= m_size || (m_start & 3))
            return Refuse(m_start, "no code at its start");
        for (int32_t pos = m_start; pos + 4 <= m_size;) {
            Decoded d{};
            d.pos = pos;
            std::memcpy(&d.word, m_code + pos, 4);
            const int32_t length = int32_t(vm::InstructionSize(d.word));
            if (pos + length > m_size) return Refuse(pos, "an instruction past the code's end");
            d.operand = m_code + pos + 4;
            if (length >= 8) std::memcpy(&d.operandWord, d.operand, 4);
            m_starts[pos] = int32_t(m_insns.size());
            m_insns.push_back(d);
            pos += length;
        }
        for (size_t i = 0; i < m_insns.size(); ++i) {
            const Decoded& d = m_insns[i];
            const uint32_t opcode = vm::WordOpcode(d.word);
            // (A with block's pushenv jumps to its popenv, which jumps back to the block's start;
            // popenv's early-exit form jumps nowhere.)
            const bool withJump = opcode == uint32_t(Opcode::PushEnv) ||
                                  (opcode == uint32_t(Opcode::PopEnv) && !EarlyExit(d.word));
            if (opcode != uint32_t(Opcode::B) && opcode != uint32_t(Opcode::BT) &&
                opcode != uint32_t(Opcode::BF) && !withJump)
                continue;
            const int64_t target = vm::BranchTarget(uint32_t(d.pos), d.word);
            if (target != m_size && !m_starts.count(int32_t(target)))
                return Refuse(d.pos, "a jump to no instruction of the code");
            m_labels.insert({int32_t(target), {}});
        }
        // Every try hook's handler after the jumps' labels (a hook's constants are no jump target).
        for (size_t i = 0; i < m_insns.size(); ++i) {
            const Decoded& d = m_insns[i];
            if (vm::WordOpcode(d.word) == uint32_t(Opcode::Call) && vm::InstructionSize(d.word) >= 8 &&
                IsTryHook(int32_t(d.operandWord)) && !HandlerOfHook(i))
                return false;
        }
        FindReachable();
        return true;
    }

    // The instructions some way from the start reaches: on from one that goes on (not a jump, a
    // return or an exit), to a jump's target, and to the handler of a hook reached. Code reached by
    // none (a jump to a handler no hook names, what follows it) is left out. A throw's call goes
    // on: an unhandled throw while errors are suppressed for good returns, and the code after it
    // runs; but where that code is no code the form takes (`m_throwsEnd`: see Translate), the throw
    // ends its way.
    void FindReachable() {
        m_reachable.assign(m_insns.size(), false);
        std::vector<size_t> work = {0};
        const auto reach = [&](int64_t pos) {
            const auto at = m_starts.find(int32_t(pos));
            if (at != m_starts.end() && !m_reachable[size_t(at->second)]) work.push_back(size_t(at->second));
        };
        while (!work.empty()) {
            const size_t i = work.back();
            work.pop_back();
            if (i >= m_insns.size() || m_reachable[i]) continue;
            m_reachable[i] = true;
            const Decoded& d = m_insns[i];
            const uint32_t opcode = vm::WordOpcode(d.word);
            const auto hook = m_hookTargets.find(d.pos);
            if (hook != m_hookTargets.end()) reach(hook->second);
            const bool withJump = opcode == uint32_t(Opcode::PushEnv) ||
                                  (opcode == uint32_t(Opcode::PopEnv) && !EarlyExit(d.word));
            if (opcode == uint32_t(Opcode::B) || opcode == uint32_t(Opcode::BT) ||
                opcode == uint32_t(Opcode::BF) || withJump)
                reach(vm::BranchTarget(uint32_t(d.pos), d.word));
            const bool throwCall = opcode == uint32_t(Opcode::Call) && vm::InstructionSize(d.word) >= 8 &&
                                   IsThrow(int32_t(d.operandWord));
            m_throws = m_throws || throwCall;
            const bool throws = throwCall && m_throwsEnd;
            if (opcode != uint32_t(Opcode::B) && opcode != uint32_t(Opcode::Ret) &&
                opcode != uint32_t(Opcode::Exit) && !throws)
                work.push_back(i + 1);
        }
    }

    // The offset a try hook's two constants give (`push.i K; conv.i.v`, or `pushi.e K; conv.i.v`)
    // at instructions `push` and `push + 1`, or false where they are not constants of that form.
    bool HookOffset(size_t push, int32_t& offset) const {
        if (push + 1 >= m_insns.size() || m_labels.count(m_insns[push + 1].pos)) return false;
        const vm::DecodedInstruction p = vm::DecodeInstruction(m_insns[push].word);
        const vm::DecodedInstruction c = vm::DecodeInstruction(m_insns[push + 1].word);
        if (c.opcode != uint32_t(Opcode::Conv) || c.type2 != uint32_t(vm::DataType::Variable)) return false;
        if (p.opcode == uint32_t(Opcode::Push) && p.type1 == uint32_t(vm::DataType::Int32) &&
            c.type1 == uint32_t(vm::DataType::Int32) && vm::InstructionSize(m_insns[push].word) >= 8) {
            offset = int32_t(m_insns[push].operandWord);
            return true;
        }
        if (p.opcode == uint32_t(Opcode::PushI) && c.type1 == uint32_t(vm::DataType::Int32)) {
            offset = p.immediate;
            return true;
        }
        return false;
    }
    // The hook at instruction `i` (a call of the try hook): where an unwinding resumes in this
    // frame while its record is open (its catch, else its finally) becomes a label with the stack
    // the hook leaves. A hook whose offsets the code computes, or whose handler lies outside the
    // code, keeps the entry on the stack form.
    bool HandlerOfHook(size_t i) {
        const Decoded& d = m_insns[i];
        int32_t finallyAt = -1, catchAt = -1;
        if ((d.word & 0xFFFF) != 2 || i < 4 || !HookOffset(i - 4, finallyAt) || !HookOffset(i - 2, catchAt) ||
            m_labels.count(m_insns[i - 2].pos) || m_labels.count(d.pos))
            return Refuse(d.pos, "a try block whose handlers are not constants");
        const int32_t target = catchAt != -1 ? catchAt : finallyAt;
        if (target < 0) return true;  // no handler: an unwinding goes on outward
        if (target != m_size && !m_starts.count(target))
            return Refuse(d.pos, "a try block whose handler lies outside the code");
        m_hookTargets[d.pos] = target;
        m_hookOffsets[d.pos] = {catchAt, finallyAt};
        Seen& seen = m_labels[target];
        if (seen.known || m_learning) return true;
        seen.known = true;
        const auto found = m_handlerLayouts ? m_handlerLayouts->find(target) : HandlerLayouts::iterator{};
        if (m_handlerLayouts && found != m_handlerLayouts->end()) {
            seen.kinds = found->second.kinds;
            seen.types = found->second.types;
        } else {
            seen.kinds = {vmlayout::kValue};
            seen.types = {uint8_t(vm::DataType::Variable)};
        }
        return true;
    }

    int32_t LocalSlot(int32_t id) {
        auto [it, added] = m_localSlots.insert({id, int32_t(m_out.localIds.size())});
        if (added) m_out.localIds.push_back(id);
        return it->second;
    }
    Operand Constant(uint8_t type, int64_t bits) {
        const vmreg::Constant c{type, bits};
        for (size_t i = 0; i < m_out.constants.size(); ++i)
            if (m_out.constants[i] == c) return {OperandKind::Constant, int32_t(i)};
        m_out.constants.push_back(c);
        return {OperandKind::Constant, int32_t(m_out.constants.size() - 1)};
    }

    Insn& Emit(Op op, const Decoded& d) {
        Insn insn;
        insn.op = op;
        insn.word = d.word;
        insn.pos = d.pos;
        m_out.code.push_back(insn);
        return m_out.code.back();
    }

    // Entry `depth` into the temporary of its depth.
    void Materialize(int32_t depth, int32_t pos) {
        Operand& at = m_stack[size_t(depth)];
        if (at == Temp(depth)) return;
        Insn move;
        // Another depth's temporary (a dup's copy) stays that depth's: it is copied, not moved.
        move.copy = IsTemp(at);
        move.op = Op::Move;
        move.pos = pos;
        // A copy as it lies: from and to its own stack type.
        const uint32_t type = m_types[size_t(depth)];
        move.word = vm::MakeWord(uint32_t(Opcode::Conv), type, type, 0);
        move.a = at;
        move.dst = Temp(depth);
        move.dstType = uint8_t(type);
        m_out.code.push_back(move);
        at = Temp(depth);
    }
    void MaterializeAll() {
        const int32_t pos = m_current ? m_current->pos : m_size;
        for (int32_t depth = 0; depth < int32_t(m_stack.size()); ++depth) Materialize(depth, pos);
    }

    // The layout at jump target `pos` is the one in hand: the first side to reach it sets it.
    bool Meet(int32_t pos) {
        auto& seen = m_labels[pos];
        if (!seen.known) {
            seen.known = true;
            seen.kinds = m_kinds;
            seen.types = m_types;
            return true;
        }
        if (!SameLayout(seen.kinds, m_kinds) || !SameLayout(seen.types, m_types))
            return Refuse(pos, "two ways into one instruction with different stacks");
        return true;
    }
    // Two layouts alike but for int32s where the other has bools: the compiler's && and || jump
    // with a bool onto a test that another way reaches with an int32 constant. Both are the same
    // four bytes to the machine, which every reader takes as the type it names.
    static char Widened(char kind) { return kind == vmlayout::kBool ? char(vmlayout::kInt32) : kind; }
    static uint8_t Widened(uint8_t type) {
        return type == uint8_t(vm::DataType::Bool) ? uint8_t(vm::DataType::Int32) : type;
    }
    template <class T>
    static bool SameLayout(const std::vector<T>& x, const std::vector<T>& y) {
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (Widened(x[i]) != Widened(y[i])) return false;
        return true;
    }

    // Code after a return or a jump goes on at a jump target with the layout a jump gave it.
    bool Resume(int32_t pos) {
        const auto& seen = m_labels[pos];
        if (!seen.known) return Refuse(pos, "a jump target reached only from below");
        m_kinds = seen.kinds;
        m_types = seen.types;
        m_stack.clear();
        for (int32_t depth = 0; depth < int32_t(m_kinds.size()); ++depth) m_stack.push_back(Temp(depth));
        m_live = true;
        return true;
    }
    bool Jump(const Decoded& d, Insn& insn) {
        const int32_t target = int32_t(vm::BranchTarget(uint32_t(d.pos), d.word));
        insn.target = target;  // a byte position until the end, then its instruction's index
        return Meet(target);
    }

    // push.e's int16 lies on the stack as an int32 slot, which is how its readers name it.
    static uint32_t SlotType(uint32_t type) {
        return type == uint32_t(vm::DataType::Int16) ? uint32_t(vm::DataType::Int32) : type;
    }
    void Push(const Operand& o, uint32_t type) {
        m_stack.push_back(o);
        m_types.push_back(uint8_t(SlotType(type)));
    }
    bool TopIs(uint32_t type, size_t below = 0) const {
        return m_types.size() > below && m_types[m_types.size() - 1 - below] == SlotType(type);
    }
    Operand Pop() {
        const Operand o = m_stack.back();
        m_stack.pop_back();
        m_types.pop_back();
        return o;
    }
    // The stack code reads a local where it pushes it: one never stored raises there, before
    // whatever the instruction in hand (`d`, taking the `consumed` entries on top) may raise or
    // do. A local pushed and still below them is read (only read) first, once on each stretch of
    // code since the last jump target; a local once set stays set.
    void ReadPendingLocals(const Decoded& d, int32_t consumed) {
        for (int32_t depth = 0; depth < int32_t(m_stack.size()) - consumed; ++depth) {
            const Operand o = m_stack[size_t(depth)];
            if (o.kind != OperandKind::Slot || o.index < 0 || m_localsRead.count(o.index)) continue;
            Emit(Op::Discard, d).a = o;
            m_localsRead.insert(o.index);
        }
    }
    // The result of the instruction just emitted, into the temporary of the current depth.
    void PushResult(Insn& insn, uint32_t type) {
        const int32_t depth = int32_t(m_stack.size());
        insn.dst = Temp(depth);
        insn.dstType = uint8_t(SlotType(type));
        Push(insn.dst, type);
        m_lastFresh = int32_t(m_out.code.size()) - 1;
    }

    bool Apply(const Decoded& d) {
        m_current = &d;
        // What the instruction takes and leaves, as the unwinder's walk has it.
        vmlayout::Step step;
        std::vector<char> after = m_kinds;
        const bool known = vmlayout::ApplyInstruction(d.word, d.operand, d.pos, after, &step);
        const vm::DecodedInstruction in = vm::DecodeInstruction(d.word);
        const std::string name = vm::InstructionName(d.word);
        if (!known || step.dead)
            return Refuse(d.pos,
                          name + DataSuffix(in) + StoredSuffix(in) + ": its stack effect is not known here");
        const int32_t lastFresh = m_lastFresh;
        m_lastFresh = -1;
        m_consumed = step.consumed;
        // A jump target meets the stack as the instruction leaves it.
        m_kinds = std::move(after);
        if (!Translate(d, in, name, lastFresh)) return false;
        // The model must leave what the walk leaves.
        bool same = m_stack.size() == m_kinds.size();
        for (size_t i = 0; same && i < m_types.size(); ++i) same = m_types[i] == KindType(m_kinds[i]);
        if (!same) return Refuse(d.pos, name + ": the translation's stack differs from the code's");
        return true;
    }

    bool Translate(const Decoded& d, const vm::DecodedInstruction& in, const std::string& name,
                   int32_t lastFresh) {
        const uint32_t opcode = in.opcode;
        switch (Opcode(opcode)) {
            case Opcode::PushI:
                Push(Constant(uint8_t(vm::DataType::Int32), in.immediate), uint32_t(vm::DataType::Int32));
                return true;
            case Opcode::PushLoc: {
                const vm::VariableRef ref = vm::DecodeVariableRef(d.word, d.operandWord);
                if (!ref.noIndex || ref.createArray) return Access(d, in, name);
                Push({OperandKind::Slot, LocalSlot(ref.id)}, uint32_t(vm::DataType::Variable));
                return true;
            }
            case Opcode::Push:
                return PushConstantOrVariable(d, in, name);
            case Opcode::Pop: {
                const vm::VariableRef ref = vm::DecodeVariableRef(d.word, d.operandWord);
                if (in.type1 != uint32_t(vm::DataType::Variable)) break;
                if (in.immediate != vm::kInstanceLocal ||
                    (d.operandWord & (kPlainLocal | vm::kVarCreateArray | vm::kVarInstanceIsId)) !=
                        kPlainLocal) {
                    // A store into an argument: a read of an argument still below the values it
                    // takes keeps the value it had when it was pushed.
                    if (in.immediate == kArgumentInstance)
                        for (int32_t depth = 0; depth < int32_t(m_stack.size()) - m_consumed; ++depth)
                            if (m_stack[size_t(depth)].kind == OperandKind::Argument)
                                Materialize(depth, d.pos);
                    return Access(d, in, name);
                }
                if (m_stack.empty()) break;
                if (!TopIs(in.type2)) break;
                const Operand local{OperandKind::Slot, LocalSlot(ref.id)};
                // A value still read from this local below the top keeps the old value.
                for (int32_t depth = 0; depth + 1 < int32_t(m_stack.size()); ++depth)
                    if (m_stack[size_t(depth)] == local) Materialize(depth, d.pos);
                const Operand value = Pop();
                if (in.type2 == uint32_t(vm::DataType::Variable) && lastFresh >= 0 &&
                    lastFresh == int32_t(m_out.code.size()) - 1 &&
                    m_out.code[size_t(lastFresh)].dst == value) {
                    m_out.code[size_t(lastFresh)].dst = local;  // the operation writes the local itself
                    m_out.code[size_t(lastFresh)].dstType = uint8_t(vm::DataType::Variable);
                    return true;
                }
                Insn& move = Emit(Op::Move, d);
                move.word =
                    vm::MakeWord(uint32_t(Opcode::Conv), in.type2, uint32_t(vm::DataType::Variable), 0);
                move.a = value;
                move.dst = local;
                move.dstType = uint8_t(vm::DataType::Variable);
                return true;
            }
            case Opcode::Conv: {
                if (!TopIs(in.type1) &&
                    !(Widened(uint8_t(in.type1)) == uint8_t(vm::DataType::Int32) &&
                      (TopIs(uint32_t(vm::DataType::Int32)) || TopIs(uint32_t(vm::DataType::Bool)))))
                    break;
                if (in.type1 == in.type2) return true;
                ReadPendingLocals(d, 1);
                const Operand value = Pop();
                Insn& move = Emit(Op::Move, d);
                move.a = value;
                PushResult(move, ResultType());
                return true;
            }
            case Opcode::Mul:
            case Opcode::Div:
            case Opcode::Rem:
            case Opcode::Mod:
            case Opcode::Add:
            case Opcode::Sub:
            case Opcode::And:
            case Opcode::Or:
            case Opcode::Xor:
            case Opcode::Shl:
            case Opcode::Shr:
            case Opcode::Set: {
                if (!TopIs(in.type1) || !TopIs(in.type2, 1)) break;
                if (opcode == uint32_t(Opcode::Set) && (in.selector < 1 || in.selector > 6)) break;
                ReadPendingLocals(d, 2);
                const Operand right = Pop();
                const Operand left = Pop();
                Insn& insn = Emit(opcode == uint32_t(Opcode::Set) ? Op::Compare : Op::Arith, d);
                insn.a = right;
                insn.b = left;
                PushResult(insn, ResultType());
                return true;
            }
            case Opcode::Neg:
            case Opcode::Not: {
                // (not.b takes an && or || join whose other way left an int32 constant.)
                if (!TopIs(in.type1) &&
                    !(opcode == uint32_t(Opcode::Not) && in.type1 == uint32_t(vm::DataType::Bool) &&
                      TopIs(uint32_t(vm::DataType::Int32))))
                    break;
                ReadPendingLocals(d, 1);
                const Operand value = Pop();
                Insn& insn = Emit(Op::Unary, d);
                insn.a = value;
                PushResult(insn, ResultType());
                return true;
            }
            case Opcode::B: {
                MaterializeAll();
                Insn& insn = Emit(Op::Jump, d);
                if (!Jump(d, insn)) return false;
                m_live = false;
                return true;
            }
            case Opcode::BT:
            case Opcode::BF: {
                if (!TopIs(uint32_t(vm::DataType::Bool)) && !TopIs(uint32_t(vm::DataType::Int32))) break;
                const Operand truth = Pop();
                const bool when = opcode == uint32_t(Opcode::BT);
                // A compare whose result only this jump reads becomes the jump's own test (the
                // entries below are put in place before it: it reads none of their temporaries).
                if (lastFresh >= 0 && lastFresh == int32_t(m_out.code.size()) - 1 &&
                    m_out.code[size_t(lastFresh)].op == Op::Compare &&
                    m_out.code[size_t(lastFresh)].dst == truth) {
                    Insn compare = m_out.code.back();
                    m_out.code.pop_back();
                    MaterializeAll();
                    compare.op = Op::CompareJump;
                    compare.dst = {};
                    compare.jumpWhen = when;
                    m_out.code.push_back(compare);
                    return Jump(d, m_out.code.back());
                }
                MaterializeAll();
                Insn& insn = Emit(Op::JumpIf, d);
                insn.a = truth;
                insn.jumpWhen = when;
                return Jump(d, insn);
            }
            case Opcode::Ret: {
                if (in.type1 != uint32_t(vm::DataType::Variable) || !TopIs(in.type1)) break;
                const Operand value = Pop();
                Insn& insn = Emit(Op::Return, d);
                insn.a = value;
                insn.count = ValuesBelow();
                m_live = false;
                return true;
            }
            case Opcode::PushGlb:
            case Opcode::PushBltn:
                return Access(d, in, name);
            case Opcode::Break: {
                // The static struct's first-run test (a bool pushed) and its mark (nothing taken or
                // left): their handler, as an access.
                const int32_t sub = vm::WordSignedImmediate(d.word);
                if (sub == -6 || sub == -7) return Access(d, in, name);
                // The second level of a[i][j]: pushaf reads and popaf writes the element of the
                // array a reference (or an array value) names, pushac makes the reference of one,
                // setowner stamps the array owner. Their handlers, as accesses.
                if (sub >= -5 && sub <= -2) return Access(d, in, name);
                break;
            }
            case Opcode::Exit:
                Emit(Op::Exit, d).count = ValuesBelow();
                m_live = false;
                return true;
            case Opcode::PopZ: {
                if (!TopIs(in.type1)) break;
                const Operand value = Pop();
                // A local's read stays: one never stored raises there.
                if (value.kind == OperandKind::Slot) Emit(Op::Discard, d).a = value;
                return true;
            }
            case Opcode::Dup: {
                if (d.word & 0x8000) break;  // the exchange form
                const int32_t count = int32_t(d.word & 0x7FFF) + 1;
                if (count > int32_t(m_stack.size())) break;
                const size_t first = m_stack.size() - size_t(count);
                for (size_t i = first; i < first + size_t(count); ++i)
                    if (m_types[i] != SlotType(in.type1))
                        return Refuse(d.pos, name + ": a copy of values of other types");
                if (count == 1 && !Switch(d)) return false;
                // `a[i].m(...)`: the struct a read left in its temporary is the call's self and the
                // member read's owner both; the read names it in place and the call takes it.
                if (count == 1 && MethodOfTemporary(d)) {
                    Push(m_stack[first], m_types[first]);
                    return true;
                }
                for (size_t i = first; i < first + size_t(count); ++i) {
                    Push(m_stack[i], m_types[i]);
                    // A temporary is copied into its own: its first may be written over first. A
                    // string's copy is a new record, as the stack's dup makes it.
                    const bool text = m_types.back() == uint8_t(vm::DataType::String);
                    if (IsTemp(m_stack.back()) || text) {
                        Materialize(int32_t(m_stack.size()) - 1, d.pos);
                        m_out.code.back().fresh = text;
                    }
                }
                return true;
            }
            case Opcode::Call: {
                const int32_t count = in.immediate;
                if (count < 0 || count > int32_t(m_stack.size())) break;
                // A try hook: its handler sees the stack below the hook in its temporaries.
                const bool hook = IsTryHook(int32_t(d.operandWord));
                if (!ClosureOfUnreadScope(d)) return Refuse(d.pos, "a closure of its locals");
                if (hook) MaterializeAll();
                ReadPendingLocals(d, count);
                const int32_t first = int32_t(m_stack.size()) - count;
                // A script call passes up to two of the caller's own arguments on where they lie
                // (`f(x - 1, y, z)`): the call copies them into its callee's frame, where a move
                // into their temporaries would make a copy the call then moves again.
                Operand passed[2];
                int32_t passedDepth[2] = {-1, -1};
                int32_t passing = 0;
                const bool script = !hook && int32_t(d.operandWord) >= kScriptFunctionIdBase;
                for (int32_t depth = first; depth < int32_t(m_stack.size()); ++depth) {
                    if (script && passing < 2 && m_stack[size_t(depth)].kind == OperandKind::Argument &&
                        m_types[size_t(depth)] == uint8_t(vm::DataType::Variable)) {
                        passed[passing] = m_stack[size_t(depth)];
                        passedDepth[passing++] = depth - first;
                        continue;
                    }
                    Materialize(depth, d.pos);
                }
                uint8_t argType = count > 0 ? m_types.back() : uint8_t(vm::DataType::Variable);
                for (int32_t i = 0; i < count; ++i) {
                    if (m_types.back() != argType) argType = 0xFF;
                    Pop();
                }
                Insn& insn = Emit(Op::Call, d);
                insn.types[0] = argType;
                insn.a = Temp(first);
                insn.count = count;
                insn.below = BytesBelow();
                insn.callee = int32_t(d.operandWord);
                insn.b = passed[0];
                insn.c = passed[1];
                insn.types[1] = uint8_t(passedDepth[0] + 1);
                insn.types[2] = uint8_t(passedDepth[1] + 1);
                PushResult(insn, ResultType());
                if (hook) return HookLayout(d);
                if (m_throwsEnd && IsThrow(insn.callee)) {
                    // A throw goes on at a handler, raises, or (errors suppressed) returns: what
                    // follows it is not translated, and where the throw returns the code ends.
                    Insn& end = Emit(Op::End, d);
                    end.pos = NextPos(d);
                    m_live = false;
                }
                return true;
            }
            case Opcode::CallV:
                return CallValue(d);
            case Opcode::PushEnv:
                return EnterWith(d, name);
            case Opcode::PopEnv:
                return NextWith(d, name);
            default:
                break;
        }
        return Refuse(d.pos,
                      name + DataSuffix(in) + VariableForm(d, in) + " is not in the register form yet");
    }

    // ---- switches ----

    // The constant of a switch's case test `push` as a key: an int32's or an integral real's value
    // (within 2^30 of 0) or a text's constant index (`text`); `type` the stack type its compare
    // names.
    bool CaseKey(const Decoded& push, int64_t& key, bool& text, uint32_t& type) {
        using T = vm::DataType;
        const vm::DecodedInstruction in = vm::DecodeInstruction(push.word);
        text = false;
        type = uint32_t(T::Int32);
        if (in.opcode == uint32_t(Opcode::PushI)) {
            key = in.immediate;
            return true;
        }
        if (in.opcode != uint32_t(Opcode::Push)) return false;
        switch (T(in.type1)) {
            case T::Int16:
                key = in.immediate;
                return true;
            case T::Int32:
                key = int32_t(push.operandWord);
                return key >= -1073741824 && key <= 1073741824;
            case T::Double: {
                double x;
                std::memcpy(&x, push.operand, 8);
                type = in.type1;
                if (!(x >= -1073741824.0 && x <= 1073741824.0) || x != double(int64_t(x))) return false;
                key = int64_t(x);
                return true;
            }
            case T::String:
                type = in.type1;
                text = true;
                key = Constant(uint8_t(T::String), int64_t(int32_t(push.operandWord))).index;
                return true;
            default:
                return false;
        }
    }

    // The compiler's switch at `dup` (dup.v 0 of the value it keeps): two or more case tests from
    // here (dup.v 0, a constant, set eq and bt, or set ne and bf), their constants numbers or texts
    // alike, become a Switch before the chain (see Op::Switch). The switch stands only for the way
    // through it: a jump into the chain's later tests runs them as ever. The kept value goes into
    // its temporary first; a local among the entries not yet read is read where the first test
    // would read it. Anything else is left to the chain alone.
    bool Switch(const Decoded& dup) {
        using T = vm::DataType;
        if (vm::WordType1(dup.word) != uint32_t(T::Variable) || !TopIs(uint32_t(T::Variable))) return true;
        const size_t first = size_t(&dup - m_insns.data());
        SwitchTests tests;
        size_t at = first;
        for (; at + 3 < m_insns.size(); at += 4) {
            if (m_insns[at].word != dup.word) break;
            int64_t key = 0;
            bool text = false;
            uint32_t type = 0;
            const size_t keysBefore = m_out.constants.size();
            if (!CaseKey(m_insns[at + 1], key, text, type) || (!tests.keys.empty() && text != tests.texts)) {
                m_out.constants.resize(keysBefore);
                break;
            }
            const vm::DecodedInstruction set = vm::DecodeInstruction(m_insns[at + 2].word);
            const uint32_t jump = vm::WordOpcode(m_insns[at + 3].word);
            if (set.opcode != uint32_t(Opcode::Set) || set.type2 != uint32_t(T::Variable) ||
                set.type1 != type ||
                !((set.selector == 3 && jump == uint32_t(Opcode::BT)) ||
                  (set.selector == 4 && jump == uint32_t(Opcode::BF)))) {
                m_out.constants.resize(keysBefore);
                break;
            }
            tests.texts = text;
            tests.keys.push_back(key);
            tests.targets.push_back(
                int32_t(vm::BranchTarget(uint32_t(m_insns[at + 3].pos), m_insns[at + 3].word)));
        }
        if (tests.keys.size() < 2) return true;
        // The chain's b where no test is taken.
        int32_t otherwise = -1;
        if (at < m_insns.size() && vm::WordOpcode(m_insns[at].word) == uint32_t(Opcode::B))
            otherwise = int32_t(vm::BranchTarget(uint32_t(m_insns[at].pos), m_insns[at].word));
        ReadPendingLocals(m_insns[first + 2], 0);
        for (int32_t depth = 0; depth < int32_t(m_stack.size()); ++depth)
            Materialize(depth, m_insns[first + 3].pos);
        Insn& insn = Emit(Op::Switch, dup);
        insn.a = m_stack.back();
        insn.types[0] = uint8_t(T::Variable);
        insn.count = int32_t(m_out.switches.size());
        insn.target = otherwise;
        const std::vector<int32_t> targets = tests.targets;
        m_out.switches.push_back(std::move(tests));
        // Each target sees the layout the chain's jumps give it: the dup's entry not yet there.
        const char copied = m_kinds.back();
        m_kinds.pop_back();
        bool met = otherwise < 0 || Meet(otherwise);
        for (const int32_t target : targets) met = met && Meet(target);
        m_kinds.push_back(copied);
        return met;
    }

    // ---- with blocks ----

    // The entries of the stack that are values (a with block's iteration lies in slots of its own:
    // a return or an exit out of the block leaves none of it below).
    int32_t ValuesBelow() const {
        int32_t n = 0;
        for (const uint8_t type : m_types) n += type != kWithType;
        return n;
    }
    // The with blocks open around the instruction in hand.
    int32_t WithLevel() const { return int32_t(m_stack.size()) - ValuesBelow(); }
    // The bytes the stack code holds below the instruction in hand: a with block's frame as the
    // frame of one instance (a list's frame holds 16 bytes more, a frame of two 8).
    int32_t BytesBelow() const {
        int32_t bytes = 0;
        for (const uint8_t type : m_types) bytes += type == kWithType ? 24 : int32_t(vm::StackSlotSize(type));
        return bytes;
    }
    static bool EarlyExit(uint32_t word) { return ((word >> 16) & 0xFF) == 0xF0; }

    // pushenv: its target (an int32 constant; a -9 takes the value below it too; the struct form a
    // value) taken, the stack below put in its temporaries (the block's start and its popenv see
    // one layout from every side), then the iteration's entry on the stack.
    bool EnterWith(const Decoded& d, const std::string& name) {
        using T = vm::DataType;
        const bool structForm = (d.word & 0x800000) != 0;
        Operand target, value;
        uint8_t targetType = uint8_t(T::Int32);
        if (structForm) {
            if (!TopIs(uint32_t(T::Variable)))
                return Refuse(d.pos, name + ": its stack effect is not known here");
            ReadPendingLocals(d, 1);
            Materialize(int32_t(m_stack.size()) - 1, d.pos);
            value = Pop();
        } else {
            if (!TopIs(uint32_t(T::Int32)) || m_stack.back().kind != OperandKind::Constant)
                return Refuse(d.pos, name + ": a target the translation cannot see");
            const int32_t number = int32_t(m_out.constants[size_t(m_stack.back().index)].bits);
            const bool takesValue = number == -9;
            if (takesValue && !TopIs(uint32_t(T::Variable), 1))
                return Refuse(d.pos, name + ": its stack effect is not known here");
            ReadPendingLocals(d, takesValue ? 2 : 1);
            if (takesValue) Materialize(int32_t(m_stack.size()) - 2, d.pos);
            target = Pop();
            if (takesValue) {
                value = Pop();
                // The walk leaves the value below the frame (the machine's stack is shorter than
                // its model there); the translation takes both.
                m_kinds.erase(m_kinds.end() - 2);
            }
        }
        MaterializeAll();
        const int32_t level = WithLevel();
        Insn& insn = Emit(Op::EnterWith, d);
        insn.a = structForm ? value : target;
        insn.b = structForm ? Operand{} : value;
        insn.types[0] = structForm ? uint8_t(T::Variable) : targetType;
        insn.types[1] = value.kind == OperandKind::None || structForm ? 0xFF : uint8_t(T::Variable);
        insn.count = level;
        m_stack.push_back(Temp(int32_t(m_stack.size())));
        m_types.push_back(kWithType);
        return Jump(d, insn);
    }

    // popenv: the iteration stepped; the block's start sees the stack with the iteration's entry
    // still there. Its early-exit form (a break out of the block) jumps nowhere.
    bool NextWith(const Decoded& d, const std::string& name) {
        if (m_types.empty() || m_types.back() != kWithType)
            return Refuse(d.pos, name + ": its stack effect is not known here");
        MaterializeAll();
        const int32_t level = WithLevel() - 1;
        Insn& insn = Emit(Op::NextWith, d);
        insn.count = level;
        bool met = true;
        if (!EarlyExit(d.word)) {
            m_kinds.push_back(vmlayout::kWith);
            met = Jump(d, insn);
            m_kinds.pop_back();
        }
        Pop();
        return met;
    }

    // A call of a function value (a method): its arguments, then the self value and the function
    // value on top, all whole values, moved into the temporaries of their depths; the result into
    // the temporary of the deepest.
    bool CallValue(const Decoded& d) {
        if (MakesAClosure(d)) return Refuse(d.pos, "a closure of its locals");
        const int32_t count = int32_t(d.word & 0xFFFF);
        const int32_t taken = count + 2;
        if (taken > int32_t(m_stack.size()))
            return Refuse(d.pos, "callv: its stack effect is not known here");
        for (int32_t i = 0; i < taken; ++i)
            if (m_types[m_types.size() - 1 - size_t(i)] != uint8_t(vm::DataType::Variable))
                return Refuse(d.pos, "a call's arguments");
        ReadPendingLocals(d, taken);
        const int32_t first = int32_t(m_stack.size()) - taken;
        // `x.m(...)`: a self that is a local pushed and still unstored (nothing stored it since, or
        // it would have been moved into its temporary) is read where it lies by the call, not
        // copied into its temporary; one never read before keeps the copy, whose read raises. An
        // argument likewise: a store into it moves its pending reads into their temporaries, and
        // the frame holds every argument the code reads.
        const Operand self = m_stack[size_t(first + count)];
        const bool selfInPlace =
            (self.kind == OperandKind::Slot && !IsTemp(self) && m_localsRead.count(self.index)) ||
            self.kind == OperandKind::Argument;
        for (int32_t depth = first; depth < int32_t(m_stack.size()); ++depth)
            if (!(selfInPlace && depth == first + count)) Materialize(depth, d.pos);
        for (int32_t i = 0; i < taken; ++i) Pop();
        Insn& insn = Emit(Op::Call, d);
        if (selfInPlace) insn.c = self;
        insn.types[0] = uint8_t(vm::DataType::Variable);
        insn.a = Temp(first);
        insn.count = count;
        insn.below = BytesBelow();
        insn.callee = kFunctionValue;
        PushResult(insn, ResultType());
        return true;
    }

    // Whether dup.v 0 `dup` copies a value in its own temporary whose only other reader is the
    // member read after it (`push.v stacktop.m`), whose result a call of a function value takes
    // next: `a[i].m(...)`, `self.kids[i].m(...)`. The value then lies once, read in place by the
    // member read (Insn::copy) and taken as the call's self.
    bool MethodOfTemporary(const Decoded& dup) const {
        const size_t at = size_t(&dup - m_insns.data());
        if (at + 2 >= m_insns.size() || vm::WordType1(dup.word) != uint32_t(vm::DataType::Variable) ||
            !TopIs(uint32_t(vm::DataType::Variable)) || m_stack.back() != Temp(int32_t(m_stack.size()) - 1))
            return false;
        const Decoded& read = m_insns[at + 1];
        const vm::DecodedInstruction r = vm::DecodeInstruction(read.word);
        constexpr uint32_t kForm =
            vm::kVarNoIndex | vm::kVarInstanceInImmediate | vm::kVarCreateArray | vm::kVarInstanceIsId;
        return r.opcode == uint32_t(Opcode::Push) && r.type1 == uint32_t(vm::DataType::Variable) &&
               vm::WordSignedImmediate(read.word) == kStackTopInstance &&
               (read.operandWord & kForm) == (vm::kVarNoIndex | vm::kVarInstanceInImmediate) &&
               vm::WordOpcode(m_insns[at + 2].word) == uint32_t(Opcode::CallV);
    }

    // Whether call.v `d` calls the builtin that makes a closure of the running locals struct, as
    // the compiler makes a nested function (its id pushed as an int32, made a value, then called):
    // the form keeps no such struct, so the code keeps its stack form.
    bool MakesAClosure(const Decoded& d) const {
        const size_t at = size_t(&d - m_insns.data());
        if (at < 2 || at > m_insns.size()) return false;
        const Decoded& conv = m_insns[at - 1];
        const Decoded& push = m_insns[at - 2];
        const vm::DecodedInstruction c = vm::DecodeInstruction(conv.word);
        const vm::DecodedInstruction p = vm::DecodeInstruction(push.word);
        if (c.opcode != uint32_t(Opcode::Conv) || p.opcode != uint32_t(Opcode::Push) ||
            p.type1 != uint32_t(vm::DataType::Int32))
            return false;
        return BuiltinHandlerAt(int32_t(push.operandWord)) == &F_ScriptRef;
    }

    // Whether builtin call `d`, when it calls "@@script_ref@@" (a closure of the running locals
    // struct), makes one of a script named by a constant whose code never reads its enclosing scope
    // (VMPrepared_ScopeUnread): the form runs with no struct, which such a closure cannot tell
    // from one. Any other builtin call passes.
    bool ClosureOfUnreadScope(const Decoded& d) const {
        if (int32_t(d.operandWord) < 0 || int32_t(d.operandWord) >= kScriptFunctionIdBase) return true;
        if (BuiltinHandlerAt(int32_t(d.operandWord)) != &F_ScriptRef) return true;
        const size_t at = size_t(&d - m_insns.data());
        if (at < 2 || m_labels.count(d.pos) || m_labels.count(m_insns[at - 1].pos)) return false;
        const vm::DecodedInstruction c = vm::DecodeInstruction(m_insns[at - 1].word);
        const vm::DecodedInstruction p = vm::DecodeInstruction(m_insns[at - 2].word);
        if (c.opcode != uint32_t(Opcode::Conv) || c.type1 != uint32_t(vm::DataType::Int32) ||
            p.opcode != uint32_t(Opcode::Push) || p.type1 != uint32_t(vm::DataType::Int32))
            return false;
        CScript* script = Script_Get(int32_t(m_insns[at - 2].operandWord) - kScriptFunctionIdBase);
        CCode* code = script ? script->m_code : nullptr;
        VMBuffer* buffer = code ? code->m_buffer : nullptr;
        if (!buffer || !buffer->m_code || buffer->m_size <= 0) return false;
        buffer->Prepare();
        return VMPrepared_ScopeUnread(buffer);
    }

    // A variable read or write the form leaves to the access routines (members, elements, globals,
    // builtins): its operands named where they lie, its result into the temporary of its depth.
    // The values it takes and leaves must be whole values or typed numbers, at most three and one.
    bool Access(const Decoded& d, const vm::DecodedInstruction& in, const std::string& name) {
        const int32_t consumed = m_consumed;
        const int32_t pushed = int32_t(m_kinds.size()) - (int32_t(m_stack.size()) - consumed);
        if (consumed > 3 || consumed > int32_t(m_stack.size()) || pushed < 0 || pushed > 1 ||
            (pushed == 1 && ResultType() == 0xFF))
            return Refuse(d.pos, name + vm::DataTypeSuffix(in.type1) + VariableForm(d, in) +
                                     " is not in the register form yet");
        for (int32_t i = 0; i < consumed; ++i)
            if (m_types[m_types.size() - 1 - size_t(i)] > uint32_t(vm::DataType::String))
                return Refuse(d.pos,
                              name + VariableForm(d, in) + ": a value of a kind the form does not hold");
        ReadPendingLocals(d, consumed);
        const vm::VariableRef ref = vm::DecodeVariableRef(d.word, d.operandWord);
        const bool namesLocal =
            in.opcode == uint32_t(Opcode::PushLoc) ||
            (ref.instanceInImmediate && !ref.instanceIsId && in.immediate == vm::kInstanceLocal);
        int32_t local = -1;
        if (namesLocal) {
            local = LocalSlot(ref.id);
            // A write into the local's array (or a read that may make one) leaves no earlier read
            // of the local pending.
            const Operand slot{OperandKind::Slot, local};
            for (int32_t depth = 0; depth < int32_t(m_stack.size()) - consumed; ++depth)
                if (m_stack[size_t(depth)] == slot) Materialize(depth, d.pos);
        }
        Operand taken[3];
        uint8_t takenTypes[3] = {0xFF, 0xFF, 0xFF};
        // A temporary of a lower depth (the struct of `a[i].m(...)`, see MethodOfTemporary) is
        // read where it lies and left there.
        bool inPlace = false;
        for (int32_t i = 0; i < consumed; ++i) {
            takenTypes[i] = m_types.back();
            inPlace =
                inPlace || (IsTemp(m_stack.back()) && m_stack.back() != Temp(int32_t(m_stack.size()) - 1));
            taken[i] = Pop();
        }
        Insn& insn = Emit(Op::Access, d);
        insn.copy = inPlace;
        for (int32_t i = 0; i < 3; ++i) insn.types[i] = takenTypes[i];
        insn.a = taken[0];
        insn.b = taken[1];
        insn.c = taken[2];
        insn.local = local;
        if (pushed == 1) PushResult(insn, ResultType());
        return true;
    }

    static bool IsThrow(int32_t function) {
        if (function < 0 || function >= 100000) return false;
        return BuiltinHandlerAt(function) == &JS_Builtin_Throw;
    }
    int32_t NextPos(const Decoded& d) const { return d.pos + int32_t(vm::InstructionSize(d.word)); }
    // (Builtins are numbered below 100000, scripts from there.)
    static bool IsTryHook(int32_t function) {
        if (function < 0 || function >= 100000) return false;
        return BuiltinHandlerAt(function) == &F_TryHook;
    }
    // The hook just translated (`d`): its handler starts with the stack the hook leaves (its result
    // in place of the exception), which must be the one its label was given.
    bool HookLayout(const Decoded& d) {
        const auto found = m_hookTargets.find(d.pos);
        if (found == m_hookTargets.end()) return true;
        const int32_t target = found->second;
        if (m_learning) {
            if (m_handlerLayouts && !m_handlerLayouts->count(target))
                (*m_handlerLayouts)[target] = {m_kinds, m_types};
            return true;
        }
        const Seen& seen = m_labels[target];
        if (!SameLayout(seen.kinds, m_kinds) || !SameLayout(seen.types, m_types))
            return Refuse(d.pos, "two ways into one instruction with different stacks");
        Handler h;
        h.pos = target;
        h.slot = -1 - (int32_t(m_stack.size()) - 1);  // the result's temporary, by its depth
        h.withOpen = WithLevel();
        h.hook = int32_t(m_out.code.size()) - 1;
        h.catchAt = m_hookOffsets[d.pos].first;
        h.finallyAt = m_hookOffsets[d.pos].second;
        m_out.handlers.push_back(h);
        return true;
    }

    // A variable access's form as the reports name it: " self.x", " local.a[]", " stacktop.x", ...
    static std::string VariableForm(const Decoded& d, const vm::DecodedInstruction& in) {
        const bool variable = (in.opcode == uint32_t(Opcode::Push) || in.opcode == uint32_t(Opcode::Pop)) &&
                              in.type1 == uint32_t(vm::DataType::Variable);
        if (!variable) return "";
        const vm::VariableRef ref = vm::DecodeVariableRef(d.word, d.operandWord);
        std::string instance = "(popped)";
        if (ref.instanceInImmediate) {
            switch (ref.instance) {
#define TARVEX_X(value, text) \
    case value:               \
        instance = text;      \
        break;
                TARVEX_VM_INSTANCES(TARVEX_X)
#undef TARVEX_X
                default:
                    instance = std::to_string(ref.instance);
            }
        }
        return " " + instance + (ref.noIndex ? "" : "[]") + (ref.createArray ? "*" : "");
    }

    // The second type of a store or a conversion (pop.v.s, conv.b.v), which names what it takes.
    static std::string StoredSuffix(const vm::DecodedInstruction& in) {
        const bool twoTypes = in.opcode == uint32_t(Opcode::Pop) || in.opcode == uint32_t(Opcode::Conv);
        return twoTypes ? vm::DataTypeSuffix(in.type2) : "";
    }

    static std::string DataSuffix(const vm::DecodedInstruction& in) {
        if (in.info &&
            (in.info->shape == vm::OperandShape::Branch || in.info->shape == vm::OperandShape::Break ||
             in.info->shape == vm::OperandShape::CallFunction ||
             in.info->shape == vm::OperandShape::PushImmediate))
            return "";
        return vm::DataTypeSuffix(in.type1);
    }

    // The stack type of a slot of the walk's kind; 0xFF for a kind the form does not hold.
    static uint32_t KindType(char kind) {
        using T = vm::DataType;
        switch (kind) {
            case vmlayout::kValue:
            // A reference to an array's element (push.v a*, push.v a[]*, pushac) is a whole value
            // slot too: only the element accesses of the break instruction read it.
            case vmlayout::kReference:
                return uint32_t(T::Variable);
            case vmlayout::kString:
                return uint32_t(T::String);
            case vmlayout::kDouble:
                return uint32_t(T::Double);
            case vmlayout::kInt64:
                return uint32_t(T::Int64);
            case vmlayout::kInt32:
                return uint32_t(T::Int32);
            case vmlayout::kBool:
                return uint32_t(T::Bool);
            case vmlayout::kFloat:
                return uint32_t(T::Float);
            default:
                return 0xFF;
        }
    }
    // The stack type of the result the instruction in hand leaves on top, as the walk has it.
    uint32_t ResultType() const { return m_kinds.empty() ? 0xFF : KindType(m_kinds.back()); }

    bool PushConstantOrVariable(const Decoded& d, const vm::DecodedInstruction& in, const std::string& name) {
        using T = vm::DataType;
        switch (T(in.type1)) {
            case T::Double:
            case T::Int64: {
                int64_t bits;
                std::memcpy(&bits, d.operand, 8);
                Push(Constant(in.type1, bits), in.type1);
                return true;
            }
            case T::Float:
            case T::Int32:
            case T::Bool:
            case T::String:
                Push(Constant(in.type1, int64_t(int32_t(d.operandWord))), in.type1);
                return true;
            case T::Int16:
                Push(Constant(uint8_t(T::Int32), in.immediate), uint32_t(T::Int16));
                return true;
            case T::Variable: {
                if ((d.operandWord & (kPlainLocal | vm::kVarCreateArray | vm::kVarInstanceIsId)) !=
                    kPlainLocal)
                    return Access(d, in, name);
                const vm::VariableRef ref = vm::DecodeVariableRef(d.word, d.operandWord);
                if (in.immediate == vm::kInstanceLocal) {
                    Push({OperandKind::Slot, LocalSlot(ref.id)}, in.type1);
                    return true;
                }
                const int32_t number = ref.id - (BuiltinInstanceVariableCount + 2);
                if (in.immediate == -15 && number >= 0) {
                    Push({OperandKind::Argument, number}, in.type1);
                    return true;
                }
                return Access(d, in, name);
            }
            default:
                break;
        }
        return Refuse(d.pos, name + vm::DataTypeSuffix(in.type1) + VariableForm(d, in) +
                                 " is not in the register form yet");
    }

    // Temporaries after the locals; jump targets as instruction indexes.
    Translation Finish() {
        const int32_t locals = int32_t(m_out.localIds.size());
        int32_t deepest = 0;
        auto fix = [&](Operand& o) {
            if (!IsTemp(o)) return;
            const int32_t depth = -1 - o.index;
            deepest = std::max(deepest, depth + 1);
            o.index = locals + depth;
        };
        for (Insn& insn : m_out.code) {
            fix(insn.dst);
            fix(insn.a);
            fix(insn.b);
            fix(insn.c);
            if (insn.op == Op::Call && insn.CallSlots() > 0)
                deepest = std::max(deepest, insn.a.index - locals + insn.CallSlots());
            if (insn.target >= 0) insn.target = m_labelIndex.at(insn.target);
        }
        for (SwitchTests& tests : m_out.switches)
            for (int32_t& target : tests.targets) target = m_labelIndex.at(target);
        for (const auto& [pos, at] : m_labelIndex)
            if (at < int32_t(m_out.code.size())) m_out.code[size_t(at)].label = true;
        for (Handler& h : m_out.handlers) {
            h.at = m_labelIndex.at(h.pos);
            h.slot = locals - 1 - h.slot;
        }
        // Each level of with blocks gets its iteration's slots after the temporaries.
        int32_t levels = 0;
        for (const Insn& insn : m_out.code)
            if (insn.op == Op::EnterWith) levels = std::max(levels, insn.count + 1);
        if (levels > 0) {
            m_out.withSlots = locals + deepest;
            m_out.withLevels = levels;
            for (Insn& insn : m_out.code)
                if (insn.op == Op::EnterWith || insn.op == Op::NextWith)
                    insn.count = m_out.withSlots + kWithSlots * insn.count;
        }
        m_out.tempSlots = deepest + kWithSlots * levels;
        m_out.ok = true;
        return std::move(m_out);
    }

    struct Seen {
        bool known = false;
        std::vector<char> kinds;
        std::vector<uint8_t> types;
    };

    const uint8_t* m_code;
    int32_t m_size;
    int32_t m_start;
    Translation m_out;
    std::vector<Decoded> m_insns;
    std::unordered_map<int32_t, int32_t> m_starts;      // byte position -> instruction
    std::unordered_map<int32_t, Seen> m_labels;         // jump targets and the layout they see
    std::unordered_map<int32_t, int32_t> m_labelIndex;  // jump target -> register instruction
    std::unordered_map<int32_t, int32_t> m_localSlots;  // variable id -> slot
    std::unordered_set<int32_t> m_localsRead;           // locals read since the last jump target
    std::vector<Operand> m_stack;                       // where each entry's value lies
    std::vector<uint8_t> m_types;                       // each entry's stack type
    std::vector<char> m_kinds;                          // the walk's slots
    int32_t m_consumed = 0;    // the values the instruction in hand takes, as the walk has it
    int32_t m_lastFresh = -1;  // the instruction whose result is the top entry, just made
    bool m_live = true;        // the code in hand can be reached
    const Decoded* m_current = nullptr;
    HandlerLayouts* m_handlerLayouts = nullptr;
    bool m_learning = false;
    bool m_throwsEnd = false;
    bool m_throws = false;
    std::unordered_map<int32_t, int32_t> m_hookTargets;  // a hook's position -> its handler's
    std::unordered_map<int32_t, std::pair<int32_t, int32_t>> m_hookOffsets;  // -> its catch and finally
    std::vector<bool> m_reachable;                       // by instruction
};

}  // namespace

namespace {
// `throws`: some way reaches a throw's call.
Translation TranslateWith(const uint8_t* code, int32_t size, int32_t start, bool localsPrivate,
                          bool throwsEnd, bool& throws) {
    // A handler's stack is known once its hook is reached, which may come after the handler's code:
    // code that opens a try block is translated once more with what the hooks showed.
    HandlerLayouts handlerLayouts;
    Translator learning(code, size, start, &handlerLayouts, true, throwsEnd);
    Translation out = learning.Run(localsPrivate);
    throws = learning.Throws();
    if (!learning.HasHandlers()) return out;
    Translator second(code, size, start, &handlerLayouts, false, throwsEnd);
    out = second.Run(localsPrivate);
    throws = throws || second.Throws();
    return out;
}
}  // namespace

Translation Translate(const uint8_t* code, int32_t size, int32_t start, bool localsPrivate) {
    // The code after a throw runs where the throw returns (errors suppressed for good), so it is
    // translated; code whose form that refuses (what follows a throw may be reached by nothing
    // else, as a return with no value to return) is taken with the throws ending their ways, the
    // code ending where one returns.
    bool throws = false;
    Translation out = TranslateWith(code, size, start, localsPrivate, false, throws);
    if (out.ok || !throws) return out;
    return TranslateWith(code, size, start, localsPrivate, true, throws);
}

Translation TranslateScript(CScript* script) { return TranslateCode(script ? script->m_code : nullptr); }

Translation TranslateCode(CCode* code) {
    VMBuffer* buffer = code ? code->m_buffer : nullptr;
    if (!buffer || !buffer->m_code || buffer->m_size <= 0) {
        Translation none;
        none.reason = "no bytecode";
        return none;
    }
    buffer->Prepare();
    const bool seenOnlyByItself =
        (buffer->m_localsPrivate || buffer->m_localsUnused || VMPrepared_LocalsForClosures(buffer)) &&
        !(code->m_flags & (kCodeFlagArgumentsObject | kCodeFlagLocalsOutlive));
    return Translate(buffer->m_code, buffer->m_size, code->m_startOffset, seenOnlyByItself);
}

}  // namespace vmreg
