/*
 * Assembles a shader given as text instructions and binding lists into a DXBC container.
 * AssembleDxbc builds four chunks, lays them out behind a header and an offset table, and fills in
 * the checksum last because it covers nearly everything else. ProgramChunk runs one
 * InstructionParser per instruction; these append to one common word list and raise one common
 * count of temporary registers. That count is needed by a declaration standing ahead of the
 * instructions, so the instructions are parsed first and joined on afterwards. The other chunks
 * reserve zeroed records and patch them once the offsets of their strings are known.
 */
#include "gamepack/Dxbc.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "gamepack/Error.h"
#include "platform/Checksum.h"

namespace gamepack {

namespace {

// Writes the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11. The
// caller provides four writable bytes.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// ---- token writing ----

struct Words {
    // Shader tokens in output order; lengths and positions here count 32-bit words, not bytes.
    std::vector<uint32_t> w;
    void Add(uint32_t v) { w.push_back(v); }
};

// The values are the register type field of an operand token, which starts at bit 12.
enum OperandType : uint32_t {
    kTemp = 0,
    kInput = 1,
    kOutput = 2,
    kImmediate32 = 4,
    kSamplerReg = 6,
    kResourceReg = 7,
    kConstantBufferReg = 8,
};

// The name is stored without _sat, _z or _nz, which Parse strips first. In the text and in the
// output, destinations come before sources.
struct Opcode {
    const char* name;
    uint32_t code;
    int dst;   // destination operands
    int src;   // source operands
};

// The instruction subset: arithmetic, dot products, sampling, discard and flow control.
constexpr Opcode kOpcodes[] = {
    {"add", 0, 1, 2},      {"and", 1, 1, 2},     {"break", 2, 0, 0},     {"breakc", 3, 0, 1},   {"continue", 7, 0, 0},
    {"discard", 13, 0, 1}, {"div", 14, 1, 2},    {"dp2", 15, 1, 2},      {"dp3", 16, 1, 2},     {"dp4", 17, 1, 2},
    {"else", 18, 0, 0},    {"endif", 21, 0, 0},  {"endloop", 22, 0, 0},  {"eq", 24, 1, 2},      {"exp", 25, 1, 1},
    {"frc", 26, 1, 1},     {"ftoi", 27, 1, 1},   {"ge", 29, 1, 2},       {"iadd", 30, 1, 2},    {"if", 31, 0, 1},
    {"ieq", 32, 1, 2},     {"ige", 33, 1, 2},    {"ilt", 34, 1, 2},      {"itof", 43, 1, 1},    {"log", 47, 1, 1},
    {"loop", 48, 0, 0},    {"lt", 49, 1, 2},     {"mad", 50, 1, 3},      {"min", 51, 1, 2},     {"max", 52, 1, 2},
    {"mov", 54, 1, 1},     {"movc", 55, 1, 3},   {"mul", 56, 1, 2},      {"ne", 57, 1, 2},      {"not", 59, 1, 1},
    {"or", 60, 1, 2},      {"ret", 62, 0, 0},    {"round_ne", 64, 1, 1}, {"round_ni", 65, 1, 1}, {"rsq", 68, 1, 1},
    {"sample", 69, 1, 3},  {"sample_l", 72, 1, 4}, {"sqrt", 75, 1, 1},   {"utof", 86, 1, 1},    {"xor", 87, 1, 2},
};

// Opcodes whose "_z" / "_nz" suffix picks the test.
bool TakesTest(uint32_t code) { return code == 3 || code == 13 || code == 31; }

// Parses one instruction, written as a name and comma-separated operands, and appends its tokens
// to `out`. m_at is the only cursor and moves forward only. Output and register count are
// references owned by the caller, so they carry over from one instruction to the next. On an
// Error, words already appended stay there, so the caller has to give up the whole program.
class InstructionParser {
public:
    InstructionParser(std::string_view text, Words& out, uint32_t& temps) : m_s(text), m_out(out), m_temps(temps) {}

