// Sprite drawing on a real context: which frame a draw picks, culling against the view (and the
// camera that turns it off), the stretched draw's placement, pixels of a frame drawn plain and
// turned, the error texts of frames that cannot reach their texture and the nine-slice refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DrawSupport.h"
#include "gfx/CameraManager.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Texture.h"
#include "sprites/NineSlice.h"
#include "sprites/Sprite_Class.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"

namespace {

// Draws sprites from one small page of coloured frames and judges the result by the pixels or by
// the vertices waiting in the batch. Fresh starts a new count and Count reads it: 6 vertices are
// the two triangles of a frame, 0 means nothing was drawn. The sprites hold pointers to page
// entries that belong to the fixture or the test, so the entries have to outlive their use.
// Culling starts off, and the tests that need it switch it on. That switch, the host format and
// the cameras are global and are put back after a test.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// Takes the place of the g_GfxHost.newerFormat hook to pose as a newer-format game.
bool NewerFormat() { return true; }

// A 16 x 8 page: four 4 x 4 frames along the top row (red, green, blue, white), and below them a
// 4 x 4 frame whose left half is red and right half green.
class SpriteDraw : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        std::vector<uint32_t> texels(16 * 8, 0xFF808080u);
        const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
        // The column divided by 4 picks the frame: x = 9 gives 2, blue.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) texels[size_t(y * 16 + x)] = colours[x / 4];
        for (int y = 4; y < 8; ++y)
            for (int x = 0; x < 4; ++x) texels[size_t(y * 16 + x)] = x < 2 ? kRed : kGreen;
        page = GR_Texture_CreateFromRGBA(16, 8, reinterpret_cast<const uint8_t*>(texels.data()), 16 * 8 * 4);
        ASSERT_GE(page, 0);
        // Frame f starts at column 4 * f. The half-and-half entry made next stays out of the
        // sprite, which keeps its four plain frames.
        for (int f = 0; f < 4; ++f) entries[f] = Entry(uint16_t(4 * f), 0, 4, 4);
        entries[4] = Entry(0, 4, 4, 4);
        sprite.name = "spr_test";
        sprite.width = sprite.height = 4;
        sprite.frameCount = 4;
        for (int f = 0; f < 4; ++f) sprite.pageEntries.push_back(&entries[f]);
        sprite.boundingRadius = 6;
        g_SpriteCullingOff = true;
    }
    // A test may have left sequence pointing at a local that is gone by now, so it is cleared
    // before anything can follow it.
    void TearDown() override {
        sprite.pageEntries.clear();
        sprite.sequence = nullptr;
        g_SpriteCullingOff = false;
        g_GfxHost.newerFormat = m_savedNewer;
        g_CameraManager.FreeAll();
        GR_Texture_Free(page);
        DrawOnScreen::TearDown();
    }
    // The target and bounding sizes equal the source size and the offset is 0, 0, so the frame is
    // neither trimmed nor stretched.
    TexturePageEntry Entry(uint16_t sx, uint16_t sy, uint16_t w, uint16_t h) const {
        return TexturePageEntry{sx, sy, w, h, 0, 0, w, h, w, h, int16_t(page)};
    }
    // The colour under the middle of a 4 x 4 frame drawn unscaled with its top-left at (8, 8).
    static uint32_t FrameShown() { return Pixel(10, 10); }

    int32_t page = -1;
    TexturePageEntry entries[5];
    CSprite sprite;
    // Saved when the fixture is built, before a test can replace the hook.
    bool (*m_savedNewer)() = g_GfxHost.newerFormat;
};

