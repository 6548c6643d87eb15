/*
 * Translates assembly text into instruction words and lists, for each variable and function, the
 * byte positions of the operand words that refer to it. Assemble makes one AssemblerRun; its Line
 * takes off a label and splits the rest, and Instruction picks the encoding from the operand shape
 * in the opcode table. Branch words are emitted without an offset and patched after the last line,
 * because a label may stand further down. A bad line adds an error and the run goes on, so one
 * call can report several lines.
 */
#include "gamepack/Assembler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <utility>

#include "gamepack/Error.h"
#include "gamepack/Text.h"
#include "vm/VM_Opcodes.h"

namespace gamepack {
namespace {

// The macro list expands to one comparison per known instance name. An empty result, unlike a
// reserved number, cannot be confused with an instance value, so callers can go on to try the text
// as a number.
std::optional<int32_t> NamedInstance(std::string_view name) {
#define TARVEX_X(value, text) \
    if (name == text) return value;
    TARVEX_VM_INSTANCES(TARVEX_X)
#undef TARVEX_X
    return std::nullopt;
}

// A plain instance (pushv, popv): a name or a number that fits the 16-bit field.
int32_t ParseInstance(const Token& token) {
    if (auto named = NamedInstance(token.text)) return *named;
    return int32_t(ParseInt(token, INT16_MIN, INT16_MAX, "an instance"));
}

// A parsed variable operand. The kind is the full instance value under which the use is recorded,
// while the immediate is only what fits the instruction: for 100005.x the kind is 100005 and the
// immediate 5.
struct VariableRef {
    std::string name;
    int32_t kind;
    uint32_t immediate;  // the instruction's 16-bit instance field
    uint32_t operand;    // flag bits of the reference word; the low bits stay 0 for the chain
};

// [instance.]name[[]][*] — see README for the instance forms.
VariableRef ParseVariable(const Token& token, int32_t defaultInstance) {
    if (token.quoted) Fail("expected a variable, found a string");
    std::string_view s = token.text;
    // Starts as a plain name without an index whose instance sits in the instruction word; the
    // suffixes and the prefix below change these bits.
    uint32_t flags = vm::kVarNoIndex | vm::kVarInstanceInImmediate;
    // Takes the suffixes off the end in either order, each at most once, since its flag shows that
    // it was seen. 'a[]*' loses '*', then '[]', and leaves 'a'. In 'a**' the second '*' stays in
    // the name and meets the identifier check below.
    for (bool more = true; more;) {
        more = false;
        if (s.size() >= 1 && s.back() == '*' && !(flags & vm::kVarCreateArray)) {
            flags |= vm::kVarCreateArray;
            s.remove_suffix(1);
            more = true;
        } else if (s.size() >= 2 && s.substr(s.size() - 2) == "[]" && (flags & vm::kVarNoIndex)) {
            flags &= ~vm::kVarNoIndex;
            s.remove_suffix(2);
            more = true;
        }
    }
    VariableRef ref{{}, defaultInstance, uint32_t(defaultInstance) & 0xFFFF, flags};
    // Only the first dot separates the instance from the name; a further dot stays in the name.
    // Without a dot the caller's default instance holds.
    size_t dot = s.find('.');
    std::string_view name = s;
    if (dot != std::string_view::npos) {
        std::string_view prefix = s.substr(0, dot);
        name = s.substr(dot + 1);
        if (prefix == "stack") {
            // The instance comes off the stack; the field keeps self's value so that the
            // recorded kind says "a variable of some instance".
            ref.operand &= ~vm::kVarInstanceInImmediate;
            ref.kind = vm::kInstanceSelf;
            ref.immediate = uint32_t(vm::kInstanceSelf) & 0xFFFF;
        } else if (auto named = NamedInstance(prefix)) {
            ref.kind = *named;
            ref.immediate = uint32_t(*named) & 0xFFFF;
        } else {
            Token number{std::string(prefix), false};
            // Numbers up to 32767 go into the field as they are. From 100000 on the base is
            // subtracted and the id flag set, so the largest id is 132767. What lies between has
            // no encoding and is refused.
            int64_t value = ParseInt(number, INT16_MIN, vm::kInstanceIdBase + INT16_MAX, "an instance");
            if (value > INT16_MAX && value < vm::kInstanceIdBase)
                Fail("instance " + number.text +
                     " fits neither the 16-bit field nor the id form (100000 and up)");
            ref.kind = int32_t(value);
            if (value >= vm::kInstanceIdBase) {
                ref.operand |= vm::kVarInstanceIsId;
                value -= vm::kInstanceIdBase;
            }
            ref.immediate = uint32_t(value) & 0xFFFF;
        }
    }
    if (!IsIdentifier(name)) Fail("bad variable name '" + std::string(name) + "'");
    ref.name = name;
    return ref;
}

// The result points into the opcode table, and null means that no entry has this name.
const vm::OpcodeInfo* FindMnemonic(std::string_view name) {
    for (const vm::OpcodeInfo& info : vm::kOpcodeTable)
        if (name == info.asmName) return &info;
    return nullptr;
}

// Returns the type code whose suffix matches; the caller has already cut the dot off, so the
// table's dot is skipped as well. The test for an empty entry must come first, because substr(1)
// of an empty view throws.
std::optional<uint32_t> FindType(std::string_view suffix) {
    for (uint32_t type = 0; type < 16; ++type) {
        std::string_view known = vm::DataTypeSuffix(type);  // ".d", or "" for the unused codes
        if (!known.empty() && suffix == known.substr(1)) return type;
    }
    return std::nullopt;
}

// The state of a single assembly. Run moves the result out and does not reset the labels, branches
// or index maps, so each source needs a new object. The string table belongs to the caller, and
// texts interned here are not taken back when the assembly fails.
class AssemblerRun {
public:
    explicit AssemblerRun(StringTable& strings) : m_strings(strings) {}

