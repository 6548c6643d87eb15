// Variable ids and names, and the "VARI" pass over gamepack-written files of both layouts.
#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "vm/ProgramFile.h"

namespace {

// A stand-in registry: x 0, y 1, argument0 91, score 140.
int32_t FindFakeBuiltin(const char* name) {
    const std::string n = name;
    if (n == "x") return 0;
    if (n == "y") return 1;
    if (n == "argument0") return 91;
    if (n == "score") return 140;
    return -1;
}
const char* FakeBuiltinName(int32_t id) {
    switch (id) {
        case 0: return "x";
        case 1: return "y";
        case 91: return "argument0";
        case 140: return "score";
        default: return "<unknown built-in variable>";
    }
}

// Locals, globals, instance variables, a builtin, flag bits of every kind.
const char* kAccesses = R"(
  pushl.v count
  pop.v.v global.total
  push.v self.speedy
  pop.v.v self.x
  push.v global.total
  pop.v.v local.count
  pushi.e 0
  push.v self.speedy[]*
  pop.v.v 100007.count
  pushl.v argument0
  exit.i
)";

}  // namespace

class VariableTableTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        CodeVariable_SetBuiltinLookup({FindFakeBuiltin, FakeBuiltinName});
    }

    // Every recorded reference word of the code: the id in bits 0-26, bits 27-31 as written.
    void ExpectPatched(const BuiltProgram& built, const std::string& block, uint32_t version) {
        // From format 15 bits 28-31 are flags; before, bit 28 belongs to the chain and ends clear.
        const uint32_t flags = version >= 15 ? 0xF0000000u : 0xE0000000u;
        for (const gamepack::VariableUse& use : built.code.at(block).variables) {
            const int32_t id = FindOrAddVariableSlot(nullptr, use.name.c_str());
            for (uint32_t operand : use.operands) {
                const uint32_t now = OperandWord(m_image, built, block, operand);
                const uint32_t assembled = WordOf(built.code.at(block).code, operand);
                EXPECT_EQ(now & vm::kVarIdMask, uint32_t(id)) << use.name;
                EXPECT_EQ(now & 0xF0000000u, assembled & flags) << use.name;
            }
        }
    }
};

TEST_F(VariableTableTest, NewerFilePatchesIdsInFirstMetOrder) {
    g_RuntimeJSMode = true;
    BuiltProgram built = BuildProgram({.asmBlocks = {{"main", kAccesses}}, .entries = {{"main", "main"}}});
    // The bits 27-31 the loader finds are the chain's own: compare with them.
    LoadImage(built.bytes);
    std::vector<uint32_t> before;
    for (const auto& use : built.code.at("main").variables)
        for (uint32_t operand : use.operands) before.push_back(OperandWord(m_image, built, "main", operand));
    ChunkSpan vari = FindProgramChunk(m_image, "VARI");
    ASSERT_TRUE(VARI_Load(m_image.data() + vari.at, vari.size, m_image.data(), m_image.size()));

    EXPECT_EQ(FindSlotByName("arguments"), 100000);
    EXPECT_EQ(FindSlotByName("count"), 100001);  // local, then instance (100007.count): one id
    EXPECT_EQ(FindSlotByName("total"), 100002);
    EXPECT_EQ(FindSlotByName("speedy"), 100003);
    EXPECT_EQ(CodeVariable_UserNameCount(), 4);
    EXPECT_EQ(g_VariableHeader.globalCount, 4);
    EXPECT_EQ(g_VariableHeader.instanceSlotCount, 6);
    EXPECT_EQ(g_VariableHeader.maxLocalCount, 8);

    size_t k = 0;
    for (const auto& use : built.code.at("main").variables) {
        const int32_t id = FindOrAddVariableSlot(nullptr, use.name.c_str());
        for (uint32_t operand : use.operands) {
            const uint32_t now = OperandWord(m_image, built, "main", operand);
            EXPECT_EQ(now & vm::kVarIdMask, uint32_t(id)) << use.name;
            EXPECT_EQ(now & vm::kVarFlagsMask, before[k] & vm::kVarFlagsMask) << use.name;
            ++k;
        }
    }
    // The builtin names took their builtin ids and stay out of the map.
    EXPECT_EQ(FindSlotByName("x"), -1);
    EXPECT_EQ(FindSlotByName("argument0"), -1);
    EXPECT_EQ(FindOrAddInstanceVariable("x"), 0);
    EXPECT_EQ(CodeVariable_UserNameCount(), 4);
}

