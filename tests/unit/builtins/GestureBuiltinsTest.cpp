// The gesture settings builtins through the builtin table: the 22 names close the interaction
// family of newer-format games in their fixed order and are absent from older ones; setters store
// what they are given (times truncated to whole microseconds, amounts in single precision, the
// flag by the truth rule of reals) and leave the result undefined; getters answer the stored value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "io/Gesture.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"
#include "world/GameHeader.h"

namespace {

// Checks the gesture builtins by calling them by name, as a script would, and comparing the
// results with fixed values. The list holds the eleven setters first and then their getters, and
// its order is itself under test against the tail of the builtin table. The fixture registers the
// family afresh and resets the settings for each test, since both the table and the settings are
// global. The tests then cover registration, the defaults, and a set-then-get round trip per
// setting, with two stored times read directly.
const char* const kNames[] = {"gesture_drag_time",
                              "gesture_drag_distance",
                              "gesture_flick_speed",
                              "gesture_double_tap_time",
                              "gesture_double_tap_distance",
                              "gesture_pinch_distance",
                              "gesture_pinch_angle_towards",
                              "gesture_pinch_angle_away",
                              "gesture_rotate_time",
                              "gesture_rotate_angle",
                              "gesture_tap_count",
                              "gesture_get_drag_time",
                              "gesture_get_drag_distance",
                              "gesture_get_flick_speed",
                              "gesture_get_double_tap_time",
                              "gesture_get_double_tap_distance",
                              "gesture_get_pinch_distance",
                              "gesture_get_pinch_angle_towards",
                              "gesture_get_pinch_angle_away",
                              "gesture_get_rotate_time",
                              "gesture_get_rotate_angle",
                              "gesture_get_tap_count"};

RValue Real(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

struct GestureBuiltins : ::testing::Test {
    void SetUp() override {
        CodeFunction_FreeTable();
        // The format flag has to be set before registration, which reads it to decide whether the
        // gesture names enter the table at all.
        g_GameHeader.newerFormat = true;
        Builtins_RegisterInteraction();
        // The settings outlive a test, so the defaults test depends on this reset to see values no
        // setter has touched.
        Gesture_Reset();
    }
    void TearDown() override {
        Gesture_Reset();
        g_GameHeader.newerFormat = false;
        CodeFunction_FreeTable();
    }
    static double Get(const char* name) { return CallBuiltin(name, {}).Real(); }
};

TEST_F(GestureBuiltins, TheNamesCloseTheInteractionFamilyOfNewerGamesOnly) {
    const int32_t count = BuiltinFunctionCount();
    // This is fatal because a smaller count would make the ids below negative.
    ASSERT_GE(count, 22);
    for (int32_t i = 0; i < 22; ++i) {
        // The family is counted from the end: i = 0 gives count - 22 and i = 21 gives count - 1,
        // the last id in the table.
        const int32_t id = count - 22 + i;
        EXPECT_EQ(std::string(BuiltinFunctionName(id)), kNames[i]);
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t arguments = -1;
        GetBuiltinRecord(id, &record, &handler, &arguments);
        // The first eleven names are setters with one argument, the rest getters with none. The -1
        // the variable starts with matches neither, so a record that was never filled in fails
        // here.
        EXPECT_EQ(arguments, i < 11 ? 1 : 0) << kNames[i];
    }
    // The table is emptied first, or the names registered by the fixture would still be found
    // below.
    CodeFunction_FreeTable();
    g_GameHeader.newerFormat = false;
    Builtins_RegisterInteraction();
    // Searching backwards from position 0 can match only at the very start, so this tests for the
    // prefix and not for the text anywhere in a name.
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        EXPECT_EQ(std::string(BuiltinFunctionName(id)).rfind("gesture_", 0), std::string::npos)
            << BuiltinFunctionName(id);
}

TEST_F(GestureBuiltins, DefaultsAsScriptsReadThem) {
    // Distances are held in single precision, so their expected values are 0.1f widened to double,
    // which is not equal to 0.1. Times come back as the plain decimals 0.16 and 0.1.
    const std::pair<const char*, double> defaults[] = {{"gesture_get_drag_time", 0.16},
                                                       {"gesture_get_drag_distance", double(0.1f)},
                                                       {"gesture_get_flick_speed", 2},
                                                       {"gesture_get_double_tap_time", 0.1},
                                                       {"gesture_get_double_tap_distance", double(0.1f)},
                                                       {"gesture_get_pinch_distance", double(0.1f)},
                                                       {"gesture_get_pinch_angle_towards", 45},
                                                       {"gesture_get_pinch_angle_away", 45},
                                                       {"gesture_get_rotate_time", 0.16},
                                                       {"gesture_get_rotate_angle", 5},
                                                       {"gesture_get_tap_count", 1}};
    for (const auto& [name, value] : defaults) EXPECT_EQ(Get(name), value) << name;
    EXPECT_EQ(Get("gesture_get_drag_distance"), 0.10000000149011612);
}

TEST_F(GestureBuiltins, SettersStoreWhatTheyAreGiven) {
    struct Case {
        const char* setter;
        double argument;
        const char* getter;
        double read;
    } cases[] = {
        {"gesture_double_tap_time", 0.3, "gesture_get_double_tap_time", 0.3},
        {"gesture_drag_time", 0.0000015, "gesture_get_drag_time", 0.000001},  // one microsecond
        {"gesture_rotate_time", -0.5, "gesture_get_rotate_time", -0.5},       // no range check
        {"gesture_drag_distance", -2, "gesture_get_drag_distance", -2},
        {"gesture_flick_speed", 0.2, "gesture_get_flick_speed", double(0.2f)},
        {"gesture_double_tap_distance", 0.25, "gesture_get_double_tap_distance", 0.25},
        {"gesture_pinch_distance", 1.5, "gesture_get_pinch_distance", 1.5},
        {"gesture_pinch_angle_towards", 30, "gesture_get_pinch_angle_towards", 30},
        {"gesture_pinch_angle_away", 60, "gesture_get_pinch_angle_away", 60},
        {"gesture_rotate_angle", 12.5, "gesture_get_rotate_angle", 12.5},
        {"gesture_tap_count", 0.4, "gesture_get_tap_count", 0},  // a real is true only above 0.5
        {"gesture_tap_count", 0.6, "gesture_get_tap_count", 1},
    };
    // The rows run in order with no reset between them. The two tap count rows rely on that: 0.4
    // turns the default 1 into 0, then 0.6 turns it back to 1, so both show a real change.
    for (const Case& c : cases) {
        BuiltinOutcome set = CallBuiltin(c.setter, {Real(c.argument)});
        EXPECT_EQ(RValue_Kind(&set.result), VALUE_UNDEFINED) << c.setter;
        EXPECT_EQ(Get(c.getter), c.read) << c.setter;
    }
    // Times are stored as whole microseconds: 0.0000015 seconds is 1.5 of them and loses its
    // fraction, while 0.3 seconds is 300000.
    EXPECT_EQ(g_GestureSettings.dragTime, 1);
    EXPECT_EQ(g_GestureSettings.doubleTapTime, 300000);
}

}  // namespace