    // Strips the suffixes, finds the opcode, writes its token and then the operands. For
    // "discard_nz r0.x" the token is 13 | 1 << 18 = 0x4000D; the operand adds two words, so the
    // length is 3 and the final token is 0x0304000D.
    void Parse() {
        std::string name = Word();
        if (name.empty()) Fail("expected an instruction");
        bool saturate = false;
        int test = -1;
        // _sat is the outermost suffix, so it must go before a test suffix can be seen at the end
        // of the name.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "_sat") == 0) {
            saturate = true;
            name.resize(name.size() - 4);
        }
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "_nz") == 0) {
            test = 1;
            name.resize(name.size() - 3);
        } else if (name.size() > 2 && name.compare(name.size() - 2, 2, "_z") == 0 && name != "round_z") {
            // The condition leaves 'round_z' whole, since its ending is a rounding mode and not a
            // test.
            test = 0;
            name.resize(name.size() - 2);
        }
        const Opcode* op = nullptr;
        for (const Opcode& o : kOpcodes)
            if (name == o.name) op = &o;
        if (!op) Fail("unknown instruction '" + name + "'");
        // Refuses both mismatches: 'if' without a suffix and 'add_z' with one.
        if (TakesTest(op->code) != (test >= 0)) Fail(TakesTest(op->code) ? "'" + name + "' needs _z or _nz" : "'" + name + "' takes no test");
        // Saturation clamps the written result, so an instruction without a destination has
        // nothing to clamp.
        if (saturate && op->dst == 0) Fail("'" + name + "' cannot saturate");
        // The length is known only after the operands, so the token's place is kept and patched
        // below.
        size_t head = m_out.w.size();
        // Bit 13 asks for saturation; bit 18 is set for _nz and stays clear for _z.
        uint32_t token = op->code | (saturate ? 1u << 13 : 0) | (test == 1 ? 1u << 18 : 0);
        m_out.Add(token);
        for (int i = 0; i < op->dst + op->src; ++i) {
            if (i) Expect(',');
            Operand(i < op->dst);
        }
        Skip();
        // Also catches surplus operands: "add r0, r1, r2, r3" stops here at ", r3".
        if (m_at != m_s.size()) Fail("unexpected '" + std::string(m_s.substr(m_at)) + "'");
        uint32_t length = uint32_t(m_out.w.size() - head);
        // The length counts the instruction token itself. "mov r0, r1" takes 1 + 2 + 2 words,
        // which gives 0x05000036.
        m_out.w[head] |= length << 24;
    }