TEST_F(SpriteDraw, FramesAreFlooredAndWrappedIntoTheSpritesFrames) {
    // Floor first, then wrap by the four frames: -0.5 becomes -1 and then 3, white; -6 becomes 2,
    // blue. Truncating would turn -0.5 into 0, red. 1e20, far past the range of an int, has to
    // come out as frame 0.
    struct Case {
        float frame;
        uint32_t shown;
    } cases[] = {{0.0f, kRed}, {2.7f, kBlue}, {-0.5f, kWhite}, {-1.0f, kWhite}, {5.0f, kGreen}, {-6.0f, kBlue},
                 {1e20f, kRed}};
    for (const Case& c : cases) {
        // Clears between cases, so that a draw that did nothing cannot pass on the colour left by
        // the one before.
        GR_Draw_Clear(kBlack);
        sprite.Draw(c.frame, 8, 8, 1, 1, 0, 0xFFFFFFu, 1.0f);
        EXPECT_EQ(FrameShown(), c.shown) << c.frame;
    }
    GR_Draw_Clear(kBlack);
    sprite.DrawSimple(-1, 8, 8);
    EXPECT_EQ(FrameShown(), kWhite);
}

TEST_F(SpriteDraw, ANegativeFrameOfASpriteWithAnEmbeddedSequenceDrawsNothing) {
    int placeholder = 0;
    sprite.sequence = reinterpret_cast<CSequence*>(&placeholder);  // only its presence is read
    Fresh();
    sprite.Draw(-1.0f, 8, 8, 1, 1, 0, 0xFFFFFFu, 1.0f);
    sprite.DrawSimple(-1, 8, 8);
    sprite.DrawStretched(-1, 8, 8, 4, 4, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Count(), 0);
    // The sequence stops negative frames alone; frame 1 still adds its two triangles.
    sprite.Draw(1.0f, 8, 8, 1, 1, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Count(), 6);
}

TEST_F(SpriteDraw, CullingUsesTheScaledRadiusAndACameraThatIsNot2DTurnsItOff) {
    sprite.boundingRadius = 20;
    g_SpriteCullingOff = false;
    // The bounds are dropped and worked out again, so the positions below are measured from the
    // view now in use.
    GR_InvalidateViewBounds();
    GR_UpdateViewBounds();
    const GRIntRect view = GR_GetViewBounds();
    struct Case {
        // The radius is 20 times the scale: 21 outside at scale 1 is culled, and 20, just
        // touching, is drawn. At -1.1 the radius is 22 and reaches the view; at 0.5 it is 10 and
        // does not.
        float x, y, scale;
        bool drawn;
    } cases[] = {
        {float(view.left) - 21, 10, 1, false}, {float(view.left) - 20, 10, 1, true},
        {float(view.right) + 21, 10, 1, false}, {10, float(view.bottom) + 20, 1, true},
        {float(view.left) - 21, 10, -1.1f, true},  // the radius takes the scale's size
        {float(view.left) - 21, 10, 0.5f, false},
    };
    for (const Case& c : cases) {
        Fresh();
        sprite.Draw(0, c.x, c.y, c.scale, c.scale, 0, 0xFFFFFFu, 1.0f);
        EXPECT_EQ(Count(), c.drawn ? 6 : 0) << c.x << "," << c.y << " scale " << c.scale;
    }
    // The simple draw culls by the radius alone.
    Fresh();
    sprite.DrawSimple(0, float(view.left) - 21, 10);
    EXPECT_EQ(Count(), 0);

    // The active camera is not drawn through here: only its kind counts.
    CCamera* camera = g_CameraManager.Create();
    camera->SetWidth(64.0f);
    camera->SetHeight(48.0f);
    // A perspective projection makes the camera count as not 2D. That is not enough to stop the
    // culling: the game must be in the newer format too, as the next two draws show.
    camera->BuildPerspectiveMatrices(32.0f, 24.0f);
    g_CameraManager.SetActive(camera->GetID());
    Fresh();
    sprite.Draw(0, float(view.left) - 21, 10, 1, 1, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Count(), 0) << "an older-format game culls under any camera";
    g_GfxHost.newerFormat = NewerFormat;
    Fresh();
    sprite.Draw(0, float(view.left) - 21, 10, 1, 1, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Count(), 6) << "a camera that is not 2D in a newer-format game";
    // The same camera with an orthographic projection counts as 2D, so culling is back although
    // the format is still the newer one.
    camera->BuildOrthoMatrices(32.0f, 24.0f);
    Fresh();
    sprite.Draw(0, float(view.left) - 21, 10, 1, 1, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Count(), 0) << "a 2D camera";
}

