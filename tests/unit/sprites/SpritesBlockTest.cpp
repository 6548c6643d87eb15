// The gamepack "sprites" block, read back by the player's loader: what a description says is
// what the registry holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/GameFile.h"
#include "gamepack/Description.h"
#include "gamepack/Error.h"
#include "sprites/SpriteImage.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Main.h"

namespace {

// Loads the SPRT chunk of a built file; false with the loader's reason.
bool LoadSprites(const std::vector<uint8_t>& file, bool newer, std::string* why) {
    // Chunks start after the file's 8-byte outer header, and each is a 4-byte tag, a 4-byte
    // payload size and the payload. The bound at + 8 keeps tag and size readable before they are
    // copied out.
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        // The loader gets the whole file beside the payload because offsets stored in the chunk
        // count from the start of the file, not from the chunk.
        if (std::memcmp(file.data() + at, "SPRT", 4) == 0)
            return SPRT_Load(file.data() + at + 8, size, file.data(), file.size(), newer, why);
        at += 8 + size;
    }
    *why = "no SPRT chunk";
    return false;
}

// The GEN8 header goes in front and the strings line behind, so a test writes just its sprites
// block and, where it needs one, its pages block. A bad description leaves here as a
// gamepack::Error.
std::vector<uint8_t> Build(const std::string& block) {
    return gamepack::BuildFromDescription("header GEN8\nend\n" + block + "strings\n", ".").bytes;
}

class SpritesBlock : public ::testing::Test {
protected:
    // The registry is global and its sprites point into a test's file buffer, so it is emptied
    // after each test, also when an ASSERT has left the body early.
    void TearDown() override { Sprite_Init(); }
};

