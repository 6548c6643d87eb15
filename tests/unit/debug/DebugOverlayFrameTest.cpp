// The overlay's frame with an injected clock and window size: the timing marks (the "Total" mark
// first, the limits of 1,024 marks and 620 open ones), the bar strip they draw, the real frame
// rate, the frame-rate line, the panel with its texts, its buttons and the two tap sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/Debug.h"
#include "debug/DebugOverlay.h"

namespace {

struct Rect {
    float x, y, width, height;
    uint32_t colour;
};
struct Text {
    float x, y;
    uint32_t colour;
    std::string text;
};
std::vector<Rect> s_rects;
std::vector<Text> s_texts;
int64_t s_now = 0;
int s_counterResets = 0;

constexpr float kWidth = 640, kHeight = 480;

class DebugOverlayFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        DebugOverlay_ResetState();
        s_now = 1000000;
        s_counterResets = 0;
        DebugOverlay_SetClock([] { return s_now; });
        DebugOverlay_SetFrameCountersReset([] { ++s_counterResets; });
        g_DebugOverlayDrawer.drawRect = [](float x, float y, float w, float h, uint32_t colour) {
            s_rects.push_back({x, y, w, h, colour});
        };
        g_DebugOverlayDrawer.drawText = [](float x, float y, uint32_t colour, const char* text) {
            s_texts.push_back({x, y, colour, text});
        };
        g_DebugOverlayDrawer.textWidth = [](const char*, size_t length) { return float(length) * 6; };
        g_DebugOverlayDrawer.windowSize = [](float* w, float* h) {
            *w = kWidth;
            *h = kHeight;
        };
        DebugOverlay_InitTimings();
        Clear();
    }
    void TearDown() override {
        g_DebugOverlayDrawer = DebugOverlayDrawer{};
        DebugOverlay_SetClock(nullptr);
        DebugOverlay_SetFrameCountersReset(nullptr);
        DebugOverlay_ResetState();
    }
    static void Clear() {
        s_rects.clear();
        s_texts.clear();
    }
    // A release of button 1 at a window position (the port the same size as the window).
    static void Release(float x, float y) {
        DebugOverlayFrame frame;
        frame.released = true;
        frame.windowX = frame.portX = x;
        frame.windowY = frame.portY = y;
        DebugOverlay_ResetTimings();
        DebugOverlay_Draw(frame);
    }
    // A release in the middle of a cell of the 10 x 10 tap grid.
    static void Tap(int column, int row) { Release((float(column) + 0.5f) * kWidth / 10, (float(row) + 0.5f) * kHeight / 10); }
    static std::vector<std::string> WhiteTexts() {
        std::vector<std::string> out;
        for (const Text& t : s_texts)
            if (t.colour == 0xFFFFFFFF) out.push_back(t.text);
        return out;
    }
};

TEST_F(DebugOverlayFrameTest, TotalIsTheFirstMarkAndAMarkSpansTheWindowByTime) {
    DebugOverlay_ResetTimings();
    EXPECT_EQ(s_counterResets, 1);
    DebugOverlay_BeginTiming(0xFF00FF00, "IO&Ondrel");
    s_now += 33333;
    DebugOverlay_EndTiming();
    ASSERT_EQ(DebugOverlay_MarkCount(), 2);
    const DebugOverlayMark* marks = DebugOverlay_Marks();
    EXPECT_STREQ(marks[0].name, "Total");
    EXPECT_EQ(marks[0].colour, 0xFF000080u);
    EXPECT_EQ(marks[1].end - marks[1].start, 33333);
    s_now += 16667;  // the frame took 50,000 us
    g_DebugOverlayFlags = kDebugOverlayBars;
    DebugOverlayFrame frame;
    frame.textureBinds = 3;
    frame.drawCalls = 7;
    DebugOverlay_Draw(frame);
    EXPECT_FALSE(DebugOverlay_TimingsStarted());
    EXPECT_EQ(DebugOverlay_OpenCount(), 0);
    EXPECT_DOUBLE_EQ(DebugOverlay_FpsReal(), 20.0);
    EXPECT_EQ(DebugOverlay_RenderedFrames(), 1u);
    // The strip: "Total" over three quarters of the window, the stage over half, from x 0.
    ASSERT_EQ(s_rects.size(), 2u);
    EXPECT_NEAR(s_rects[0].width, kWidth * 0.75f, 0.01f);
    EXPECT_EQ(s_rects[0].colour, 0xFF000080u);
    EXPECT_EQ(s_rects[1].x, 0.0f);
    EXPECT_NEAR(s_rects[1].width, kWidth / 2, 0.01f);
    EXPECT_EQ(s_rects[1].y, 10.0f);
    EXPECT_EQ(s_rects[1].height, 10.0f);
    EXPECT_EQ(s_rects[1].colour, 0xFF00FF00u);
    // The line shows the rate measured before this frame, in white over a black shadow at (0, 0).
    ASSERT_EQ(s_texts.size(), 5u);
    EXPECT_EQ(s_texts[4].text, "0fps\t\t(3)(7)");
    EXPECT_EQ(s_texts[4].x, 0.0f);
    EXPECT_EQ(s_texts[4].y, 0.0f);
    EXPECT_EQ(s_texts[4].colour, 0xFFFFFFFFu);
    EXPECT_EQ(s_texts[0].colour, 0xFF000000u);
    Clear();
    DebugOverlay_ResetTimings();
    s_now += 4000;
    DebugOverlay_Draw(frame);
    EXPECT_EQ(s_texts[4].text, "20fps\t\t(3)(7)");
    EXPECT_DOUBLE_EQ(DebugOverlay_FpsReal(), 250.0);
}

