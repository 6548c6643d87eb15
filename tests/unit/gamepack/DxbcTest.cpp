// The compiled-program writer: the container's layout and checksum, the program chunk's tokens
// for declarations and instructions, and the assembler's errors; the shaders block's errors.
#include <gtest/gtest.h>

#include <cstring>

#include "gamepack/Description.h"
#include "gamepack/Dxbc.h"
#include "gamepack/Error.h"

namespace {

// Copying the bytes avoids a misaligned read, as nothing here requires an offset to be a multiple
// of 4.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Wraps instructions in the smallest interface these tests need: one constant buffer at slot 1 and
// one output. The buffer's 20 is a size in bytes, which the declaration test sees as 2 registers
// of 16 bytes.
gamepack::DxbcProgram Pixel(std::vector<std::string> code) {
    gamepack::DxbcProgram p;
    p.pixel = true;
    p.cbuffers = {{"c", 1, 20}};
    p.outputs = {{"SV_Target", 0, 0, 0xF}};
    p.code = std::move(code);
    return p;
}

// The words of the program chunk ("SHDR"), from its version token.
std::vector<uint32_t> ProgramWords(const std::vector<uint8_t>& dxbc) {
    // The word at 28 is the chunk count and the chunk offsets start at 32. A chunk is a tag, a
    // size in bytes and then its body, hence the body at + 8. Without a program chunk the result
    // is empty.
    for (uint32_t i = 0; i < Word(dxbc, 28); ++i) {
        const uint32_t at = Word(dxbc, 32 + 4 * i);
        if (std::memcmp(dxbc.data() + at, "SHDR", 4) != 0) continue;
        std::vector<uint32_t> words(Word(dxbc, at + 4) / 4);
        std::memcpy(words.data(), dxbc.data() + at + 8, words.size() * 4);
        return words;
    }
    return {};
}

}  // namespace

TEST(Dxbc, TheContainerListsItsChunksAndItsChecksumCoversEverythingAfterIt) {
    const std::vector<uint8_t> b = gamepack::AssembleDxbc(Pixel({"mov o0, cb1[0]", "ret"}));
    EXPECT_EQ(std::memcmp(b.data(), "DXBC", 4), 0);
    EXPECT_EQ(Word(b, 20), 1u);
    // The header is the tag at 0, the checksum at 4, a constant word at 20, the whole file size at
    // 24 and the chunk count at 28.
    EXPECT_EQ(Word(b, 24), b.size());
    ASSERT_EQ(Word(b, 28), 4u);
    const char* tags[4] = {"RDEF", "ISGN", "OSGN", "SHDR"};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(b.data() + Word(b, 32 + 4 * i), tags[i], 4), 0) << tags[i];
    uint32_t sum[4];
    // The sum begins at byte 20 because the 16 bytes before that hold the checksum itself.
    gamepack::DxbcChecksum(b.data() + 20, b.size() - 20, sum);
    EXPECT_EQ(std::memcmp(sum, b.data() + 4, 16), 0);
    std::vector<uint8_t> changed = b;
    // Flipping one bit of the very last byte shows that the sum reaches the end of the container.
    changed.back() ^= 1;
    gamepack::DxbcChecksum(changed.data() + 20, changed.size() - 20, sum);
    EXPECT_NE(std::memcmp(sum, b.data() + 4, 16), 0);
}

TEST(Dxbc, DeclarationsComeFromTheInterfaceAndInstructionsAreTokens) {
    // The operands are chosen for what they force into the declarations: r2 is the highest
    // temporary, so three are declared, and the index r0.y makes the constant buffer dynamically
    // indexed.
    const std::vector<uint32_t> w = ProgramWords(gamepack::AssembleDxbc(Pixel({"mul_sat o0.xy, -r2.x, cb1[r0.y + 3].zwzw", "ret"})));
    // An instruction's first token carries its opcode in the low bits and its length in words from
    // bit 24, counting itself. For mul_sat that is 1 + 2 for the target + 3 for the negated
    // register + 5 for the indexed buffer = 11. The second word of the program is the length of
    // the whole program, so it is taken from the result.
    const std::vector<uint32_t> expected = {
        0x40, uint32_t(w.size()),
        89 | 1u << 11 | 4u << 24, 0x00208E46, 1, 2,  // dcl_constantbuffer cb1[2], dynamic indexing
        101 | 3u << 24, 0x001020F2, 0,               // dcl_output o0.xyzw
        104 | 2u << 24, 3,                           // dcl_temps 3
        56 | 1u << 13 | 11u << 24,                   // mul_sat, 11 words
        0x00102032, 0,                               // o0.xy
        0x80100006, 0x41, 2,                         // -r2.xxxx: swizzle, negated
        0x06208ee6 | 3u << 25, 1, 3, 0x0010001A, 0,  // cb1[r0.y + 3].zwzw
        62 | 1u << 24};
    EXPECT_EQ(w, expected);
}

TEST(Dxbc, FaultyInstructionsNameTheirLineAndWhatIsWrong) {
    // Each program is a single faulty line, which is why every message says instruction 1; the
    // whole text is compared, not a part.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {{"frobnicate r0", "instruction 1 'frobnicate r0': unknown instruction 'frobnicate'"},
                 {"discard r0.x", "instruction 1 'discard r0.x': 'discard' needs _z or _nz"},
                 {"mov v0, r0", "instruction 1 'mov v0, r0': 'v0' cannot be written"},
                 {"mov r0, l(1, 2)", "instruction 1 'mov r0, l(1, 2)': an immediate has one or four values"},
                 {"add r0, r1", "instruction 1 'add r0, r1': expected ','"},
                 {"mov r0.q, r1", "instruction 1 'mov r0.q, r1': bad component selection"}};
    for (const auto& c : cases) {
        try {
            gamepack::AssembleDxbc(Pixel({c.code}));
            // Without this, a faulty instruction that was accepted would let the test pass.
            ADD_FAILURE() << c.code;
        } catch (const gamepack::Error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}