    Assembly Run(std::string_view source, int firstLine) {
        int line = firstLine;
        size_t start = 0;
        // The comparison includes the end so that text after the last newline, even an empty one,
        // counts as a line. For "a\n" the starts are 0 and 2, and the next start, 3, ends the
        // loop.
        while (start <= source.size()) {
            size_t end = source.find('\n', start);
            if (end == std::string_view::npos) end = source.size();
            m_line = line;
            // A line can fail after it has emitted something: a push writes its instruction word
            // before its constant is parsed, and .word emits value by value. The catch cuts the
            // code back to this point.
            size_t lineStart = m_result.code.size();
            try {
                Line(source.substr(start, end - start));
            } catch (const Error& error) {
                AddError(line, error.what());
                m_result.code.resize(lineStart);  // later labels keep their true positions
            }
            ++line;
            start = end + 1;
        }
        // Has to wait until every line is read, since only then are all the labels known.
        ResolveBranches();
        // Label errors are only known at the end; report everything in line order.
        std::stable_sort(m_errors.begin(), m_errors.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The sort compares line numbers only and is stable, so errors of one line stay in the
        // order in which they were found.
        for (const auto& [errorLine, message] : m_errors)
            m_result.errors.push_back("line " + std::to_string(errorLine) + ": " + message);
        return std::move(m_result);
    }

private:
    // A branch word waiting for its offset. The position is in bytes, and the line is kept because
    // an undefined label is noticed only after the line has been left.
    struct BranchFixup {
        uint32_t at;
        std::string label;
        int line;
    };

    void AddError(int line, const std::string& message) { m_errors.emplace_back(line, message); }

    // The byte position of the next word to be emitted. Whether it is read before or after an
    // Emit32 decides which word a label, fixup or use refers to.
    uint32_t Here() const { return uint32_t(m_result.code.size()); }

    // Writes the lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    // ResolveBranches reads words back in the same order.
    void Emit32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) m_result.code.push_back(uint8_t(value >> shift));
    }

    // The low half goes first, which makes the eight bytes little-endian as a whole.
    void Emit64(uint64_t value) {
        Emit32(uint32_t(value));
        Emit32(uint32_t(value >> 32));
    }

