// The "paths" description block and the "PATH" chunk it writes: record layout, holes, unnamed
// records, default speeds, and the block's errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuildError.h"
#include "FileReader.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"

namespace {

TEST(PathChunk, BlockWritesRecordsHolesAndUnnamedPaths) {
    const std::string text =
        "paths\n"
        "  path \"pth_a\" kind 1 closed false precision 12\n"
        "  point 1.5 -2\n"
        "  point 3 4 50\n"
        "  hole\n"
        "  path unnamed\n"
        "end\n"
        "strings\n";
    const std::vector<uint8_t> bytes = gamepack::BuildFromDescription(text, ".").bytes;
    const auto chunks = WalkChunks(bytes);
    // One chunk comes from the paths block and one from the strings line that ends the text.
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_EQ(chunks[0].tag, "PATH");
    const uint32_t body = chunks[0].body;
    // The count includes the hole, which keeps its place in the offset list as a zero. The unnamed
    // path therefore stays at index 2, read from body + 12.
    ASSERT_EQ(ReadU32(bytes, body), 3u);
    EXPECT_EQ(ReadU32(bytes, body + 8), 0u);  // the hole
    // A record is five words (name offset, kind, closed, precision, point count) with the points
    // following inline at + 20.
    const uint32_t a = ReadU32(bytes, body + 4);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, a)), "pth_a");
    EXPECT_EQ(ReadU32(bytes, a + 4), 1u);
    EXPECT_EQ(ReadU32(bytes, a + 8), 0u);
    EXPECT_EQ(ReadU32(bytes, a + 12), 12u);
    ASSERT_EQ(ReadU32(bytes, a + 16), 2u);
    // Each point takes three floats, X, Y and speed. The first point line gives no speed, so 100
    // is expected in its place; the second keeps its own 50.
    const float points[] = {1.5f, -2, 100, 3, 4, 50};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(ReadF32(bytes, a + 20 + 4 * i), points[i]) << i;
    const uint32_t unnamed = ReadU32(bytes, body + 12);
    EXPECT_EQ(ReadU32(bytes, unnamed), 0u);       // no name offset
    EXPECT_EQ(ReadU32(bytes, unnamed + 8), 1u);   // closed by default
    EXPECT_EQ(ReadU32(bytes, unnamed + 12), 4u);  // precision 4 by default
    EXPECT_EQ(ReadU32(bytes, unnamed + 16), 0u);
}

TEST(PathChunk, BlockErrorsNameTheLine) {
    // Lines are counted from 1 over the whole text. A hole ends the path before it, so a point
    // after one is refused just as at the start of the block. A missing 'end' is reported at the
    // line that opened the block, not at the last line.
    const BuildErrorCase cases[] = {
        {"paths\n  point 1 2\nend\n", "line 2: 'point' outside a path"},
        {"paths\n  hole\n  point 1 2\nend\n", "line 3: 'point' outside a path"},
        {"paths\n  path \"p\" speed 3\nend\n", "line 2: unknown path field 'speed'"},
        {"paths\n  path p\nend\n", "line 2: expected 'path \"NAME\"|unnamed"},
        {"paths\n  path \"p\"\n  point 1\nend\n", "line 3: expected 'point X Y [SPEED]'"},
        {"paths\n  curve\nend\n", "line 2: unknown paths item 'curve'"},
        {"paths\n  path \"p\"\n", "line 1: 'paths' without 'end'"},
    };
    ExpectBuildErrors(cases);
}

}  // namespace
