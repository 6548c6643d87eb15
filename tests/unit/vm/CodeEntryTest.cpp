// Code entries read from gamepack-written "CODE" chunks of both layouts.
#include "vm/VmTestSupport.h"

#include <cstring>

namespace {

// Two functions in one block. Each instruction takes four bytes, so the first function covers
// bytes 0 to 7, "second" begins at 8, and the whole block is 16 bytes.
const char* kShared = R"(
  pushi.e 1
  ret.i
second:
  pushi.e 2
  ret.i
)";

}  // namespace

TEST_F(VmTest, NewerRecordsShareOneBlockAtDifferentStartOffsets) {
    // Both rows name the same block. After the start offset come the locals count, the argument
    // count and a flag value, so "second" starts at byte 8 with 0x1FFF arguments, thirteen one
    // bits that must come back whole beside its flag.
    LoadImage(BuildCodeFile(15, {{"shared", kShared}},
                            {{"first", "shared", 0, 3, 2, 4}, {"second", "shared", 8, 0, 0x1FFF, 1}}));
    EXPECT_TRUE(Code_HasCodeChunk());
    EXPECT_EQ(Code_EntryCount(), 2u);
    int32_t a = Code_Add(0, 0);
    int32_t b = Code_Add(1, 0);
    CCode* first = Code_Get(a);
    CCode* second = Code_Get(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->m_name, "first");
    EXPECT_STREQ(second->m_name, "second");
    EXPECT_EQ(first->m_buffer->m_code, second->m_buffer->m_code);  // one block, never copied
    EXPECT_TRUE(Code_InImage(first->m_buffer->m_code));
    // The size is that of the shared block, four instructions of four bytes, and not the length of
    // the function that starts in it.
    EXPECT_EQ(first->m_buffer->m_size, 16);
    EXPECT_EQ(first->m_startOffset, 0);
    EXPECT_EQ(second->m_startOffset, 8);
    EXPECT_EQ(first->m_localsCount, 3);
    EXPECT_EQ(first->m_argumentCount, 2);
    EXPECT_EQ(first->m_flags, kCodeFlagNoLocals);
    EXPECT_EQ(second->m_argumentCount, 0x1FFF);
    EXPECT_EQ(second->m_flags, kCodeFlagArgumentsObject);
    EXPECT_EQ(first->m_kind, 1);
    EXPECT_EQ(first->m_codeIndex, 0);
    // The word at each start offset is the push.i of that function.
    uint32_t word;
    // Adding the start offset to the shared base is how a function's first instruction is found.
    // The copy avoids reading a word through a byte pointer.
    std::memcpy(&word, second->m_buffer->m_code + second->m_startOffset, 4);
    EXPECT_EQ(vm::PushImmediateValue(word), 2);
    // No debug-information file: no line table, no source.
    EXPECT_EQ(first->m_lineTable, nullptr);
    EXPECT_EQ(first->m_sourceText, nullptr);
}

TEST_F(VmTest, OlderRecordStartsAtZeroWithoutArguments) {
    // Rows for version 14 give only a name and a block, so offset, counts and flags must all come
    // back as zero.
    LoadImage(BuildCodeFile(14, {{"one", "pushi.e 7\nret.i\n"}, {"two", "exit.i\n"}},
                            {{"gml_one", "one"}, {"gml_two", "two"}}));
    CCode* one = Code_Get(Code_Add(0, 0));
    CCode* two = Code_Get(Code_Add(1, 0));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(one->m_name, "gml_one");
    EXPECT_EQ(one->m_startOffset, 0);
    EXPECT_EQ(one->m_argumentCount, 0);
    EXPECT_EQ(one->m_localsCount, 0);
    EXPECT_EQ(one->m_flags, 0u);
    // Each entry has its own block here: two instructions make 8 bytes, one makes 4.
    EXPECT_EQ(one->m_buffer->m_size, 8);
    EXPECT_EQ(two->m_buffer->m_size, 4);
    uint32_t word;
    std::memcpy(&word, one->m_buffer->m_code, 4);
    EXPECT_EQ(word, 0x840F0007u);  // the bytecode follows its record directly
}

