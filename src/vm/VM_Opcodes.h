// The bytecode instruction set, written once. Every consumer (the decoder, the handler dispatch
// table, the disassembly names, the gamepack assembler) expands the X-macro tables below instead
// of keeping its own list, so an opcode cannot be known to one and missing from another.
// Invariants: an instruction is one little-endian 32-bit word, plus the operand bytes of type1
// when opcode bit 0x40 is set; the handler is picked by the opcode's low five bits alone.
// Plain header on purpose: no includes beyond <cstdint>, usable from tools and the player alike.
#pragma once

#include <cstdint>

namespace vm {

// ---- Word layout -------------------------------------------------------------------------------

inline constexpr uint32_t kOpHasOperand = 0x40;  // opcode bit: an operand follows the word
inline constexpr uint32_t kOpBranchForm = 0x20;  // opcode bit: bits 0-22 are a branch offset
inline constexpr uint32_t kOpOneType = 0x80;     // opcode bit (with 0x20 clear): only type1 used
inline constexpr uint32_t kOpSlotMask = 0x1F;    // low five bits choose the handler

inline constexpr uint32_t kBranchOffsetMask = 0x7FFFFF;  // signed 23-bit count of words
inline constexpr int32_t kBranchOffsetMin = -(1 << 22);
inline constexpr int32_t kBranchOffsetMax = (1 << 22) - 1;

constexpr uint32_t WordOpcode(uint32_t word) { return word >> 24; }
constexpr uint32_t WordType1(uint32_t word) { return (word >> 16) & 0xF; }
constexpr uint32_t WordType2(uint32_t word) { return (word >> 20) & 0xF; }
constexpr uint32_t WordImmediate(uint32_t word) { return word & 0xFFFF; }
constexpr int32_t WordSignedImmediate(uint32_t word) { return int16_t(word & 0xFFFF); }

// Offset in words, relative to the branch instruction's own address.
constexpr int32_t WordBranchOffset(uint32_t word) {
    uint32_t raw = word & kBranchOffsetMask;
    return (raw & 0x400000) ? int32_t(raw) - (1 << 23) : int32_t(raw);
}

constexpr uint32_t MakeWord(uint32_t opcode, uint32_t type1, uint32_t type2, uint32_t immediate) {
    return (opcode << 24) | ((type2 & 0xF) << 20) | ((type1 & 0xF) << 16) | (immediate & 0xFFFF);
}

constexpr uint32_t MakeBranchWord(uint32_t opcode, int32_t wordOffset) {
    return (opcode << 24) | (uint32_t(wordOffset) & kBranchOffsetMask);
}

// ---- Data types ----------------------------------------------------------------------------------
// X(Name, code, suffix, stack slot bytes, operand bytes). Operand bytes are those of the loader's
// passes over stored code; the interpreter additionally steps 4 bytes over a type-7 operand, which
// only ever appears in code that a connected debugger sends (see InterpreterOperandSize).
// clang-format off
#define TARVEX_VM_DATA_TYPES(X)            \
    X(Double, 0, ".d", 8, 8)               \
    X(Float, 1, ".f", 4, 4)                \
    X(Int32, 2, ".i", 4, 4)                \
    X(Int64, 3, ".l", 8, 8)                \
    X(Bool, 4, ".b", 4, 4)                 \
    X(Variable, 5, ".v", 16, 4)            \
    X(String, 6, ".s", 8, 4)               \
    X(DebugString, 7, ".ds", 8, 0)         \
    X(None, 8, ".~", 0, 0)                 \
    X(Undefined, 9, ".u", 0, 0)            \
    X(Int16, 15, ".e", 4, 0)
// clang-format on

enum class DataType : uint8_t {
#define TARVEX_X(name, code, suffix, slot, operand) name = code,
    TARVEX_VM_DATA_TYPES(TARVEX_X)
#undef TARVEX_X
};

// Types 10 to 14 have no meaning; they keep the empty suffix and size 0 everywhere.
constexpr bool DataTypeIsDefined(uint32_t type) {
    switch (type) {
#define TARVEX_X(name, code, suffix, slot, operand) \
    case code:                                      \
        return true;
        TARVEX_VM_DATA_TYPES(TARVEX_X)
#undef TARVEX_X
        default:
            return false;
    }
}

constexpr const char* DataTypeSuffix(uint32_t type) {
    switch (type) {
#define TARVEX_X(name, code, suffix, slot, operand) \
    case code:                                      \
        return suffix;
        TARVEX_VM_DATA_TYPES(TARVEX_X)
#undef TARVEX_X
        default:
            return "";
    }
}

constexpr uint32_t StackSlotSize(uint32_t type) {
    switch (type) {
#define TARVEX_X(name, code, suffix, slot, operand) \
    case code:                                      \
        return slot;
        TARVEX_VM_DATA_TYPES(TARVEX_X)
#undef TARVEX_X
        default:
            return 0;
    }
}

// Operand bytes of an instruction whose type1 is `type`: 8, 4 or 0 for types 0 to 6, else 0.
// The load-time passes (renumbering, patching) step over stored code with this.
constexpr uint32_t OperandSize(uint32_t type) {
    switch (type) {
#define TARVEX_X(name, code, suffix, slot, operand) \
    case code:                                      \
        return operand;
        TARVEX_VM_DATA_TYPES(TARVEX_X)
#undef TARVEX_X
        default:
            return 0;
    }
}

constexpr uint32_t InterpreterOperandSize(uint32_t type) {
    return type == uint32_t(DataType::DebugString) ? 4 : OperandSize(type);
}

constexpr uint32_t InstructionSize(uint32_t word) {
    return 4 + ((WordOpcode(word) & kOpHasOperand) ? OperandSize(WordType1(word)) : 0);
}

// ---- Operand shapes ------------------------------------------------------------------------------
// How the fields beyond the opcode are used; the assembler's syntax follows the shape.
enum class OperandShape : uint8_t {
    TwoTypes,          // type1, type2; bits 8-11 select the script-value form (shr: bit 15 unsigned)
    Compare,           // type1, type2; comparison kind in bits 8-11
    TwoTypesInstance,  // popv: type1, type2; the instance in the immediate
    PopVariable,       // pop: type1, type2; instance in the immediate + variable-reference operand
    OneType,           // type1 only; immediate unused
    OneTypeInstance,   // pushv: type1; the instance in the immediate
    PushImmediate,     // push.i: int16 constant in the immediate
    Dup,               // counts in the immediate
    CallValue,         // call of a function value: argument count in the immediate
    Branch,            // signed 23-bit word offset
    PushEnv,           // branch to the block's end; bit 23 selects the struct form
    PopEnv,            // branch back to the block start; types byte 0xF0 is the early-exit form
    PushConstant,      // type1 + an operand of that type (int16 in the immediate for type 15)
    PushVariable,      // push.l / push.g / push.b: variable-reference operand
    CallFunction,      // int32 function-id operand; argument count in the immediate
    Break,             // signed sub-operation in the immediate
};

// ---- Opcodes -------------------------------------------------------------------------------------
// X(Enum, opcode, mnemonic, assembler name, shape, handler, stack effect)
// The mnemonic is the instruction's reported name; the assembler name differs only where two
// mnemonics would otherwise collide with a type suffix ("push.i" vs push of an int32) or with each
// other (both calls are named "call"). Stack effects read bottom..top before -> after.
// clang-format off
#define TARVEX_VM_OPCODES(X)                                                                                   \
    X(PopV, 0x05, "popv", "popv", TwoTypesInstance, DoPop, "value [targets of -9/-10] -> (store)")            \
    X(Conv, 0x07, "conv", "conv", TwoTypes, DoConv, "a:type1 -> a:type2")                                      \
    X(Mul, 0x08, "mul", "mul", TwoTypes, DoMul, "l:type2 r:type1 -> l*r")                                      \
    X(Div, 0x09, "div", "div", TwoTypes, DoDiv, "l r -> l/r")                                                  \
    X(Rem, 0x0A, "rem", "rem", TwoTypes, DoRem, "l r -> integer quotient")                                     \
    X(Mod, 0x0B, "mod", "mod", TwoTypes, DoMod, "l r -> l mod r")                                              \
    X(Add, 0x0C, "add", "add", TwoTypes, DoAdd, "l r -> l+r")                                                  \
    X(Sub, 0x0D, "sub", "sub", TwoTypes, DoSub, "l r -> l-r")                                                  \
    X(And, 0x0E, "and", "and", TwoTypes, DoAnd, "l r -> l&r")                                                  \
    X(Or, 0x0F, "or", "or", TwoTypes, DoOr, "l r -> l|r")                                                      \
    X(Xor, 0x10, "xor", "xor", TwoTypes, DoXor, "l r -> l^r")                                                  \
    X(Neg, 0x11, "neg", "neg", TwoTypes, DoNeg, "a:type1 -> -a")                                               \
    X(Not, 0x12, "not", "not", TwoTypes, DoNot, "a:type1 -> not a")                                            \
    X(Shl, 0x13, "shl", "shl", TwoTypes, DoShl, "l r -> l<<r")                                                 \
    X(Shr, 0x14, "shr", "shr", TwoTypes, DoShr, "l r -> l>>r")                                                 \
    X(Set, 0x15, "set", "set", Compare, DoSet, "l r -> bool")                                                  \
    X(Pop, 0x45, "pop", "pop", PopVariable, DoPop, "type1=5: value [instance] [index] -> ; type1=2: reverse") \
    X(PushV, 0x80, "pushv", "pushv", OneTypeInstance, DoPush, "target(s) -> value")                            \
    X(PushI, 0x84, "push.i", "pushi", PushImmediate, DoPushImmediate, "-> int32")                              \
    X(Dup, 0x86, "dup", "dup", Dup, DoDup, "a.. -> a.. a.. (or exchange of two blocks)")                       \
    X(CallV, 0x99, "call", "callv", CallValue, DoCall, "args.. self fn -> result")                             \
    X(Ret, 0x9C, "ret", "ret", OneType, DoRet, "value -> (caller gets value)")                                 \
    X(Exit, 0x9D, "exit", "exit", OneType, DoExit, "-> (caller gets undefined)")                               \
    X(PopZ, 0x9E, "popz", "popz", OneType, DoPopNull, "a ->")                                                  \
    X(B, 0xB6, "b", "b", Branch, DoBranch, "->")                                                               \
    X(BT, 0xB7, "bt", "bt", Branch, DoBranchTrue, "bool ->")                                                   \
    X(BF, 0xB8, "bf", "bf", Branch, DoBranchFalse, "bool ->")                                                  \
    X(PushEnv, 0xBA, "pushenv", "pushenv", PushEnv, DoPushEnv, "target -> with frame")                         \
    X(PopEnv, 0xBB, "popenv", "popenv", PopEnv, DoPopEnv, "with frame -> (per pass)")                          \
    X(Push, 0xC0, "push", "push", PushConstant, DoPush, "[instance] [index] -> value")                         \
    X(PushLoc, 0xC1, "push.l", "pushl", PushVariable, DoPushLocal, "-> value")                                 \
    X(PushGlb, 0xC2, "push.g", "pushg", PushVariable, DoPushGlobal, "-> value")                                \
    X(PushBltn, 0xC3, "push.b", "pushb", PushVariable, DoPushBuiltin, "-> value")                              \
    X(Call, 0xD9, "call", "call", CallFunction, DoCall, "args.. -> result")                                    \
    X(Break, 0xFF, "break", "break", Break, DoPopNull, "by sub-operation")
// clang-format on

enum class Opcode : uint8_t {
#define TARVEX_X(name, op, mnemonic, asmName, shape, handler, effect) name = op,
    TARVEX_VM_OPCODES(TARVEX_X)
#undef TARVEX_X
};

struct OpcodeInfo {
    uint8_t opcode;
    const char* mnemonic;
    const char* asmName;
    OperandShape shape;
    const char* handler;
    const char* stackEffect;
};

inline constexpr OpcodeInfo kOpcodeTable[] = {
#define TARVEX_X(name, op, mnemonic, asmName, shape, handler, effect) \
    {op, mnemonic, asmName, OperandShape::shape, #handler, effect},
    TARVEX_VM_OPCODES(TARVEX_X)
#undef TARVEX_X
};

constexpr const OpcodeInfo* FindOpcode(uint32_t opcode) {
    for (const OpcodeInfo& info : kOpcodeTable)
        if (info.opcode == opcode) return &info;
    return nullptr;
}

// ---- Comparison kinds (bits 8-11 of set) ---------------------------------------------------------
// X(code, assembler name, meaning). 1-6 compare typed slots, 7-15 script values.
// clang-format off
#define TARVEX_VM_COMPARISONS(X)        \
    X(1, "lt", "less")                  \
    X(2, "le", "less or equal")         \
    X(3, "eq", "equal")                 \
    X(4, "ne", "not equal")             \
    X(5, "ge", "greater or equal")      \
    X(6, "gt", "greater")               \
    X(7, "vlt", "value less")           \
    X(8, "vgt", "value greater")        \
    X(9, "vle", "value less or equal")  \
    X(10, "vge", "value greater or equal") \
    X(11, "in", "in")                   \
    X(12, "veq", "loose equal")         \
    X(13, "vne", "loose not equal")     \
    X(14, "vseq", "strict equal")       \
    X(15, "vsne", "strict not equal")
// clang-format on

// ---- Break sub-operations (signed immediate of opcode 0xFF) --------------------------------------
// X(value, name). Every other value is named "break"; -10 (the null test) is executed but unnamed.
// clang-format off
#define TARVEX_VM_BREAK_OPS(X) \
    X(-1, "chkindex")          \
    X(-2, "pushaf")            \
    X(-3, "popaf")             \
    X(-4, "pushac")            \
    X(-5, "setowner")          \
    X(-6, "isstaticok")        \
    X(-7, "setstatic")         \
    X(-8, "savearef")          \
    X(-9, "restorearef")
// clang-format on

// Reported name of an instruction word, as error texts and the debugger show it.
constexpr const char* InstructionName(uint32_t word) {
    uint32_t opcode = WordOpcode(word);
    if (opcode == uint32_t(Opcode::Break)) {
        switch (WordSignedImmediate(word)) {
#define TARVEX_X(value, name) \
    case value:               \
        return name;
            TARVEX_VM_BREAK_OPS(TARVEX_X)
#undef TARVEX_X
            default:
                return "break";
        }
    }
    const OpcodeInfo* info = FindOpcode(opcode);
    return info ? info->mnemonic : "unknown";
}

// ---- Instance field ------------------------------------------------------------------------------
// X(value, name). Values without a name here (-8, -10 .. -14) are written as numbers.
// clang-format off
#define TARVEX_VM_INSTANCES(X) \
    X(-1, "self")              \
    X(-2, "other")             \
    X(-3, "all")               \
    X(-4, "noone")             \
    X(-5, "global")            \
    X(-6, "builtin")           \
    X(-7, "local")             \
    X(-9, "stacktop")          \
    X(-15, "argument")         \
    X(-16, "static")
// clang-format on

inline constexpr int32_t kInstanceSelf = -1;
inline constexpr int32_t kInstanceGlobal = -5;
inline constexpr int32_t kInstanceBuiltin = -6;
inline constexpr int32_t kInstanceLocal = -7;
inline constexpr int32_t kInstanceIdBase = 100000;  // bit 30 of a variable reference adds this

// ---- Variable-reference operand ------------------------------------------------------------------
inline constexpr uint32_t kVarIdMask = 0x07FFFFFF;             // bits 0-26 after load
inline constexpr uint32_t kVarFlagsMask = 0xF8000000;          // kept when the id is written
inline constexpr uint32_t kVarCreateArray = 1u << 28;          // push: create array; pop: not configurable
inline constexpr uint32_t kVarInstanceInImmediate = 1u << 29;  // else the instance is popped
inline constexpr uint32_t kVarInstanceIsId = 1u << 30;         // add 100000 to the instance
inline constexpr uint32_t kVarNoIndex = 1u << 31;              // else an int32 index is popped

// Before load, the low bits of a variable reference hold the signed byte distance from this
// occurrence's instruction word to the next one's: 28 bits wide from format 15 on, 29 before.
constexpr uint32_t VarChainBits(uint32_t formatVersion) { return formatVersion >= 15 ? 28 : 29; }

constexpr int32_t VarChainDistance(uint32_t operand, uint32_t formatVersion) {
    uint32_t bits = VarChainBits(formatVersion);
    uint32_t raw = operand & ((1u << bits) - 1);
    return (raw & (1u << (bits - 1))) ? int32_t(raw) - int32_t(1u << bits) : int32_t(raw);
}

// ---- Older numbering (format versions below 15) --------------------------------------------------
// New low five bits for each old low five bits; bits 0x20, 0x40 and 0x80 are kept as they are.
// clang-format off
inline constexpr uint8_t kOldOpcodeSlot[32] = {
    0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1F,
};
// clang-format on

// Rewrites one old-format instruction word. Old comparisons were six opcodes; they fold into set
// with the old opcode byte minus 0x10 as the comparison kind in bits 8-15.
constexpr uint32_t RenumberOldWord(uint32_t word) {
    uint32_t oldOpcode = WordOpcode(word);
    uint32_t slot = kOldOpcodeSlot[oldOpcode & kOpSlotMask];
    uint32_t renumbered = (word & ~(uint32_t(kOpSlotMask) << 24)) | (slot << 24);
    if (slot == uint32_t(Opcode::Set))
        renumbered = (renumbered & ~0xFF00u) | (((oldOpcode - 0x10) & 0xFF) << 8);
    return renumbered;
}

// ---- Decoding -----------------------------------------------------------------------------------
// Handler of each of the 32 slots, taken from the opcode table so the two cannot disagree. Slot 31
// (opcode 0xFF) is the pop-null handler, which hands every break word on to DoBreak.
constexpr const char* HandlerNameForSlot(uint32_t slot) {
    for (const OpcodeInfo& info : kOpcodeTable)
        if ((info.opcode & kOpSlotMask) == (slot & kOpSlotMask)) return info.handler;
    return "DoPopNull";
}

struct DecodedInstruction {
    uint32_t word;
    uint8_t opcode;
    uint8_t slot;          // handler slot: opcode & 0x1F
    uint8_t type1;         // topmost value, operand, or conversion source
    uint8_t type2;         // value below it, or conversion destination
    int32_t immediate;     // sign-extended 16 bits (instance, constant, argument count, sub-operation)
    uint32_t selector;     // bits 8-11: comparison kind of set, script-value form of arithmetic
    int32_t branchBytes;   // branch form only: signed offset in bytes from the branch's own address
    uint32_t size;         // 4, plus the operand bytes of type1 when opcode bit 0x40 is set
    const OpcodeInfo* info;  // null for an opcode the table does not know
};

constexpr DecodedInstruction DecodeInstruction(uint32_t word) {
    DecodedInstruction d{};
    d.word = word;
    d.opcode = uint8_t(WordOpcode(word));
    d.slot = uint8_t(d.opcode & kOpSlotMask);
    d.type1 = uint8_t(WordType1(word));
    d.type2 = uint8_t(WordType2(word));
    d.immediate = WordSignedImmediate(word);
    d.selector = (word >> 8) & 0xF;
    d.branchBytes = (d.opcode & kOpBranchForm) ? WordBranchOffset(word) * 4 : 0;
    d.size = InstructionSize(word);
    d.info = FindOpcode(d.opcode);
    return d;
}

// Byte position a branch at `pc` goes to; 0x7FFFFF (-1 word) is the word before the branch.
constexpr int64_t BranchTarget(uint32_t pc, uint32_t word) { return int64_t(pc) + int64_t(WordBranchOffset(word)) * 4; }

// The int32 that push.i (and a type-15 push) puts on the stack: the immediate, sign-extended.
constexpr int32_t PushImmediateValue(uint32_t word) { return WordSignedImmediate(word); }

// True when shr shifts without sign (bit 15 of the immediate).
constexpr bool ShiftIsUnsigned(uint32_t word) { return (word & 0x8000) != 0; }

// A variable-reference operand together with the word that carries it.
struct VariableRef {
    int32_t id;                // bits 0-26 (valid after load)
    bool createArray;          // bit 28
    bool instanceInImmediate;  // bit 29; else the instance is popped as an int32 slot
    bool instanceIsId;         // bit 30: 100000 is added to the instance
    bool noIndex;              // bit 31; else an int32 array index is popped before the instance
    int32_t instance;          // the instance named by the word, with bit 30 applied (immediate form only)

    // Stack values the access consumes besides the value itself. push also pops an index when
    // bits 31 and 28 are both set; pop reads one only when bit 31 is clear.
    constexpr bool PopsIndex(bool isPush) const { return !noIndex || (isPush && createArray); }
    constexpr bool PopsInstance() const { return !instanceInImmediate; }
};

constexpr VariableRef DecodeVariableRef(uint32_t word, uint32_t operand) {
    VariableRef r{};
    r.id = int32_t(operand & kVarIdMask);
    r.createArray = (operand & kVarCreateArray) != 0;
    r.instanceInImmediate = (operand & kVarInstanceInImmediate) != 0;
    r.instanceIsId = (operand & kVarInstanceIsId) != 0;
    r.noIndex = (operand & kVarNoIndex) != 0;
    r.instance = WordSignedImmediate(word) + (r.instanceIsId ? kInstanceIdBase : 0);
    return r;
}

// Rewrites a whole block of older-format code in place, stepping over operands as the loader
// does. A trailing operand that would run past the block stops the walk: the rest is not code.
inline void RenumberOldCode(uint8_t* code, uint32_t size) {
    uint32_t pc = 0;
    while (pc + 4 <= size) {
        uint32_t word = uint32_t(code[pc]) | uint32_t(code[pc + 1]) << 8 | uint32_t(code[pc + 2]) << 16 |
                        uint32_t(code[pc + 3]) << 24;
        uint32_t next = pc + InstructionSize(word);
        word = RenumberOldWord(word);
        code[pc] = uint8_t(word);
        code[pc + 1] = uint8_t(word >> 8);
        code[pc + 2] = uint8_t(word >> 16);
        code[pc + 3] = uint8_t(word >> 24);
        if (next > size) break;
        pc = next;
    }
}

}  // namespace vm
