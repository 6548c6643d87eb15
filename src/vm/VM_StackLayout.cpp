// The value stack's slot kinds from the instructions, and the release of a stack an error leaves.
// The walk knows the effects of the instructions compiled code is made of (typed and value
// arithmetic, conversions, compares, variable pushes and pops without a stack-taken instance,
// copies and exchanges of slots, calls, branches, with-blocks, the element accesses of the break
// instruction); any other instruction it reaches ends it without an answer.
#include "vm/VM_StackLayout.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "vm/Code_Main.h"
#include "vm/VM_Context.h"
#include "vm/VM_FrameFast.h"
#include "vm/VM_Handlers.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_WithFrames.h"

namespace vmlayout {

char SlotOfType(uint32_t type) {
    switch (type) {
        case 0: return kDouble;
        case 1: return kFloat;
        case 2:
        case 15: return kInt32;
        case 3: return kInt64;
        case 4: return kBool;
        case 5: return kValue;
        case 6:
        case 7: return kString;
        default: return 0;
    }
}

namespace {

// The types the typed operations are followed for: double, int32, value (and bool and strings
// where named).
char TypedSlot(uint32_t type) { return type == 1 || type == 3 ? 0 : SlotOfType(type); }
bool NumericType(uint32_t type) { return type == 0 || type == 2 || type == 5; }
// A typed binary operation's result: a value when either operand was one, an int32 from two
// int32s, else a double.
char TypedResult(uint32_t t1, uint32_t t2) {
    if (t1 == 5 || t2 == 5) return kValue;
    return t1 == 2 && t2 == 2 ? kInt32 : kDouble;
}
bool Plain4(char k) { return k == kInt32 || k == kBool || k == kFloat; }
bool Plain8(char k) { return k == kDouble || k == kInt64; }
int32_t FixedBytes(char k) {
    switch (k) {
        case kValue:
        case kReference: return 16;
        case kString:
        case kDouble:
        case kInt64: return 8;
        case kInt32:
        case kBool:
        case kFloat: return 4;
        default: return 0;  // a with-block's frame: its own content says
    }
}

struct Walker {
    std::vector<char>& stack;
    Step& step;
    bool known = true;

    // Takes the top slot, which must satisfy `ok`; an empty stack ends the path (the machine
    // raises there).
    template <typename Ok>
    void TakeIf(Ok ok) {
        if (step.dead || !known) return;
        if (stack.empty()) {
            step.dead = true;
            return;
        }
        if (!ok(stack.back())) known = false;
        stack.pop_back();
        ++step.consumed;
    }
    void Take(char want) {
        TakeIf([want](char k) { return k == want; });
    }
    void TakeValueOrReference() {
        TakeIf([](char k) { return k == kValue || k == kReference; });
    }
    void Peek(char want) {
        if (step.dead || !known) return;
        if (stack.empty()) step.dead = true;
        else if (stack.back() != want) known = false;
    }
    void Push(char k) {
        if (!step.dead && known) stack.push_back(k);
    }

    // The top slots filling `bytes` exactly, as their count; -1 when they do not (or a frame is
    // among them); -2 when the stack holds fewer bytes (the machine raises).
    int32_t TopSlots(int64_t bytes) const {
        int64_t sum = 0;
        int32_t n = 0;
        for (size_t i = stack.size(); i-- > 0 && sum < bytes;) {
            const int32_t b = FixedBytes(stack[i]);
            if (!b) return -1;
            sum += b;
            ++n;
        }
        if (sum < bytes) return -2;
        return sum == bytes ? n : -1;
    }

    // The reference parts of a variable access: an index, and the values of the stack-top
    // instances; false for an instance taken from the stack as an int32.
    bool ReferenceParts(uint32_t word, const uint8_t* operand, bool isPush, bool* makesReference) {
        int32_t instance = vm::WordSignedImmediate(word);
        if (word & 0x40000000u) {
            uint32_t raw;
            std::memcpy(&raw, operand, 4);
            const vm::VariableRef ref = vm::DecodeVariableRef(word, raw);
            if (ref.PopsInstance()) return false;
            if (ref.PopsIndex(isPush)) Take(kInt32);
            instance = ref.instance;
            if (makesReference) *makesReference = isPush && ref.createArray;
        }
        if (instance == -9) Take(kValue);
        if (instance == -10) {
            Take(kValue);
            Take(kValue);
        }
        return true;
    }

