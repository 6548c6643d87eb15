// The data file's chunk walk and the loader's passes over strings, code, variables and functions:
// unknown and empty chunks, chunks kept for later loaders, the first pass's trace, the old
// bytecode rewrite, occurrence chains, and every offset of damaged files caught by the checked
// reader with the chunk named.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DataImageBuilder.h"
#include "vm/CodeChunks.h"
#include "game/GameFile.h"
#include "game/Language.h"
#include "vm/Code_Variable.h"

namespace {

// Both passes, as start-up runs them.
bool LoadBoth(std::vector<uint8_t>& image) {
    // The result of Code_Load is dropped and ProcessChunks alone decides, so damage met in the
    // first pass has to show in the second call's result. Both passes get the same buffer, and the
    // loader patches bytecode in place, so tests look for rewritten words in `image` afterwards.
    Code_Load(image.data(), image.size());
    return ProcessChunks(image.data(), image.size());
}

// A LANG chunk of one language with one entry: shows that a chunk after another was read.
void OneLanguage(ImageBuilder& b) {
    // Strings() must have run on the builder with all four texts before this: Text() looks offsets
    // up with map::at, which throws for a text that was never written. After a leading word and
    // the two counts come the entry's name and then the language's own three strings.
    uint32_t body = b.Begin("LANG");
    b.U32(0);
    b.U32(1);
    b.U32(1);
    b.U32(b.Text("greeting"));
    b.U32(b.Text("English"));
    b.U32(b.Text("US"));
    b.U32(b.Text("hello"));
    b.End(body);
}

// The order matters to the first-pass test, which expects 7 strings with "hello" at index 3. The
// last three serve as names in CODE, VARI and FUNC records, so a test can add those chunks without
// a string table of its own.
std::vector<std::string> LanguageTexts() { return {"greeting", "English", "US", "hello", "main", "x", "f"}; }

// A newer-format code entry "main" whose bytecode is the given words; returns the bytecode's
// offset in the file.
uint32_t NewCodeChunk(ImageBuilder& b, const std::vector<uint32_t>& words) {
    // Layout: a count, a list of one record offset, a 20-byte record (4 + 4 + 2 + 2 + 4 + 4), then
    // the words. The bytecode therefore starts 28 bytes into the body. Callers need that offset
    // because occurrence chains in VARI and FUNC are absolute file offsets.
    uint32_t body = b.Begin("CODE");
    b.U32(1);
    uint32_t list = b.Pos();
    // Placeholder: the record's offset is known once this list slot has been written, and is
    // patched in just below.
    b.U32(0);
    uint32_t record = b.Pos();
    b.Patch32(list, record);
    b.U32(b.Text("main"));
    b.U32(uint32_t(4 * words.size()));
    b.U16(0);
    b.U16(0);
    b.U32(8);  // the bytecode starts 8 bytes after this field, right after the record
    b.U32(0);
    uint32_t code = b.Pos();
    for (uint32_t w : words) b.U32(w);
    b.End(body);
    return code;
}

}  // namespace

// The number after the tag is the body's length. The line must appear once although two passes
// walk the file, and the LANG chunk behind the unknown one must still be loaded even though the
// result is a failure.
TEST(ChunkWalk, UnknownTagIsLoggedTheRestIsReadAndTheLoadFails) {
    ImageBuilder b;
    b.Strings(LanguageTexts());
    b.Header(15);
    b.Chunk("ZZZZ", {1, 2, 3, 4});
    OneLanguage(b);
    std::vector<uint8_t> image = b.Finish();
    RecordingConsole debug(&g_DebugConsole);
    EXPECT_FALSE(LoadBoth(image));
    EXPECT_EQ(debug.CountOf("unknown Chunk ZZZZ:4\n"), 1u);
    EXPECT_EQ(Language_Count(), 1);
}