private:
    std::string_view m_s;
    size_t m_at = 0;
    Words& m_out;
    // Highest temporary register number seen so far plus one, not the number of different
    // registers.
    uint32_t& m_temps;

    // Throws the bare message; ProgramChunk adds the number and text of the instruction.
    [[noreturn]] static void Fail(const std::string& message) { throw Error(message); }

    void Skip() {
        while (m_at < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_at]))) ++m_at;
    }
    // Skips white space even when the answer is no, but does not consume the character it finds.
    bool Peek(char c) {
        Skip();
        return m_at < m_s.size() && m_s[m_at] == c;
    }
    void Expect(char c) {
        if (!Peek(c)) Fail(std::string("expected '") + c + "'");
        ++m_at;
    }
    // Stops at the first character that is no letter, digit or underscore, so "r0.xyz" gives "r0"
    // and leaves the cursor on the dot. The result may be empty; the callers deal with that.
    std::string Word() {
        Skip();
        size_t start = m_at;
        while (m_at < m_s.size() && (std::isalnum(static_cast<unsigned char>(m_s[m_at])) || m_s[m_at] == '_')) ++m_at;
        return std::string(m_s.substr(start, m_at - start));
    }
    uint32_t Number() {
        Skip();
        size_t start = m_at;
        while (m_at < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_at]))) ++m_at;
        if (start == m_at) Fail("expected a register number");
        return uint32_t(std::strtoul(std::string(m_s.substr(start, m_at - start)).c_str(), nullptr, 10));
    }

    // Maps xyzw and rgba to 0 to 3. The -1 for other characters is also what ends the component
    // loop in Selection.
    static int Component(char c) {
        switch (c) {
            case 'x': case 'r': return 0;
            case 'y': case 'g': return 1;
            case 'z': case 'b': return 2;
            case 'w': case 'a': return 3;
            default: return -1;
        }
    }

    // ".xyz" after a register: a write mask for a destination, a swizzle for a source (one
    // component is replicated, as a scalar read is). No suffix: all four.
    uint32_t Selection(bool destination) {
        // No white space is skipped before the dot, so the suffix has to follow its register
        // directly.
        std::string comps;
        if (m_at < m_s.size() && m_s[m_at] == '.') {
            ++m_at;
            while (m_at < m_s.size() && Component(m_s[m_at]) >= 0) comps += m_s[m_at++];
            if (comps.empty() || comps.size() > 4) Fail("bad component selection");
        }
        if (destination) {
            uint32_t mask = 0;
            if (comps.empty()) mask = 0xF;
            for (char c : comps) mask |= 1u << Component(c);
            // The low 2 marks a four-component operand, and selection mode 0 a mask. ".xz" gives
            // mask 5 and the result 0x52; order and repeats make no difference.
            return 2u | (0u << 2) | (mask << 4);
        }
        // A short swizzle is filled up with its last component, so ".xy" reads as xyyy.
        if (comps.empty()) comps = "xyzw";
        while (comps.size() < 4) comps += comps.back();
        uint32_t swizzle = 0;
        for (int i = 0; i < 4; ++i) swizzle |= uint32_t(Component(comps[size_t(i)])) << (2 * i);
        // Each component takes two bits, the first one lowest. The full "xyzw" gives 0xE4 and the
        // result 0xE46; ".x" gives 0 and the result 6.
        return 2u | (1u << 2) | (swizzle << 4);
    }

    // [n], [rX.c], [rX.c + n]
    void Index(uint32_t& rep, std::vector<uint32_t>& words) {
        // Reads the bracketed index and reports its form in `rep`: 0 for a plain number, 2 for a
        // register, 3 for a number plus a register. "[r1.x + 4]" gives rep 3 and the words 4,
        // 0x10000A, 1: the number first, then a nested operand for the register.
        Expect('[');
        Skip();
        if (m_at < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_at]))) {
            rep = 0;
            words.push_back(Number());
        } else {
            std::string reg = Word();
            if (reg.size() < 2 || reg[0] != 'r') Fail("a relative index names a temporary register");
            uint32_t n = uint32_t(std::strtoul(reg.c_str() + 1, nullptr, 10));
            // Without a suffix, the x component is the index.
            int comp = 0;
            if (m_at < m_s.size() && m_s[m_at] == '.') {
                ++m_at;
                comp = m_at < m_s.size() ? Component(m_s[m_at++]) : -1;
                if (comp < 0) Fail("bad relative index component");
            }
            // A register used merely as an index has to be covered by the register declaration
            // too.
            m_temps = std::max(m_temps, n + 1);
            uint32_t imm = 0;
            bool plus = Peek('+');
            if (plus) {
                ++m_at;
                imm = Number();
            }
            rep = plus ? 3 : 2;
            if (plus) words.push_back(imm);
            // Selection mode 2 picks a single component, whose number goes in at bit 4.
            words.push_back(2u | (2u << 2) | (uint32_t(comp) << 4) | (kTemp << 12) | (1u << 20));
            words.push_back(n);
        }
        Expect(']');
    }

    // Parses one operand and writes, in this order, its token, the modifier word if there is one,
    // and the index or value words. For that reason the words are collected first and appended at
    // the end.
    void Operand(bool destination) {
        Skip();
        uint32_t modifier = 0;
        bool abs = false;
        if (!destination && Peek('-')) {
            ++m_at;
            // 1 negates, 2 takes the absolute value, 3 does both. The minus has to stand outside
            // the bars, as in "-|r0.x|".
            modifier = 1;
        }
        if (!destination && Peek('|')) {
            ++m_at;
            abs = true;
            modifier = modifier ? 3 : 2;
        }
        std::string reg = Word();
        std::vector<uint32_t> words;
        uint32_t token = 0;
        if (reg == "l") {
            if (destination) Fail("an immediate cannot be written");
            Expect('(');
            std::vector<uint32_t> values;
            for (;;) {
                Skip();
                size_t start = m_at;
                while (m_at < m_s.size() && m_s[m_at] != ',' && m_s[m_at] != ')') ++m_at;
                std::string text(m_s.substr(start, m_at - start));
                while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
                char* end = nullptr;
                // Values are stored as the bit pattern of a float whatever the instruction, so
                // l(1) gives 0x3F800000.
                float f = std::strtof(text.c_str(), &end);
                if (text.empty() || *end) Fail("bad immediate '" + text + "'");
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                values.push_back(bits);
                if (Peek(')')) break;
                Expect(',');
            }
            Expect(')');
            if (values.size() != 1 && values.size() != 4) Fail("an immediate has one or four values");
            // The low bits are a code for the component count: 1 for one value, 2 for four. The
            // tokens are thus 0x4001 and 0x4002.
            token = (values.size() == 1 ? 1u : 2u) | (kImmediate32 << 12);
            words = values;
        } else if (reg.size() >= 2 && (reg[0] == 'r' || reg[0] == 'v' || reg[0] == 'o' || reg[0] == 't' || reg[0] == 's') &&
                   std::all_of(reg.begin() + 1, reg.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            uint32_t n = uint32_t(std::strtoul(reg.c_str() + 1, nullptr, 10));
            OperandType type = reg[0] == 'r' ? kTemp : reg[0] == 'v' ? kInput : reg[0] == 'o' ? kOutput : reg[0] == 't' ? kResourceReg : kSamplerReg;
            if (destination && type != kTemp && type != kOutput) Fail("'" + reg + "' cannot be written");
            if (type == kTemp) m_temps = std::max(m_temps, n + 1);
            // Bit 20 says that one index, the register number, follows. A sampler has no
            // components and so takes no selection. Written in full, r0 gives 0x001000F2.
            token = (type == kSamplerReg ? 0u : Selection(destination)) | (uint32_t(type) << 12) | (1u << 20);
            words.push_back(n);
        } else if (reg.size() >= 3 && reg.compare(0, 2, "cb") == 0) {
            if (destination) Fail("a constant buffer cannot be written");
            uint32_t slot = uint32_t(std::strtoul(reg.c_str() + 2, nullptr, 10));
            uint32_t rep = 0;
            std::vector<uint32_t> index;
            // Runs before Selection because the component suffix stands after the closing bracket,
            // as in "cb0[1].xyz".
            Index(rep, index);
            // Two indexes follow, the buffer slot and the position within it. The slot is a plain
            // number; the form of the second index goes in at bit 25.
            token = (kConstantBufferReg << 12) | (2u << 20) | (rep << 25);
            token |= Selection(false);
            words.push_back(slot);
            words.insert(words.end(), index.begin(), index.end());
        } else {
            Fail("bad operand '" + reg + "'");
        }
        if (abs) Expect('|');
        // Bit 31 announces the modifier word that must follow directly; a plain "-" gives 0x41
        // there.
        if (modifier) token |= 1u << 31;
        m_out.Add(token);
        if (modifier) m_out.Add(1u | (modifier << 6));
        for (uint32_t w : words) m_out.Add(w);
    }
};

