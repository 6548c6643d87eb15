// The window and display builtins through the builtin table, on the real main window (offscreen
// driver): what starts the display-reset countdown and what does not, the anti-aliasing level and
// vertical sync display_reset leaves for the reset, the cursor values, and the fixed answers.
#include <SDL.h>
#include <gtest/gtest.h>

#include "builtins/Function_Graphics.h"
#include "builtins/RegistrationCheck.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "io/Graphics_WindowM.h"
#include "platform/MessageBox.h"
#include "support/BuiltinCall.h"

namespace {

// Runs each test on a freshly created window. The countdown, device settings and timing method are
// global, so TearDown puts them back for the tests that follow.
class WindowBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied first so that the table holds the window builtins alone; the exact total checked
        // below depends on it.
        CodeFunction_FreeTable();
        Builtins_RegisterWindow();
        WindowHost_SetDefaults();
        g_WindowHost.showCursorOption = [] { return true; };
        MessageBox_SetHeadless(false);
        ASSERT_NE(CreateMainWindow(640, 480), nullptr) << SDL_GetError();
        // Messages left from creating the window are handled before the countdown is cleared, so
        // nothing they start is counted against a test.
        Window_PumpMessages();
        g_DisplayChangeCountdown = 0;
        // Kept because one test replaces the mask of supported sample counts.
        m_savedMask = GR_D3D_GetMultisampleSupport();
    }
    void TearDown() override {
        g_DisplayChangeCountdown = 0;
        GR_D3D_RequestFullscreen(false);
        GR_D3D_SetMultisampleSupport(m_savedMask);
        GR_D3D_SetAntialias(0);
        GR_D3D_SetVSync(true);
        g_GRPacing.timingMethod = 1;
        MainWindow_Destroy();
        WindowHost_SetDefaults();
        MessageBox_SetHeadless(true);
        CodeFunction_FreeTable();
    }
    uint32_t m_savedMask = 0;
};

TEST_F(WindowBuiltinsTest, TheFiftySevenNamesAreRegisteredWithTheirCounts) {
    EXPECT_EQ(BuiltinFunctionCount(), 57);
    ExpectRegisteredOnce({{"window_set_fullscreen", 1}, {"window_set_rectangle", 4}, {"window_set_max_height", 1},
                          {"window_get_visible_rects", 4}, {"window_view_mouse_set", 3}, {"window_views_mouse_set", 2},
                          {"display_mouse_set", 2}, {"display_reset", 1}, {"display_set_windows_alternate_sync", 1},
                          {"window_get_color", 0}, {"window_set_stayontop", 1}});
}

TEST_F(WindowBuiltinsTest, FullscreenTwiceStartsOneCountdown) {
    CallBuiltin("window_set_fullscreen", {ArgReal(1)});
    // The builtin only requests the change and starts the countdown, yet window_get_fullscreen
    // already answers with the requested state.
    EXPECT_EQ(g_DisplayChangeCountdown, kDisplayResetFrames);
    EXPECT_EQ(CallForReal("window_get_fullscreen", {}), 1.0);
    g_DisplayChangeCountdown = 4;  // frames went by
    CallBuiltin("window_set_fullscreen", {ArgReal(1)});
    // Asking for the state already requested must not restart the countdown, or a game that does
    // so every frame would never reach the reset.
    EXPECT_EQ(g_DisplayChangeCountdown, 4);
}

TEST_F(WindowBuiltinsTest, SizesBelowOneAndTheCurrentSizeChangeNothing) {
    // The size is read back from the window because the third case needs exactly the current one.
    const double w = CallForReal("window_get_width", {}), h = CallForReal("window_get_height", {});
    ASSERT_GT(w, 0.0);
    const struct {
        double w, h;
        int32_t countdown;
    } cases[] = {{0, 480, 0}, {640, -3, 0}, {w, h, 0}, {w + 20, h, kDisplayResetFrames}};
    for (const auto& c : cases) {
        // Cleared before each case, so a countdown started by one cannot pass for the result of
        // the next.
        g_DisplayChangeCountdown = 0;
        CallBuiltin("window_set_size", {ArgReal(c.w), ArgReal(c.h)});
        EXPECT_EQ(g_DisplayChangeCountdown, c.countdown) << c.w << " x " << c.h;
    }
    // A reset due at the next frame stays due.
    g_DisplayChangeCountdown = 1;
    // w + 40 differs from the w + 20 asked for last, so this is a real change, and still the
    // countdown is not raised back to its full length.
    CallBuiltin("window_set_size", {ArgReal(w + 40), ArgReal(h)});
    EXPECT_EQ(g_DisplayChangeCountdown, 1);
}

