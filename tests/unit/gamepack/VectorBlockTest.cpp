// The "vector" description block and the "kqs" line: the data written for a sprite record and a
// side file agree with the model, and lines out of place are errors that name their line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BuildError.h"
#include "gamepack/Description.h"
#include "gamepack/VectorSprite.h"

namespace {

const char* kSquare = R"(vector "sq"
  version 6
  shape 3
  subshape
  fill solid 0xFF0000FF
  mesh 0 -1
  vertices 0 0 20 0 0 20
  triangles 0 1 2
  timeline 0 20 0 20
  frame
  object 0 1 clip 2 mult 1 2 3 4
  masksize 2 1
  mask "#."
end
)";

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

TEST(VectorBlock, KqsLinesWriteTheDataBesideTheFile) {
    const gamepack::BuiltFile built =
        gamepack::BuildFromDescription(std::string(kSquare) + "kqs \"sq.kqs\" \"sq\"\nstrings\n", ".");
    ASSERT_EQ(built.sideFiles.count("sq.kqs"), 1u);
    const std::vector<uint8_t>& kqs = built.sideFiles.at("sq.kqs");
    EXPECT_EQ(Word(kqs, 0), 0x80000000u);  // no JPEG tables, a version word follows
    EXPECT_EQ(Word(kqs, 4), 6u);
    EXPECT_EQ(Word(kqs, 8), 1u);  // one item
    EXPECT_EQ(Word(kqs, 12), 1u);
    EXPECT_EQ(Word(kqs, 16), 3u);
    // The mask is written as runs: one 1, one 0.
    EXPECT_EQ(gamepack::EncodeMaskRuns({1, 0}), (std::vector<uint8_t>{0x80, 0x00}));
    const std::vector<uint8_t> tail(kqs.end() - 8, kqs.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{2, 0, 0, 0, 0x80, 0x00, 0, 0}));
}

TEST(VectorBlock, LinesOutOfPlaceAreErrors) {
    const BuildErrorCase cases[] = {
        {"vector \"v\"\n  mesh 0 0\nend\nstrings\n", "line 2: this line belongs to a 'shape'"},
        {"vector \"v\"\n  shape 1\n  vertices 0 0\nend\nstrings\n",
         "line 3: this line belongs to a 'subshape'"},
        {"vector \"v\"\n  object 0 1\nend\nstrings\n", "line 2: an object belongs to a 'frame'"},
        {"vector \"v\"\n  masksize 2 2\n  mask \"#\"\nend\nstrings\n", "line 3: the mask has 1 pixels"},
        {"vector \"v\"\n  wobble\nend\nstrings\n", "line 2: unknown vector line 'wobble'"},
        {"kqs \"a.kqs\" \"none\"\nstrings\n", "line 1: no vector \"none\" above this line"},
        {"sprites newer\n  sprite \"s\" vector \"none\"\nend\nstrings\n",
         "line 2: no vector \"none\" above the sprites"},
    };
    ExpectBuildErrors(cases);
}

}  // namespace
