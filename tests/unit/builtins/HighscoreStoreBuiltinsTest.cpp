// The high-score, splash, store and notification builtins called through the builtin table: the
// table's places and ordering, the splash settings the show builtins leave behind, and the fixed
// answers and console lines of the services this platform does not have.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "game/HighScore.h"
#include "io/IO_Main.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"

namespace {

// Calls the high-score, splash, purchase, store and push builtins by name through the builtin
// table and checks what they return, raise, store and print. Before each test the table is
// emptied, the four families are registered again and the scores are reset. A test then goes
// through `CallBuiltin`, either directly or by way of `Real` and `Name`, and compares the outcome
// with the live splash settings, the input state or the captured console lines. Table, scores,
// settings and key state are shared by the whole process, so tests set the values they rely on
// first.
class HighscoreStoreBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Entries left by an earlier test would change the total count and could make a name
        // appear twice, so the table is emptied before registering.
        CodeFunction_FreeTable();
        Builtins_RegisterHighscore();
        Builtins_RegisterIap();
        Builtins_RegisterWinStore();
        {
            // The inner block limits the capture to the push registration. The text has to be
            // copied out before the block ends, because `trace` ends with it.
            LineConsole trace(&g_TraceConsole);
            Builtins_RegisterPush();
            pushTrace = trace.text;
        }
        HighscoreReset();
    }
    void TearDown() override {
        // The scores outlive the fixture, so they are cleared here as well as in `SetUp`, and the
        // table is left empty for whichever test runs next.
        HighscoreReset();
        CodeFunction_FreeTable();
    }
    // The error check does not stop the test: after a raised error the result is still converted,
    // and the builtin's name in the failure message tells which call went wrong.
    static double Real(const char* name, std::vector<RValue> args = {}) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        return o.Real();
    }
    // Places count from 1 and are passed as reals, as a script would pass them. Unlike `Real`,
    // this does not check the outcome's error.
    static std::string Name(double place) {
        BuiltinOutcome o = CallBuiltin("highscore_name", {ArgReal(place)});
        return TakeText(o);
    }
    // Holds what the push registration wrote to the trace console during `SetUp`, since by the
    // time a test body runs that output is over.
    std::string pushTrace;
};