// Only a sample count the device supports; vertical sync off without a second argument.
TEST_F(WindowBuiltinsTest, DisplayResetTakesSupportedSampleCountsAndVsync) {
    // Each supported sample count is its own bit in the mask: 2, 4 and 8 make 14.
    GR_D3D_SetMultisampleSupport(2 | 4 | 8);
    // 3 shares bit 2 with the mask but is no supported count, so it gives 0, as does 16, which is
    // not in the mask. 0x104 is taken as 4, the bit above the low byte being dropped.
    const struct {
        std::vector<double> args;
        int32_t antialias;
        uint8_t vsync;
    } cases[] = {{{3, 1}, 0, 1}, {{4, 1}, 4, 1}, {{8}, 8, 0}, {{16, 0}, 0, 0}, {{0x104, 1}, 4, 1}};
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(ArgReal(d));
        // Set to the opposite of the expected value, so a call that leaves vertical sync untouched
        // fails the check.
        g_GRPacing.vsyncRequested = 1 - c.vsync;
        g_DisplayChangeCountdown = 0;
        CallBuiltin("display_reset", args);
        EXPECT_EQ(GR_D3D_GetAntialias(), c.antialias) << c.args[0];
        EXPECT_EQ(g_GRPacing.vsyncRequested, c.vsync) << c.args[0];
        // The reset is due at the next frame, without the longer wait that a change of size or
        // fullscreen starts.
        EXPECT_EQ(g_DisplayChangeCountdown, 1);
    }
}

TEST_F(WindowBuiltinsTest, CursorValuesAreStoredAndOnlyKnownOnesChangeTheCursor) {
    CallBuiltin("window_set_cursor", {ArgReal(-20)});
    EXPECT_EQ(CallForReal("window_get_cursor", {}), -20.0);
    const int32_t helpCursor = g_WindowState.currentCursor;
    EXPECT_EQ(helpCursor, Window_CursorIndexForKind(-20));
    // 5 names no known cursor: the value is stored and read back, but the cursor on show stays the
    // one set before.
    CallBuiltin("window_set_cursor", {ArgReal(5)});
    EXPECT_EQ(CallForReal("window_get_cursor", {}), 5.0);
    EXPECT_EQ(g_WindowState.currentCursor, helpCursor);
    CallBuiltin("window_set_cursor", {ArgReal(-1)});
    EXPECT_EQ(g_WindowState.currentCursor, -1);  // hidden
}

// Each of the four size limits reaches the window as its own, the others kept; 0 or less takes a
// limit off again (no minimum, the largest maximum the window takes).
TEST_F(WindowBuiltinsTest, EachSizeLimitReachesTheWindowAsItsOwn) {
    auto* window = static_cast<SDL_Window*>(g_WindowState.window);
    ASSERT_NE(window, nullptr);
    constexpr int kNoMinimum = 1, kNoMaximum = 16384;
    // The steps build on each other, and each row lists all four limits as they stand after its
    // call. Removing the minimum width in the fifth row, for example, must leave 150, 900 and 700
    // in place, so rows cannot be reordered on their own.
    const struct {
        const char* name;
        double value;
        int minWidth, minHeight, maxWidth, maxHeight;
    } steps[] = {
        {"window_set_min_width", 200, 200, kNoMinimum, kNoMaximum, kNoMaximum},
        {"window_set_min_height", 150, 200, 150, kNoMaximum, kNoMaximum},
        {"window_set_max_width", 900, 200, 150, 900, kNoMaximum},
        {"window_set_max_height", 700, 200, 150, 900, 700},
        {"window_set_min_width", 0, kNoMinimum, 150, 900, 700},
        {"window_set_max_height", -1, kNoMinimum, 150, 900, kNoMaximum},
        {"window_set_min_height", -1, kNoMinimum, kNoMinimum, 900, kNoMaximum},
        {"window_set_max_width", 0, kNoMinimum, kNoMinimum, kNoMaximum, kNoMaximum},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.name << "(" << step.value << ")");
        CallBuiltin(step.name, {ArgReal(step.value)});
        // Starting from -1, which no row expects, makes a query that fills nothing in show up as a
        // mismatch.
        int minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
        SDL_GetWindowMinimumSize(window, &minWidth, &minHeight);
        SDL_GetWindowMaximumSize(window, &maxWidth, &maxHeight);
        EXPECT_EQ(minWidth, step.minWidth);
        EXPECT_EQ(minHeight, step.minHeight);
        EXPECT_EQ(maxWidth, step.maxWidth);
        EXPECT_EQ(maxHeight, step.maxHeight);
    }
}

TEST_F(WindowBuiltinsTest, FixedAnswersAndTheTimingSwitch) {
    EXPECT_EQ(CallForReal("window_get_sizeable", {}), 0.0);
    EXPECT_EQ(CallForReal("window_get_visible", {}), 1.0);
    EXPECT_EQ(CallForReal("display_get_orientation", {}), 0.0);
    EXPECT_EQ(CallForReal("display_set_ui_visibility", {ArgReal(1)}), 0.0);
    // Each case starts from the method the one before it left: 2 after 0 reads back 0, and -1
    // after 1 reads back 1, so neither is stored as given.
    const struct {
        double method;
        double after;
    } cases[] = {{0, 0}, {2, 0}, {1, 1}, {-1, 1}};
    for (const auto& c : cases) {
        CallBuiltin("display_set_timing_method", {ArgReal(c.method)});
        EXPECT_EQ(CallForReal("display_get_timing_method", {}), c.after) << c.method;
    }
    // The check mark takes several bytes in UTF-8, so this also shows that text beyond ASCII
    // survives the round trip.
    CallBuiltin("window_set_caption", {ArgText("caption ✓")});
    BuiltinOutcome caption = CallBuiltin("window_get_caption", {});
    EXPECT_EQ(TakeText(caption), "caption ✓");
    // Set under one spelling and read under the other, which shows that both share one value.
    CallBuiltin("window_set_colour", {ArgReal(0x123456)});
    EXPECT_EQ(CallForReal("window_get_color", {}), double(0x123456));
}

}  // namespace