TEST_F(VariableTableTest, OlderFileUsesTwelveByteRecordsAndWiderDistances) {
    // No '*' and no bit-28 flags: the older chain field takes bit 28.
    const char* code = R"(
      push.v self.a
      pop.v.v global.b
      push.v self.a
      push.v self.x
      pop.v.v global.c
      push.v global.a
      exit.i
    )";
    for (auto order : {gamepack::ChainOrder::CodeOrder, gamepack::ChainOrder::Reversed}) {
        ResetTables();
        CodeVariable_SetBuiltinLookup({FindFakeBuiltin, FakeBuiltinName});
        BuiltProgram built =
            BuildProgram({.version = 14, .asmBlocks = {{"main", code}}, .entries = {{"main", "main"}}, .order = order});
        LoadProgram(built);
        EXPECT_EQ(g_VariableHeader.globalCount, 0);  // no header before format 15
        EXPECT_EQ(FindOrAddGlobalVariable("a"), 100000);
        EXPECT_EQ(FindOrAddGlobalVariable("b"), 100001);
        EXPECT_EQ(FindOrAddGlobalVariable("c"), 100002);
        EXPECT_EQ(FindOrAddGlobalVariable("x"), 0);
        EXPECT_STREQ(CodeVariable_NameOf(100002), "c");
        ExpectPatched(built, "main", 14);
        // A name met at run time continues the same sequence, and names of the file are found.
        EXPECT_EQ(FindOrAddVariableSlot(nullptr, "later"), 100003);
        EXPECT_EQ(FindSlotByName("b"), 100001);
    }
}

TEST_F(VariableTableTest, NegativeDistancesWalkBackwards) {
    BuiltProgram built = BuildProgram({.asmBlocks = {{"main", kAccesses}},
                                       .entries = {{"main", "main"}},
                                       .order = gamepack::ChainOrder::Reversed});
    // The chain of "count" starts at its last occurrence.
    const auto& vars = built.variables;
    auto count = std::find_if(vars.begin(), vars.end(), [](const auto& r) { return r.name == "count"; });
    ASSERT_NE(count, vars.end());
    ASSERT_GE(count->operands.size(), 2u);
    const uint32_t lastWord = WordOf(built.bytes, count->operands.back());
    EXPECT_LT(vm::VarChainDistance(lastWord, 15), 0);
    LoadProgram(built);
    ExpectPatched(built, "main", 15);
}

TEST_F(VariableTableTest, RecordEdgeCases) {
    // A record without occurrences is numbered; a record with name offset 0 ends the list.
    BuiltProgram built = BuildProgram({.asmBlocks = {{"main", "push.v self.a\npopz.v\n"}},
                                       .entries = {{"main", "main"}},
                                       .extraVariables = {{"unused", -1, 3, {}}, {"", -1, 0, {}}, {"after", -1, 4, {}}}});
    LoadProgram(built);
    EXPECT_EQ(FindSlotByName("a"), 100000);
    EXPECT_EQ(FindSlotByName("unused"), 100001);
    EXPECT_EQ(FindSlotByName("after"), -1);
    EXPECT_EQ(CodeVariable_UserNameCount(), 2);
}

TEST_F(VariableTableTest, ShortChunkEmptiesTheTablesAndFails) {
    FindOrAddVariableSlot(nullptr, "old");
    uint8_t chunk[31] = {};
    uint8_t image[64] = {};
    EXPECT_FALSE(VARI_Load(chunk, sizeof chunk, image, sizeof image));
    EXPECT_EQ(FindSlotByName("old"), -1);
    EXPECT_EQ(CodeVariable_UserNameCount(), 0);
    EXPECT_EQ(g_VariableHeader.maxLocalCount, 0);
}