TEST_F(SpritesBlock, EveryFieldReachesTheLoaderInBothFormats) {
    for (bool newer : {false, true}) {
        const std::string text = std::string("sprites ") + (newer ? "newer" : "older") + R"(
  sprite "spr_a" size 8 2 origin 4 1 bbox 1 0 6 1 bboxmode 2 collision precise frames 2 smooth true preload false
  mask "#......#" "........"
  mask "........" ".######."
  hole
  sprite "spr_b" size 3 3 collision rotated layout extended version 3 speed 15 speedtype 1 nineslice 1 1 1 1 true tilemodes 1 2 3 4 0
  sprite "spr_c" size 4 4 countinlist true frames 3 pageitems false
  sprite "spr_d" size 2 2 frames 2 pages 1 0
end
pages
  page 0 0 2 2 0 0 2 2 2 2 0
  page 2 0 2 2 0 0 2 2 2 2 0
end
)";
        std::string why;
        const std::vector<uint8_t> file = Build(text);  // the sprites point into it
        ASSERT_TRUE(LoadSprites(file, newer, &why)) << newer << ": " << why;
        // Four named sprites and the hole: the hole takes index 1, so spr_b is 2, spr_c is 3 and
        // spr_d is 4.
        ASSERT_EQ(Sprite_Count(), 5);
        const CSprite* a = Sprite_Get(0);
        EXPECT_EQ((std::vector<int32_t>{a->width, a->height, a->xOrigin, a->yOrigin}), (std::vector<int32_t>{8, 2, 4, 1}));
        EXPECT_EQ((std::vector<int32_t>{a->bboxLeft, a->bboxTop, a->bboxRight, a->bboxBottom}),
                  (std::vector<int32_t>{1, 0, 6, 1}));
        EXPECT_EQ(a->bboxMode, 2);
        EXPECT_TRUE(a->precise);
        EXPECT_TRUE(a->smooth);
        EXPECT_FALSE(a->preload);
        EXPECT_EQ(a->frameCount, 2);
        EXPECT_TRUE(a->separateMasks);
        a->UnpackMasks();
        // The height is 2, so two mask lines make one frame's mask, one byte per pixel with the
        // rows joined. Frame 0 has its marks at columns 0 and 7 of row 0.
        EXPECT_EQ(a->masks[0], (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
        // Frame 1's second line is ".######.", so the first mark of row 1 sits at 1 x 8 + 1, byte
        // 9.
        EXPECT_EQ(a->masks[1][8 + 1], 1);
        EXPECT_NE(a->GetFramePageEntry(1), nullptr);
        // spr_a names no pages, yet its frames come back with page items, as wide as the sprite.
        EXPECT_EQ(TexturePageEntry::Read(a->GetFramePageEntry(1)).boundingWidth, 8);
        EXPECT_FALSE(Sprite_Exists(1));
        const CSprite* b = Sprite_Get(2);
        EXPECT_TRUE(b->rotatedRectangle);
        EXPECT_FALSE(b->precise);
        EXPECT_EQ(b->bboxRight, 2);  // the full frame when no box is given
        // The description of spr_b is the same in both passes, but its speed and nine-slice
        // settings arrive in the newer format alone; the older reader leaves the speed at 30.
        if (newer) {
            EXPECT_FLOAT_EQ(b->playbackSpeed, 15.0f);
            EXPECT_EQ(b->speedType, 1);
            EXPECT_EQ(b->frameCount, 1);
            EXPECT_TRUE(b->NineSliceEnabled());
            EXPECT_EQ(b->nineSlice->tileModes[1], 2);
            EXPECT_EQ(b->nineSlice->tileModes[3], 4);
        } else {
            EXPECT_FLOAT_EQ(b->playbackSpeed, 30.0f);
            EXPECT_EQ(b->frameCount, 0);  // an older game reads no count in the extended layout
            EXPECT_EQ(b->nineSlice, nullptr);
        }
        const CSprite* c = Sprite_Get(3);
        EXPECT_EQ(c->frameCount, newer ? 3 : 0);
        EXPECT_EQ(Sprite_Find("spr_c"), 3);
        // Frames pointing at the page list's items, in the order given.
        const CSprite* d = Sprite_Get(4);
        ASSERT_NE(d->GetFramePageEntry(0), nullptr);
        // "pages 1 0" gives frame 0 the list's second item, with source x 2, and frame 1 the
        // first, with source x 0, so a swapped order would show here.
        EXPECT_EQ(TexturePageEntry::Read(d->GetFramePageEntry(0)).sourceX, 2);
        EXPECT_EQ(TexturePageEntry::Read(d->GetFramePageEntry(1)).sourceX, 0);
        // The file buffer dies at the end of this pass, so the sprites pointing into it must go
        // first.
        Sprite_Init();
    }
}

TEST_F(SpritesBlock, BadLinesNameTheirFault) {
    const struct {
        const char* block;
        const char* message;
    } cases[] = {
        {"sprites newer\n  sprite \"s\" size 4 1\n  mask \"###\"\nend\n", "is not 4 pixels wide"},
        {"sprites newer\n  sprite \"s\" size 2 2\n  mask \"##\"\nend\n", "not whole masks"},
        {"sprites newer\n  sprite \"s\" size 2 1\n  mask \"#x\"\nend\n", "'.' and '#' only"},
        {"sprites newer\n  mask \"#\"\nend\n", "'mask' outside a sprite"},
        {"sprites newer\n  sprite \"s\" size 2\nend\n", "takes 3 values"},
        {"sprites newer\n  sprite \"s\" colour 2\nend\n", "unknown sprite field"},
        {"sprites newer\n  sprite \"s\" nineslice 1 1 1 1 true\nend\n", "nine-slice settings need"},
        {"sprites newer\n  sprite \"s\" tilemodes 1 1 1 1 1\nend\n", "'tilemodes' follows 'nineslice'"},
        {"sprites newer\n  sprite \"s\" frames 2 pages 0\nend\n", "'pages' gives 1 items for 2 frames"},
        {"sprites newer\n  sprite \"s\" pages 3\nend\npages\n  page 0 0 1 1 0 0 1 1 1 1 0\nend\n", "page item 3"},
        {"sprites sideways\nend\n", "'sprites newer' or 'sprites older'"},
    };
    for (const auto& c : cases) {
        try {
            Build(c.block);
            ADD_FAILURE() << c.block;
        } catch (const gamepack::Error& e) {
            // The message is matched as a fragment, so the rest of the error text may change
            // without breaking a case.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace

namespace {

// Through the chunk walk: a good SPRT chunk fills the registry; a damaged one fails the load with
// the reason on the release console (the lines of a corrupt chunk) and no crash.
TEST_F(SpritesBlock, TheChunkWalkLoadsSpritesAndRefusesADamagedChunk) {
    std::vector<uint8_t> file = Build("sprites newer\n  sprite \"spr_one\" size 4 4 frames 1\nend\n");
    {
        // The inner scope ends this console's life before a second LineConsole is put on
        // g_DebugConsole further down.
        LineConsole quiet(&g_DebugConsole);
        Code_Load(file.data(), file.size());
        EXPECT_TRUE(ProcessChunks(file.data(), file.size()));
    }
    EXPECT_EQ(Sprite_Find("spr_one"), 0);
    EXPECT_EQ(Sprite_Get(0)->frameCount, 1);
    // The frame's page item offset now points past the end of the file.
    const size_t sprt = std::search(file.begin(), file.end(), std::begin("SPRT"), std::end("SPRT") - 1) - file.begin();
    uint32_t record;
    // Past the tag, the size and one more word lies the file offset of sprite 0's record, which is
    // why it is added to file.data() and not to the chunk's start.
    std::memcpy(&record, file.data() + sprt + 12, 4);
    // The file's size is the first offset outside it, so not even one byte of the 22-byte page
    // item can be read there.
    const uint32_t outside = uint32_t(file.size());
    std::memcpy(file.data() + record + 60, &outside, 4);
    LineConsole release(&g_ReleaseConsole);
    LineConsole quiet(&g_DebugConsole);
    Code_Load(file.data(), file.size());
    EXPECT_FALSE(ProcessChunks(file.data(), file.size()));
    EXPECT_NE(release.text.find("Corrupt game data, chunk SPRT"), std::string::npos) << release.text;
    EXPECT_NE(release.text.find("sprite 0 (\"spr_one\"): a texture page item (22 bytes at offset"), std::string::npos)
        << release.text;
}

}  // namespace
