// The overlay's drawing interface as the views use it: shadowed text is four copies one pixel off
// diagonally in the shadow colour and then the text, its width the measured width + 2; without a drawer
// nothing is drawn and text measures 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/DebugOverlay.h"

namespace {

struct Call {
    float x, y;
    uint32_t colour;
    std::string text;
};
std::vector<Call> s_calls;

class DebugOverlayTest : public ::testing::Test {
protected:
    void TearDown() override { g_DebugOverlayDrawer = DebugOverlayDrawer{}; }
};

TEST_F(DebugOverlayTest, ShadowedTextIsFourOffsetCopiesThenTheText) {
    s_calls.clear();
    g_DebugOverlayDrawer.drawText = [](float x, float y, uint32_t colour, const char* text) {
        s_calls.push_back({x, y, colour, text});
    };
    g_DebugOverlayDrawer.textWidth = [](const char*, size_t length) { return float(length) * 7; };
    EXPECT_EQ(DebugOverlay_DrawTextShadowed(10, 20, 0xFF000000, 0xFFFFFFFF, "n=%d", 42), 4 * 7 + 2.0f);
    ASSERT_EQ(s_calls.size(), 5u);
    const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s_calls[i].x, 10 + offsets[i][0]);
        EXPECT_EQ(s_calls[i].y, 20 + offsets[i][1]);
        EXPECT_EQ(s_calls[i].colour, 0xFF000000u);
        EXPECT_EQ(s_calls[i].text, "n=42");
    }
    EXPECT_EQ(s_calls[4].x, 10.0f);
    EXPECT_EQ(s_calls[4].colour, 0xFFFFFFFFu);
    EXPECT_EQ(DebugOverlay_TextWidth("abcdef", 3), 21.0f);
    const char* noFormat = nullptr;
    EXPECT_EQ(DebugOverlay_DrawTextShadowed(10, 20, 0, 0, noFormat), 0.0f);
    EXPECT_EQ(s_calls.size(), 5u);
}

TEST_F(DebugOverlayTest, WithoutADrawerNothingIsDrawn) {
    EXPECT_EQ(DebugOverlay_DrawTextShadowed(0, 0, 0, 0, "text"), 2.0f);
    EXPECT_EQ(DebugOverlay_TextWidth("text", 4), 0.0f);
    DebugOverlay_BeginDraw();
    DebugOverlay_DrawRect(0, 0, 1, 1, 0);
    DebugOverlay_EndDraw();
    EXPECT_EQ(g_DebugOverlayLineHeight, 14.0f);
}

}  // namespace