// An unknown tag counts against the load when its chunk has a body. With size 0 it is neither
// logged nor an error; with two non-empty ones each gets its own line and the walk still reaches
// the second.
TEST(ChunkWalk, EmptyUnknownChunkIsSkippedAndTwoUnknownTagsFailOnce) {
    struct Case {
        std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks;
        bool ok;
        size_t lines;
    };
    const Case cases[] = {
        {{{"ZZZZ", {}}}, true, 0},
        {{{"ZZZZ", {0}}, {"YYYY", {0, 0}}}, false, 2},
    };
    for (const Case& c : cases) {
        ImageBuilder b;
        b.Header(15);
        for (const auto& [tag, body] : c.chunks) b.Chunk(tag, body);
        std::vector<uint8_t> image = b.Finish();
        RecordingConsole debug(&g_DebugConsole);
        EXPECT_EQ(LoadBoth(image), c.ok);
        EXPECT_EQ(debug.CountOf("unknown Chunk"), c.lines);
    }
}

TEST(ChunkWalk, SequenceChunkIsReadAndItsDamageFailsTheLoad) {
    ImageBuilder b;
    b.Header(15);
    // Twelve bytes of 7 make every word 0x07070707 = 117901063. The message reports 4 bytes left,
    // so the count is the second word: 12 - 4 - 4 = 4.
    b.Chunk("SEQN", std::vector<uint8_t>(12, 7));
    std::vector<uint8_t> image = b.Finish();
    RecordingConsole release(&g_ReleaseConsole);
    EXPECT_FALSE(LoadBoth(image));
    EXPECT_TRUE(release.Has("Corrupt game data, chunk SEQN: sequence count 117901063 does not fit in the chunk (4 bytes left)\n"));
}

TEST(ChunkWalk, FirstPassTakesHeaderStringsCodeAndVariablesInFileOrder) {
    ImageBuilder b;
    b.Strings(LanguageTexts());
    b.Header(15);
    NewCodeChunk(b, {0});
    // 32 bytes is the least a VARI chunk can have without being dropped as too short: a 12-byte
    // header plus one 20-byte record, here all zeros.
    b.Chunk("VARI", std::vector<uint8_t>(32, 0));
    OneLanguage(b);
    std::vector<uint8_t> image = b.Finish();
    Language_Clear();  // an earlier load's languages
    RecordingConsole trace(&g_TraceConsole);
    Code_Load(image.data(), image.size());
    const char* order[] = {"ID_STRG\n", "Get Header Information\n", "InitTXLFunctions\n", "Code_Load()\n", "VARI_Load()\n"};
    size_t at = 0;
    for (const char* line : order) {
        size_t found = trace.text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        // The next search begins one character past this match, so each line has to turn up after
        // the one before it; finding them all in another order would fail.
        at = found + 1;
    }
    // The rest waits for the second pass.
    EXPECT_EQ(Language_Count(), 0);
    // The string table and the code table are already filled here, which later chunks rely on for
    // their names and bytecode.
    EXPECT_EQ(StringTable_Count(), 7u);
    EXPECT_STREQ(StringTable_Get(3), "hello");
    EXPECT_EQ(CodeTable_Count(), 1u);
}

// Finish() writes the size word as length minus 8, so the extra byte leaves it one short. Each
// pass would leave its own mark in the trace, "Get Header Information" for the first and "Process
// Chunk" for the second; neither may appear, as the container is checked before any chunk is
// handled.
TEST(ChunkWalk, FormSizeWordNotTheFileLengthFailsBothPasses) {
    ImageBuilder b;
    b.Header(15);
    std::vector<uint8_t> image = b.Finish();
    image.push_back(0);  // one byte the size word does not count
    RecordingConsole trace(&g_TraceConsole);
    RecordingConsole release(&g_ReleaseConsole);
    EXPECT_FALSE(LoadBoth(image));
    EXPECT_FALSE(trace.Has("Get Header Information"));
    EXPECT_FALSE(trace.Has("Process Chunk"));
    EXPECT_TRUE(release.Has("size word is not the file length minus 8"));
}

