// The background table from "BGND": empty slots, names, sizes from the page entry's bounding box,
// tile-set fields only in newer games from tile data version 2, the frame table, and damaged
// chunks, which fail with a reason and leave the table empty.
#include <gtest/gtest.h>

#include "support/BackgroundTable.h"
#include "support/ChunkFinder.h"

namespace {

struct Backgrounds : ::testing::Test {
    void TearDown() override { Background_Free(); }
};

gamepack::BackgroundRecord Hole() {
    gamepack::BackgroundRecord b;
    b.hole = true;
    return b;
}

TEST_F(Backgrounds, SlotsNamesAndSizes) {
    gamepack::BackgroundRecord trimmed = BackgroundOfSize("bg_Sky", 256, 128);
    trimmed.page[2] = 200;  // source and target 200 x 100 inside a 256 x 128 frame
    trimmed.page[3] = 100;
    trimmed.page[6] = 200;
    trimmed.page[7] = 100;
    gamepack::BackgroundRecord bare;
    bare.name = "bg_bare";
    bare.pageItem = false;
    ASSERT_NO_FATAL_FAILURE(LoadBackgrounds({trimmed, Hole(), bare}, false));
    EXPECT_EQ(Background_Count(), 3);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(3), "<undefined>");
    EXPECT_EQ(Background_Get(-1), nullptr);
    EXPECT_EQ(Background_Get(0)->GetWidth(), 256);
    EXPECT_EQ(Background_Get(0)->GetHeight(), 128);
    EXPECT_NE(Background_Get(0)->GetTexturePage(), nullptr);
    EXPECT_TRUE(Background_IsPageEntry(Background_Get(0)->GetTexturePage()));
    EXPECT_EQ(Background_Get(2)->GetWidth(), 0) << "no page entry: 0 x 0";
    EXPECT_EQ(Background_Get(2)->GetTexturePage(), nullptr);
    EXPECT_EQ(Background_Find("bg_Sky"), 0);
    EXPECT_EQ(Background_Find("bg_sky"), -1) << "names match case-sensitively";
    EXPECT_EQ(Background_Find("bg_bare"), 2);
}

TEST_F(Backgrounds, TileSetsAndTheirFrameTable) {
    gamepack::BackgroundRecord ts = BackgroundOfSize("ts", 64, 64);
    ts.tileWidth = ts.tileHeight = 16;
    ts.borderX = 1;
    ts.columns = 3;
    ts.framesPerTile = 4;
    ts.tileCount = 5;
    ts.frameTime = 250000;
    for (uint32_t i = 0; i < 20; ++i) ts.frames.push_back(100 + i);
    gamepack::BackgroundRecord old = ts;
    old.name = "ts_v1";
    old.tileVersion = 1;
    ASSERT_NO_FATAL_FAILURE(LoadBackgrounds({ts, old}, true));
    const CBackground* b = Background_Get(0);
    EXPECT_EQ(b->m_tileWidth, 16);
    EXPECT_EQ(b->m_tileBorderX, 1);
    EXPECT_EQ(b->m_tileCount, 5);
    EXPECT_EQ(b->m_frameTime, 250000);
    EXPECT_EQ(b->FrameCell(3, 2), 114u) << "entry 3 x 4 + 2";
    EXPECT_EQ(b->FrameCell(5, 0), 0u) << "past the tile count";
    EXPECT_EQ(b->FrameCell(0, 4), 0u) << "past the frames per tile";
    const CBackground* v1 = Background_Get(1);
    EXPECT_EQ(v1->m_tileWidth, 0) << "tile data version 1 is not read";
    EXPECT_EQ(v1->m_frameTable, nullptr);
    // Older games never read tile data.
    ASSERT_NO_FATAL_FAILURE(LoadBackgrounds({ts}, false));
    EXPECT_EQ(Background_Get(0)->m_tileCount, 0);
}

TEST_F(Backgrounds, DamagedChunksFailWithAReasonAndLeaveNothing) {
    gamepack::BackgroundRecord ts = BackgroundOfSize("ts", 4, 4);
    ts.framesPerTile = 2;
    ts.tileCount = 2;
    ts.frames = {1, 2, 3, 4};
    gamepack::FormWriter form;
    gamepack::WriteBackgroundChunk(form, {ts}, true);
    form.AddStringChunk();
    const std::vector<uint8_t> image = form.Finish();
    const ChunkView chunk = FindChunk(image, "BGND");
    std::string why;
    // A frame table that claims more tiles than the file holds.
    std::vector<uint8_t> big = image;
    uint32_t record;
    std::memcpy(&record, &big[chunk.bodyOffset + 4], 4);
    const uint32_t huge = 0x40000000;
    std::memcpy(&big[record + 48], &huge, 4);
    EXPECT_FALSE(BGND_Load(big.data() + chunk.bodyOffset, chunk.size, big.data(), big.size(), true, &why));
    EXPECT_NE(why.find("frame table"), std::string::npos) << why;
    EXPECT_EQ(Background_Count(), 0);
    // A list that does not fit its chunk, and a record offset outside the file.
    EXPECT_FALSE(BGND_Load(image.data() + chunk.bodyOffset, 2, image.data(), image.size(), true, &why));
    std::vector<uint8_t> outside = image;
    const uint32_t far = uint32_t(outside.size()) - 4;
    std::memcpy(&outside[chunk.bodyOffset + 4], &far, 4);
    EXPECT_FALSE(BGND_Load(outside.data() + chunk.bodyOffset, chunk.size, outside.data(), outside.size(), true, &why));
    EXPECT_NE(why.find("record"), std::string::npos) << why;
    ASSERT_TRUE(BGND_Load(image.data() + chunk.bodyOffset, chunk.size, image.data(), image.size(), true, &why));
    EXPECT_EQ(Background_Get(0)->FrameCell(1, 1), 4u);
}

}  // namespace
