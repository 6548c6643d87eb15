/*
 * Builds whole files from description text and checks them with the separate reader, then checks
 * that faulty text names the right line. The first test mixes raw hex, a file from disk, typed
 * values, a string reference and an assembled block, so that every kind of offset has to agree in
 * one file. Both tests go through one temporary directory, which serves as the base for file names
 * in the text.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileReader.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"

namespace {

// The process id keeps test processes that run at the same time apart. An existing directory is
// accepted, so repeated calls within one process return the same path.
std::filesystem::path TempDir() {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("gamepack_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Gives back the error text, or a marker that matches no expected message when the build succeeds.
// File names in the text are looked up in the temporary directory, where missing.bin is never
// created.
std::string BuildError(const std::string& text) {
    try {
        gamepack::BuildFromDescription(text, TempDir());
    } catch (const gamepack::Error& error) {
        return error.what();
    }
    return "<no error>";
}

}  // namespace

TEST(Description, BuildsChunksStringsAndPlacedCode) {
    std::filesystem::path dir = TempDir();
    {
        // The inner scope closes the stream, so the bytes are on disk before the build reads the
        // file.
        std::ofstream blob(dir / "blob.bin", std::ios::binary);
        blob.write("\x01\x02\x03", 3);
    }
    const char* text =
        "# a small game\n"
        "chunk GEN8 hex 00 0F 0000\n"
        "chunk BLOB file blob.bin\n"
        "chunk CODE\n"
        "  u32 1 0xFFFFFFFF\n"
        "  i32 -2\n"
        "  string \"main\"   # offset of the text\n"
        "  code main\n"
        "end\n"
        "asm main\n"
        "loop:\n"
        "  push.s \"hi # not a comment\" ; a comment\n"
        "  call.i show 1\n"
        "  b loop\n"
        "end\n"
        "strings\n";
    gamepack::BuiltFile built = gamepack::BuildFromDescription(text, dir);
    const std::vector<uint8_t>& file = built.bytes;

    std::vector<ChunkView> chunks = WalkChunks(file);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].tag, "GEN8");
    // Hex bytes are stored in the order written, 00 0F 00 00, which reads as 0x00000F00 with the
    // low byte first.
    EXPECT_EQ(ReadU32(file, chunks[0].body), 0x00000F00u);
    EXPECT_EQ(chunks[1].size, 3u);
    EXPECT_EQ(file[chunks[1].body + 2], 3);

    // Two u32 values, one i32 and one string offset take 16 bytes, so the assembled block lands at
    // body + 16.
    uint32_t code = chunks[2].body;
    EXPECT_EQ(ReadU32(file, code), 1u);
    EXPECT_EQ(ReadU32(file, code + 4), 0xFFFFFFFFu);
    EXPECT_EQ(ReadU32(file, code + 8), 0xFFFFFFFEu);
    EXPECT_EQ(TextAt(file, ReadU32(file, code + 12)), "main");
    ASSERT_EQ(built.codePlacements["main"], (std::vector<uint32_t>{code + 16}));
    // The block is 20 bytes: 8 for push.s, 8 for call.i and 4 for the branch.
    EXPECT_EQ(chunks[2].size, 16u + 20u);
    EXPECT_EQ(ReadU32(file, code + 16), 0xC0060000u);
    // The push.s operand is an index into the string table, unlike the 'string' item above, which
    // writes the offset of the text. The '#' survives because it stands inside quotes.
    EXPECT_EQ(StringEntry(file, chunks[3], ReadU32(file, code + 20)), "hi # not a comment");
    // The branch is word 4 of the block and jumps back to word 0, so it holds -4, which is 7FFFFC
    // in 23 bits.
    EXPECT_EQ(ReadU32(file, code + 32), 0xB67FFFFCu);
    // Operand positions count from the start of the block, not of the file: the call is at 8 and
    // its operand at 12.
    EXPECT_EQ(built.code["main"].functions.at(0).operands, (std::vector<uint32_t>{12}));
    std::filesystem::remove_all(dir);
}

TEST(Description, ErrorsNameTheLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Blank lines count, and an error inside an asm block is numbered by its line in the whole
    // text. A block left open is reported at its opening line, since the end of the text says
    // nothing about where it began.
    const Case cases[] = {
        {"chunk GEN8 hex 00\nfrobnicate\n", "line 2: unknown directive 'frobnicate'"},
        {"chunk GEN\nend\n", "line 1: a chunk tag has four characters"},
        {"chunk CODE\n  u32 1\n  u16 70000\nend\n", "line 3: a u16 out of range"},
        {"chunk CODE\n  u32 1\n", "line 1: chunk without 'end'"},
        {"chunk CODE\n  code nothing\nend\n", "line 2: no asm block named 'nothing'"},
        {"chunk BLOB file missing.bin\n", "line 1: cannot read file"},
        {"chunk BLOB hex 0\n", "line 1: hex bytes come in pairs"},
        {"\nasm main\n  push.i 1\n  pusj.i 2\nend\n", "line 4: unknown mnemonic 'pusj.i'"},
        {"asm main\n  exit.i\n", "line 1: asm block without 'end'"},
        {"chunk RECS\n  string \"x\"\nend\n", "never written (no 'strings' line?)"},
        {"strings\nstrings\n", "line 2: the string table is written twice"},
    };
    for (const Case& c : cases)
        EXPECT_NE(BuildError(c.text).find(c.error), std::string::npos)
            << c.text << "gave: " << BuildError(c.text);
}