TEST(ChunkWalk, AFileThatIsNoWellFormedContainerIsRefusedWithItsReason) {
    struct Case {
        const char* what;
        // Runs on the finished image, after Finish() has set the sizes, so a case that changes the
        // length must also correct the FORM size word unless that word is what it tests.
        std::function<void(std::vector<uint8_t>&)> damage;  // on a header and one LANG chunk
        const char* reason;
    };
    // Writes a little-endian word over an existing one, the byte order ImageBuilder uses.
    auto sizeWord = [](std::vector<uint8_t>& image, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) image[at + size_t(i)] = uint8_t(value >> (8 * i));
    };
    const Case cases[] = {
        {"not a FORM", [](std::vector<uint8_t>& image) { image[0] = 'X'; }, "it is not a FORM container"},
        {"too short for a FORM", [](std::vector<uint8_t>& image) { image.resize(7); },
         "it is not a FORM container"},
        {"FORM size word", [](std::vector<uint8_t>& image) { image.push_back(0); },
         "its FORM size word is not the file length minus 8"},
        {"a chunk header cut short",
         [&](std::vector<uint8_t>& image) {
             // A tag with no size word after it. The FORM size at offset 4 is brought up to date,
             // or the size check would refuse the file first and the cut header would never be
             // reached.
             image.insert(image.end(), {'Z', 'Z', 'Z', 'Z'});
             sizeWord(image, 4, uint32_t(image.size() - 8));
         },
         "it ends inside a chunk header"},
        {"the last chunk one byte too long",
         [&](std::vector<uint8_t>& image) {
             // LANG is the last chunk with a 16-byte body, so its tag starts 16 + 8 bytes before
             // the end and its size word 4 bytes later. Claiming 17 runs one byte past the file
             // while the FORM size stays right.
             const size_t lang = image.size() - 16 - 8;
             sizeWord(image, lang + 4, 17);
         },
         "chunk LANG runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        b.Strings(LanguageTexts());
        b.Header(15);
        b.Chunk("LANG", std::vector<uint8_t>(16, 0));
        std::vector<uint8_t> image = b.Finish();
        c.damage(image);
        RecordingConsole trace(&g_TraceConsole);
        RecordingConsole release(&g_ReleaseConsole);
        EXPECT_FALSE(LoadBoth(image));
        EXPECT_FALSE(trace.Has("Process Chunk"));
        // The text before this part of the line is left unchecked; what matters is the reason and
        // that it ends the line.
        const std::string line = std::string(" is not a well-formed FORM container: ") + c.reason + "\n";
        EXPECT_TRUE(release.Has(line)) << release.text;
    }
}

// The debug name replaces the last extension alone, so "my.game.win" keeps its "my.game". A dot in
// a directory, as in "/g.d/game", is no extension and gives an empty name. The ini path takes the
// directory up to the last slash of either kind and joins with "/"; a bare file name has no
// directory and gives an empty path.
TEST(ChunkWalk, DebugFileAndOptionsIniBesideTheGame) {
    struct Case {
        const char* game;
        const char* debug;
        const char* ini;
    };
    const Case cases[] = {
        {"/g/my.game.win", "/g/my.game.kqdebug", "/g/options.ini"},
        {"C:\\g\\my.game.win", "C:\\g\\my.game.kqdebug", "C:\\g/options.ini"},
        {"/g.d/game", "", "/g.d/options.ini"},
        {"game.win", "game.kqdebug", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DebugFileNameFor(c.game), c.debug) << c.game;
        EXPECT_EQ(OptionsIniPathFor(c.game), c.ini) << c.game;
    }
}

// One byte under the 32-byte minimum. The chunk is treated as empty rather than damaged: its bytes
// of 9 must not end up in the counts, and the LANG chunk after it is still read.
TEST(CodeChunks, ShortVariableChunkEmptiesTheTablesAndTheLoadGoesOn) {
    ImageBuilder b;
    b.Strings(LanguageTexts());
    b.Header(15);
    NewCodeChunk(b, {0});
    b.Chunk("VARI", std::vector<uint8_t>(31, 9));
    OneLanguage(b);
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    EXPECT_EQ(g_VariableHeader.globalCount, 0);
    EXPECT_EQ(g_VariableHeader.instanceSlotCount, 0);
    EXPECT_EQ(CodeVariable_UserNameCount(), 0);
    EXPECT_EQ(Language_Count(), 1);
}

