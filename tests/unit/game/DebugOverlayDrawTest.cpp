// The debug overlay's drawing over the graphics layer: the built-in font's pen (tabs, advances,
// characters not drawn), the vertices a shadowed text and a rectangle put into the batch, the
// pixels they land on in window space, and the matrices given back afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/Audio_Debug.h"
#include "audio/OggAudio.h"
#include "audio/al/ALInternal.h"
#include "debug/DebugOverlay.h"
#include "game/DebugOverlay_Draw.h"
#include "gfx/DrawSupport.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "platform/EmbeddedImages.h"
#include "platform/Matrix.h"

namespace {

TEST(DebugOverlayFont, ThePenAdvancesByGlyphsAndStopsAtTabs) {
    const struct {
        const char* text;
        float x;
        float advance;
    } cases[] = {
        {"\t", 64, 0},        // a pen on a tab stop stays
        {"\t", 65, 63},       // else it moves to the next one
        {"ab\tc", 0, 70},     // 6 + 6, to 64, + 6
        {"a \x89z", 0, 24},   // a space and a character from 137 up advance without a glyph
        {"", 10, 0},
        {"M", 10.75f, 6},     // the pen starts at x cut to an integer
    };
    for (const auto& c : cases) EXPECT_EQ(DebugOverlay_TextPass(c.x, 0, 0xFFFFFFFF, c.text), c.advance) << c.text;
    EXPECT_EQ(DebugOverlay_FontTextWidth("MMMMMMMM", 3), 18.0f);
    EXPECT_EQ(DebugOverlay_FontTextWidth("ab", 5), 12.0f);  // stops at the text's end
}

class DebugOverlayDraw : public DrawOnScreen {
protected:
    void SetUp() override {
        // The font comes from the built-in images, which the start-up registers (and keeps: the
        // font's texture points into them).
        EmbeddedImages_SetTable(g_EmbeddedImageTable);
        DebugOverlay_InstallDrawer();
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
    }
    void TearDown() override {
        g_DebugOverlayFlags = 0;
        DrawOnScreen::TearDown();
    }
};

TEST_F(DebugOverlayDraw, TextAndRectanglesGoToTheBatchInWindowPixels) {
    EXPECT_EQ(g_DebugOverlayLineHeight, 14.0f);  // the glyph height of '@' + 2, set by the start-up
    Matrix view, projection;
    GR_D3D_GetMatrix(kMatrixView, &view);
    GR_D3D_GetMatrix(kMatrixProjection, &projection);
    Fresh();
    DebugOverlay_BeginDraw();
    DebugOverlay_DrawRect(2, 3, 4, 5, 0xFF0000FF);
    ASSERT_EQ(Count(), 6);
    EXPECT_EQ(Plain()[0].x, 2.0f);
    EXPECT_EQ(Plain()[4].x, 6.0f);
    EXPECT_EQ(Plain()[4].y, 8.0f);
    EXPECT_EQ(Plain()[0].z, 0.0f);
    EXPECT_EQ(Plain()[0].colour, 0xFF0000FFu);
    // "H i": four shadow copies and the text, two glyphs each (the space has none).
    EXPECT_EQ(DebugOverlay_DrawTextShadowed(12, 14, 0xFF000000, 0xFF00FF00, "H i"), 18.0f + 2.0f);
    ASSERT_EQ(Count(), 5 * 2 * 6);
    const TexturedVertex& first = Textured()[0];  // 'H' (72) of the shadow at (11, 13)
    EXPECT_EQ(first.x, 11.0f);
    EXPECT_EQ(first.y, 13.0f);
    EXPECT_FLOAT_EQ(first.z, 0.7f);
    EXPECT_EQ(first.u, 64.0f / 256.0f);
    EXPECT_EQ(first.v, 32.0f / 128.0f);
    EXPECT_EQ(first.colour, 0xFF000000u);
    const TexturedVertex& i = Textured()[4 * 12 + 6];  // 'i' of the text itself, after the space
    EXPECT_EQ(i.x, 24.0f);
    EXPECT_EQ(i.y, 14.0f);
    EXPECT_EQ(i.colour, 0xFF00FF00u);
    DebugOverlay_EndDraw();
    EXPECT_EQ(std::memcmp(&GR_D3D_GetMatrix(kMatrixView), &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&GR_D3D_GetMatrix(kMatrixProjection), &projection, sizeof projection), 0);
    // Window space: the origin at the top left, y down.
    EXPECT_EQ(Pixel(3, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(6, 8), 0xFF000000u);
    EXPECT_EQ(Pixel(1, 1), 0xFF000000u);
    // Some of the 'H' glyph's box at (12, 14) is lit in the text's colour; nothing right of the text.
    int lit = 0;
    for (int y = 14; y < 26; ++y)
        for (int x = 12; x < 18; ++x) lit += Pixel(x, y) == 0xFF00FF00u;
    EXPECT_GT(lit, 5);
    EXPECT_EQ(Pixel(31, 20), 0xFF000000u);
}

TEST_F(DebugOverlayDraw, SkippedCharactersGiveTheirVerticesBack) {
    Fresh();
    DebugOverlay_BeginDraw();
    // Six vertices are reserved per character: the space and code 137 return theirs.
    EXPECT_EQ(DebugOverlay_TextPass(0, 0, 0xFFFFFFFF, "a \x89z"), 24.0f);
    EXPECT_EQ(Count(), 2 * 6);
    EXPECT_EQ(Textured()[6].x, 18.0f);  // 'z' after a, the space and 137, each 6 wide
    DebugOverlay_EndDraw();
}

TEST_F(DebugOverlayDraw, TheViewsDrawUnderTheirFlags) {
    // Draw calls of the batch flushes tell whether a view drew anything (in the overlay's window
    // space, which the end flushes).
    auto drawn = [] {
        const int32_t before = g_GR_DrawCalls;
        DebugOverlay_BeginDraw();
        DebugOverlay_DrawViews();
        DebugOverlay_EndDraw();
        return g_GR_DrawCalls - before;
    };
    g_DebugOverlayFlags = 2;
    EXPECT_EQ(drawn(), 0);
    // The audio library's view has nothing to show without a context, and its titles with one.
    Audio_SetDebug(true);
    EXPECT_EQ(drawn(), 0);
    ALCdevice_null device(nullptr, true);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    EXPECT_GT(drawn(), 0);
    // The sync-group view alone: group 0 does not exist, so only its count line.
    Audio_SetSyncGroupDebug(0);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlaySyncGroup);
    EXPECT_GT(drawn(), 0);
    Audio_SetSyncGroupDebug(-1);
    EXPECT_EQ(drawn(), 0);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

}  // namespace