    bool Dup(uint32_t word) {
        const uint32_t t = (word >> 16) & 0xFF;
        if (t > 6) return true;  // the machine leaves the stack as it is
        const int64_t size = vm::StackSlotSize(t);
        if (word & 0x8000) {
            if (t != 2 && t != 5) {
                step.dead = true;  // raised
                return true;
            }
            // The top `a` units and the `b` below them change places.
            const int64_t topBytes = int64_t(word & 0x7FF) * size;
            const int64_t belowBytes = int64_t((word >> 11) & 0xF) * size;
            const int32_t top = TopSlots(topBytes);
            const int32_t all = TopSlots(topBytes + belowBytes);
            if (top == -2 || all == -2) {
                step.dead = true;
                return true;
            }
            if (top < 0 || all < 0) return false;
            const size_t from = stack.size() - size_t(all);
            std::vector<char> upper(stack.end() - top, stack.end());
            std::vector<char> lower(stack.begin() + long(from), stack.end() - top);
            stack.resize(from);
            stack.insert(stack.end(), upper.begin(), upper.end());
            stack.insert(stack.end(), lower.begin(), lower.end());
            return true;
        }
        const int64_t bytes = (int64_t(word & 0x7FFF) + 1) * size;
        const int32_t n = TopSlots(bytes);
        if (n == -2) {
            step.dead = true;
            return true;
        }
        if (n < 0) return false;
        // Values and strings are copied with references of their own; other types byte for byte,
        // which only plain slots survive.
        for (size_t i = stack.size() - size_t(n); i < stack.size(); ++i) {
            const char k = stack[i];
            const bool fits = t == 5 ? (k == kValue || k == kReference) : t == 6 ? k == kString : Plain4(k) || Plain8(k);
            if (!fits) return false;
        }
        const std::vector<char> copy(stack.end() - n, stack.end());
        stack.insert(stack.end(), copy.begin(), copy.end());
        return true;
    }

    bool Break(int32_t subOperation) {
        switch (subOperation) {
            case 0: return false;  // a breakpoint: the instruction it replaced runs
            case -1: Peek(kInt32); return true;
            case -2:
                Take(kInt32);
                TakeValueOrReference();
                Push(kValue);
                return true;
            case -3:
                Take(kInt32);
                Take(kReference);
                Take(kValue);
                return true;
            case -4:
                Take(kInt32);
                TakeValueOrReference();
                Push(kReference);
                return true;
            case -5: Take(kInt32); return true;
            case -6: Push(kBool); return true;
            case -7:
            case -8:
            case -9: return true;
            case -10:
                Peek(kValue);
                Push(kBool);
                return true;
            default: step.dead = true; return true;  // "Unhandled break instruction"
        }
    }