    void Line(std::string_view text) {
        std::vector<Token> tokens = Tokenize(text, ';');
        // A label may stand alone or in front of an instruction. A single ':' is too short to be
        // one and is treated as a mnemonic.
        if (!tokens.empty() && !tokens[0].quoted && tokens[0].text.size() > 1 &&
            tokens[0].text.back() == ':') {
            std::string label = tokens[0].text.substr(0, tokens[0].text.size() - 1);
            // The word 'break' is reserved because the PopEnv shape takes it in place of a label,
            // so a label of that name could not be reached from there.
            if (!IsIdentifier(label) || label == "break") Fail("bad label name '" + label + "'");
            // The label gets the position of whatever is emitted next. It stays defined when the
            // rest of its line fails, so branches to it do not add errors of their own. A second
            // definition leaves the first in place.
            if (!m_labels.emplace(label, Here()).second) Fail("label '" + label + "' defined twice");
            tokens.erase(tokens.begin());
        }
        if (tokens.empty()) return;
        if (tokens[0].quoted) Fail("expected an instruction, found a string");
        std::vector<Token> operands(tokens.begin() + 1, tokens.end());
        if (tokens[0].text == ".word") {
            if (operands.empty()) Fail(".word needs at least one value");
            // Raw words bypass the opcode table: nothing in them is recorded as a variable or
            // function use or patched as a branch.
            for (const Token& operand : operands) Emit32(uint32_t(ParseBits(operand, 32, "a 32-bit word")));
            return;
        }
        Instruction(tokens[0].text, operands);
    }