TEST_F(VmTest, CodeTableIndexesAndMarks) {
    LoadImage(BuildCodeFile(15, {{"b", "exit.i\n"}}, {{"only", "b"}}));
    // Minus one also has its top bit set, but it must give a null entry rather than be taken for a
    // marked index.
    int32_t none = Code_Add(-1, 0);
    int32_t beyond = Code_Add(5, 0);               // index past the entry count: no bytecode
    int32_t marked = Code_Add(int32_t(0x80000000u), 0);  // code index 0 with the constructor mark
    EXPECT_EQ(Code_Get(none), nullptr);
    ASSERT_NE(Code_Get(beyond), nullptr);
    // An index past the count still gets an entry object, so callers must check the buffer and the
    // name, not just the entry pointer.
    EXPECT_EQ(Code_Get(beyond)->m_buffer, nullptr);
    EXPECT_EQ(Code_Get(beyond)->m_name, nullptr);
    EXPECT_EQ(Code_Get(marked)->m_flags, kCodeFlagConstructor);
    EXPECT_STREQ(Code_Get(marked)->m_name, "only");
    EXPECT_EQ(Code_Get(Code_TableCount()), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);
    // The global list runs newest first and forgets deleted entries.
    EXPECT_EQ(Code_ListHead(), Code_Get(marked));
    int32_t before = Code_ListCount();
    Code_FreeTable();
    // Three indexes were added, but the one for -1 holds no entry, so freeing the table takes two
    // off the list.
    EXPECT_EQ(Code_ListCount(), before - 2);
}

TEST_F(VmTest, WithoutCodeChunkEntriesAreNull) {
    gamepack::FormWriter form;
    // The image is a well-formed FORM that merely lacks the chunk. Code_Add still returns an
    // index, and looking it up gives null.
    form.AddChunk("GEN8", {0, 15, 0, 0});
    LoadImage(form.Finish());
    EXPECT_FALSE(Code_HasCodeChunk());
    EXPECT_EQ(Code_Get(Code_Add(0, 0)), nullptr);
}

TEST_F(VmTest, DamagedRecordsGiveNoBytecode) {
    std::vector<uint8_t> bytes = BuildCodeFile(15, {{"b", "exit.i\n"}}, {{"only", "b"}, {"other", "b"}});
    // Point entry 1's bytecode far outside the image and its start offset past its code.
    uint32_t chunk = 8;
    // Chunks start after the 8-byte FORM header, and each has a 4-byte tag and a 4-byte size
    // before its payload. The walk has no end check, so it relies on the CODE chunk being present.
    while (std::memcmp(&bytes[chunk], "CODE", 4) != 0) {
        uint32_t size;
        std::memcpy(&size, &bytes[chunk + 4], 4);
        chunk += 8 + size;
    }
    uint32_t record;
    // Skips the 8-byte chunk header, then the entry count and the first record's offset, to reach
    // the offset of record 1. It counts from the start of the file, so it indexes the bytes
    // directly.
    std::memcpy(&record, &bytes[chunk + 8 + 8], 4);
    int32_t far = 0x7FFF0000;
    std::memcpy(&bytes[record + 12], &far, 4);
    LoadImage(std::move(bytes));
    CCode* damaged = Code_Get(Code_Add(1, 0));
    ASSERT_NE(damaged, nullptr);
    // Only the bytecode is dropped: the entry exists and keeps its name.
    EXPECT_EQ(damaged->m_buffer, nullptr);
    EXPECT_STREQ(damaged->m_name, "other");
    // A file that is not a FORM registers nothing.
    const uint8_t junk[] = {'N', 'O', 'P', 'E', 0, 0, 0, 0};
    EXPECT_FALSE(Code_SetImage(junk, sizeof junk));
    // The refused image also replaces the two entries loaded before it, so the count falls to
    // zero.
    EXPECT_EQ(Code_EntryCount(), 0u);
}

TEST(CodeChunkWriter, RefusesWhatTheLayoutCannotSay) {
    gamepack::FormWriter form;
    std::map<std::string, std::vector<uint8_t>> blocks{{"b", {0, 0, 0, 0x9D}}};
    // In turn: a block name that is not in the map, a start offset in the version 14 layout, which
    // has no place for one, and an offset of 8 in a block of only 4 bytes.
    EXPECT_THROW(gamepack::WriteCodeChunk(form, {{"x", "missing"}}, blocks, 15), gamepack::Error);
    EXPECT_THROW(gamepack::WriteCodeChunk(form, {{"x", "b", 4}}, blocks, 14), gamepack::Error);
    EXPECT_THROW(gamepack::WriteCodeChunk(form, {{"x", "b", 8}}, blocks, 15), gamepack::Error);
}