    bool Apply(uint32_t word, const uint8_t* operand, int32_t position) {
        const uint32_t op = word >> 24, t1 = vm::WordType1(word), t2 = vm::WordType2(word);
        const uint32_t selector = (word >> 8) & 0xF;
        switch (op) {
            case 0x07: {
                const char from = TypedSlot(t1), to = TypedSlot(t2);
                if (selector || !from || !to || ((from == kString || to == kString) && t1 != 5 && t2 != 5))
                    return false;
                // An int32 and a bool are the same four bytes, which the conversion reads as the
                // type it names: the compiler's && and || leave a bool on one way and an int32
                // constant (push.e 0 or 1) on the other, and convert the join as a bool.
                if (from == kBool || from == kInt32)
                    TakeIf([](char k) { return k == kBool || k == kInt32; });
                else
                    Take(from);
                Push(to);
                return true;
            }
            case 0x08:
            case 0x09:
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            case 0x0E:
            case 0x0F:
            case 0x10:
            case 0x13:
            case 0x14:
                if (op == 0x0C && !selector && (t1 == 6 || t2 == 6) && (NumericType(t1) || t1 == 6) &&
                    (NumericType(t2) || t2 == 6)) {
                    // add with a text: two texts join; a number on the left takes the text read as
                    // a number (its type kept); any other pair raises, leaving a double
                    Take(TypedSlot(t1));
                    Take(TypedSlot(t2));
                    Push(t1 == 5 || t2 == 5 ? kValue : t2 == 6 ? (t1 == 6 ? kString : kDouble) : t2 == 2 ? kInt32 : kDouble);
                    return true;
                }
                if (!NumericType(t1) || !NumericType(t2) || (selector && (t1 != 5 || t2 != 5))) return false;
                Take(TypedSlot(t1));
                Take(TypedSlot(t2));
                Push(TypedResult(t1, t2));
                return true;
            case 0x11:
            case 0x12:
                if (selector || !(t1 == 0 || t1 == 2 || t1 == 4 || (t1 == 5 && op == 0x11))) return false;
                // not.b reads four bytes as a bool: an int32 (push.e 0 or 1 on one way into an
                // && or || join, a bool on the other) is the same four bytes.
                if (op == 0x12 && t1 == 4)
                    TakeIf([](char k) { return k == kBool || k == kInt32; });
                else
                    Take(TypedSlot(t1));
                Push(TypedSlot(t1));
                return true;
            case 0x15: {
                const bool typed = selector >= 1 && selector <= 6;
                // (A string, as push.s pushes it: its pointer, which a switch on texts compares.)
                const auto comparable = [](uint32_t t) { return NumericType(t) || t == 4 || t == 6; };
                if (typed ? !comparable(t1) || !comparable(t2) : t1 != 5 || t2 != 5) return false;
                Take(TypedSlot(t1));
                Take(TypedSlot(t2));
                Push(kBool);
                return true;
            }
            case 0x05:
            case 0x45:
                if ((t1 != 5 && t1 != 2) || !(t2 == 5 || t2 == 2 || t2 == 4 || t2 == 0 || t2 == 6))
                    return false;
                if (t1 == 2) {
                    // The value lies above its reference (an assignment the debugger compiles).
                    Take(TypedSlot(t2));
                    return ReferenceParts(word, operand, false, nullptr);
                }
                if (!ReferenceParts(word, operand, false, nullptr)) return false;
                Take(TypedSlot(t2));
                return true;
            case 0x80:
            case 0xC0:
                if (t1 == 5) {
                    bool reference = false;
                    if (!ReferenceParts(word, operand, true, &reference)) return false;
                    Push(reference ? kReference : kValue);
                    return true;
                }
                if (op == 0x80 || !SlotOfType(t1)) return false;
                Push(SlotOfType(t1));
                return true;
            case 0xC1:
            case 0xC2:
            case 0xC3: Push(kValue); return true;
            case 0x84: Push(kInt32); return true;
            case 0x86: return Dup(word);
            case 0x99:
            case 0xD9: {
                if (op == 0xD9 && t1 != 2) return false;
                const uint32_t n = (word & 0xFFFF) + (op == 0x99 ? 2 : 0);
                for (uint32_t i = 0; i < n; ++i) Take(kValue);
                Push(kValue);
                return true;
            }
            case 0x9C:
                if (t1 != 5) return false;
                Take(kValue);
                step.falls = false;
                return true;
            case 0x9D: step.falls = false; return true;
            case 0x9E:
                switch (t1) {
                    case 0:
                    case 3: TakeIf(Plain8); return true;
                    case 1:
                    case 2:
                    case 4: TakeIf(Plain4); return true;
                    case 5: TakeValueOrReference(); return true;
                    case 6: Take(kString); return true;
                    default: return true;
                }
            case 0xB6:
                step.branch = position + 4 * int64_t(vm::WordBranchOffset(word));
                step.falls = false;
                return true;
            case 0xB7:
            case 0xB8:
                TakeIf(Plain4);
                step.branch = position + 4 * int64_t(vm::WordBranchOffset(word));
                return true;
            case 0xBA:
                // An instance number of -9 takes a value too: the machine's stack is then shorter
                // than the walk's, which the release's check of the level finds.
                if (word & 0x800000) Take(kValue);
                else Take(kInt32);
                Push(kWith);
                step.branch = position + 4 * int64_t(vm::WordBranchOffset(word));
                return true;
            case 0xBB:
                if (((word >> 16) & 0xFF) != 0xF0) {
                    step.branch = position + 4 * int64_t(vm::WordBranchOffset(word));
                    step.branchKeepsWith = true;
                }
                Take(kWith);
                return true;
            case 0xFF: return Break(vm::WordSignedImmediate(word));
            default: return false;
        }
    }
};

inline uint32_t InstructionBytes(uint32_t word) {
    return 4 + ((word & 0x40000000u) ? vm::InterpreterOperandSize(vm::WordType1(word)) : 0);
}

}  // namespace

bool ApplyInstruction(uint32_t word, const uint8_t* operand, int32_t position, std::vector<char>& stack, Step* step) {
    *step = Step{};
    Walker w{stack, *step};
    return w.Apply(word, operand, position) && w.known;
}

namespace {

// Every instruction's slots as the walk from `start` finds them (`seen` marks those it reaches),
// and the slots of each way out of the code: a run's end (falling off it, or a ret or exit, which
// end a run at its own level), in `ends`. False when the walk cannot tell.
struct WalkResult {
    std::vector<uint8_t> isStart;
    std::vector<std::vector<char>> states;
    std::vector<uint8_t> seen;
    std::vector<std::vector<char>> ends;
    // The slots each reached instruction takes from its state (an unwinding asks this of every
    // level it releases).
    std::vector<int32_t> consumed;
};

bool WalkCode(const uint8_t* code, int32_t size, int32_t start, WalkResult& r) {
    constexpr size_t kDeepest = 4096;
    if (!code || size <= 0 || start < 0 || start >= size || (start & 3)) return false;
    const size_t words = size_t(size) / 4 + 1;
    // Instruction starts as the loops number them: from the code's origin, one after another.
    r.isStart.assign(words, 0);
    for (int32_t pos = 0; pos + 4 <= size;) {
        r.isStart[size_t(pos) / 4] = 1;
        uint32_t word;
        std::memcpy(&word, code + pos, 4);
        pos += int32_t(InstructionBytes(word));
    }
    if (!r.isStart[size_t(start) / 4]) return false;
    r.states.assign(words, {});
    r.seen.assign(words, 0);
    r.consumed.assign(words, 0);
    std::vector<int32_t> work{start};
    r.seen[size_t(start) / 4] = 1;
    bool conflict = false;
    auto addEnd = [&](const std::vector<char>& stack) {
        for (const std::vector<char>& e : r.ends)
            if (e == stack) return;
        r.ends.push_back(stack);
    };
    auto meet = [&](int64_t p, const std::vector<char>& stack) {
        if (p == size) {
            addEnd(stack);
            return;
        }
        if (p < 0 || p > size || (p & 3) || !r.isStart[size_t(p) / 4]) return;  // refused by the machine
        const size_t i = size_t(p) / 4;
        if (!r.seen[i]) {
            r.seen[i] = 1;
            r.states[i] = stack;
            work.push_back(int32_t(p));
        } else if (r.states[i] != stack) {
            conflict = true;
        }
    };
    while (!work.empty() && !conflict) {
        const int32_t pos = work.back();
        work.pop_back();
        uint32_t word;
        std::memcpy(&word, code + pos, 4);
        const uint32_t bytes = InstructionBytes(word);
        if (int64_t(pos) + bytes > size) continue;  // a truncated instruction: never run
        std::vector<char> stack = r.states[size_t(pos) / 4];
        const uint32_t op = word >> 24;
        if (op == 0x9C || op == 0x9D) addEnd(stack);  // ret leaves its value on top: the result
        Step step;
        if (!ApplyInstruction(word, code + pos + 4, pos, stack, &step) || stack.size() > kDeepest) return false;
        r.consumed[size_t(pos) / 4] = step.consumed;
        if (step.dead) continue;
        if (step.falls) meet(int64_t(pos) + bytes, stack);
        if (step.branch >= 0) {
            // pushenv's target (the block's end) sees the frame pushed; popenv's (the block's start)
            // sees it still there.
            if (step.branchKeepsWith) {
                std::vector<char> kept = stack;
                kept.push_back(kWith);
                meet(step.branch, kept);
            } else {
                meet(step.branch, stack);
            }
        }
    }
    return !conflict;
}

}  // namespace

namespace {

// The layout before an instruction, from a finished walk: `before[i]` is the start of the
// instruction ending at word i (-1 where none does). The layout is the walk's own (kept with it).
bool AnswerFrom(const WalkResult& r, const std::vector<int32_t>& before, const uint8_t* code, int32_t size,
                int32_t target, bool afterCall, const std::vector<char>** layout, uint32_t* wordOut,
                int32_t* consumedOut) {
    if (target < 0 || target > size || (target & 3)) return false;
    const int32_t at = afterCall ? before[size_t(target) / 4] : (r.isStart[size_t(target) / 4] ? target : -1);
    if (at < 0 || at + 4 > size || !r.seen[size_t(at) / 4]) return false;
    *layout = &r.states[size_t(at) / 4];
    std::memcpy(wordOut, code + at, 4);
    // An instruction running past the code's end is never run: it raises before it takes anything
    // (whatever its opcode, one the walk could not apply included). Any other the walk reached, it
    // applied to this state (a walk that could not apply one has no answer at all).
    *consumedOut = int64_t(at) + InstructionBytes(*wordOut) > size ? 0 : r.consumed[size_t(at) / 4];
    return true;
}

// Each instruction's start by the word it ends at.
std::vector<int32_t> StartsByEnd(const uint8_t* code, int32_t size) {
    std::vector<int32_t> before(size_t(size) / 4 + 1, -1);
    for (int32_t pos = 0; pos + 4 <= size;) {
        uint32_t word;
        std::memcpy(&word, code + pos, 4);
        const int32_t next = pos + int32_t(InstructionBytes(word));
        if (next <= pos) break;
        if (next <= size) before[size_t(next) / 4] = pos;
        pos = next;
    }
    return before;
}

struct KeptWalk {
    int32_t start = -1;
    bool walked = false;
    WalkResult r;
    std::vector<int32_t> before;
};
constexpr size_t kKeptWalks = 8;  // starts kept per buffer (a buffer holds one script, or a few)
struct KeptWalks {
    std::vector<KeptWalk> walks;
    size_t next = 0;  // the one replaced when all are taken
};

}  // namespace

bool LayoutAtIn(VMBuffer* buffer, int32_t start, int32_t target, bool afterCall, const std::vector<char>** layout,
                uint32_t* wordOut, int32_t* consumedOut) {
    if (!buffer || !buffer->m_code) return false;
    const uint8_t* code = buffer->m_code;
    const int32_t size = buffer->m_size;
    if (target < 0 || target > size) return false;
    auto* kept = static_cast<KeptWalks*>(buffer->m_layoutWalks);
    if (!kept) buffer->m_layoutWalks = kept = new KeptWalks;
    KeptWalk* walk = nullptr;
    for (KeptWalk& w : kept->walks)
        if (w.start == start) walk = &w;
    if (!walk) {
        if (kept->walks.size() < kKeptWalks) {
            walk = &kept->walks.emplace_back();
        } else {
            walk = &kept->walks[kept->next];
            kept->next = (kept->next + 1) % kKeptWalks;
            *walk = KeptWalk{};
        }
        walk->start = start;
        walk->walked = WalkCode(code, size, start, walk->r);
        if (walk->walked) walk->before = StartsByEnd(code, size);
    }
    return walk->walked && AnswerFrom(walk->r, walk->before, code, size, target, afterCall, layout, wordOut, consumedOut);
}

void FreeWalks(void* walks) { delete static_cast<KeptWalks*>(walks); }

bool EndLayouts(const uint8_t* code, int32_t size, int32_t start, std::vector<std::vector<char>>* ends) {
    WalkResult r;
    if (!WalkCode(code, size, start, r)) return false;
    *ends = std::move(r.ends);
    return true;
}

namespace {

// SlotsAgree's pass; with `ends`, the slots of each way out the code's own instructions reach
// (an exit, or falling off the end or branching there; a ret takes its value, a whole one).
bool LinearPass(const uint8_t* code, size_t size, std::vector<std::vector<char>>* ends) {
    const size_t words = size / 4;
    std::vector<std::vector<char>> at(words + 1);
    std::vector<bool> seen(words + 1, false);
    seen[0] = true;
    std::vector<char> stack;
    bool ok = true;
    bool endReached = false;
    auto meet = [&](int64_t target, const std::vector<char>& slots) {
        if (target < 0 || target % 4 || size_t(target / 4) > words) return;  // the machine refuses it
        const size_t i = size_t(target / 4);
        if (!seen[i]) {
            seen[i] = true;
            at[i] = slots;
        } else if (at[i] != slots) {
            ok = false;
        }
        if (i == words) endReached = true;
    };
    int32_t lastImmediate = 0;
    bool lastWasPushi = false;
    for (size_t pos = 0; pos + 4 <= size && ok;) {
        uint32_t word;
        std::memcpy(&word, code + pos, 4);
        const uint32_t bytes = InstructionBytes(word);
        if (pos + bytes > size) break;
        const uint32_t op = word >> 24;
        const bool wasPushi = lastWasPushi;
        lastWasPushi = op == 0x84;
        if (lastWasPushi) lastImmediate = vm::WordSignedImmediate(word);
        if (op == 0xBA && !(word & 0x800000) && (!wasPushi || lastImmediate == -9)) return false;
        if (op == 0xBB && ((word >> 16) & 0xFF) == 0xF0) return false;
        if (op == 0x9D && ends) ends->push_back(stack);
        Step step;
        if (!ApplyInstruction(word, code + pos + 4, int32_t(pos), stack, &step)) return false;
        if (step.branch >= 0 && !step.dead) {
            std::vector<char> there = stack;
            if (step.branchKeepsWith) there.push_back(kWith);
            meet(step.branch, there);
        }
        pos += bytes;
        // After a jump, a return or an instruction that raises (an underflow, say) the next
        // instruction is reached only by branches.
        const bool stops = !step.falls || step.dead;
        if (!stops && pos / 4 == words) endReached = true;
        if (!seen[pos / 4]) {
            seen[pos / 4] = true;
            at[pos / 4] = stack;
        } else if (stops) {
            stack = at[pos / 4];
        } else if (at[pos / 4] != stack) {
            return false;
        }
    }
    if (ok && ends && endReached) ends->push_back(at[words]);
    return ok;
}

}  // namespace

bool SlotsAgree(const uint8_t* code, size_t size) { return LinearPass(code, size, nullptr); }

bool SlotsAgreeWithValueResults(const uint8_t* code, size_t size) {
    std::vector<std::vector<char>> ends;
    if (!LinearPass(code, size, &ends)) return false;
    for (const std::vector<char>& e : ends)
        if (!e.empty() && e.back() != kValue) return false;
    return true;
}

}  // namespace vmlayout

