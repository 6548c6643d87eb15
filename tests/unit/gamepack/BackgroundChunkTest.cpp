// The backgrounds block writes what the library writes; its errors.
#include <gtest/gtest.h>

#include "FileReader.h"
#include "gamepack/BackgroundChunk.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"

namespace {

using namespace gamepack;

TEST(BackgroundChunk, TheBlockMatchesTheLibraryAndTheRecordLayout) {
    const char* text =
        "backgrounds newer\n"
        "  background \"ts\" page 0 0 8 2 0 0 8 2 8 2 0 tiles 2 2 0 0 4 2 2 frametime 500\n"
        "  frames 0 1 2 3\n"
        "  hole\n"
        "end\nstrings\n";
    // The same tile set is filled in by hand, field by field, to give the library the record that
    // the text describes.
    BackgroundRecord ts;
    ts.name = "ts";
    const uint16_t page[11] = {0, 0, 8, 2, 0, 0, 8, 2, 8, 2, 0};
    for (int i = 0; i < 11; ++i) ts.page[i] = page[i];
    ts.tileWidth = ts.tileHeight = 2;
    ts.columns = 4;
    ts.framesPerTile = 2;
    ts.tileCount = 2;
    ts.frameTime = 500;
    // Two tiles of two frames each need 2 * 2 = 4 entries; the first case in the error test below
    // gives only 3 and is refused.
    ts.frames = {0, 1, 2, 3};
    BackgroundRecord hole;
    hole.hole = true;
    FormWriter form;
    WriteBackgroundChunk(form, {ts, hole}, true);
    // The table goes last, just as the 'strings' line does in the text, or the two files could not
    // match byte for byte.
    form.AddStringChunk();
    const std::vector<uint8_t> bytes = form.Finish();
    // Equality alone only shows that both routes agree, so the reads below also pin the positions
    // of single fields.
    EXPECT_EQ(BuildFromDescription(text, ".").bytes, bytes);
    const auto chunks = WalkChunks(bytes);
    ASSERT_EQ(chunks[0].tag, "BGND");
    EXPECT_EQ(ReadU32(bytes, chunks[0].body), 2u);
    // A hole keeps its slot in the offset list but has no record, so its offset is 0.
    EXPECT_EQ(ReadU32(bytes, chunks[0].body + 8), 0u) << "the hole";
    const uint32_t rec = ReadU32(bytes, chunks[0].body + 4);
    EXPECT_EQ(TextAt(bytes, ReadU32(bytes, rec)), "ts");
    EXPECT_EQ(ReadU32(bytes, rec + 20), 2u) << "tile data version";
    EXPECT_EQ(ReadU32(bytes, rec + 40), 4u) << "columns";
    EXPECT_EQ(ReadU32(bytes, rec + 56), 500u) << "frame time";
    // The frame table starts at 64, so its fourth entry lies at 64 + 3 * 4 = 76.
    EXPECT_EQ(ReadU32(bytes, rec + 64 + 12), 3u) << "the last frame-table entry";
}

TEST(BackgroundChunk, Errors) {
    // In order: too few frames for the tiles, frames with no background before them, an unknown
    // field, and an unknown layout word.
    const char* bad[] = {
        "backgrounds newer\n  background \"t\" tiles 2 2 0 0 1 2 2\n  frames 0 1 2\nend\nstrings\n",  // 3 of 4
        "backgrounds newer\n  frames 1\nend\nstrings\n",
        "backgrounds newer\n  background \"t\" colour 3\nend\nstrings\n",
        "backgrounds sideways\nend\nstrings\n",
    };
    for (const char* text : bad) EXPECT_THROW(BuildFromDescription(text, "."), Error) << text;
}

}  // namespace