TEST_F(VariableTableTest, NamesOfIdsAndDebuggerLookups) {
    EXPECT_EQ(FindOrAddVariableSlot(nullptr, "alpha"), 100000);
    EXPECT_EQ(FindOrAddVariableSlot(nullptr, "beta"), 100001);
    EXPECT_EQ(FindOrAddVariableSlot(nullptr, "alpha"), 100000);
    EXPECT_EQ(FindOrAddVariableSlot(nullptr, "score"), 140);
    EXPECT_EQ(FindObjectSlotByName(nullptr, "beta"), 100001);

    struct NameCase {
        int32_t id;
        const char* name;
    };
    for (const NameCase& c : {NameCase{0, "x"}, NameCase{140, "score"}, NameCase{99999, "<unknown built-in variable>"},
                              NameCase{-1, "<unknown built-in variable>"}, NameCase{100001, "beta"},
                              NameCase{100002, "<unknown variable>"}})
        EXPECT_STREQ(CodeVariable_NameOf(c.id), c.name) << c.id;

    struct DebugCase {
        const char* name;
        int32_t kind;
        int32_t id;
    };
    for (const DebugCase& c : {DebugCase{"score", 3, 140}, DebugCase{"score", 0, 140}, DebugCase{"alpha", 3, -1},
                               DebugCase{"alpha", 0, 100000}, DebugCase{"alpha", 4, 100000},
                               DebugCase{"alpha", 5, -1}, DebugCase{"nosuch", 1, -1}})
        EXPECT_EQ(FindVariableForDebugger(c.name, c.kind), c.id) << c.name << " " << c.kind;
}

TEST_F(VariableTableTest, ObjectRuntimeNamesGoThroughTheTables) {
    EXPECT_EQ(VariableIdMake("member"), 100000);
    EXPECT_EQ(FindSlotByName("member"), 100000);
    EXPECT_EQ(VariableIdOf("member"), 100000);
    // A builtin name is found the way it was made.
    EXPECT_EQ(VariableIdMake("x"), 0);
    EXPECT_EQ(VariableIdOf("x"), 0);
    EXPECT_STREQ(VariableNameOf(100000), "member");
    // Struct members made by name land in the same ids.
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    obj->AddReal("member", 2.5, 0);
    EXPECT_TRUE(obj->HasProperty("member"));
    ASSERT_NE(obj->FindProperty(100000), nullptr);
    EXPECT_EQ(obj->FindProperty(100000)->val, 2.5);
}

TEST_F(VariableTableTest, ABadChainOrNameFailsTheLoadBeforeWritingAnything) {
    const BuiltProgram built = BuildProgram({.asmBlocks = {{"main", kAccesses}}, .entries = {{"main", "main"}}});
    const auto& vars = built.variables;
    auto count = std::find_if(vars.begin(), vars.end(), [](const auto& r) { return r.name == "count"; });
    ASSERT_NE(count, vars.end());
    ASSERT_GE(count->operands.size(), 2u);
    const uint32_t reference = count->operands.front();  // the first occurrence's reference word
    const uint32_t occurrence = reference - 4;
    struct Case {
        const char* what;
        int64_t nextAt;        // where the first distance sends the chain (-1: leave it)
        bool badName;          // the record's name offset points past the file
        const char* message;
    };
    const Case cases[] = {
        {"into the file header", 8, false, "Error on load\nOccurrence 1 of variable count"},
        {"past the end of the file", int64_t(built.bytes.size()) + 40, false, "Error on load\nOccurrence 1 of variable count"},
        {"an unreadable name", -1, true, "Error on load\nUnreadable variable name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadImage(built.bytes);
        ChunkSpan vari = FindProgramChunk(m_image, "VARI");
        ASSERT_TRUE(vari.present);
        if (c.nextAt >= 0) {
            uint32_t w = WordOf(m_image, reference);
            w = (w & 0xF0000000u) | (uint32_t(c.nextAt - int64_t(occurrence)) & 0x0FFFFFFFu);
            std::memcpy(m_image.data() + reference, &w, 4);
        }
        if (c.badName) {
            // The record of "count": its first-occurrence field holds the occurrence.
            for (uint32_t at = vari.at + 12; at + 20 <= vari.at + vari.size; at += 20) {
                if (WordOf(m_image, at + 16) != occurrence) continue;
                const uint32_t away = uint32_t(m_image.size()) + 100;
                std::memcpy(m_image.data() + at, &away, 4);
            }
        }
        GameEndedByError = false;  // each case shows its own report
        const std::vector<uint8_t> before(m_image.begin(), m_image.end());
        int code = -1;
        try {
            VARI_Load(m_image.data() + vari.at, vari.size, m_image.data(), m_image.size());
        } catch (const ExitCalled& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, 1);
        ASSERT_NE(ErrorLastString, nullptr);
        EXPECT_NE(std::string(ErrorLastString->Text()).find(c.message), std::string::npos) << ErrorLastString->Text();
        // Records before the bad one were patched; nothing of the bad chain was written.
        EXPECT_EQ(WordOf(m_image, reference), WordOf(before, reference));
        for (uint32_t operand : count->operands) EXPECT_EQ(WordOf(m_image, operand), WordOf(before, operand));
    }
}