TEST(CodeChunks, VariableChainKeepsTheTopBitsAndWalksBackwards) {
    ImageBuilder b;
    b.Strings(LanguageTexts());
    b.Header(15);
    // Two accesses; the chain starts at the second and steps back 8 bytes to the first.
    const uint32_t push = 0xC0050000u;
    // The low 28 bits of a reference word are a signed distance to the next occurrence: -8 masked
    // gives 0x0FFFFFF8, so this last word is 0xAFFFFFF8. The first access holds distance 0, which
    // is never followed because the record's count of 2 ends the chain there.
    uint32_t code = NewCodeChunk(b, {push, 0x80000000u, push, 0xA0000000u | (uint32_t(-8) & 0x0FFFFFFFu)});
    uint32_t vari = b.Begin("VARI");
    b.U32(3);
    b.U32(5);
    b.U32(1);
    b.U32(b.Text("x"));
    b.U32(uint32_t(-1));
    b.U32(0);
    b.U32(2);
    // The chain's start is the offset of an instruction, not of its reference word; that word
    // follows 4 bytes later.
    b.U32(code + 8);
    b.End(vari);
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    // Looked up after the load, so x should already be known and the id returned should be the one
    // patched into both words.
    const int32_t id = FindOrAddInstanceVariable("x");
    ASSERT_GE(id, 0);
    auto word = [&](uint32_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(image[at + size_t(i)]) << (8 * i);
        return v;
    };
    // Bits 27-31 are kept: here bit 27 is the negative distance's sign bit.
    EXPECT_EQ(word(code + 12), 0xA8000000u | uint32_t(id));
    EXPECT_EQ(word(code + 4), 0x80000000u | uint32_t(id));
    EXPECT_EQ(word(code), push);
    EXPECT_EQ(g_VariableHeader.globalCount, 3);
}

// The opcode sits in the top byte. Old 17 to 22 all fold into 21, and which of them it was moves
// into bits 8-15 as old - 16: 0x11000012 becomes 0x15000112. The low byte 0x12 must survive in
// every row.
TEST(CodeChunks, OldBytecodeIsRenumberedAtLoad) {
    // Old opcode -> current opcode.
    auto expected = [](uint32_t old) -> uint32_t {
        if (old == 0) return 0;
        if (old <= 16) return old + 4;
        if (old <= 22) return 21;
        if (old <= 30) return old - 1;
        return 31;
    };
    std::vector<uint32_t> words;
    for (uint32_t old = 0; old < 32; ++old) words.push_back(old << 24 | 0x12);
    // An instruction with an 8-byte operand: the operand's words look like opcodes and stay.
    words.push_back(0x45000000u);
    words.push_back(0x01000000u);
    words.push_back(0x11000000u);

    ImageBuilder b;
    b.Strings({"main"});
    // Version 14 selects the older record layout and the rewrite; the next test shows that version
    // 15 does neither.
    b.Header(14);
    uint32_t body = b.Begin("CODE");
    b.U32(1);
    // Pos() is taken before the word is written, so Pos() + 4 is the offset just behind this
    // field, where the record starts. The older record is name and length, with the bytecode right
    // after it and no offset field.
    b.U32(b.Pos() + 4);
    b.U32(b.Text("main"));
    b.U32(uint32_t(4 * words.size()));
    uint32_t code = b.Pos();
    for (uint32_t w : words) b.U32(w);
    b.End(body);
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    auto word = [&](size_t i) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(image[code + 4 * i + size_t(k)]) << (8 * k);
        return v;
    };
    for (uint32_t old = 0; old < 32; ++old) {
        uint32_t n = expected(old);
        uint32_t want = n << 24 | 0x12;
        if (n == 21) want |= (old - 16) << 8;
        EXPECT_EQ(word(old), want) << "old opcode " << old;
    }
    // Old opcode 5 becomes 9 and the 0x40 bit is kept, so 0x45 turns into 0x49. The two operand
    // words must be stepped over: read as instructions, 0x01 and 0x11 would have become 5 and 21.
    EXPECT_EQ(word(32), 0x49000000u);
    EXPECT_EQ(word(33), 0x01000000u);
    EXPECT_EQ(word(34), 0x11000000u);
}