// A growing byte buffer for chunks with records and strings. Records are reserved as zeros and
// patched with Set; strings go behind them and are referred to by their offset from the buffer's
// start.
struct Named {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    // Overwrites four bytes that must have been reserved before; it does not grow the buffer.
    void Set(size_t at, uint32_t v) { PutU32(bytes.data() + at, v); }
    // Appends the text with a closing zero, pads to a multiple of four and returns where the text
    // starts. "abc" takes 4 bytes, "abcd" takes 8. Equal strings are stored again each time.
    uint32_t Str(const std::string& s) {
        uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        while (bytes.size() % 4) bytes.push_back(0xAB);
        return at;
    }
};

// Compares without regard to case. A target counts only among pixel shader outputs; any other name
// gives 0.
uint32_t SystemValue(const std::string& semantic, bool pixelOutput) {
    std::string upper = semantic;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "SV_POSITION") return 1;
    if (upper == "SV_TARGET") return pixelOutput ? 64 : 0;
    return 0;
}

// Lays out the element count, the offset 8 of the first record, 24 bytes per element and then the
// names. All records are reserved before the first name is added, or names would land between
// them.
std::vector<uint8_t> Signature(const std::vector<DxbcSignatureElement>& elements, bool pixelOutput) {
    Named out;
    out.U32(uint32_t(elements.size()));
    out.U32(8);
    for (size_t i = 0; i < elements.size(); ++i) {
        for (int k = 0; k < 6; ++k) out.U32(0);
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        const DxbcSignatureElement& e = elements[i];
        size_t at = 8 + 24 * i;
        // Str may reallocate the buffer, which is harmless: it has returned before Set looks up
        // the buffer's address.
        out.Set(at, out.Str(e.semantic));
        out.Set(at + 4, e.index);
        // Pixel outputs other than SV_Target keep their system value (0 = none); targets are 64.
        out.Set(at + 8, SystemValue(e.semantic, pixelOutput));
        out.Set(at + 12, 3);  // float32
        out.Set(at + 16, e.reg);
        // A full mask gives 0x0F0F, but 0x000F in a pixel shader's outputs.
        out.Set(at + 20, uint32_t(e.mask) | uint32_t(pixelOutput ? 0 : e.mask) << 8);
    }
    return out.bytes;
}

