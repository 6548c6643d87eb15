// The "VARI", "FUNC", "SCPT" and "GLOB" writers: records as the loader reads them, chains linked
// through the code the assembler left, and refusal of what a chain cannot say.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FileReader.h"
#include "gamepack/CodeChunk.h"
#include "gamepack/Error.h"

using namespace gamepack;

namespace {

// The uses are picked to give chains of different lengths: self.a occurs twice, the second time
// with array and star flags, and global.a once. Both calls of f belong to one function although
// their argument counts differ.
const char* kCode = R"(
  push.v self.a
  call.i f 0
  pop.v.v global.a
  call.i f 1
  push.v self.a[]*
  exit.i
)";

// Operand offsets in the assembly are relative to the code block, and placements hold where each
// block landed in the file. A test adds the two to find a linked word in bytes.
struct Written {
    std::vector<uint8_t> bytes;
    std::map<std::string, std::vector<uint32_t>> placements;
    Assembly assembly;
};

// The order of calls matters. The code chunk goes first because the variable and function writers
// link their chains by rewriting operand words inside it, at the placements it returned. The
// string chunk comes last, after the assembler and the other writers have had their chance to add
// strings.
Written Write(uint32_t version, ChainOrder order, const char* code = kCode) {
    Written w;
    FormWriter form;
    w.assembly = Assemble(code, form.Strings());
    // An ASSERT macro can't be used here, since it returns without a value and this function
    // returns Written.
    EXPECT_TRUE(w.assembly.Ok());
    w.placements = WriteCodeChunk(form, {{"main", "main"}}, {{"main", w.assembly.code}}, version);
    std::map<std::string, Assembly> blocks{{"main", w.assembly}};
    WriteVariChunk(form, CollectVariables(blocks, w.placements), version, {1, 2, 3}, order);
    WriteFuncChunk(form, CollectFunctions(blocks, w.placements), version, order);
    WriteScriptChunk(form, {{"s0", 0x80000001u}, {"", 0, true}});
    WriteGlobChunk(form, {4, 5});
    form.AddStringChunk();
    w.bytes = form.Finish();
    return w;
}

ChunkView Chunk(const std::vector<uint8_t>& bytes, const std::string& tag) {
    for (const ChunkView& c : WalkChunks(bytes))
        if (c.tag == tag) return c;
    // The failure is recorded but doesn't stop the test, so the caller carries on with an empty
    // view.
    ADD_FAILURE() << "no chunk " << tag;
    return {};
}

}  // namespace

TEST(ReferenceChunks, NewerVariablesLinkInstructionWordsThroughTwentyEightBits) {
    for (ChainOrder order : {ChainOrder::CodeOrder, ChainOrder::Reversed}) {
        Written w = Write(15, order);
        ChunkView vari = Chunk(w.bytes, "VARI");
        EXPECT_EQ(ReadU32(w.bytes, vari.body), 1u);
        EXPECT_EQ(ReadU32(w.bytes, vari.body + 4), 2u);
        EXPECT_EQ(ReadU32(w.bytes, vari.body + 8), 3u);
        // Three header words, then 20 bytes a record. Records are split by instance type as well
        // as by name, so a at self and a at global take one each.
        ASSERT_EQ(vari.size, 12u + 2 * 20);  // a at self (twice) and a at global
        const uint32_t base = w.placements.at("main")[0];
        const uint32_t r = vari.body + 12;
        EXPECT_EQ(TextAt(w.bytes, ReadU32(w.bytes, r)), "a");
        EXPECT_EQ(int32_t(ReadU32(w.bytes, r + 4)), -1);
        EXPECT_EQ(ReadU32(w.bytes, r + 12), 2u);
        // Chain order decides which use the record points to. CodeOrder starts at the earlier one
        // and links forwards; Reversed starts at the later one, so its distance is negative.
        const std::vector<uint32_t>& ops = w.assembly.variables[0].operands;
        const uint32_t first = order == ChainOrder::CodeOrder ? ops[0] : ops[1];
        const uint32_t second = order == ChainOrder::CodeOrder ? ops[1] : ops[0];
        // The record holds the address of the instruction word, 4 bytes before the operand that
        // carries the link.
        EXPECT_EQ(ReadU32(w.bytes, r + 16), base + first - 4);
        const uint32_t word = ReadU32(w.bytes, base + first);
        // Shifting left by 4 drops the flag bits, and the signed shift back extends the sign from
        // bit 27.
        const int32_t distance = int32_t(word << 4) >> 4;
        EXPECT_EQ(distance, int32_t(second) - int32_t(first));
        // The flags above the field are the assembler's: the second use has '[]*' (bit 31 clear, 28 set).
        const uint32_t starred = ReadU32(w.bytes, base + ops[1]);
        EXPECT_EQ(starred & 0xF0000000u, ReadU32(w.assembly.code, ops[1]) & 0xF0000000u);
        EXPECT_EQ(int32_t(ReadU32(w.bytes, r + 20 + 4)), -5);  // global a: its own record
    }
}