TEST_F(SpriteDraw, StretchedDrawsPutTheTopLeftCornerAtThePositionWhateverTheOrigin) {
    TexturePageEntry big = Entry(0, 0, 16, 8);
    big.targetHeight = big.boundingHeight = 16;  // a 16 x 16 frame
    CSprite s;
    s.width = s.height = 16;
    s.xOrigin = s.yOrigin = 8;
    s.frameCount = 1;
    s.pageEntries.push_back(&big);
    Fresh();
    // The scales are 32 / 16 = 2 and 8 / 16 = 0.5. The origin of 8, 8 becomes 16, 4 and has to be
    // cancelled out for the corner to stay at 3, 5.
    s.DrawStretched(0, 3, 5, 32, 8, 0xFFFFFFu, 1.0f);
    ASSERT_EQ(Count(), 6);
    const TexturedVertex* v = Textured();
    EXPECT_FLOAT_EQ(v[0].x, 3.0f);
    EXPECT_FLOAT_EQ(v[0].y, 5.0f);
    EXPECT_FLOAT_EQ(v[1].x, 3.0f + 32.0f);  // scale 2
    EXPECT_FLOAT_EQ(v[2].y, 5.0f + 8.0f);   // scale 0.5
    // A width of zero or less draws nothing; a negative one does not mirror the sprite.
    for (float w : {0.0f, -4.0f}) {
        Fresh();
        s.DrawStretched(0, 3, 5, w, 8, 0xFFFFFFu, 1.0f);
        EXPECT_EQ(Count(), 0) << w;
    }
    s.pageEntries.clear();
}

TEST_F(SpriteDraw, AFrameDrawnPlainAndTurnedLandsOnItsPixels) {
    CSprite s;
    s.width = s.height = 4;
    s.xOrigin = s.yOrigin = 2;
    s.frameCount = 1;
    s.pageEntries.push_back(&entries[4]);  // red left half, green right half
    // Origin 2 at scale 2 puts the left edge at 16 - 4 = 12: red fills columns 12 to 15, green 16
    // to 19, and 21 is outside.
    s.Draw(0, 16, 16, 2, 2, 0, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Pixel(13, 15), kRed);
    EXPECT_EQ(Pixel(18, 15), kGreen);
    EXPECT_EQ(Pixel(21, 15), kBlack);
    GR_Draw_Clear(kBlack);
    // A quarter turn counter-clockwise: the right half goes up.
    s.Draw(0, 16, 16, 2, 2, 90, 0xFFFFFFu, 1.0f);
    EXPECT_EQ(Pixel(14, 13), kGreen);
    EXPECT_EQ(Pixel(14, 18), kRed);
    s.pageEntries.clear();
}