// Resource reflection: bindings (samplers, textures, constant buffers) and the buffers with one
// variable each spanning the whole buffer; the player reads its own tables, not these.
std::vector<uint8_t> ResourceDefinitions(const DxbcProgram& p) {
    // Reserves all tables first and fills them afterwards, since each string is appended behind
    // them. With one sampler and two buffers there are 4 bindings: they start at 28, the buffers
    // at 156, the variables at 204 and the type at 252. All offsets count from the start of the
    // chunk's data.
    Named out;
    for (int k = 0; k < 7; ++k) out.U32(0);
    // Each sampler entry yields two bindings, a sampler and a texture.
    const uint32_t bindingCount = uint32_t(p.samplers.size() * 2 + p.cbuffers.size());
    size_t bindings = out.bytes.size();
    for (uint32_t i = 0; i < bindingCount * 8; ++i) out.U32(0);
    size_t buffers = out.bytes.size();
    for (size_t i = 0; i < p.cbuffers.size() * 6; ++i) out.U32(0);
    size_t variables = out.bytes.size();
    for (size_t i = 0; i < p.cbuffers.size() * 6; ++i) out.U32(0);
    size_t types = out.bytes.size();
    // One type record serves all the variables.
    out.U16(1);  // class: vector
    out.U16(3);  // type: float
    out.U16(1);
    out.U16(4);
    out.U16(0);
    out.U16(0);
    out.U32(0);
    out.Set(0, uint32_t(p.cbuffers.size()));
    out.Set(4, uint32_t(buffers));
    out.Set(8, bindingCount);
    out.Set(12, uint32_t(bindings));
    // The upper half tells pixel from vertex shaders, the lower half is shader model 4.0.
    out.Set(16, (p.pixel ? 0xFFFFu : 0xFFFEu) << 16 | 0x0400);
    out.Set(20, 0x100);  // no preshader
    out.Set(24, out.Str("tarvex gamepack"));
    size_t at = bindings;
    // Fills the next binding record and moves `at` on by its 32 bytes. A return type other than 0
    // marks a texture and switches on the two fields that depend on it.
    auto binding = [&](const std::string& name, uint32_t type, uint32_t returnType, uint32_t dimension, uint32_t slot) {
        out.Set(at, out.Str(name));
        out.Set(at + 4, type);
        out.Set(at + 8, returnType);
        out.Set(at + 12, dimension);
        out.Set(at + 16, returnType ? 0xFFFFFFFF : 0);
        out.Set(at + 20, slot);
        out.Set(at + 24, 1);
        out.Set(at + 28, returnType ? 0xC : 0);
        at += 32;
    };
    // The list is walked twice so that the samplers stand before the textures; both bindings of a
    // pair share name and slot.
    for (const DxbcSampler& s : p.samplers) binding(s.name, 3, 0, 0, s.slot);  // sampler
    for (const DxbcSampler& s : p.samplers) binding(s.name, 2, 5, 4, s.slot);  // texture2d, float
    for (const DxbcConstantBuffer& c : p.cbuffers) binding(c.name, 0, 0, 0, c.slot);
    for (size_t i = 0; i < p.cbuffers.size(); ++i) {
        const DxbcConstantBuffer& c = p.cbuffers[i];
        size_t b = buffers + 24 * i, v = variables + 24 * i;
        out.Set(b, out.Str(c.name));
        out.Set(b + 4, 1);
        out.Set(b + 8, uint32_t(v));
        // Buffer sizes are rounded up to whole 16-byte registers, 20 bytes to 32, while the
        // variable below keeps the exact size.
        out.Set(b + 12, (c.size + 15) / 16 * 16);
        out.Set(v, out.Str(c.name + "_data"));
        out.Set(v + 8, c.size);
        out.Set(v + 12, 2);  // used
        out.Set(v + 16, uint32_t(types));
    }
    return out.bytes;
}