namespace {

using namespace vmlayout;

constexpr int64_t kWithListMark = -1;  // the top word of a with-block's frame over a list (VM_Compare.cpp)

// The bytes of the slot of kind `k` whose lowest address is `at`.
int32_t SlotBytes(char k, const uint8_t* at) {
    if (k != kWith) return FixedBytes(k);
    const int64_t top = VM_Load<int64_t>(at);
    return top == kWithListMark ? 40 : top == 0 ? 24 : 32;
}

// Whether the first `count` slots of `layout` (oldest first) fill [bottom, top) exactly.
bool Fills(const char* layout, size_t count, const uint8_t* bottom, const uint8_t* top) {
    const uint8_t* p = bottom;
    for (size_t i = count; i-- > 0;) {
        if (top - p < (layout[i] == kWith ? 8 : 4)) return false;
        p += SlotBytes(layout[i], p);
    }
    return p == top;
}

// Releases the first `count` slots of `layout` (oldest first) when they fill [bottom, top) exactly:
// those below `limit` (a slot boundary in that range; else none of them), all without one.
void ReleaseLevel(const char* layout, size_t count, uint8_t* bottom, uint8_t* top,
                  const uint8_t* limit = nullptr) {
    if (!Fills(layout, count, bottom, top)) return;
    if (!limit) limit = top;
    if (limit != top) {
        const uint8_t* p = bottom;
        for (size_t i = count; i-- > 0 && p < limit;) p += SlotBytes(layout[i], p);
        if (p != limit) return;
    }
    uint8_t* p = bottom;
    for (size_t i = count; i-- > 0 && p < limit;) {
        const int32_t bytes = SlotBytes(layout[i], p);
        switch (layout[i]) {
            case kValue:
            case kReference:
                if (vmframe::SlotHoldsReference(p)) {
                    RValue v = VM_LoadValue(p);
                    RValue_Free(&v);
                }
                VM_StoreUndefined(p);
                break;
            case kString:
                if (RefString* s = VM_Load<RefString*>(p)) RefString_Release(s);
                VM_Store<RefString*>(p, nullptr);
                break;
            case kWith:
                if (bytes == 40) {
                    MemFree(reinterpret_cast<void*>(intptr_t(VM_Load<int64_t>(p + 16))));
                    VM_Store<int64_t>(p + 16, 0);
                }
                break;
            default: break;
        }
        p += bytes;
    }
}

// A layout copied where it is released from: in place when short (as a level's are), else on the
// heap.
class LayoutCopy {
public:
    const char* Of(const std::vector<char>& layout) {
        if (layout.size() <= sizeof m_inPlace) {
            if (!layout.empty()) std::memcpy(m_inPlace, layout.data(), layout.size());
            return m_inPlace;
        }
        m_long = layout;
        return m_long.data();
    }

private:
    char m_inPlace[64];
    std::vector<char> m_long;
};

bool IsCall(uint32_t word) { return (word >> 24) == 0x99 || (word >> 24) == 0xD9; }

// Releases the levels of `c`'s stack from the innermost frame outward (see
// VMStack_ReleaseAfterError). With `stopFrame`, the walk ends at that frame's level, of which only
// the slots below `stopAt` are released; without, it goes on to the base frame. `callHolds`: a call
// the innermost level is at still holds its operands (else its handler lets go of them).
void ReleaseLevels(VMContext* c, const VMFrame* stopFrame, const uint8_t* stopAt, bool callHolds) {
    if (!c->stackBlock || !c->frame) return;
    uint8_t* const block = c->stackBlock;
    uint8_t* const end = block + c->stackSize;
    auto frameAt = [&](int64_t distance) -> VMFrame* {
        if (distance < int64_t(sizeof(VMFrame)) || distance > c->stackSize) return nullptr;
        auto* f = reinterpret_cast<VMFrame*>(end - distance);
        return f->marker == kVMFrameMarker ? f : nullptr;
    };
    VMFrame* frame = frameAt(end - reinterpret_cast<uint8_t*>(c->frame));
    CCode* code = c->code;
    VMBuffer* buffer = c->buffer;

    // The innermost level: from the stack pointer its last handler was given, when that record
    // is of this frame and of the instruction being run (or of the next one, nothing started).
    uint8_t* bottom = nullptr;
    int32_t position = -1;
    bool started = false;
    const int32_t mark = c->markPosition;
    if (frame && mark >= 0 && c->markFrameDistance == int32_t(end - reinterpret_cast<uint8_t*>(frame)) &&
        c->markDistance >= c->markFrameDistance && c->markDistance <= c->stackSize &&
        ((mark & 1) || mark == c->currentPosition)) {
        bottom = end - c->markDistance;
        position = mark & ~1;
        started = !(mark & 1);
    }
    bool innermost = true;
    LayoutCopy copy;
    for (int32_t guard = c->stackSize / int32_t(sizeof(VMFrame)) + 1; frame && guard > 0; --guard) {
        if (bottom && code && buffer && buffer->m_code) {
            const std::vector<char>* kept = nullptr;
            uint32_t word = 0;
            int32_t consumed = 0;
            if (LayoutAtIn(buffer, code->m_startOffset, position, !innermost, &kept, &word, &consumed) &&
                size_t(consumed) <= kept->size()) {
                // The level's own copy: what the release runs (a dispose) may walk more code of the
                // buffer, which can replace the walk kept for this one.
                size_t count = kept->size();
                const char* layout = copy.Of(*kept);
                uint8_t* from = bottom;
                bool fits = true;
                if (!innermost) {
                    // The call's operands became the callee's arguments (released below).
                    count -= size_t(consumed);
                } else if (started && (!callHolds || !IsCall(word))) {
                    // A raising instruction has let go of its own operands; a call's stay for
                    // the unwinding (its handler passes over them) but where the call, seeing
                    // the unwind pending, lets go of them itself.
                    for (int32_t i = 0; i < consumed; ++i) {
                        const int32_t bytes = FixedBytes(layout[--count]);
                        if (!bytes) fits = false;
                        from += bytes;
                    }
                }
                if (fits)
                    ReleaseLevel(layout, count, from, reinterpret_cast<uint8_t*>(frame), frame == stopFrame ? stopAt : nullptr);
            }
        }
        if (frame == stopFrame) break;
        if (!frame->callerBuffer || frame->callerFramePosition == -1) break;  // the run's own arguments: its scope's
        // The frame's arguments lie just above it.
        auto* a = reinterpret_cast<uint8_t*>(VMFrameArgs(frame));
        const int32_t argc = frame->argCount;
        uint8_t* argsEnd = a + 16 * int64_t(argc);
        if (argc < 0 || argsEnd > end) break;
        vmframe::ReleaseSlots(a, argsEnd);
        // A caller on the register form holds a window of its own there, which its loop releases.
        bottom = frame->callerInRegisters ? nullptr : argsEnd + frame->argShift;
        position = frame->returnPosition;
        innermost = false;
        code = frame->callerCode;
        buffer = frame->callerBuffer;
        frame = frameAt(frame->callerFramePosition);
    }
}

}  // namespace