TEST(ReferenceChunks, FunctionChainsByFormat) {
    for (uint32_t version : {15u, 14u}) {
        // f is called twice and g once, which gives one chain with a link to follow and a second
        // record to find after it.
        Written w = Write(version, ChainOrder::CodeOrder, "call.i f 0\npopz.v\ncall.i f 1\npopz.v\ncall.i g 0\n");
        ChunkView func = Chunk(w.bytes, "FUNC");
        const bool newer = version >= 15;
        uint32_t r = func.body;
        // From format 15 the chunk opens with a record count. Format 14 goes straight to the
        // records, so r moves past the count in the newer case alone.
        if (newer) {
            EXPECT_EQ(ReadU32(w.bytes, r), 2u);
            r += 4;
        }
        ASSERT_EQ(func.size, (newer ? 4u : 0u) + 24u);
        const uint32_t base = w.placements.at("main")[0];
        const std::vector<uint32_t>& ops = w.assembly.functions[0].operands;
        EXPECT_EQ(TextAt(w.bytes, ReadU32(w.bytes, r)), "f");
        EXPECT_EQ(ReadU32(w.bytes, r + 4), 2u);
        // The first address differs by format: the operand word itself in 15, the instruction word
        // 4 bytes earlier in 14. Format 15 variables, unlike its functions, still point to the
        // instruction.
        EXPECT_EQ(ReadU32(w.bytes, r + 8), base + ops[0] - (newer ? 0 : 4));
        EXPECT_EQ(ReadU32(w.bytes, base + ops[0]), ops[1] - ops[0]);  // the whole operand word
        EXPECT_EQ(TextAt(w.bytes, ReadU32(w.bytes, r + 12)), "g");
    }
}

TEST(ReferenceChunks, OlderVariablesTakeTwelveByteRecords) {
    // Format 14 records are name offset, use count and first address, with no chunk header and no
    // instance type: two names make 2 x 12 = 24 bytes.
    Written w = Write(14, ChainOrder::Reversed, "push.v self.a\npop.v.v self.a\npush.v self.b\nexit.i\n");
    ChunkView vari = Chunk(w.bytes, "VARI");
    ASSERT_EQ(vari.size, 24u);
    const uint32_t base = w.placements.at("main")[0];
    const std::vector<uint32_t>& ops = w.assembly.variables[0].operands;
    EXPECT_EQ(ReadU32(w.bytes, vari.body + 4), 2u);
    EXPECT_EQ(ReadU32(w.bytes, vari.body + 8), base + ops[1] - 4);
    const uint32_t word = ReadU32(w.bytes, base + ops[1]);
    // The older distance field has 29 bits, hence a shift of 3 where format 15 needs 4. Reversed
    // order links the second use back to the first, so the sign extension is exercised.
    EXPECT_EQ(int32_t(word << 3) >> 3, int32_t(ops[0]) - int32_t(ops[1]));
}

TEST(ReferenceChunks, ScriptsAndGlobalCode) {
    Written w = Write(15, ChainOrder::CodeOrder);
    ChunkView scpt = Chunk(w.bytes, "SCPT");
    EXPECT_EQ(ReadU32(w.bytes, scpt.body), 2u);
    // The second script is a hole: it is counted but has a zero offset. The code value of s0 must
    // keep its top bit.
    const uint32_t record = ReadU32(w.bytes, scpt.body + 4);
    EXPECT_EQ(ReadU32(w.bytes, scpt.body + 8), 0u);
    EXPECT_EQ(TextAt(w.bytes, ReadU32(w.bytes, record)), "s0");
    EXPECT_EQ(ReadU32(w.bytes, record + 4), 0x80000001u);
    ChunkView glob = Chunk(w.bytes, "GLOB");
    ASSERT_EQ(glob.size, 12u);
    EXPECT_EQ(ReadU32(w.bytes, glob.body), 2u);
    EXPECT_EQ(ReadU32(w.bytes, glob.body + 4), 4u);
    EXPECT_EQ(ReadU32(w.bytes, glob.body + 8), 5u);
}

TEST(ReferenceChunks, RefusesWhatAChainCannotSay) {
    struct Case {
        const char* what;
        uint32_t version;
        const char* code;
        bool variablesBeforeCode;
        bool twice;
    };
    // A star needs bit 28, which format 14 uses for the distance. The second case invents a
    // placement at 4096 without writing a code chunk, so there is no word to link. In the third,
    // the second function chunk meets operands the first one has already linked.
    for (const Case& c : {Case{"star before format 15", 14, "push.v self.a*\n", false, false},
                          Case{"chunk before its code", 15, "push.v self.a\n", true, false},
                          Case{"linked twice", 15, "call.i f 0\ncall.i f 0\n", false, true}}) {
        FormWriter form;
        Assembly a = Assemble(c.code, form.Strings());
        std::map<std::string, Assembly> blocks{{"main", a}};
        std::map<std::string, std::vector<uint32_t>> placements{{"main", {4096}}};
        if (!c.variablesBeforeCode) placements = WriteCodeChunk(form, {{"main", "main"}}, {{"main", a.code}}, c.version);
        auto vars = CollectVariables(blocks, placements);
        // Assembling and writing the code stay outside the block, so an Error thrown there fails
        // the test instead of passing for the expected refusal.
        EXPECT_THROW(
            {
                WriteVariChunk(form, vars, c.version, {});
                if (c.twice) {
                    WriteFuncChunk(form, CollectFunctions(blocks, placements), c.version);
                    WriteFuncChunk(form, CollectFunctions(blocks, placements), c.version);
                    WriteVariChunk(form, vars, c.version, {});
                }
            },
            Error)
            << c.what;
    }
}