bool IsPosition(const std::string& semantic) {
    std::string upper = semantic;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper == "SV_POSITION";
}

// `n` is an operand type and not a register number; the number follows as a word of its own. A
// full mask on kInput gives 0x001010F2.
uint32_t RegisterMask(uint32_t n, uint8_t mask) { return 2u | (uint32_t(mask) << 4) | (n << 12) | (1u << 20); }

std::vector<uint8_t> ProgramChunk(const DxbcProgram& p) {
    Words body;
    // Raised by each parser in turn, so it is final only after the loop.
    uint32_t temps = 0;
    for (size_t i = 0; i < p.code.size(); ++i) {
        try {
            InstructionParser(p.code[i], body, temps).Parse();
        } catch (const Error& e) {
            throw Error("instruction " + std::to_string(i + 1) + " '" + p.code[i] + "': " + e.what());
        }
    }
    Words out;
    out.Add((p.pixel ? 0u : 1u) << 16 | 0x40);
    // Holds the place of the program's length, filled in once all words are present.
    out.Add(0);
    for (const DxbcConstantBuffer& c : p.cbuffers) {
        out.Add(89 | 1u << 11 | 4u << 24);  // dynamically indexed
        // The same token that Operand builds for a constant buffer with a plain index and full
        // swizzle: 0x8000 | 0x200000 | 0xE46.
        out.Add(0x00208E46);
        out.Add(c.slot);
        // The size is given in 16-byte registers, rounded up: 20 bytes need 2.
        out.Add((c.size + 15) / 16);
    }
    for (const DxbcSampler& s : p.samplers) {
        out.Add(90 | 3u << 24);
        // Type kSamplerReg with one index and no component selection, as in Operand; the texture
        // token below is built the same way from kResourceReg.
        out.Add(0x00106000);
        out.Add(s.slot);
    }
    for (const DxbcSampler& s : p.samplers) {
        out.Add(88 | 3u << 11 | 4u << 24);  // texture2d
        out.Add(0x00107000);
        out.Add(s.slot);
        out.Add(0x5555);
    }
    // Pixel inputs need an interpolation mode, vertex inputs do not. The position takes a fourth
    // word, the same system value 1 that the signature gives it.
    for (const DxbcSignatureElement& e : p.inputs) {
        if (p.pixel && IsPosition(e.semantic)) {
            out.Add(100 | 4u << 11 | 4u << 24);  // linear noperspective, position
            out.Add(RegisterMask(kInput, e.mask));
            out.Add(e.reg);
            out.Add(1);
        } else if (p.pixel) {
            out.Add(98 | 2u << 11 | 3u << 24);  // linear
            out.Add(RegisterMask(kInput, e.mask));
            out.Add(e.reg);
        } else {
            out.Add(95 | 3u << 24);
            out.Add(RegisterMask(kInput, e.mask));
            out.Add(e.reg);
        }
    }
    // The position is special only when a vertex shader writes it; pixel outputs are declared
    // plainly.
    for (const DxbcSignatureElement& e : p.outputs) {
        if (!p.pixel && IsPosition(e.semantic)) {
            out.Add(103 | 4u << 24);
            out.Add(RegisterMask(kOutput, e.mask));
            out.Add(e.reg);
            out.Add(1);
        } else {
            out.Add(101 | 3u << 24);
            out.Add(RegisterMask(kOutput, e.mask));
            out.Add(e.reg);
        }
    }
    // Declared only when used. As numbering starts at 0, a program that uses r5 alone declares 6.
    if (temps) {
        out.Add(104 | 2u << 24);
        out.Add(temps);
    }
    out.w.insert(out.w.end(), body.w.begin(), body.w.end());
    // Counts all words, including the version and this length itself.
    out.w[1] = uint32_t(out.w.size());
    std::vector<uint8_t> bytes(out.w.size() * 4);
    for (size_t i = 0; i < out.w.size(); ++i) PutU32(bytes.data() + 4 * i, out.w[i]);
    return bytes;
}

}  // namespace