void VMStack_ReleaseAfterError(VMContext* c) { ReleaseLevels(c, nullptr, nullptr, true); }

void VMStack_ReleaseUnwound(VMContext* c, const VMFrame* handlerFrame, const uint8_t* resumeAt, bool callHolds) {
    ReleaseLevels(c, handlerFrame, resumeAt, callHolds);
}

void VMStack_ReleaseLeftovers(VMContext* c, uint8_t* sp, int32_t taken) {
    VMFrame* frame = c->frame;
    CCode* code = c->code;
    VMBuffer* buffer = c->buffer;
    // A run that a suppressed fatal error stopped ended somewhere else than a way out (its stack
    // is released as the error's). A suppressed error that let the run go on ended nothing: the
    // run reached a way out like any other.
    if (c->stoppedByError || !frame || frame->marker != kVMFrameMarker || frame->callerBuffer || !code || !buffer ||
        !buffer->m_code)
        return;
    auto* top = reinterpret_cast<uint8_t*>(frame);
    if (sp < c->stackBlock || sp >= top) return;
    std::vector<std::vector<char>> ends;
    if (!EndLayouts(buffer->m_code, buffer->m_size, code->m_startOffset, &ends)) return;
    // The one way out whose slots fill the stack: its slots but the result's.
    const std::vector<char>* found = nullptr;
    for (const std::vector<char>& e : ends) {
        if (!Fills(e.data(), e.size(), sp, top)) continue;
        if (found && *found != e) return;  // two ways out fit: which one was taken is not known
        found = &e;
    }
    if (!found) return;
    size_t count = found->size();
    if (taken) {
        if (!count || FixedBytes(found->back()) != taken) return;
        --count;
    }
    ReleaseLevel(found->data(), count, sp + taken, top);
}