    void Instruction(const std::string& mnemonic, const std::vector<Token>& operands) {
        std::vector<std::string_view> parts;
        std::string_view rest = mnemonic;
        // Splits at the dots, so 'pop.v.i' gives 'pop', 'v' and 'i'. The parts are views into the
        // mnemonic, not copies. A trailing dot leaves an empty last part, which FindType does not
        // match.
        for (size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
            parts.push_back(rest.substr(0, dot));
        parts.push_back(rest);

        const vm::OpcodeInfo* info = FindMnemonic(parts[0]);
        if (!info) Fail("unknown mnemonic '" + mnemonic + "'");
        std::vector<uint32_t> types;
        for (size_t i = 1; i < parts.size(); ++i) {
            auto type = FindType(parts[i]);
            if (!type) Fail("unknown type suffix '." + std::string(parts[i]) + "' in '" + mnemonic + "'");
            types.push_back(*type);
        }
        // Kept for ExpectOperands and PushConstant. The pointer refers to the vector of the
        // calling Line and is valid only during this call.
        m_mnemonic = mnemonic;
        m_operands = &operands;

        using Shape = vm::OperandShape;
        Shape shape = info->shape;
        // A branch word has its offset in the bits where other instructions keep their type codes,
        // so a suffix would have no place there.
        bool branchLike = shape == Shape::Branch || shape == Shape::PushEnv || shape == Shape::PopEnv;
        bool twoTypes = shape == Shape::TwoTypes || shape == Shape::Compare ||
                        shape == Shape::TwoTypesInstance || shape == Shape::PopVariable;
        if (branchLike && !types.empty())
            Fail(mnemonic + ": " + std::string(parts[0]) + " takes no type suffix");
        if (twoTypes && types.size() != 2)
            Fail(mnemonic + ": " + std::string(parts[0]) + " takes two type suffixes");
        if (!branchLike && !twoTypes && (types.empty() || types.size() > 2))
            Fail(mnemonic + ": " + std::string(parts[0]) +
                 " takes one type suffix (and optionally a second)");
        // A suffix left out is encoded as type code 0.
        uint32_t type1 = types.size() > 0 ? types[0] : 0;
        uint32_t type2 = types.size() > 1 ? types[1] : 0;
        uint32_t opcode = info->opcode;

        switch (shape) {
            case Shape::TwoTypes: {
                // Bit 15 marks the unsigned shift and bits 8 to 11 hold the selector, in whichever
                // order the operands come. 'unsigned 2' gives 0x8000 | 0x0200 = 0x8200. With no
                // operands the field is 0. A repeated 'unsigned' is parsed as the selector and
                // fails there.
                uint32_t immediate = 0;
                bool haveSelector = false;
                for (const Token& operand : operands) {
                    if (opcode == uint32_t(vm::Opcode::Shr) && operand.text == "unsigned" &&
                        !operand.quoted && !(immediate & 0x8000)) {
                        immediate |= 0x8000;
                    } else if (!haveSelector) {
                        immediate |= uint32_t(ParseInt(operand, 0, 15, "a form selector (0-15)")) << 8;
                        haveSelector = true;
                    } else {
                        Fail(mnemonic + ": unexpected operand '" + operand.text + "'");
                    }
                }
                Emit32(vm::MakeWord(opcode, type1, type2, immediate));
                break;
            }
            case Shape::Compare: {
                ExpectOperands(1, "a comparison kind");
                // The kind shares the selector's place in bits 8 to 11: kind 3 gives 0x0300.
                Emit32(vm::MakeWord(opcode, type1, type2, ParseComparison(operands[0]) << 8));
                break;
            }
            case Shape::TwoTypesInstance:
                ExpectOperands(1, "an instance");
                Emit32(vm::MakeWord(opcode, type1, type2, uint32_t(ParseInstance(operands[0]))));
                break;
            case Shape::PopVariable:
                // With this first type the instruction names no variable and is a single word. Its
                // two signed counts are packed as bytes, the first one low: -1 and 2 give 0xFF |
                // 0x0200 = 0x02FF.
                if (type1 == uint32_t(vm::DataType::Int16)) {
                    ExpectOperands(2, "two signed word counts (the swap form)");
                    uint32_t n = uint32_t(ParseInt(operands[0], INT8_MIN, INT8_MAX, "a word count")) & 0xFF;
                    uint32_t m = uint32_t(ParseInt(operands[1], INT8_MIN, INT8_MAX, "a word count")) & 0xFF;
                    Emit32(vm::MakeWord(opcode, type1, type2, n | (m << 8)));
                } else if (type1 == uint32_t(vm::DataType::Variable) ||
                           type1 == uint32_t(vm::DataType::Int32)) {
                    ExpectOperands(1, "a variable");
                    EmitVariable(opcode, type1, type2, ParseVariable(operands[0], vm::kInstanceSelf));
                } else {
                    Fail(mnemonic + ": pop's first type is .v or .i (or .e for the swap form)");
                }
                break;
            case Shape::OneType:
                ExpectOperands(0, "nothing");
                Emit32(vm::MakeWord(opcode, type1, type2, 0));
                break;
            case Shape::OneTypeInstance:
                ExpectOperands(1, "an instance");
                Emit32(vm::MakeWord(opcode, type1, type2, uint32_t(ParseInstance(operands[0]))));
                break;
            case Shape::PushImmediate:
                ExpectOperands(1, "a 16-bit constant");
                Emit32(vm::MakeWord(opcode, type1, type2,
                                    uint32_t(ParseBits(operands[0], 16, "a 16-bit constant"))));
                break;
            case Shape::Dup:
                // The swap form sets bit 15 and puts the first count in bits 0 to 10 and the
                // second in bits 11 to 14: 3 and 2 give 0x8000 | 0x0003 | 0x1000 = 0x9003. The
                // plain form stops at 0x7FFF so that it cannot set bit 15.
                if (!operands.empty() && operands[0].text == "swap" && !operands[0].quoted) {
                    ExpectOperands(3, "swap, the top block's slots and the lower block's slots");
                    uint32_t a = uint32_t(ParseInt(operands[1], 0, 0x7FF, "a slot count (0-2047)"));
                    uint32_t b = uint32_t(ParseInt(operands[2], 0, 15, "a slot count (0-15)"));
                    Emit32(vm::MakeWord(opcode, type1, type2, 0x8000 | a | (b << 11)));
                } else {
                    ExpectOperands(1, "a count field");
                    uint32_t count = uint32_t(ParseInt(operands[0], 0, 0x7FFF, "a count field (0-32767)"));
                    Emit32(vm::MakeWord(opcode, type1, type2, count));
                }
                break;
            case Shape::CallValue:
                ExpectOperands(1, "an argument count");
                Emit32(vm::MakeWord(opcode, type1, type2,
                                    uint32_t(ParseInt(operands[0], 0, 0xFFFF, "an argument count"))));
                break;
            case Shape::Branch:
                ExpectOperands(1, "a label");
                EmitBranch(opcode, operands[0], 0);
                break;
            case Shape::PushEnv:
                // The struct mark is bit 23, just above the offset. A reach of 4194304 words
                // either way needs bits 0 to 22, so the later patch leaves the mark alone.
                if (operands.size() == 2 && operands[1].text == "struct" && !operands[1].quoted) {
                    EmitBranch(opcode, operands[0], 1u << 23);
                } else {
                    ExpectOperands(1, "a label (and optionally 'struct')");
                    EmitBranch(opcode, operands[0], 0);
                }
                break;
            case Shape::PopEnv:
                ExpectOperands(1, "a label or 'break'");
                if (operands[0].text == "break" && !operands[0].quoted)
                    Emit32(vm::MakeWord(opcode, 0, 0xF, 0));  // types byte 0xF0: leave the block early
                else
                    EmitBranch(opcode, operands[0], 0);
                break;
            case Shape::PushConstant:
                PushConstant(opcode, type1, type2);
                break;
            case Shape::PushVariable: {
                if (type1 != uint32_t(vm::DataType::Variable))
                    Fail(mnemonic + ": " + std::string(parts[0]) + " takes .v");
                ExpectOperands(1, "a variable");
                // The default for a name without a prefix depends on the opcode, while push and
                // pop with a variable operand default to self. A written prefix overrides it.
                int32_t instance = opcode == uint32_t(vm::Opcode::PushLoc)   ? vm::kInstanceLocal
                                   : opcode == uint32_t(vm::Opcode::PushGlb) ? vm::kInstanceGlobal
                                                                             : vm::kInstanceBuiltin;
                EmitVariable(opcode, type1, type2, ParseVariable(operands[0], instance));
                break;
            }
            case Shape::CallFunction: {
                if (type1 != uint32_t(vm::DataType::Int32))
                    Fail(mnemonic + ": call takes .i (a function id operand)");
                ExpectOperands(2, "a function name and an argument count");
                // Unquoted: an identifier or a runtime name such as @@Global@@; quoted: any text.
                if (operands[0].quoted ? operands[0].text.empty() : !IsFunctionName(operands[0].text))
                    Fail("bad function name '" + operands[0].text + "'");
                uint32_t argc = uint32_t(ParseInt(operands[1], 0, 0xFFFF, "an argument count"));
                Emit32(vm::MakeWord(opcode, type1, type2, argc));
                // Runs after the call word, so the recorded position is that of the operand word.
                // The operand itself stays 0; the use list in the result tells where each
                // function's operands are.
                RecordFunction(operands[0].text, Here());
                Emit32(0);
                break;
            }
            case Shape::Break: {
                if (operands.size() > 1) Fail(mnemonic + ": expected at most one sub-operation");
                // Without an operand the sub-operation is 0.
                uint32_t subop = 0;
                if (!operands.empty()) subop = ParseBreakOp(operands[0]);
                Emit32(vm::MakeWord(opcode, type1, type2, subop));
                break;
            }
        }
    }

    // Must run before operands are indexed, as it is the only check of their number in most
    // shapes. It reads the operands that Instruction stored.
    void ExpectOperands(size_t count, const char* what) {
        if (m_operands->size() != count)
            Fail(m_mnemonic + ": expected " + what + ", found " + std::to_string(m_operands->size()) +
                 " operand(s)");
    }

    // Tries the names first, then a number from 1 to 15. Quoted text never matches a name, and 0
    // is refused.
    static uint32_t ParseComparison(const Token& token) {
#define TARVEX_X(code, name, meaning) \
    if (!token.quoted && token.text == name) return code;
        TARVEX_VM_COMPARISONS(TARVEX_X)
#undef TARVEX_X
        return uint32_t(
            ParseInt(token, 1, 15, "a comparison kind (lt le eq ne ge gt, vlt ... vsne, or 1-15)"));
    }

    // Names give their value cut to 16 bits, which also brings a negative one into the field.
    // Other text is parsed as a raw 16-bit number, so a sub-operation without a name can still be
    // written.
    static uint32_t ParseBreakOp(const Token& token) {
#define TARVEX_X(value, name) \
    if (!token.quoted && token.text == name) return uint32_t(value) & 0xFFFF;
        TARVEX_VM_BREAK_OPS(TARVEX_X)
#undef TARVEX_X
        return uint32_t(ParseBits(token, 16, "a break sub-operation"));
    }

    void PushConstant(uint32_t opcode, uint32_t type1, uint32_t type2) {
        using T = vm::DataType;
        const std::vector<Token>& operands = *m_operands;
        // The types handled here are complete after this switch: they have no constant, hold it in
        // the instruction's 16-bit field, or name a variable.
        switch (T(type1)) {
            case T::None:
            case T::Undefined:
                ExpectOperands(0, "nothing");
                Emit32(vm::MakeWord(opcode, type1, type2, 0));
                return;
            case T::Int16:
                ExpectOperands(1, "a 16-bit constant");
                Emit32(vm::MakeWord(opcode, type1, type2,
                                    uint32_t(ParseBits(operands[0], 16, "a 16-bit constant"))));
                return;
            case T::Variable:
                ExpectOperands(1, "a variable");
                EmitVariable(opcode, type1, type2, ParseVariable(operands[0], vm::kInstanceSelf));
                return;
            default:
                break;
        }
        ExpectOperands(1, "a constant");
        const Token& value = operands[0];
        // The other types carry the constant in one or two words behind the instruction word. That
        // word is already out when a bad constant fails, and Run then removes it.
        Emit32(vm::MakeWord(opcode, type1, type2, 0));
        switch (T(type1)) {
            case T::Double: {
                double d = ParseDouble(value);
                uint64_t bits;
                // Copies the bit pattern instead of converting the number: 1.0 is
                // 0x3FF0000000000000, emitted as the words 0 and 0x3FF00000.
                std::memcpy(&bits, &d, 8);
                Emit64(bits);
                break;
            }
            case T::Float: {
                // Parsed as a double and then narrowed, so digits beyond float precision are
                // rounded away.
                float f = float(ParseDouble(value));
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                Emit32(bits);
                break;
            }
            case T::Int32:
                Emit32(uint32_t(ParseBits(value, 32, "an int32")));
                break;
            case T::Int64:
                Emit64(ParseBits(value, 64, "an int64"));
                break;
            case T::Bool:
                if (!value.quoted && (value.text == "true" || value.text == "1"))
                    Emit32(1);
                else if (!value.quoted && (value.text == "false" || value.text == "0"))
                    Emit32(0);
                else
                    Fail("expected true or false, found '" + value.text + "'");
                break;
            case T::String:
                if (!value.quoted) Fail("expected a quoted string, found '" + value.text + "'");
                // The operand is the number the caller's string table returns for the text, so the
                // code only makes sense together with that table.
                Emit32(m_strings.Intern(value.text));
                break;
            case T::DebugString:
                // Taken as a plain number; unlike a string constant, nothing is added to the
                // string table.
                Emit32(uint32_t(ParseInt(value, 0, UINT32_MAX, "a debugger string index")));
                break;
            default:
                Fail("push of this type is not supported");
        }
    }

    void EmitVariable(uint32_t opcode, uint32_t type1, uint32_t type2, const VariableRef& ref) {
        Emit32(vm::MakeWord(opcode, type1, type2, ref.immediate));
        // Stands between the two emits on purpose: the use list must hold the position of the
        // reference word, not of the instruction word before it.
        RecordVariable(ref, Here());
        Emit32(ref.operand);
    }

    void EmitBranch(uint32_t opcode, const Token& label, uint32_t extraBits) {
        if (label.quoted || !IsIdentifier(label.text)) Fail("bad label name '" + label.text + "'");
        // Recorded before the word is emitted, so the position is that of the branch word itself,
        // from which the distance is later counted. The low bits stay 0 for ResolveBranches to
        // fill.
        m_branches.push_back(BranchFixup{Here(), label.text, m_line});
        Emit32((opcode << 24) | extraBits);
    }

    void RecordVariable(const VariableRef& ref, uint32_t position) {
        // The same name under two instances, such as self.x and global.x, gets two entries. The
        // map stores an index into the result's list rather than a pointer, because the list may
        // move as it grows. Entries stand in the order of first use.
        auto key = std::make_pair(ref.name, ref.kind);
        auto it = m_variableIndex.find(key);
        if (it == m_variableIndex.end()) {
            it = m_variableIndex.emplace(key, m_result.variables.size()).first;
            m_result.variables.push_back(VariableUse{ref.name, ref.kind, {}});
        }
        m_result.variables[it->second].operands.push_back(position);
    }

    void RecordFunction(const std::string& name, uint32_t position) {
        // Functions have no instance, so the name alone is the key and all calls of one function
        // share an entry.
        auto it = m_functionIndex.find(name);
        if (it == m_functionIndex.end()) {
            it = m_functionIndex.emplace(name, m_result.functions.size()).first;
            m_result.functions.push_back(FunctionUse{name, {}});
        }
        m_result.functions[it->second].operands.push_back(position);
    }

    void ResolveBranches() {
        for (const BranchFixup& fixup : m_branches) {
            auto it = m_labels.find(fixup.label);
            if (it == m_labels.end()) {
                AddError(fixup.line, "undefined label '" + fixup.label + "'");
                continue;
            }
            // Counted in words from the branch word itself: a branch at byte 8 to a label at 20
            // gives 3, and one at 12 back to 4 gives -2. The division is exact because code is
            // emitted only in whole words.
            int64_t words = (int64_t(it->second) - int64_t(fixup.at)) / 4;
            if (words < vm::kBranchOffsetMin || words > vm::kBranchOffsetMax) {
                AddError(fixup.line, "branch to '" + fixup.label + "' is out of range (" +
                                         std::to_string(words) + " words; the limit is +-4194304)");
                continue;
            }
            // Reads the word back, adds the masked offset and stores it again. Or-ing is enough
            // because EmitBranch left the offset bits 0, and it keeps the opcode and the struct
            // mark. The mask stops the sign bits of a backward branch from overwriting them.
            uint32_t word = 0;
            for (int i = 0; i < 4; ++i) word |= uint32_t(m_result.code[fixup.at + i]) << (8 * i);
            word |= uint32_t(words) & vm::kBranchOffsetMask;
            for (int i = 0; i < 4; ++i) m_result.code[fixup.at + i] = uint8_t(word >> (8 * i));
        }
    }

    StringTable& m_strings;
    Assembly m_result;
    // Pairs of line number and message, turned into text only after sorting.
    std::vector<std::pair<int, std::string>> m_errors;
    int m_line = 0;
    std::string m_mnemonic;
    const std::vector<Token>* m_operands = nullptr;
    // Label name to byte position in the code. The code size itself is a valid position, for a
    // label after the last instruction.
    std::map<std::string, uint32_t> m_labels;
    std::vector<BranchFixup> m_branches;
    std::map<std::pair<std::string, int32_t>, size_t> m_variableIndex;
    std::map<std::string, size_t> m_functionIndex;
};

}  // namespace

// Faults in the text come back in the result's error list, not as exceptions, so the caller has to
// check Ok(). The first source line is reported as firstLine, which lets a block inside a larger
// text show that text's line numbers. After a failure only the errors are left.
Assembly Assemble(std::string_view source, StringTable& strings, int firstLine) {
    AssemblerRun run(strings);
    Assembly result = run.Run(source, firstLine);
    if (!result.Ok()) {
        // Half-assembled code must not be mistaken for usable code.
        result.code.clear();
        result.variables.clear();
        result.functions.clear();
    }
    return result;
}

}  // namespace gamepack