TEST_F(HighscoreStoreBuiltinsTest, EveryNameIsRegisteredOnceWithItsCount) {
    // Each pair is a builtin's name and the argument count it is registered with.
    ExpectRegisteredOnce({
        {"highscore_add", 2}, {"highscore_clear", 0}, {"highscore_name", 1}, {"highscore_value", 1},
        {"draw_highscore", 4}, {"splash_set_caption", 1}, {"splash_set_fullscreen", 1}, {"splash_set_border", 1},
        {"splash_set_size", 2}, {"splash_set_adapt", 1}, {"splash_set_top", 1}, {"splash_set_color", 1},
        {"splash_set_main", 1}, {"splash_set_scale", 1}, {"splash_set_cursor", 1}, {"splash_set_interrupt", 1},
        {"splash_set_stop_key", 1}, {"splash_set_stop_mouse", 1}, {"splash_show_image", 2},
        {"splash_show_text", 2}, {"splash_show_video", 2}, {"show_image", 3}, {"show_video", 3}, {"show_text", 4},
        {"iap_activate", 1}, {"iap_status", 0}, {"iap_acquire", 2}, {"iap_consume", 1},
        {"iap_enumerate_products", 1}, {"iap_restore_all", 0}, {"iap_product_details", 2},
        {"iap_purchase_details", 2},
        {"win8_livetile_tile_notification", 4}, {"win8_livetile_tile_clear", 0},
        {"win8_livetile_badge_notification", 1}, {"win8_livetile_badge_clear", 0},
        {"win8_livetile_queue_enable", 1}, {"win8_appbar_enable", 1}, {"win8_appbar_add_element", 6},
        {"win8_appbar_remove_element", 1}, {"win8_share_image", 3}, {"win8_share_screenshot", 2},
        {"win8_share_file", 3}, {"win8_share_url", 3}, {"win8_share_text", 3},
        {"win8_settingscharm_add_entry", 2}, {"win8_settingscharm_add_html_entry", 3},
        {"win8_settingscharm_add_xaml_entry", 4}, {"win8_settingscharm_set_xaml_property", 4},
        {"win8_settingscharm_get_xaml_property", 3}, {"win8_settingscharm_remove_entry", 1},
        {"win8_search_enable", 1}, {"win8_search_disable", 0}, {"win8_search_add_suggestions", 1},
        {"win8_device_touchscreen_available", 0}, {"win8_secondarytile_pin", 8},
        {"win8_secondarytile_delete", 1}, {"win8_secondarytile_badge_notification", 2},
        {"win8_livetile_notification_begin", 1}, {"win8_livetile_notification_secondary_begin", 2},
        {"win8_livetile_notification_expiry", 1}, {"win8_livetile_notification_tag", 1},
        {"win8_livetile_notification_text_add", 1}, {"win8_livetile_notification_image_add", 1},
        {"win8_livetile_notification_end", 0},
        {"uwp_livetile_tile_clear", 0}, {"uwp_livetile_badge_notification", 1}, {"uwp_livetile_badge_clear", 0},
        {"uwp_livetile_queue_enable", 1}, {"uwp_secondarytile_pin", 8}, {"uwp_secondarytile_delete", 1},
        {"uwp_secondarytile_badge_notification", 2}, {"uwp_secondarytile_tile_clear", 1},
        {"uwp_secondarytile_badge_clear", 1}, {"uwp_livetile_notification_begin", 1},
        {"uwp_livetile_notification_secondary_begin", 2}, {"uwp_livetile_notification_expiry", 1},
        {"uwp_livetile_notification_tag", 1}, {"uwp_livetile_notification_text_add", 1},
        {"uwp_livetile_notification_image_add", 1}, {"uwp_livetile_notification_end", 0},
        {"uwp_livetile_notification_template_add", 1}, {"uwp_appbar_enable", 1}, {"uwp_appbar_add_element", 7},
        {"uwp_appbar_remove_element", 1}, {"uwp_device_touchscreen_available", 0},
        {"push_local_notification", 4}, {"push_get_first_local_notification", 1},
        {"push_get_next_local_notification", 1}, {"push_cancel_local_notification", 1},
        {"push_get_application_badge_number", 0}, {"push_set_application_badge_number", 1},
    });
    // The total catches a builtin that was registered but is missing from the list above: 24
    // high-score, splash and show names, then 8 `iap_`, 33 `win8_`, 21 `uwp_` and 6 `push_` names,
    // which make 68.
    EXPECT_EQ(BuiltinFunctionCount(), 24 + 68);
    EXPECT_EQ(pushTrace, "Builtins_RegisterPush...\n");
}