uint8_t* VMStack_LeaveWithFramesAtExit(VMContext* c, uint8_t* sp) {
    VMFrame* frame = c->frame;
    CCode* code = c->code;
    VMBuffer* buffer = c->buffer;
    if (!frame || !code || !buffer || !buffer->m_code) return sp;
    auto* top = reinterpret_cast<uint8_t*>(frame);
    if (sp >= top || sp < c->stackBlock) return sp;  // nothing on the stack (compiled code's exit)
    const std::vector<char>* layout = nullptr;
    uint32_t word = 0;
    int32_t consumed = 0;
    if (!LayoutAtIn(buffer, code->m_startOffset, c->currentPosition, false, &layout, &word, &consumed) ||
        !Fills(layout->data(), layout->size(), sp, top))
        return sp;
    for (size_t i = layout->size(); i-- > 0 && (*layout)[i] == kWith;) {
        const int32_t bytes = SlotBytes(kWith, sp);
        if (bytes == 40) MemFree(reinterpret_cast<void*>(intptr_t(VM_Load<int64_t>(sp + 16))));
        // past the list's mark, cursor and list, or the second instance and the 0, or the 0 alone
        sp = LeaveWithFrame(sp + (bytes - 16), c);
    }
    return sp;
}

void VMStack_LeaveWithFramesAtReturn(VMContext* c, uint8_t* sp, int32_t position) {
    const VMFrame* frame = c->frame;
    CCode* code = c->code;
    VMBuffer* buffer = c->buffer;
    if (!frame || !code || !buffer || !buffer->m_code) return;
    auto* top = reinterpret_cast<uint8_t*>(const_cast<VMFrame*>(frame));
    if (sp > top || sp < c->stackBlock) return;
    const std::vector<char>* layout = nullptr;
    uint32_t word = 0;
    int32_t consumed = 0;
    if (!LayoutAtIn(buffer, code->m_startOffset, position, false, &layout, &word, &consumed) ||
        size_t(consumed) > layout->size())
        return;
    // Past what the way out takes (the returned value): the level's own slots.
    size_t count = layout->size();
    uint8_t* p = sp;
    for (int32_t i = 0; i < consumed; ++i) {
        const int32_t bytes = FixedBytes((*layout)[--count]);
        if (!bytes) return;
        p += bytes;
    }
    if (!Fills(layout->data(), count, p, top)) return;
    for (size_t i = count; i-- > 0;) {
        const int32_t bytes = SlotBytes((*layout)[i], p);
        if ((*layout)[i] == kWith && bytes == 40) {
            if (void* list = reinterpret_cast<void*>(intptr_t(VM_Load<int64_t>(p + 16)))) MemFree(list);
            VM_Store<int64_t>(p + 16, 0);
        }
        p += bytes;
    }
}