TEST(CodeChunks, CurrentBytecodeIsLeftAsItIs) {
    ImageBuilder b;
    b.Strings(LanguageTexts());
    b.Header(15);
    // 0x13 is 19, which the rewrite would have folded into 21 (0x15). The opcode is the word's
    // last byte in the file, hence code + 3 below.
    uint32_t code = NewCodeChunk(b, {0x13000000u});
    std::vector<uint8_t> image = b.Finish();
    EXPECT_TRUE(LoadBoth(image));
    EXPECT_EQ(image[code + 3], 0x13);
}

// Every offset and count of a damaged file is caught, the chunk is named, the load fails.
TEST(DamagedFile, EveryOffsetAndCountIsCheckedAndTheChunkNamed) {
    // `reason` is the whole text after the chunk's name; "@LAST@" stands for the offset of the
    // file's last four bytes.
    struct Case {
        const char* chunk;
        const char* reason;
        std::function<void(ImageBuilder&)> build;
    };
    // Each build adds its chunk after a good STRG and GEN8, so the reader gets as far as the
    // damage. The offsets in the messages are exact and depend on those two chunks: a change to
    // LanguageTexts() or to the header's default size shifts numbers such as 359 and 1048923.
    const std::vector<Case> cases = {
        {"STRG", "string count 1000 does not fit in the chunk (4 bytes left)",
         [](ImageBuilder& b) {
             // 0x03E8 = 1000 entries claimed, with 4 of the body's 8 bytes left for them.
             b.Chunk("STRG", {0xE8, 0x03, 0, 0, 0, 0, 0, 0});
         }},
        {"STRG", "a record field at offset 4294967040 (4 bytes) lies outside the file",
         [](ImageBuilder& b) {
             b.Chunk("STRG", {1, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF});
         }},
        {"STRG", "string 0 does not end after its 3 bytes",
         [](ImageBuilder& b) {
             uint32_t body = b.Begin("STRG");
             b.U32(1);
             b.U32(b.Pos() + 4);
             b.U32(3);
             // The length of 3 puts the terminator at the fourth byte, which lies inside the file
             // but holds 'A'. A bounds check alone would pass this string.
             b.U32(0x41414141);  // "AAAA": no terminator after three bytes
             b.End(body);
         }},
        {"CODE", "a code record at offset 65520 (20 bytes) lies outside the file",
         [](ImageBuilder& b) {
             b.Chunk("CODE", {1, 0, 0, 0, 0xF0, 0xFF, 0, 0});
         }},
        {"CODE", "the bytecode of code entry 0 (64 bytes at 1048923) lies outside the file",
         [](ImageBuilder& b) {
             uint32_t body = b.Begin("CODE");
             b.U32(1);
             b.U32(b.Pos() + 4);
             b.U32(0);
             b.U32(64);        // 64 bytes of bytecode ...
             b.U32(0);
             // The distance counts from this field itself, at offset 347 here: 347 + 1048576 =
             // 1048923, the position the message gives.
             b.U32(0x100000);  // ... a megabyte away
             b.U32(0);
             b.End(body);
         }},
        {"GLOB", "code id count 9 does not fit in the chunk (4 bytes left)",
         [](ImageBuilder& b) {
             b.Chunk("GLOB", {9, 0, 0, 0, 1, 0, 0, 0});
         }},
        {"TPAG", "a texture page item at offset 268435455 (22 bytes) lies outside the file",
         [](ImageBuilder& b) {
             b.Chunk("TPAG", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F});
         }},
        {"TXTR", "a texture record at offset 268435455 (12 bytes) lies outside the file",
         [](ImageBuilder& b) {
             b.Chunk("TXTR", {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F});
         }},
        {"LANG", "65535 languages of 65535 entries do not fit in the chunk",
         [](ImageBuilder& b) {
             // With the layout OneLanguage() writes, these counts need 65535 + 65535 * (2 + 65535)
             // = 4295032830 words, more than 32 bits can hold, while 4 bytes remain. The size test
             // must not be done in wrapping 32-bit arithmetic.
             b.Chunk("LANG", {0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0, 0});
         }},
        {"LANG", "the string at offset @LAST@ does not end inside the file",
         [](ImageBuilder& b) {
             uint32_t body = b.Begin("LANG");
             b.U32(0);
             b.U32(1);
             b.U32(1);
             // Three words are still to be written from here, so the fourth, the 0x41414141,
             // starts at Pos() + 12. No zero byte follows before the file ends.
             uint32_t last = b.Pos() + 12;
             b.U32(last);  // a "string" at the file's last byte, which is not 0
             b.U32(0);
             b.U32(0);
             b.U32(0x41414141);
             b.End(body);
         }},
        {"OPTN", "a 32-bit field at 8 lies outside the chunk's 8 bytes",
         [](ImageBuilder& b) { b.Chunk("OPTN", std::vector<uint8_t>(8, 0)); }},
        {"SCPT", "a script record at offset 4294967292 (8 bytes) lies outside the file",
         [](ImageBuilder& b) {
             // 0xFFFFFFFC + 8 wraps to 4 in 32 bits, so a check that adds offset and size in that
             // width would accept this record.
             b.Chunk("SCPT", {1, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF});
         }},
        {"VARI", "occurrence 0 of x at offset 359 lies outside the bytecode",
         [](ImageBuilder& b) {
             // The two words put the bytecode at 355 to 362. The chain starts at 359, inside it,
             // but an access takes 8 bytes and would run to 366.
             uint32_t code = NewCodeChunk(b, {0xC0050000u, 0x80000000u});
             uint32_t body = b.Begin("VARI");
             b.U32(1);
             b.U32(1);
             b.U32(0);
             b.U32(b.Text("x"));
             b.U32(uint32_t(-1));
             b.U32(0);
             b.U32(1);
             b.U32(code + 4);  // the operand would lie past the bytecode
             b.End(body);
         }},
        {"VARI", "occurrence 0 of x at offset 1526788332 lies outside the bytecode",
         [](ImageBuilder& b) {
             NewCodeChunk(b, {0xC0050000u, 0x80000000u});
             uint32_t body = b.Begin("VARI");
             // A header of three zero counts: the record after it is still walked, and its
             // occurrence checked.
             b.Zeros(12);
             b.U32(b.Text("x"));
             b.U32(uint32_t(-1));
             b.U32(0);
             b.U32(1);
             b.U32(0x5B00F0ECu);  // far beyond the file, after the last bytecode
             b.End(body);
         }},
        {"FUNC", "occurrence 0 of f at offset 12 lies outside the bytecode",
         [](ImageBuilder& b) {
             NewCodeChunk(b, {0xD9000001u, 0});
             uint32_t body = b.Begin("FUNC");
             b.U32(1);
             b.U32(b.Text("f"));
             b.U32(1);
             b.U32(12);  // inside the FORM header, not the bytecode
             b.End(body);
         }},
    };
    for (const Case& c : cases) {
        ImageBuilder b;
        b.Strings(LanguageTexts());
        b.Header(15);
        c.build(b);
        std::vector<uint8_t> image = b.Finish();
        RecordingConsole release(&g_ReleaseConsole);
        EXPECT_FALSE(LoadBoth(image)) << c.chunk;
        std::string reason = c.reason;
        // The offset depends on the finished length, so the mark is filled in here: the word
        // written last starts 4 bytes before the end.
        if (const size_t at = reason.find("@LAST@"); at != std::string::npos)
            reason.replace(at, 6, std::to_string(image.size() - 4));
        const std::string line = std::string("Corrupt game data, chunk ") + c.chunk + ": " + reason + "\n";
        EXPECT_TRUE(release.Has(line)) << line << release.text;
    }
}

