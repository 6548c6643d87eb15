/*
 * Feeds small assembly sources to the assembler and checks the three things it hands back: the
 * code bytes, the recorded operand positions and the error list. Two tables drive most of it, one
 * pairing a source with its expected words and one pairing a faulty source with a part of its
 * message. Each table case gets a fresh string table, because assembling a string constant adds to
 * that table and the resulting index ends up in the code. Words and Joined only turn results into
 * a form that compares and prints well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamepack/Assembler.h"

using gamepack::Assemble;
using gamepack::Assembly;
using gamepack::StringTable;

namespace {

// Regroups the code bytes into 32-bit words, low byte first, whatever the byte order of the host.
// A tail of fewer than four bytes is dropped, which is why the encoding test checks the size
// separately.
std::vector<uint32_t> Words(const std::vector<uint8_t>& code) {
    std::vector<uint32_t> words;
    // Adding 3 to the index instead of taking 3 from the size keeps empty code from wrapping the
    // unsigned size around.
    for (size_t i = 0; i + 3 < code.size(); i += 4)
        words.push_back(uint32_t(code[i]) | uint32_t(code[i + 1]) << 8 | uint32_t(code[i + 2]) << 16 |
                        uint32_t(code[i + 3]) << 24);
    return words;
}

// Puts each error on its own line for the failure output; an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& errors) {
    std::string all;
    for (const std::string& e : errors) all += e + "\n";
    return all;
}

struct EncodingCase {
    const char* source;
    // The instruction word comes first and its operand words follow. A 64-bit operand takes two
    // words, low half first, so 0x100000002 appears as 2 and then 1.
    std::vector<uint32_t> words;
};

// Expected words are worked out by hand from the word layout: opcode << 24 | type2 << 20 |
// type1 << 16 | immediate, then the operand's little-endian words.
const EncodingCase kEncodings[] = {
    {"push.d 3.5", {0xC0000000, 0x00000000, 0x400C0000}},
    {"push.l -2", {0xC0030000, 0xFFFFFFFE, 0xFFFFFFFF}},
    {"push.l 0x100000002", {0xC0030000, 0x00000002, 0x00000001}},
    {"push.i 7", {0xC0020000, 7}},
    {"push.i -2147483648", {0xC0020000, 0x80000000}},
    {"push.f 1.5", {0xC0010000, 0x3FC00000}},
    {"push.b true", {0xC0040000, 1}},
    {"push.s \"hello\"", {0xC0060000, 0}},
    {"push.e 5", {0xC00F0005}},
    {"push.u", {0xC0090000}},
    {"pushi.e -3", {0x840FFFFD}},
    {"pushi.e 0xFFFF", {0x840FFFFF}},
    {"conv.i.d", {0x07020000}},
    {"add.d.d", {0x0C000000}},
    {"add.i.v", {0x0C520000}},
    {"add.v.v 1", {0x0C550100}},
    {"shr.i.i unsigned", {0x14228000}},
    {"neg.d.d", {0x11000000}},
    {"set.d.d eq", {0x15000300}},
    {"set.v.v vsne", {0x15550F00}},
    {"set.i.i 6", {0x15220600}},
    // Variable references: flag bits only, the chain distance is left 0.
    {"pop.v.v self.x", {0x4555FFFF, 0xA0000000}},
    {"pop.i.v global.y[]", {0x4552FFFB, 0x20000000}},
    {"pop.v.v local.z*", {0x4555FFF9, 0xB0000000}},
    {"push.v other.grid[]*", {0xC005FFFE, 0x30000000}},
    {"push.v stack.hp", {0xC005FFFF, 0x80000000}},
    {"push.v 3.hp", {0xC0050003, 0xA0000000}},
    {"push.v 100007.hp", {0xC0050007, 0xE0000000}},
    {"push.v -12.hp", {0xC005FFF4, 0xA0000000}},
    {"push.v hp", {0xC005FFFF, 0xA0000000}},
    {"pushl.v i", {0xC105FFF9, 0xA0000000}},
    {"pushg.v score", {0xC205FFFB, 0xA0000000}},
    {"pushb.v room", {0xC305FFFA, 0xA0000000}},
    {"pushv.v stacktop", {0x8005FFF7}},
    {"popv.v.v -10", {0x0555FFF6}},
    {"pop.e.v 4 -4", {0x455FFC04}},
    {"call.i foo 2", {0xD9020002, 0}},
    {"call.i @@Global@@ 0", {0xD9020000, 0}},
    {"call.i \"@@NewArray@@\" 1", {0xD9020001, 0}},
    {"callv.v 3", {0x99050003}},
    {"dup.v 0", {0x86050000}},
    {"dup.i swap 1 2", {0x86029001}},
    {"ret.v", {0x9C050000}},
    {"ret.e", {0x9C0F0000}},
    {"exit.i", {0x9D020000}},
    {"popz.v", {0x9E050000}},
    {"break.e chkindex", {0xFF0FFFFF}},
    {"break.e.e", {0xFFFF0000}},
    {".word 0xDEADBEEF 1", {0xDEADBEEF, 1}},
    // Branch offsets count words from the branch's own address.
    {"top: push.i 1\n"
     "  bt done   ; forward\n"
     "  b top     ; backward\n"
     "done: exit.i\n"
     "self: b self",
     {0xC0020000, 1, 0xB7000002, 0xB67FFFFD, 0x9D020000, 0xB6000000}},
    {"  pushenv out struct\n"
     "in:\n"
     "  pushi.e 1\n"
     "  popenv in\n"
     "out: popenv break",
     {0xBA800003, 0x840F0001, 0xBB7FFFFF, 0xBBF00000}},
};

}  // namespace

// Branches show how the offsets are worked out. In the case starting with 'top', push.i fills
// words 0 and 1, bt is word 2, b is word 3 and done is word 4. So bt holds 4 - 2 = 2 and b holds 0
// - 3 = -3, which is 7FFFFD in its 23 low bits.
TEST(Assembler, EncodesInstructionWords) {
    for (const EncodingCase& c : kEncodings) {
        // A new table for each case makes the first string constant index 0, as the push.s entry
        // expects.
        StringTable strings;
        Assembly assembly = Assemble(c.source, strings);
        ASSERT_TRUE(assembly.Ok()) << c.source << "\n" << Joined(assembly.errors);
        // Words would silently lose a partial last word, so the length is checked on its own.
        EXPECT_EQ(assembly.code.size() % 4, 0u) << c.source;
        EXPECT_EQ(Words(assembly.code), c.words) << c.source;
    }
}

// The recorded positions become the "VARI" and "FUNC" occurrence chains, so their order and
// grouping matter: per (name, instance kind) for variables, per name for functions, code order.
TEST(Assembler, RecordsOperandPositionsPerNameAndStrings) {
    StringTable strings;
    // Interned first, this text holds index 0 before assembly begins, so the later push.s of the
    // same text has to reuse it.
    strings.Intern("a");
    Assembly assembly = Assemble(
        "push.v self.x\n"    // word 0, operand 4
        "push.v global.x\n"  // 8, 12
        "pop.v.v self.x\n"   // 16, 20
        "call.i f 0\n"       // 24, 28
        "call.i g 1\n"       // 32, 36
        "call.i f 1\n"       // 40, 44
        "push.s \"b\"\n"     // 48, 52
        "push.s \"a\"\n"     // 56, 60
        "push.v stack.x\n",  // 64, 68
        strings);
    ASSERT_TRUE(assembly.Ok()) << Joined(assembly.errors);

    ASSERT_EQ(assembly.variables.size(), 2u);
    EXPECT_EQ(assembly.variables[0].name, "x");
    EXPECT_EQ(assembly.variables[0].kind, -1);
    // The operand at 68 belongs to stack.x, yet it joins the self.x group. Both carry -1 as
    // instance kind in the instruction word and differ only in the flag bits of the operand word.
    // Groups stand in the order of their first use, so self comes before global.
    EXPECT_EQ(assembly.variables[0].operands, (std::vector<uint32_t>{4, 20, 68}));
    EXPECT_EQ(assembly.variables[1].kind, -5);
    EXPECT_EQ(assembly.variables[1].operands, (std::vector<uint32_t>{12}));

    ASSERT_EQ(assembly.functions.size(), 2u);
    EXPECT_EQ(assembly.functions[0].name, "f");
    // The two calls pass different argument counts, 0 and 1, and still share one entry, because
    // only the name decides the group.
    EXPECT_EQ(assembly.functions[0].operands, (std::vector<uint32_t>{28, 44}));
    EXPECT_EQ(assembly.functions[1].name, "g");
    EXPECT_EQ(assembly.functions[1].operands, (std::vector<uint32_t>{36}));

    std::vector<uint32_t> words = Words(assembly.code);
    // Word 13 is byte 52, the operand of the first push.s, and word 15 is byte 60, the operand of
    // the second.
    EXPECT_EQ(words[13], 1u);  // "b" is new: index 1
    EXPECT_EQ(words[15], 0u);  // "a" was already interned
    // Only the two string constants are counted: assembling does not intern the names x, f and g.
    EXPECT_EQ(strings.Count(), 2u);
}

struct ErrorCase {
    const char* source;
    // A part of the message, looked for anywhere in it, so an entry may leave out the line number
    // or the mnemonic.
    const char* error;
};

const ErrorCase kErrors[] = {
    {"  pusj.i 3", "line 1: unknown mnemonic 'pusj.i'"},
    {"push.i 1\n\nb nowhere", "line 3: undefined label 'nowhere'"},
    {"pushi.e 40000", "line 1: a 16-bit constant out of range: 40000"},
    {"push.i 0x100000000", "line 1: an int32 out of range"},
    {"add.d", "line 1: add.d: add takes two type suffixes"},
    {"add.d.q", "line 1: unknown type suffix '.q'"},
    {"b.i there", "takes no type suffix"},
    {"x:\nx: exit.i", "line 2: label 'x' defined twice"},
    {"push.s hello", "expected a quoted string"},
    {"push.s \"open", "unterminated string"},
    {"push.d 1.5x", "expected a number, found '1.5x'"},
    {"push.b maybe", "expected true or false"},
    {"push.v self.", "bad variable name ''"},
    {"push.v 50000.x", "fits neither the 16-bit field nor the id form"},
    {"push.i", "push.i: expected a constant, found 0 operand(s)"},
    {"call.i f", "expected a function name and an argument count"},
    {"call.i @@1x@@ 0", "bad function name '@@1x@@'"},
    {"call.i @@ 0", "bad function name '@@'"},
    {"call.i \"\" 1", "bad function name ''"},
    {"call.v f 1", "call takes .i"},
    {"set.d.d about", "a comparison kind"},
    {"pushl.i x", "pushl takes .v"},
    {"pop.d.v self.x", "pop's first type is .v or .i"},
    {"dup.v swap 1 16", "a slot count (0-15) out of range"},
    {"break.e nothing", "expected a break sub-operation"},
};

TEST(Assembler, ReportsErrorsWithLineNumbers) {
    for (const ErrorCase& c : kErrors) {
        StringTable strings;
        Assembly assembly = Assemble(c.source, strings);
        // Exactly one error is required, so a single fault must not set off further messages about
        // the same source.
        ASSERT_EQ(assembly.errors.size(), 1u) << c.source << "\n" << Joined(assembly.errors);
        EXPECT_NE(assembly.errors[0].find(c.error), std::string::npos)
            << c.source << " gave " << assembly.errors[0];
        // Code is withheld as a whole once there is an error, even where an earlier line was
        // right, such as the push.i before 'b nowhere'.
        EXPECT_TRUE(assembly.code.empty()) << c.source;
    }
}

// One run reports every faulty line in line order, numbered from the given first line.
TEST(Assembler, ReportsEveryFaultyLine) {
    StringTable strings;
    Assembly assembly = Assemble("nop\npush.i 1\nb missing\nadd.i\n", strings, 10);
    ASSERT_EQ(assembly.errors.size(), 3u) << Joined(assembly.errors);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(assembly.errors[0].rfind("line 10: unknown mnemonic", 0), 0u);
    EXPECT_EQ(assembly.errors[1].rfind("line 12: undefined label 'missing'", 0), 0u);
    EXPECT_EQ(assembly.errors[2].rfind("line 13: ", 0), 0u);
}
