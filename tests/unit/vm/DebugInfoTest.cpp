// Line information from gamepack-written ".kqdebug" files.
#include "vm/VmTestSupport.h"

namespace {

// Code entry 0 has a source with a newline at character index 10 (the 'é' is one character of two
// bytes) and a "#line" directive on its third line; entry 1 shares nothing and has no debug data.
const std::string kSource = "abcdefghié\nklm\nX#line other 40\nnext\n#line notme 5\nlast";

}  // namespace

class DebugInfoTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        LoadImage(BuildCodeFile(15, {{"b", "pushi.e 1\npushi.e 2\npushi.e 3\npushi.e 4\nexit.i\n"}},
                                {{"withLines", "b"}, {"bare", "b"}}));
        gamepack::CodeDebugInfo lines;
        lines.lines = {{4, 9}, {8, 10}, {12, 11}, {16, 18}};
        lines.source = kSource;
        gamepack::CodeDebugInfo none;
        none.hasLineTable = false;
        LoadDebugFile(gamepack::BuildDebugInfoFile({lines, none}));
        code = Code_Get(Code_Add(0, 0));
        bare = Code_Get(Code_Add(1, 0));
    }

    int32_t LineAt(int32_t offset, std::string* file = nullptr) {
        char* name = nullptr;
        int32_t line = DebugInfo_GetLine(DebugInfo_FindEntry(code->m_lineTable, offset), code->m_sourceText, &name);
        if (file) *file = name ? name : "";
        if (name) MemFree(name);
        return line;
    }

    CCode* code = nullptr;
    CCode* bare = nullptr;
};

TEST_F(DebugInfoTest, EntriesGetTheirTablesAndTexts) {
    ASSERT_NE(code->m_lineTable, nullptr);
    EXPECT_EQ(code->m_lineTable->m_size, 32);
    EXPECT_EQ(std::string(code->m_sourceText), kSource);
    EXPECT_EQ(code->m_lineSourceText, code->m_sourceText);
    EXPECT_EQ(bare->m_lineTable, nullptr);
    EXPECT_EQ(bare->m_sourceText, nullptr);
}

TEST_F(DebugInfoTest, PositionsAroundANewline) {
    EXPECT_EQ(LineAt(4), 1);   // character 9, just before the newline
    EXPECT_EQ(LineAt(8), 2);   // the newline itself belongs to the line it starts
    EXPECT_EQ(LineAt(12), 2);
    EXPECT_EQ(LineAt(7), 1);   // between entries: the last entry not past the offset
    EXPECT_STREQ(DebugInfo_GetSourceLine(DebugInfo_FindEntry(code->m_lineTable, 4), code->m_sourceText), "abcdefghié");
    EXPECT_STREQ(DebugInfo_GetSourceLine(DebugInfo_FindEntry(code->m_lineTable, 12), code->m_sourceText), "klm");
}

TEST_F(DebugInfoTest, LineDirectiveRenumbers) {
    std::string file;
    EXPECT_EQ(LineAt(16, &file), 40);  // character 18 is on "X#line other 40"
    EXPECT_EQ(file, "other");
    const SourceLines* lines = SourceLines_Get(kSource.c_str());
    ASSERT_EQ(lines->lineCount, 6);
    EXPECT_EQ(lines->entries[3].line, 41);  // "next": same name, next number
    EXPECT_STREQ(lines->entries[3].fileName, "other");
    EXPECT_EQ(lines->entries[4].line, 42);  // a line starting directly with "#line " is no directive
    EXPECT_EQ(lines->entries[5].line, 43);
    EXPECT_EQ(lines->entries[6].index, int32_t(kSource.size()) - 1);  // characters, not bytes
}

TEST_F(DebugInfoTest, OffsetBeforeTheFirstEntry) {
    const LineTableEntry* entry = DebugInfo_FindEntry(code->m_lineTable, 0);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(DebugInfo_GetLine(entry, code->m_sourceText), -1);
    EXPECT_STREQ(DebugInfo_GetSourceLine(entry, code->m_sourceText), "<unknown source line>");
    EXPECT_EQ(DebugInfo_FindEntry(nullptr, 100), nullptr);
}

TEST_F(DebugInfoTest, TextsWithoutNewlinesAndSharedTables) {
    static const char kOneLine[] = "just one line";
    LineTableEntry entry{0, 5};
    EXPECT_EQ(DebugInfo_GetLine(&entry, kOneLine), 1);
    entry.sourcePosition = 13;  // past the text
    EXPECT_EQ(DebugInfo_GetLine(&entry, kOneLine), -1);
    EXPECT_STREQ(DebugInfo_GetSourceLine(&entry, kOneLine), "just one line");
    int32_t before = SourceLinesCache_Count();
    DebugInfo_GetLine(&entry, kOneLine);
    Code_Add(0, 0);  // a second entry on the same text
    EXPECT_EQ(SourceLinesCache_Count(), before);
}

TEST_F(DebugInfoTest, LongLinesAreCutToTheBuffer) {
    static std::string longText(400, 'x');
    LineTableEntry entry{0, 3};
    EXPECT_EQ(std::strlen(DebugInfo_GetSourceLine(&entry, longText.c_str())), 255u);
}

TEST_F(DebugInfoTest, MalformedFilesAreIgnored) {
    std::vector<uint8_t> bytes = gamepack::BuildDebugInfoFile({{}});
    bytes[12] = 0xFF;  // the DBGI size now runs past the file
    EXPECT_FALSE(DebugFile_Set(bytes.data(), bytes.size()));
    EXPECT_EQ(DebugFile_GetSourceText(0), nullptr);
    uint32_t words;
    EXPECT_EQ(DebugFile_GetLineRecord(0, &words), nullptr);
}