TEST_F(SpriteDraw, AFrameThatCannotReachItsTextureWritesTheDrawsErrorText) {
    TexturePageEntry lost = Entry(0, 0, 4, 4);
    // 999 names no texture, so both ways to a frame's pixels, a page entry and a frame texture,
    // lead nowhere.
    lost.texture = 999;
    CSprite viaEntry;
    viaEntry.name = "spr_lost";
    viaEntry.width = viaEntry.height = 4;
    viaEntry.frameCount = 1;
    viaEntry.pageEntries.push_back(&lost);
    CSprite viaTexture;
    viaTexture.name = "spr_lost";
    viaTexture.width = viaTexture.height = 4;
    viaTexture.frameCount = 1;
    viaTexture.frameTextures.push_back(999);
    struct Case {
        const char* draw;
        void (*call)(const CSprite& s);
        const char* entryText;
        const char* textureText;
    } cases[] = {
        {"Draw", [](const CSprite& s) { s.Draw(0, 8, 8, 1, 1, 0, 0xFFFFFFu, 1.0f); }, "", ""},
        {"DrawSimple", [](const CSprite& s) { s.DrawSimple(0, 8, 8); }, "(7) ", "(6) "},
        {"DrawStretched", [](const CSprite& s) { s.DrawStretched(0, 8, 8, 4, 4, 0xFFFFFFu, 1.0f); }, "(10) ", "(11) "},
        {"DrawPart", [](const CSprite& s) { s.DrawPart(0, 0, 0, 4, 4, 8, 8, 1, 1, 0xFFFFFFu, 1.0f); }, "(12) ", "(13) "},
        {"DrawGeneral", [](const CSprite& s) { s.DrawGeneral(0, 0, 0, 4, 4, 8, 8, 1, 1, 0, 1, 2, 3, 4, 1.0f); },
         "(14) ", "(15) "},
        {"DrawTiled", [](const CSprite& s) { s.DrawTiled(0, 8, 8, 1, 1, true, true, 0, 0, 32, 32, 0xFFFFFFu, 1.0f); },
         "(16) ", "(17) "},
    };
    for (const Case& c : cases) {
        for (const CSprite* s : {&viaEntry, &viaTexture}) {
            // A new console for each call, so that its text holds the message of that draw alone.
            LineConsole console(&g_DebugConsole);
            c.call(*s);
            const std::string number = s == &viaEntry ? c.entryText : c.textureText;
            EXPECT_EQ(console.text, "Error attempting to draw sprite " + number + "spr_lost\n") << c.draw;
        }
    }
    // The four-corner draw has only the page-entry form; without entries it draws and says nothing.
    {
        LineConsole console(&g_DebugConsole);
        viaEntry.DrawPos(0, 0, 0, 4, 0, 4, 4, 0, 4, 0xFFFFFFFFu, 1.0f);
        viaTexture.DrawPos(0, 0, 0, 4, 0, 4, 4, 0, 4, 0xFFFFFFFFu, 1.0f);
        // Two calls, one message: the sprite without page entries is passed over silently.
        EXPECT_EQ(console.text, "Error attempting to draw sprite (5) spr_lost\n");
    }
    viaEntry.pageEntries.clear();
}

TEST_F(SpriteDraw, NineSliceSpritesAreRefusedByThePartGeneralTiledAndFourCornerDraws) {
    auto* settings = new CNineSliceData;
    settings->enabled = true;
    sprite.SetNineSlice(settings);
    // Culling is on so that the draw at x = -500 is dropped before the nine-slice check, which is
    // why that case raises nothing.
    g_SpriteCullingOff = false;
    GR_InvalidateViewBounds();
    struct Case {
        const char* draw;
        void (*call)(const CSprite& s);
        bool raises;
    } cases[] = {
        {"DrawPart", [](const CSprite& s) { s.DrawPart(0, 0, 0, 4, 4, 8, 8, 1, 1, 0xFFFFFFu, 1.0f); }, true},
        {"DrawGeneral", [](const CSprite& s) { s.DrawGeneral(0, 0, 0, 4, 4, 8, 8, 1, 1, 0, 1, 2, 3, 4, 1.0f); }, true},
        {"DrawGeneral off the view",
         [](const CSprite& s) { s.DrawGeneral(0, 0, 0, 4, 4, -500, 8, 1, 1, 0, 1, 2, 3, 4, 1.0f); }, false},
        {"DrawTiled", [](const CSprite& s) { s.DrawTiled(0, 8, 8, 1, 1, true, true, 0, 0, 32, 32, 0xFFFFFFu, 1.0f); },
         true},
        {"DrawPos", [](const CSprite& s) { s.DrawPos(0, 0, 0, 4, 0, 4, 4, 0, 4, 0xFFFFFFFFu, 1.0f); }, true},
    };
    for (const Case& c : cases) {
        std::string message;
        Fresh();
        try {
            c.call(sprite);
        } catch (const KQTXLException& e) {
            message = RaisedMessage(e);
        }
        if (c.raises) {
            EXPECT_NE(message.find("This function can't be used to draw sprites that have nine-slice drawing enabled"),
                      std::string::npos)
                << c.draw << ": " << message;
        } else {
            EXPECT_EQ(message, "") << c.draw;
        }
        // Whether refused or culled, a draw must leave no vertices in the batch.
        EXPECT_EQ(Count(), 0) << c.draw;
    }
    sprite.SetNineSlice(nullptr);
}

}  // namespace
