// The register form of a code entry (see src/vm/README.md): the stack code translated once into
// instructions that name their operands and their destination. A run's slots are whole values:
// the locals the code names first (a local is a slot index, not a keyed lookup), then one slot
// per stack depth the code reaches. Arguments and constants are read where they lie.
// Invariants: a translation is whole or none: an entry holding anything the form does not handle
// gets the reason and the byte position of the first such instruction, and keeps its stack form.
// Every instruction keeps the byte position of the stack instruction it came from (the one whose
// error, line and profile it stands for). Branch targets are instruction indexes; the last
// instruction is always the end of the code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;
class VMBuffer;
struct CScript;

namespace vmreg {

enum class OperandKind : uint8_t {
    None,
    Slot,      // a local or a temporary of the run
    Argument,  // argument N of the run's frame
    Constant,  // an entry of the translation's constant table
};

struct Operand {
    OperandKind kind = OperandKind::None;
    int32_t index = 0;
    bool operator==(const Operand&) const = default;
};

enum class Op : uint8_t {
    Move,         // dst = a, converted from the stack type `type1` to `type2` (a store or a conv)
    Arith,        // dst = b op a: the stack word's operation (add, sub, ...) with its types
    Unary,        // dst = op a (neg, not)
    Compare,      // dst = b cmp a (the word's comparison kind)
    CompareJump,  // jump to `target` when (b cmp a) is `jumpWhen`
    Jump,         // jump to `target`
    JumpIf,       // jump to `target` when a's truth is `jumpWhen`
    Call,         // dst = function `callee`(the `count` slots from a), a Slot operand; a call of a
                  // function value (`callee` kFunctionValue): the `count` arguments from a, then
                  // the self value and the function value above them; `c`, where it names one, the
                  // local or argument its self is read from where it lies (its self's temporary is
                  // then left as it is)
    Access,       // the stack word's variable read or write on a, b, c (its top first) into dst;
                  // `local`: the slot of the local whose array it reads or writes, or -1
    Discard,      // a's value is released (a local's: only read)
    Return,       // the caller gets a
    Exit,         // the caller gets undefined
    End,          // the end of the code: as exit
    // A with block. EnterWith (pushenv) takes its target a (an int32 instance number or object
    // index, or with the struct form a value; a -9 target's value is b) and fills the slots of its
    // nesting level (`count`: the first of kWithSlots) with the block's iteration; where nothing
    // is to be visited it jumps to `target`, the block's NextWith. NextWith (popenv) steps the
    // iteration of the level at `count`: self the next instance and a jump back to `target` (the
    // block's first instruction), else self and other back and on; its early-exit form (`target`
    // -1, a break out of the block) leaves the iteration at once.
    EnterWith,
    NextWith,
    // A switch's chain of case tests answered at once: `a` the kept value (read in place, not
    // taken), `count` its entry of Translation::switches; where no test's constant equals the value
    // it jumps to `target` (-1: not known, the chain runs). Where it cannot answer (a value of
    // another kind, a number not integral among the keys) the chain after it runs.
    Switch,
};

// The slots of a with block's iteration, per level of nesting, after the temporaries: saved self,
// saved other, the step's word (0: the last instance is being visited; an instance: the next one;
// -1: a list), the list and its cursor. Whole values of a plain kind, so that nothing else reads
// them as references.
inline constexpr int32_t kWithSlots = 5;

// The callee of a call of a function value (call.v): the function is a slot, not an index.
inline constexpr int32_t kFunctionValue = -1;

struct Insn {
    Op op = Op::End;
    bool jumpWhen = false;
    uint32_t word = 0;  // the stack instruction's word: its operation, types and comparison kind
    Operand dst, a, b, c;
    int32_t local = -1;      // accesses: the slot of the local whose array it reads or writes, or -1
    int32_t target = -1;     // jumps: the target's instruction index
    int32_t callee = -1;     // calls: the function's index
    int32_t count = 0;       // calls: the arguments; return and exit: the entries left below
    int32_t below = 0;       // calls: the bytes the stack code holds below the arguments
    int32_t pos = 0;         // the byte position of the stack instruction it stands for
    uint8_t dstType = 0xFF;  // the stack type of what dst receives (0xFF: nothing)
    // The stack types of a, b and c as the stack instruction takes them (accesses; a call: its
    // arguments' type when all are one, else 0xFF).
    uint8_t types[3] = {0xFF, 0xFF, 0xFF};
    bool copy = false;   // a move or an access that leaves its source temporary as it is (a dup's copy)
    bool fresh = false;  // a dup's copy of a string: a new record of the same text
    bool label = false;  // a jump, a switch or a handler's landing reaches the code here
    // Calls: the slots from a the call takes (a function value's call: its self and function too).
    int32_t CallSlots() const { return count + (callee == kFunctionValue ? 2 : 0); }
};

// A constant of the code: the stack type it was pushed as (vm::DataType) and its bits.
struct Constant {
    uint8_t type = 0;
    int64_t bits = 0;  // an int32, int64, bool or string index; a double's bits
    bool operator==(const Constant&) const = default;
};

// The tests a Switch answers, in the chain's order: each one's constant (numbers: the integral key;
// texts: the constant's index) and target (an instruction index).
struct SwitchTests {
    bool texts = false;
    std::vector<int64_t> keys;
    std::vector<int32_t> targets;
};

// Where an unwinding resumes in the code: the catch or the finally a try block's hook names. Its
// code starts at instruction `at` with the stack the hook had below its two offsets and the
// exception on top, in slot `slot`; `withOpen` with blocks are open there. `hook` is the hook's
// instruction, `catchAt` and `finallyAt` the offsets it passes.
struct Handler {
    int32_t pos = 0;
    int32_t at = -1;
    int32_t slot = -1;
    int32_t withOpen = 0;
    int32_t hook = -1;
    int32_t catchAt = -1;
    int32_t finallyAt = -1;
};

struct Translation {
    bool ok = false;
    std::string reason;    // why not: the first instruction the form does not handle, or the code's shape
    int32_t failPos = -1;  // its byte position
    std::vector<Insn> code;
    std::vector<Constant> constants;
    std::vector<int32_t> localIds;  // slot i holds the local of variable id localIds[i]
    int32_t tempSlots = 0;          // temporaries, after the locals (with blocks' slots last)
    int32_t withSlots = -1;         // the first with block's slots, or -1 where the code has none
    int32_t withLevels = 0;         // the deepest nesting of with blocks
    std::vector<SwitchTests> switches;
    std::vector<Handler> handlers;  // one per hook and handler it names
    // The deepest the stack code's own stack gets in the code, in the order of its instructions:
    // each instruction that goes deeper than every one before it, with the bytes it holds (with
    // blocks' frames as one instance's) and the index of the next instruction; a call's entry is
    // the bytes below its frame (the arguments and what lies below them), `call` set. The stack
    // code tests its room after every push: a callee's entry finds where it would stop there.
    struct Deepest {
        int32_t bytes = 0;
        int32_t at = 0;
        bool call = false;
    };
    std::vector<Deepest> deepest;
    int32_t SlotCount() const { return int32_t(localIds.size()) + tempSlots; }
    // The slot of variable id `id`'s local, or -1.
    int32_t LocalSlot(int32_t id) const;
};

// Translates the code of `size` bytes run from byte `start`. `localsPrivate`: nothing but the
// code's own reads and writes by name reaches its locals (VMBuffer::m_localsPrivate); otherwise
// the locals must stay in a struct others can see, and the entry is not translated.
Translation Translate(const uint8_t* code, int32_t size, int32_t start, bool localsPrivate);

// A script's code entry (prepared first, for its locals' visibility), or a reason without one.
Translation TranslateScript(CScript* script);
// The same for any code entry whose buffer is prepared.
Translation TranslateCode(CCode* code);

}  // namespace vmreg