TEST_F(DebugOverlayFrameTest, ABeginWithoutAResetStartsTheFrameAndAnEndWithNoneOpenDoesNothing) {
    DebugOverlay_EndTiming();
    EXPECT_EQ(DebugOverlay_MarkCount(), 0);
    DebugOverlay_BeginTiming(0xFF0000FF, "Update");
    EXPECT_TRUE(DebugOverlay_TimingsStarted());
    EXPECT_EQ(DebugOverlay_MarkCount(), 2);
    EXPECT_EQ(DebugOverlay_OpenCount(), 2);
    EXPECT_EQ(DebugOverlay_FrameStart(), s_now);
}

TEST_F(DebugOverlayFrameTest, MarksBeyondTheLimitsAreIgnoredWithTheirEnds) {
    const struct {
        const char* name;
        int nested;      // begins before any end
        int sequential;  // begin-end pairs after them
        int marks, open;  // after all begins, before the nested ends
    } cases[] = {
        {"1,100 marks in a row", 0, 1100, 1024, 1},
        {"700 nested marks", 700, 0, 620, 620},
        {"nested past the mark limit", 500, 600, 1024, 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugOverlay_ResetTimings();
        for (int i = 0; i < c.nested; ++i) DebugOverlay_BeginTiming(0xFF00FF00, "nested");
        for (int i = 0; i < c.sequential; ++i) {
            DebugOverlay_BeginTiming(0xFF0000FF, "pair");
            DebugOverlay_EndTiming();
        }
        EXPECT_EQ(DebugOverlay_MarkCount(), c.marks);
        EXPECT_EQ(DebugOverlay_OpenCount(), c.open);
        s_now += 10;
        for (int i = 0; i < c.nested; ++i) DebugOverlay_EndTiming();
        // Every end paired with its own begin: "Total" is still open, and ends with the frame.
        EXPECT_EQ(DebugOverlay_OpenCount(), 1);
        EXPECT_EQ(DebugOverlay_Marks()[1].end, c.nested ? s_now : DebugOverlay_Marks()[1].end);
        s_now += 90;
        DebugOverlay_Draw(DebugOverlayFrame{});
        EXPECT_EQ(DebugOverlay_Marks()[0].end - DebugOverlay_Marks()[0].start, 100);
    }
}

TEST_F(DebugOverlayFrameTest, PausedByTheDebuggerTheLineIsDrawnButNotTheStrip) {
    g_DebugOverlayFlags = kDebugOverlayBars;
    DebugOverlayFrame frame;
    frame.debuggerPaused = true;
    DebugOverlay_ResetTimings();
    DebugOverlay_Draw(frame);
    EXPECT_TRUE(s_rects.empty());
    ASSERT_EQ(s_texts.size(), 5u);
    EXPECT_EQ(s_texts[4].text, "0fps\t\t(0)(0)");
    Clear();
    g_DebugOverlayFlags = 0;
    DebugOverlay_ResetTimings();
    DebugOverlay_Draw(DebugOverlayFrame{});
    EXPECT_TRUE(s_rects.empty());
    EXPECT_TRUE(s_texts.empty());
}

TEST_F(DebugOverlayFrameTest, TheTapsOpenThePanelAndItsTogglesAndCloseHidesBoth) {
    const int panel[7][2] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}, {9, 9}, {5, 5}};
    const int toggles[8][2] = {{0, 9}, {9, 9}, {0, 9}, {9, 9}, {9, 5}, {0, 5}, {9, 5}, {5, 9}};
    for (int i = 0; i < 6; ++i) Tap(panel[i][0], panel[i][1]);
    EXPECT_EQ(DebugOverlay_TapState(), 6);
    EXPECT_EQ(g_DebugOverlayFlags, 0u);
    Tap(panel[6][0], panel[6][1]);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayPanel);
    EXPECT_EQ(DebugOverlay_TapState(), 0);
    for (const auto& t : toggles) Tap(t[0], t[1]);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayPanel | kDebugOverlayToggles);
    // The toggles: "FPS" switches the bars, "AUDIO" the audio view; a release elsewhere nothing.
    Release(40, 18);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayPanel | kDebugOverlayToggles | kDebugOverlayBars);
    Release(40, 38);
    Release(200, 38);
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayPanel | kDebugOverlayToggles | kDebugOverlayBars | kDebugOverlayAudio);
    Release(40, 18);
    Release(kWidth - 50, 88);  // "CLOSE"
    EXPECT_EQ(g_DebugOverlayFlags, kDebugOverlayAudio);
}