TEST_F(HighscoreStoreBuiltinsTest, ClearAddAndReadPlaces) {
    // Something must be in the table before the clear, otherwise the loop would pass on the reset
    // done by `SetUp` alone.
    Real("highscore_add", {ArgText("B"), ArgReal(9)});
    Real("highscore_clear");
    // An unused place inside the table is not an empty text: it reads as "<nobody>" with the value
    // 0.
    for (int place = 1; place <= 10; ++place) {
        EXPECT_EQ(Name(place), "<nobody>") << place;
        EXPECT_EQ(Real("highscore_value", {ArgReal(place)}), 0.0) << place;
    }
    Real("highscore_add", {ArgText("A"), ArgReal(5)});
    EXPECT_EQ(Name(1), "A");
    // C's 9 beats A's 5 and pushes it to second place; D's 7 then goes between them and moves A to
    // third.
    Real("highscore_add", {ArgText("C"), ArgReal(9)});
    Real("highscore_add", {ArgText("D"), ArgReal(7)});
    // An equal value goes after the entry already holding it: 9, 7, 5, then the new 5.
    Real("highscore_add", {ArgText("E"), ArgReal(5)});
    // Expected order for places 1 to 5. Four entries are in, so the fifth place must still be
    // unused.
    const char* names[] = {"C", "D", "A", "E", "<nobody>"};
    const double values[] = {9, 7, 5, 5, 0};
    for (int place = 1; place <= 5; ++place) {
        EXPECT_EQ(Name(place), names[place - 1]) << place;
        EXPECT_EQ(Real("highscore_value", {ArgReal(place)}), values[place - 1]) << place;
    }
    // A value the ten places all beat or equal is not inserted.
    for (int i = 0; i < 10; ++i) Real("highscore_add", {ArgText("F"), ArgReal(3)});
    // Four places were taken, so the first six F entries fill places 5 to 10 and the other four
    // find a full table. G ties with the last F and is dropped too, so place 10 keeps its name.
    Real("highscore_add", {ArgText("G"), ArgReal(3)});
    EXPECT_EQ(Name(10), "F");
}

TEST_F(HighscoreStoreBuiltinsTest, PlacesOutsideTheTableAnswerEmptyAndZero) {
    // With a real entry in first place, a bad place that was clamped into range would show up as
    // "A" and 5.
    Real("highscore_add", {ArgText("A"), ArgReal(5)});
    // Covers just below the first place, a negative, just past the tenth and a very large number.
    // The name is empty here, which sets these apart from an unused place.
    for (double place : {0.0, -1.0, 11.0, 1e9}) {
        EXPECT_EQ(Name(place), "") << place;
        EXPECT_EQ(Real("highscore_value", {ArgReal(place)}), 0.0) << place;
    }
}

TEST_F(HighscoreStoreBuiltinsTest, ShowBuiltinsSetMainAndColourAndClearInput) {
    struct Case {
        const char* name;
        std::vector<double> numbers;  // the arguments after the file name
        // The value the splash settings' `main` must have after the call.
        bool main;
    };
    const Case cases[] = {
        {"show_image", {1, 0}, false}, {"show_image", {0, 0}, true},   {"show_video", {1, 1}, false},
        {"show_video", {0, 0}, true},  {"show_text", {1, 255, 0}, false}, {"splash_show_image", {0}, true},
        {"splash_show_text", {0}, true}, {"splash_show_video", {0}, true},
    };
    for (const Case& c : cases) {
        // show_* set main from their fullscreen argument; the splash_show_* leave it as it was.
        const bool setsMain = std::string(c.name).rfind("show_", 0) == 0;
        // Primes `main` so that the check means something. For `show_image` with fullscreen 1 the
        // expected value is false, so it starts as 1 and must change; for `splash_show_image` it
        // starts as 1 and must stay.
        Real("splash_set_main", {ArgReal(setsMain == c.main ? 0 : 1)});
        // Pretends a key is held, so that the check after the call can tell that showing a splash
        // clears the keyboard state.
        g_InputState.keyDown['A'] = 1;
        // The file name comes first and the numbers follow, so `show_text` gets four arguments and
        // `splash_show_image` two.
        std::vector<RValue> args{ArgText("missing.png")};
        for (double d : c.numbers) args.push_back(ArgReal(d));
        BuiltinOutcome o = CallBuiltin(c.name, std::move(args));
        EXPECT_EQ(o.error, "") << c.name;
        EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED) << c.name;
        EXPECT_EQ(Splash_Settings().main, c.main) << c.name;
        EXPECT_EQ(g_InputState.keyDown['A'], 0) << c.name;
    }
    // The 255 comes from the `show_text` case; the `splash_show_` calls after it must not have
    // changed the colour.
    EXPECT_EQ(Splash_Settings().colour, 255);
}