// MD5's rounds over the whole blocks, then a last block of its own: the bit count first, the
// bytes left, 0x80, and (bit count >> 2) | 1 in the last word (two blocks when the bytes left
// leave no room). The result is the MD5 state, not an MD5 digest.
void DxbcChecksum(const uint8_t* data, size_t size, uint32_t out[4]) {
    MD5Context md5;
    MD5Init(&md5);
    const size_t whole = size / 64 * 64;
    // A whole number of 64-byte blocks leaves nothing buffered in the context, so the hand-made
    // tail below is processed as blocks of its own. MD5's usual final step is left out, as it
    // would add its own padding.
    MD5Update(&md5, data, whole);
    const size_t rest = size - whole;
    const uint32_t bits = uint32_t(size * 8);
    uint8_t tail[128] = {};
    size_t tailSize = 64;
    // One block has to hold the 4-byte count, the rest, the 0x80 and the 4-byte last word, so at
    // most 55 bytes of rest fit.
    if (rest >= 56) {
        std::memcpy(tail, data + whole, rest);
        tail[rest] = 0x80;
        // In the two-block case the count opens the second block, and the rest stands at the start
        // of the first.
        PutU32(tail + 64, bits);
        PutU32(tail + 124, (bits >> 2) | 1);
        tailSize = 128;
    } else {
        // For 100 bytes, 36 are left: the count 800 comes first, the rest fills bytes 4 to 39,
        // 0x80 is at 40 and the last word is 201.
        PutU32(tail, bits);
        std::memcpy(tail + 4, data + whole, rest);
        tail[4 + rest] = 0x80;
        PutU32(tail + 60, (bits >> 2) | 1);
    }
    MD5Update(&md5, tail, tailSize);
    std::memcpy(out, md5.state, 16);
}

std::vector<uint8_t> AssembleDxbc(const DxbcProgram& program) {
    // All chunks are built before any output, so an Error in an instruction leaves no partial
    // container.
    std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks = {
        {"RDEF", ResourceDefinitions(program)},
        {"ISGN", Signature(program.inputs, false)},
        {"OSGN", Signature(program.outputs, program.pixel)},
        {"SHDR", ProgramChunk(program)},
    };
    // A 32-byte header and one offset per chunk; with four chunks the first one starts at byte 48.
    std::vector<uint8_t> out(32 + 4 * chunks.size());
    std::memcpy(out.data(), "DXBC", 4);
    PutU32(out.data() + 20, 1);
    PutU32(out.data() + 28, uint32_t(chunks.size()));
    for (size_t i = 0; i < chunks.size(); ++i) {
        // Taken before the resize, while the size is still the start of this chunk.
        PutU32(out.data() + 32 + 4 * i, uint32_t(out.size()));
        size_t at = out.size();
        out.resize(at + 8 + chunks[i].second.size());
        std::memcpy(out.data() + at, chunks[i].first, 4);
        // The length leaves out the tag and the length field itself.
        PutU32(out.data() + at + 4, uint32_t(chunks[i].second.size()));
        std::memcpy(out.data() + at + 8, chunks[i].second.data(), chunks[i].second.size());
    }
    // Has to be set before the checksum, which covers everything from byte 20 on and so includes
    // this field.
    PutU32(out.data() + 24, uint32_t(out.size()));
    uint32_t sum[4];
    DxbcChecksum(out.data() + 20, out.size() - 20, sum);
    // The sum goes into bytes 4 to 19, outside the range it covers.
    for (int i = 0; i < 4; ++i) PutU32(out.data() + 4 + 4 * i, sum[i]);
    return out;
}

}  // namespace gamepack