TEST_F(DebugOverlayFrameTest, AMissResetsTheSequenceAndAReleaseOutsideTheWindowLeavesIt) {
    Tap(0, 0);
    Tap(9, 0);
    Release(-5, 10);
    Release(kWidth + 5, 10);
    Release(10, kHeight);
    EXPECT_EQ(DebugOverlay_TapState(), 2);
    DebugOverlay_ResetTimings();
    DebugOverlay_Draw(DebugOverlayFrame{});  // no release: nothing moves
    EXPECT_EQ(DebugOverlay_TapState(), 2);
    Tap(5, 5);  // a miss
    EXPECT_EQ(DebugOverlay_TapState(), 0);
    // The tolerance: a neighbouring cell matches, two cells off does not.
    Tap(1, 1);
    EXPECT_EQ(DebugOverlay_TapState(), 1);
    Tap(7, 0);
    EXPECT_EQ(DebugOverlay_TapState(), 0);
}

TEST_F(DebugOverlayFrameTest, ThePanelShowsTheVersionTheGameAndTheToggles) {
    g_DebugOverlayFlags = kDebugOverlayPanel;
    DebugOverlayFrame frame;
    frame.gameName = "Skyline";
    frame.versionMajor = 2;
    frame.versionMinor = 5;
    DebugOverlay_ResetTimings();
    DebugOverlay_Draw(frame);
    ASSERT_EQ(s_rects.size(), 1u);
    EXPECT_EQ(s_rects[0].width, kWidth);
    EXPECT_EQ(s_rects[0].height, 100.0f);
    EXPECT_EQ(s_rects[0].colour, 0xC0000000u);
    EXPECT_EQ(WhiteTexts(), (std::vector<std::string>{"Ondrel Games Corvane v1.0(999)[r32908] ", "Game : Skyline v2.5",
                                                       "CLOSE"}));
    // Centred: (640 - 39 * 6 + 1) / 2; no shadow copies.
    EXPECT_EQ(s_texts[0].x, (kWidth - 39 * 6 + 1) / 2);
    EXPECT_EQ(s_texts[0].y, 40.0f);
    EXPECT_EQ(s_texts[2].x, kWidth - 80);
    EXPECT_EQ(s_texts[2].y, 80.0f);
    Clear();
    g_DebugOverlayFlags = kDebugOverlayPanel | kDebugOverlayToggles | kDebugOverlayBars;
    frame.gameName = nullptr;  // no general header
    frame.markedObjects = true;
    DebugOverlay_ResetTimings();
    DebugOverlay_Draw(frame);
    std::vector<std::string> texts = WhiteTexts();
    texts.erase(texts.begin());  // the frame-rate line
    EXPECT_EQ(texts, (std::vector<std::string>{"Ondrel Games Corvane v1.0(999)[r32908]*", "CLOSE", "FPS : ON",
                                               "AUDIO : OFF"}));
}

TEST_F(DebugOverlayFrameTest, CentredTextSitsInTheMiddleOfTheWindow) {
    EXPECT_EQ(DebugOverlay_DrawTextCentred(7, 0xFF000000, 0xFFFFFFFF, "abcd"), 4 * 6 + 2.0f);
    ASSERT_EQ(s_texts.size(), 5u);
    EXPECT_EQ(s_texts[4].x, (kWidth - 24 + 1) / 2);
    EXPECT_EQ(s_texts[4].y, 7.0f);
}

}  // namespace