TEST_F(HighscoreStoreBuiltinsTest, SettersStoreTheirValuesAndLeaveTheResultUndefined) {
    struct Case {
        const char* name;
        std::vector<double> numbers;
    };
    const Case cases[] = {
        {"splash_set_fullscreen", {1}}, {"splash_set_border", {0}},   {"splash_set_size", {320, 200}},
        {"splash_set_adapt", {0}},      {"splash_set_top", {0}},      {"splash_set_color", {65280}},
        {"splash_set_scale", {2.5}},    {"splash_set_cursor", {0}},   {"splash_set_interrupt", {0}},
        {"splash_set_stop_key", {0}},   {"splash_set_stop_mouse", {0}},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.numbers) args.push_back(ArgReal(d));
        BuiltinOutcome o = CallBuiltin(c.name, std::move(args));
        EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED) << c.name;
    }
    // This is a reference to the live settings, so the caption calls further down are seen through
    // it. Checking after all setters have run also reveals one that overwrites another's value.
    const SplashSettings& s = Splash_Settings();
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FALSE(s.border || s.adapt || s.top || s.cursor || s.interrupt || s.stopKey || s.stopMouse);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 200);
    EXPECT_EQ(s.colour, 65280);
    EXPECT_EQ(s.scale, 2.5);

    CallBuiltin("splash_set_caption", {ArgText("first")});
    // A second caption replaces the first.
    CallBuiltin("splash_set_caption", {ArgText("second")});
    EXPECT_TRUE(s.hasCaption);
    EXPECT_EQ(s.caption, "second");
}

TEST_F(HighscoreStoreBuiltinsTest, StoreFamiliesAnswerFixedResultsWithoutReadingArguments) {
    struct Case {
        const char* name;
        double result;  // -999: undefined
        // Address of the console pointer that `LineConsole` captures: the `iap_` lines go to the
        // release console, the others to the debug console.
        tagIConsole** console;
        const char* line;  // "" when nothing is written
    };
    const Case cases[] = {
        {"win8_share_text", 0, &g_DebugConsole, "Windows8 functionality not supported\n"},
        {"win8_device_touchscreen_available", 0, &g_DebugConsole, "Windows8 functionality not supported\n"},
        {"uwp_appbar_add_element", 0, &g_DebugConsole, "Windows UWP functionality not supported\n"},
        {"push_local_notification", 0, &g_DebugConsole, "Push notification functionality not supported on this platform\n"},
        {"push_get_application_badge_number", -1, &g_DebugConsole, ""},
        {"push_cancel_local_notification", -1, &g_DebugConsole, ""},
        {"iap_status", -999, &g_ReleaseConsole, "IAP routine has been deprecated. Please see Helpdesk for more details.\n"},
        {"iap_acquire", -999, &g_ReleaseConsole, "IAP routine has been deprecated. Please see Helpdesk for more details.\n"},
    };
    // Any number and kind of arguments, including none.
    const std::vector<std::vector<RValue> (*)()> argLists = {
        [] { return std::vector<RValue>{}; },
        [] { return std::vector<RValue>{ArgText("x"), ArgReal(1), ArgText("y"), ArgReal(2), ArgReal(3)}; },
    };
    for (const Case& c : cases) {
        // The lists are made by functions because each call consumes its arguments; every case
        // gets a fresh set, once empty and once with five mixed values.
        for (auto makeArgs : argLists) {
            // A new capture for each call means the comparison covers the lines of that call
            // alone.
            LineConsole console(c.console);
            BuiltinOutcome o = CallBuiltin(c.name, makeArgs());
            EXPECT_EQ(o.error, "") << c.name;
            if (c.result == -999) {
                EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED) << c.name;
            } else {
                EXPECT_EQ(o.Real(), c.result) << c.name;
            }
            // An empty `line` stands for no output at all, not for one empty line.
            const std::vector<std::string> expected = *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
            EXPECT_EQ(console.lines, expected) << c.name;
        }
    }
}

}  // namespace