// A chain that comes back to one of its occurrences (a distance of 0, a cycle) or meets another
// chain passes every bounds check step by step, yet patching it would read an id it wrote as the
// next distance. The load fails with the chunk named and that chunk's chain left unpatched.
TEST(DamagedFile, ChainsThatComeBackOrMeetFailUnpatched) {
    // No image in these tests is long enough for this to be a real offset.
    constexpr uint32_t kNothingWatched = UINT32_MAX;
    struct Case {
        const char* what;
        uint32_t version;
        const char* chunk;
        const char* reason;  // "@C@" stands for the bytecode's offset, "@C4@" for 4 past it, ...
        std::vector<uint32_t> code;
        // Writes VARI and FUNC for the code at `code`; returns the offset of a word that must be
        // left as it was, or kNothingWatched.
        std::function<uint32_t(ImageBuilder&, uint32_t code)> chains;
    };
    // `ref` has zeros in its low 28 bits, a distance of 0; cases or in another distance where they
    // need one.
    const uint32_t push = 0xC0050000u, ref = 0x80000000u, call = 0xD9000001u;
    // Writes the newer layout: three header words, then 20 bytes per record. Each pair is the
    // number of occurrences and the offset of the first.
    auto vari = [](ImageBuilder& b,
                   const std::vector<std::pair<const char*, std::pair<uint32_t, uint32_t>>>& records) {
        uint32_t body = b.Begin("VARI");
        b.U32(1);
        b.U32(1);
        b.U32(0);
        for (const auto& [name, chain] : records) {
            b.U32(b.Text(name));
            b.U32(uint32_t(-1));
            b.U32(0);
            b.U32(chain.first);
            b.U32(chain.second);
        }
        b.End(body);
    };
    // Unlike a variable's, a newer-format function's first offset is that of the operand word, 4
    // bytes past the call, so the cases below pass code + 4.
    auto func = [](ImageBuilder& b, const char* name, uint32_t count, uint32_t first) {
        uint32_t body = b.Begin("FUNC");
        b.U32(1);
        b.U32(b.Text(name));
        b.U32(count);
        b.U32(first);
        b.End(body);
    };
    const std::vector<Case> cases = {
        {"a distance of 0",
         15,
         "VARI",
         "the chain of x comes back to its occurrence at offset @C@",
         {push, ref},
         [&](ImageBuilder& b, uint32_t code) {
             // The count of 3 forces a step after the first occurrence; the distance of 0 then
             // leads straight back to `code`. With a count of 1 the same word would never be
             // followed.
             vari(b, {{"x", {3, code}}});
             return code + 4;
         }},
        {"two accesses that lead to each other",
         15,
         "VARI",
         "the chain of x comes back to its occurrence at offset @C@",
         {push, ref | 8, push, ref | 0x0FFFFFF8u},
         [&](ImageBuilder& b, uint32_t code) {
             // code + 8 steps to code + 8 - 8 = code, so the third occurrence is the first again.
             // The second access's word is watched, as a patcher that ran along while checking
             // would have overwritten it.
             vari(b, {{"x", {3, code}}});
             return code + 12;
         }},
        {"two variables on one access",
         15,
         "VARI",
         "the occurrences of x at offset @C@ and of y at offset @C@ share an instruction",
         {push, ref, push, ref},
         [&](ImageBuilder& b, uint32_t code) {
             vari(b, {{"x", {1, code}}, {"y", {1, code}}});
             return code + 4;
         }},
        {"a variable chain stepping into the middle of another's access",
         15,
         "VARI",
         "the occurrences of y at offset @C@ and of x at offset @C4@ share an instruction",
         {push, ref, push, ref},
         [&](ImageBuilder& b, uint32_t code) {
             // y covers code to code + 7 and x starts at code + 4, so they overlap without an
             // equal start. The message names the lower offset first, though x comes first in the
             // chunk.
             vari(b, {{"x", {1, code + 4}}, {"y", {1, code}}});
             return code + 4;
         }},
        {"a call operand that is a variable's reference word",
         15,
         "FUNC",
         "the occurrences of x at offset @C@ and of f at offset @C4@ share an instruction",
         {push, ref},
         [&](ImageBuilder& b, uint32_t code) {
             // The VARI chunk is in order by itself; the clash shows when FUNC claims x's
             // reference word as a call operand, which is why FUNC is the chunk named.
             vari(b, {{"x", {1, code}}});
             func(b, "f", 1, code + 4);
             return kNothingWatched;  // the variable pass has patched the word
         }},
        {"a call whose chain comes back",
         15,
         "FUNC",
         "the chain of f comes back to its occurrence at offset @C4@",
         {call, 0},
         [&](ImageBuilder& b, uint32_t code) {
             func(b, "f", 3, code + 4);
             return code + 4;
         }},
        {"an older file's variable with a distance of 0",
         14,
         "VARI",
         "the chain of x comes back to its occurrence at offset @C@",
         {push, ref},
         [&](ImageBuilder& b, uint32_t code) {
             // The older layout has no header and 12-byte records of name, count and first offset.
             // Two zero records and this one make 36 bytes; one alone would fall below the 32-byte
             // minimum.
             uint32_t body = b.Begin("VARI");
             for (int pad = 0; pad < 2; ++pad) {  // an empty record first: the body reaches 32 bytes
                 b.U32(0);
                 b.U32(0);
                 b.U32(0);
             }
             b.U32(b.Text("x"));
             b.U32(3);
             b.U32(code);
             b.End(body);
             return code + 4;
         }},
        {"an older file's call whose chain comes back",
         14,
         "FUNC",
         "the chain of f comes back to its occurrence at offset @C@",
         {0x1A000000u, 0},
         [&](ImageBuilder& b, uint32_t code) {
             // No record count here either, and the first offset is the call itself, not its
             // operand. The operand word is the one watched, because the renumbering may change
             // the opcode word (old 26 becomes 25).
             uint32_t body = b.Begin("FUNC");
             b.U32(b.Text("f"));
             b.U32(3);
             b.U32(code);
             b.End(body);
             return code + 4;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder b;
        b.Strings({"main", "x", "y", "f"});
        b.Header(c.version);
        // Room after the occurrences, so that a count of 3 fits what the bytecode can hold.
        std::vector<uint32_t> words = c.code;
        // The shortest snippets are two words, room for one 8-byte access. Six more make 32 bytes,
        // room for four, so a count of 3 is not refused as too large before the chain is walked.
        words.resize(words.size() + 6, 0);
        uint32_t code = 0;
        if (c.version >= 15) {
            code = NewCodeChunk(b, words);
        } else {
            uint32_t body = b.Begin("CODE");
            b.U32(1);
            b.U32(b.Pos() + 4);
            b.U32(b.Text("main"));
            b.U32(uint32_t(4 * words.size()));
            code = b.Pos();
            for (uint32_t w : words) b.U32(w);
            b.End(body);
        }
        // Has to follow the CODE chunk, since the chains are built from the bytecode's offset.
        const uint32_t watched = c.chains(b, code);
        std::vector<uint8_t> image = b.Finish();
        // The load writes into `image`, so the comparison below needs a copy taken before it.
        const std::vector<uint8_t> before = image;
        RecordingConsole release(&g_ReleaseConsole);
        EXPECT_FALSE(LoadBoth(image));
        std::string reason = c.reason;
        // A reason can hold the same mark twice, as when two variables share one access, so each
        // mark is replaced until none is left. The digits put in contain no mark, which ends the
        // loop.
        for (const auto& [mark, offset] : {std::pair<std::string, uint32_t>{"@C@", code}, {"@C4@", code + 4}})
            for (size_t at; (at = reason.find(mark)) != std::string::npos;)
                reason.replace(at, mark.size(), std::to_string(offset));
        const std::string line = std::string("Corrupt game data, chunk ") + c.chunk + ": " + reason + "\n";
        EXPECT_TRUE(release.Has(line)) << line << release.text;
        if (watched != kNothingWatched) {
            EXPECT_TRUE(
                std::equal(image.begin() + watched, image.begin() + watched + 4, before.begin() + watched));
        }
    }
}

// A 100-byte GEN8 body in place of the usual 200. Just the chunk's name is checked, not the reason
// that follows it.
TEST(DamagedFile, HeaderTooShortForItsVersion) {
    ImageBuilder b;
    b.Header(15, 2, 0, 100);
    std::vector<uint8_t> image = b.Finish();
    RecordingConsole release(&g_ReleaseConsole);
    EXPECT_FALSE(LoadBoth(image));
    EXPECT_TRUE(release.Has("Corrupt game data, chunk GEN8: "));
}
