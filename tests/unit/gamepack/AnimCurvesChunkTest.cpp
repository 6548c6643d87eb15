// The "animcurves" description block and the "ACRV" chunk it writes: record layout, unnamed
// curves and channels, default fields, the block's errors, and its place before "SEQN".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuildError.h"
#include "FileReader.h"
#include "gamepack/Description.h"

namespace {

// Every string and record field read here is an absolute file offset, so the test follows the
// values it reads without adding the chunk's body to them.
TEST(AnimCurvesChunk, BlockWritesCurvesChannelsAndPoints) {
    const std::string text =
        "animcurves 3\n"
        "  curve \"ac_a\"\n"
        "  channel \"x\" type 2 iterations 5\n"
        "  point 0.5 -2 1 2 3 4\n"
        "  channel unnamed\n"
        "  curve unnamed\n"
        "end\n"
        "strings\n";
    const std::vector<uint8_t> bytes = gamepack::BuildFromDescription(text, ".").bytes;
    const auto chunks = WalkChunks(bytes);
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(chunks[0].tag, "ACRV");
    const uint32_t body = chunks[0].body;
    EXPECT_EQ(ReadU32(bytes, body), 3u);  // version
    ASSERT_EQ(ReadU32(bytes, body + 4), 2u);
    // The version and the curve count take the first 8 bytes, and one offset for each curve
    // follows, the first at body + 8 and the second at body + 12.
    const uint32_t a = ReadU32(bytes, body + 8);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, a)), "ac_a");
    ASSERT_EQ(ReadU32(bytes, a + 8), 2u);
    // The curve's own head is three words ending in the channel count, so its first channel starts
    // at a + 12, inline and without an offset list.
    const uint32_t x = a + 12;
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, x)), "x");
    EXPECT_EQ(ReadU32(bytes, x + 4), 2u);
    EXPECT_EQ(ReadU32(bytes, x + 8), 5u);
    ASSERT_EQ(ReadU32(bytes, x + 12), 1u);
    const float point[] = {0.5f, -2, 1, 2, 3, 4};
    // All six values are exact in binary floating point, so plain equality holds.
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(ReadF32(bytes, x + 16 + 4 * i), point[i]) << i;
    // The named channel takes a 16-byte head plus one point of six floats, 24 bytes, and the next
    // channel follows without a gap.
    const uint32_t unnamedChannel = x + 16 + 24;
    EXPECT_EQ(ReadU32(bytes, unnamedChannel), 0u);
    EXPECT_EQ(ReadU32(bytes, unnamedChannel + 4), 0u);    // linear
    EXPECT_EQ(ReadU32(bytes, unnamedChannel + 8), 16u);   // 16 iterations
    EXPECT_EQ(ReadU32(bytes, unnamedChannel + 12), 0u);
    const uint32_t b = ReadU32(bytes, body + 12);
    // With no points the unnamed channel is only its 16-byte head, so the second curve begins
    // right after it.
    EXPECT_EQ(b, unnamedChannel + 16);
    EXPECT_EQ(ReadU32(bytes, b), 0u);
    EXPECT_EQ(ReadU32(bytes, b + 8), 0u);
}

TEST(AnimCurvesChunk, BlockErrorsNameTheLine) {
    // Lines count from 1 with the block's opening line included. The last case shows that order
    // matters between chunks too, since SEQN is already written when the animcurves block comes.
    const BuildErrorCase cases[] = {
        {"animcurves\n  channel \"x\"\nend\n", "line 2: 'channel' outside a curve"},
        {"animcurves\n  curve \"c\"\n  point 0 1\nend\n", "line 3: 'point' outside a channel"},
        {"animcurves\n  curve \"c\"\n  channel \"x\"\n  point 0\nend\n",
         "line 4: expected 'point POSX VALUE"},
        {"animcurves\n  curve \"c\"\n  channel \"x\" kind 1\nend\n", "line 3: unknown channel field 'kind'"},
        {"animcurves\n  curve c\nend\n", "line 2: expected 'curve \"NAME\"|unnamed'"},
        {"animcurves\n  hole\nend\n", "line 2: unknown animcurves item 'hole'"},
        {"chunk SEQN hex 00000000\nanimcurves\nend\n", "the ACRV chunk must come before SEQN"},
    };
    ExpectBuildErrors(cases);
}

}  // namespace
