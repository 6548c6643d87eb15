// The instance forms of sprite drawing on a real context: the frame is the instance's image index
// truncated (where the position form floors), placed by the instance's position, scales, angle,
// blend colour and alpha; frames that cannot reach their texture report the instance forms' own
// error texts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gfx/DrawSupport.h"
#include "gfx/GR_Texture.h"
#include "runtime/Instance.h"
#include "sprites/Sprite_Class.h"
#include "support/LineConsole.h"

namespace {

// Draws one small sprite through its instance and position forms and judges the result either by
// reading a pixel back or by looking at the vertices the draw queued. The fixture rebuilds the
// texture page, sprite and instance for each test; a test then changes the instance's fields,
// draws and compares. Colours are packed with alpha in the top byte and red in the lowest, so kRed
// is 0xFF0000FF.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// Four 4 x 4 frames on a 16 x 4 page: red, green, blue, white.
class SpriteDrawInstance : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        std::vector<uint32_t> texels(16 * 4);
        const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
        // The column picks the colour, four columns to each: i = 21 is column 5 of row 1, and 5 /
        // 4 = 1 gives green.
        for (int i = 0; i < 16 * 4; ++i) texels[size_t(i)] = colours[(i % 16) / 4];
        page = GR_Texture_CreateFromRGBA(16, 4, reinterpret_cast<const uint8_t*>(texels.data()), 16 * 4 * 4);
        ASSERT_GE(page, 0);
        for (int f = 0; f < 4; ++f) {
            entries[f] = TexturePageEntry{uint16_t(4 * f), 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
            // The sprite holds pointers into `entries`, so a test that edits an entry changes what
            // the sprite draws.
            sprite.pageEntries.push_back(&entries[f]);
        }
        sprite.name = "spr_inst";
        sprite.width = sprite.height = 4;
        sprite.frameCount = 4;
        sprite.boundingRadius = 6;
        inst = std::make_unique<CInstance>(8.0f, 8.0f, 100001, -1, false);
        // A global flag, so TearDown has to put it back for the tests that follow.
        g_SpriteCullingOff = true;
    }
    void TearDown() override {
        inst.reset();
        sprite.pageEntries.clear();
        g_SpriteCullingOff = false;
        GR_Texture_Free(page);
        DrawOnScreen::TearDown();
    }
    int32_t page = -1;
    TexturePageEntry entries[4];
    CSprite sprite;
    std::unique_ptr<CInstance> inst;
};

TEST_F(SpriteDrawInstance, TheImageIndexIsTruncatedWhereThePositionFormFloors) {
    struct Case {
        float image;
        // With four frames, -0.5 truncates to 0 (red) but floors to -1, which wraps to 3 (white);
        // 5.2 becomes 5 and wraps to 1 (green).
        uint32_t instanceShows, positionShows;
    } cases[] = {{2.7f, kBlue, kBlue}, {-0.5f, kRed, kWhite}, {5.2f, kGreen, kGreen}, {-1.0f, kWhite, kWhite}};
    for (const Case& c : cases) {
        inst->m_imageIndex = c.image;
        // Clearing before each draw keeps one form's pixels from satisfying the next form's check.
        GR_Draw_Clear(0xFF000000u);
        sprite.DrawInstance(inst.get());
        EXPECT_EQ(Pixel(10, 10), c.instanceShows) << c.image;
        GR_Draw_Clear(0xFF000000u);
        sprite.DrawInstanceSimple(inst.get());
        EXPECT_EQ(Pixel(10, 10), c.instanceShows) << c.image;
        GR_Draw_Clear(0xFF000000u);
        sprite.Draw(c.image, 8, 8, 1, 1, 0, 0xFFFFFFu, 1.0f);
        EXPECT_EQ(Pixel(10, 10), c.positionShows) << c.image;
    }
}

TEST_F(SpriteDrawInstance, TheInstancesScalesAngleBlendAndAlphaPlaceTheQuad) {
    inst->m_imageXScale = 2.0f;
    inst->m_imageYScale = 3.0f;
    inst->m_imageBlend = 0x123456u;
    inst->m_imageAlpha = 0.5f;
    Fresh();
    sprite.DrawInstance(inst.get());
    ASSERT_EQ(Count(), 6);
    const TexturedVertex* v = Textured();
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 8.0f);
    EXPECT_FLOAT_EQ(v[2].y - v[1].y, 12.0f);
    // Half of 255 is 127.5, cut to 0x7F in the alpha byte above the blend colour.
    EXPECT_EQ(v[0].colour, 0x7F123456u);
    inst->m_imageAngle = 90.0f;
    Fresh();
    sprite.DrawInstance(inst.get());
    // The top edge is 8 long after scaling, and y grows downwards, so a quarter turn takes its far
    // end from y = 8 to 0.
    EXPECT_NEAR(Textured()[1].y, 8.0f - 8.0f, 1e-4);  // the top-right corner turned up
    // The simple form ignores all of them.
    Fresh();
    sprite.DrawInstanceSimple(inst.get());
    EXPECT_FLOAT_EQ(Textured()[1].x - Textured()[0].x, 4.0f);
    EXPECT_EQ(Textured()[0].colour, 0xFFFFFFFFu);
}

TEST_F(SpriteDrawInstance, FramesThatCannotReachTheirTextureReportTheInstanceForms) {
    // Breaks frame 0 on the page-entry route, which reports 3 and 9; `viaTexture` has no page
    // entries and fails through `frameTextures`, reporting 4 and 8.
    entries[0].texture = 999;
    CSprite viaTexture;
    viaTexture.name = "spr_inst";
    viaTexture.width = viaTexture.height = 4;
    viaTexture.frameCount = 1;
    viaTexture.frameTextures.push_back(999);
    LineConsole console(&g_DebugConsole);
    sprite.DrawInstance(inst.get());
    viaTexture.DrawInstance(inst.get());
    sprite.DrawInstanceSimple(inst.get());
    viaTexture.DrawInstanceSimple(inst.get());
    EXPECT_EQ(console.text,
              "Error attempting to draw sprite (3) spr_inst\nError attempting to draw sprite (4) spr_inst\n"
              "Error attempting to draw sprite (9) spr_inst\nError attempting to draw sprite (8) spr_inst\n");
}

}  // namespace
