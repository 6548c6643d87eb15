// The gamepad builtins over the pad table, with pads fed as the joystick back end feeds them:
// slot 0 in the fixed XInput-style layout, slot 4 raw or through a mapping. Covers registration,
// constant translation per slot, the out-of-range presets, the range errors, vibration, options,
// the mapping builtins and the one-time warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "io/Gamepad_Table.h"
#include "platform/Console.h"
#include "services/AsyncQueue.h"
#include "support/BuiltinCall.h"
#include "support/GamepadScratch.h"
#include "support/LineConsole.h"

namespace {

// The script constants.
constexpr int32_t gp_face1 = 32769, gp_face2 = 32770, gp_shoulderlb = 32775, gp_select = 32777, gp_padr = 32784,
                  gp_axislh = 32785, gp_axislv = 32786, gp_axisrh = 32787, gp_axisrv = 32788,
                  gp_axis_acceleration_x = 32789;

// 32 hex digits for 16 bytes. The same text serves as the first field of a mapping row and,
// through GuidBytes, as a pad's id, which is how the tests make the two match.
const char kDs4Guid[] = "030000004c050000c405000000010000";

// Takes two hex digits for a byte, so "4c" becomes 76. A single digit left at the end is dropped,
// and std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> GuidBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Rebuilds the builtin table and the pad table for each test and captures both consoles. The tests
// then write readings straight into the pads and ask for them through the builtins.
struct GamepadBuiltins : ::testing::Test {
    void SetUp() override {
        // Emptying the table first makes the gamepad builtins start at id 0, which the
        // registration test relies on when it walks ids 0 to 28.
        CodeFunction_FreeTable();
        Builtins_RegisterGamepad();
        // The switch decides how many slots the table gets, so it must be set before
        // Gamepad_InitTable.
        Gamepad_SetDirectInputEnabled(true);
        Gamepad_InitTable();
        // Some tests compare the whole list of release lines, so anything printed during set-up is
        // dropped here.
        release.lines.clear();
    }
    void TearDown() override {
        Gamepad_Shutdown();
        // One test turns this switch off; it is put back so that later tests get the full table.
        Gamepad_SetDirectInputEnabled(true);
        CodeFunction_FreeTable();
        // Empties the queue of pending requests from the head. The cleanup callback runs while the
        // request still exists, and the removal must move the head on or the loop would not end.
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
            if (r->m_pCleanup) r->m_pCleanup(r);
            AsyncRequest_Remove(r);
        }
    }

    // Slot 0 read as the back end reads an XInput-style pad: 16 buttons (triggers as 10 and 11,
    // byte / 256) and 4 stick axes / 32768, y up positive.
    static void FeedXInput(uint16_t word, uint8_t leftTrigger, int16_t lx, int16_t ly) {
        CGamepad* pad = g_GamepadTable.pads[0];
        pad->SetConnected(true);
        float buttons[16];
        // Bit n of the word is button n, so 1u << 12 holds button 12.
        for (int n = 0; n < 16; ++n) buttons[n] = (word >> n) & 1 ? 1.0f : 0.0f;
        // The trigger replaces whatever bit 10 of the word gave: 255 / 256 = 0.99609375, so a full
        // pull stays just under 1. The right trigger is fixed at 0.
        buttons[10] = leftTrigger / 256.0f;
        buttons[11] = 0;
        // Dividing by 32768 maps the 16-bit range to -1 up to just below 1: 32767 gives
        // 32767/32768 and 16384 gives 0.5.
        const float axes[4] = {lx / 32768.0f, ly / 32768.0f, 0, 0};
        // Feeding again makes the previous reading the old state, which the pressed and released
        // queries compare with.
        pad->Update(buttons, axes);
    }

    static double Real(const char* name, std::vector<RValue> args) { return CallForReal(name, std::move(args)); }
    static std::string Text(const char* name, std::vector<RValue> args) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        return TakeText(o);
    }

    // Holds the mapping files the tests write, in a "save" or a "bundle" place, for the file
    // builtin to find by bare name.
    GamepadScratch scratch;
    // Two separate captures, because the tests tell apart which console a message went to: the
    // joystick warning goes to debug, the option messages to release.
    LineConsole debug{&g_DebugConsole};
    LineConsole release{&g_ReleaseConsole};
};

// The order is part of the check: a name's position in this list must be its id in the table.
TEST_F(GamepadBuiltins, TheTwentyNineNamesRegisterInOrderWithTheirCounts) {
    const std::vector<std::pair<const char*, int32_t>> names = {
        {"gamepad_is_supported", 0},
        {"gamepad_get_device_count", 0},
        {"gamepad_is_connected", 1},
        {"gamepad_get_description", 1},
        {"gamepad_get_button_threshold", 1},
        {"gamepad_set_button_threshold", 2},
        {"gamepad_get_axis_deadzone", 1},
        {"gamepad_set_axis_deadzone", 2},
        {"gamepad_button_count", 1},
        {"gamepad_button_check", 2},
        {"gamepad_button_check_pressed", 2},
        {"gamepad_button_check_released", 2},
        {"gamepad_button_value", 2},
        {"gamepad_axis_count", 1},
        {"gamepad_axis_value", 2},
        {"gamepad_hat_value", 2},
        {"gamepad_hat_count", 1},
        {"gamepad_remove_mapping", 1},
        {"gamepad_test_mapping", 2},
        {"gamepad_get_mapping", 1},
        {"gamepad_get_guid", 1},
        {"gamepad_set_vibration", 3},
        {"gamepad_add_hardware_mapping_from_string", 1},
        {"gamepad_add_hardware_mapping_from_file", 1},
        {"gamepad_get_hardware_mappings", 0},
        {"gamepad_set_color", 2},
        {"gamepad_set_colour", 2},
        {"gamepad_set_option", 3},
        {"gamepad_get_option", 2},
    };
    ExpectRegisteredOnce(names);
    ASSERT_EQ(BuiltinFunctionCount(), 29);
    // The handlers are collected by id so that the two spellings at 25 and 26 can be shown to
    // share one function.
    BuiltinHandler handlers[29] = {};
    for (int32_t id = 0; id < 29; ++id) {
        EXPECT_STREQ(BuiltinFunctionName(id), names[size_t(id)].first);
        BuiltinFunctionRecord* record = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handlers[id], &count);
    }
    EXPECT_EQ(handlers[25], handlers[26]);  // colour and color
}

TEST_F(GamepadBuiltins, TheTableHasTwelveIdleSlotsOrFourWithoutDirectInput) {
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 12);
    for (int32_t slot = 0; slot < 12; ++slot) EXPECT_EQ(Real("gamepad_is_connected", {ArgReal(slot)}), 0) << slot;
    // The joystick subsystem never started here: no support, and the warning once per run.
    EXPECT_EQ(Real("gamepad_is_supported", {}), 0);
    const char* warning = "!!!!! SDL joystick not found. Gamepad support disabled";
    Real("gamepad_button_check", {ArgReal(0), ArgReal(gp_face1)});
    // The count is 0 or 1, depending on whether an earlier test used up the warning. What matters
    // is that the two calls below leave it unchanged.
    const size_t once = debug.CountOf(warning);
    EXPECT_LE(once, 1u);  // none when an earlier test of this process gave it
    Real("gamepad_axis_value", {ArgReal(0), ArgReal(gp_axislh)});
    Real("gamepad_set_vibration", {ArgReal(0), ArgReal(1), ArgReal(1)});
    EXPECT_EQ(debug.CountOf(warning), once);

    // The table is built for one setting of the switch, so it is shut down, the switch changed and
    // the table built anew. Without DirectInput the 12 slots shrink to 4.
    Gamepad_Shutdown();
    Gamepad_SetDirectInputEnabled(false);
    Gamepad_InitTable();
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 4);
}

// Slot 0 has one fixed layout, so a script constant and the raw code of the same button must give
// the same answer.
TEST_F(GamepadBuiltins, AnXInputSlotReadsTheFixedLayoutThroughTheConstants) {
    FeedXInput(1u << 5 | 1u << 12, 255, 0, 32767);  // back and A held, full left trigger, stick up
    struct Case {
        const char* name;
        int32_t code;
        double expected;
    };
    // The vertical axis constant turns the sign round while raw axis 1 does not, so one stick
    // position gives -32767/32768 and +32767/32768. Both select and raw button 5 read back, and
    // the left trigger is at once a value of 0.996 and a held button.
    const Case cases[] = {
        {"gamepad_button_value", gp_shoulderlb, 0.99609375},
        {"gamepad_button_check", gp_shoulderlb, 1},
        {"gamepad_button_check", gp_face1, 1},
        {"gamepad_button_check", 12, 1},  // the raw code of the same button
        {"gamepad_button_check", gp_face2, 0},
        {"gamepad_button_check", 5, 1},          // back
        {"gamepad_button_check", gp_select, 1},  // back too
        {"gamepad_button_check_pressed", gp_face1, 1},
        {"gamepad_button_check", gp_axislh, 0},  // an axis constant in a button query: button 0
        {"gamepad_axis_value", gp_axislv, -32767.0 / 32768.0},
        {"gamepad_axis_value", 1, 32767.0 / 32768.0},
        {"gamepad_axis_value", gp_axisrh, 0},
        {"gamepad_axis_value", gp_axisrv, 0},
    };
    // Readings are stored as float and returned as double, so they are compared with float
    // tolerance.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Real(c.name, {ArgReal(0), ArgReal(c.code)}), c.expected) << c.name << " " << c.code;

    // Constants a slot of this kind does not have read element 0: the left stick's x.
    FeedXInput(0, 0, 16384, 0);
    EXPECT_FLOAT_EQ(Real("gamepad_axis_value", {ArgReal(0), ArgReal(gp_axis_acceleration_x)}), 0.5);
    // Button 12 was down in the first reading and is up in this second one, which makes it a
    // release.
    EXPECT_EQ(Real("gamepad_button_check_released", {ArgReal(0), ArgReal(gp_face1)}), 1);
    EXPECT_EQ(Real("gamepad_button_count", {ArgReal(0)}), 16);
    EXPECT_EQ(Real("gamepad_axis_count", {ArgReal(0)}), 4);
    // An XInput slot has no id to give, so it answers "none".
    EXPECT_EQ(Text("gamepad_get_guid", {ArgReal(0)}), "none");
}

// Slot 4 is the first one after the four XInput slots. The same raw reading is asked for three
// times, without a mapping, through one and after its removal, so that any change in the answers
// comes from the mapping.
TEST_F(GamepadBuiltins, ADirectInputSlotReadsRawElementsOrItsMappingsStandardLayout) {
    CGamepad* pad = g_GamepadTable.pads[4];
    pad->SetConnected(true);
    // Raw buttons 3 and 10 are held; the mapping row below gives them to "a" and "guide".
    const float buttons[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
    const float axes[4] = {0.25f, -0.5f, 0, 0};
    const int32_t hats[1] = {kHatUp | kHatRight};
    // The pad must have room for 12 buttons, 4 axes and 1 hat before Update copies that many from
    // the arrays.
    pad->Resize(12, 4, 1);
    pad->Update(buttons, axes, hats);
    // Without a mapping the constants name raw buttons 0-15 and raw axes 0-3, none inverted.
    EXPECT_EQ(Real("gamepad_button_check", {ArgReal(4), ArgReal(gp_face1 + 3)}), 1);
    EXPECT_EQ(Real("gamepad_button_check", {ArgReal(4), ArgReal(gp_face1)}), 0);
    // The raw layout passes the value on as it is, where slot 0 would have turned its sign.
    EXPECT_FLOAT_EQ(Real("gamepad_axis_value", {ArgReal(4), ArgReal(gp_axislv)}), -0.5);
    // Up and right together combine to 3.
    EXPECT_EQ(Real("gamepad_hat_value", {ArgReal(4), ArgReal(0)}), 3);
    EXPECT_EQ(Real("gamepad_hat_count", {ArgReal(4)}), 1);
    // gp_padr lies 15 past gp_face1, so it names raw button 15, which a pad of 12 buttons does not
    // have; the answer is 0.
    EXPECT_EQ(Real("gamepad_button_check", {ArgReal(4), ArgReal(gp_padr)}), 0);

    // A "gamecontrollerdb.txt" row: gp_face1 is "a" (raw 3), gp_select "guide" (raw 10).
    scratch.Write("save", std::string(kDs4Guid) + ",Dual Pad,a:b3,guide:b10,leftx:a0,\n");
    // The result is the number of rows added, here the one row of the file.
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", {ArgText("gamecontrollerdb.txt")}), 1);
    // The row is in the list before the pad gets its id, so the pad can find its mapping by that
    // id.
    pad->SetGuid(GuidBytes(kDs4Guid).data());
    // Takes the place of a poll: the raw arrays are unchanged, but the pad now holds them in the
    // standard layout, so gp_face1 reads raw 3 and gp_select raw 10.
    DInput_ApplyMapping(pad->Mapping(), axes, 4, buttons, 12, hats, 1, pad);
    EXPECT_EQ(Real("gamepad_button_check", {ArgReal(4), ArgReal(gp_face1)}), 1);
    EXPECT_EQ(Real("gamepad_button_check", {ArgReal(4), ArgReal(gp_select)}), 1);
    EXPECT_EQ(Text("gamepad_get_guid", {ArgReal(4)}), kDs4Guid);
    // rfind with position 0 tests for a prefix, so the entries after the name are left open.
    EXPECT_EQ(Text("gamepad_get_mapping", {ArgReal(4)}).rfind(std::string(kDs4Guid) + ",Dual Pad,", 0), 0u);

    // remove_mapping: the raw layout at the next poll.
    CallBuiltin("gamepad_remove_mapping", {ArgReal(4)});
    EXPECT_EQ(Text("gamepad_get_mapping", {ArgReal(4)}), "no mapping");
    // The mapped reading left the pad in the standard layout, so it is sized for the raw one again
    // before the update.
    pad->Resize(12, 4, 1);
    pad->Update(buttons, axes, hats);
    // gp_face1 is raw button 0 again, which is up; through the mapping it was raw 3 and held.
    EXPECT_EQ(Real("gamepad_button_check", {ArgReal(4), ArgReal(gp_face1)}), 0);
}

TEST_F(GamepadBuiltins, TestMappingIsKeptAndReturnedButAnXInputSlotIgnoresIt) {
    FeedXInput(1u << 12, 0, 0, 0);
    BuiltinOutcome o = CallBuiltin("gamepad_test_mapping", {ArgReal(0), ArgText("own,Own,a:b3,")});
    EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED);
    // The text is rebuilt from the parsed row, which puts the platform entry after the name.
    EXPECT_EQ(Text("gamepad_get_mapping", {ArgReal(0)}), "own,Own,platform:linux,a:b3,");
    FeedXInput(1u << 12, 0, 0, 0);
    // The mapping asks for raw button 3, which is up. The 1 comes from button 12, so the fixed
    // layout was used.
    EXPECT_EQ(Real("gamepad_button_check", {ArgReal(0), ArgReal(gp_face1)}), 1);
    // A text that cannot be parsed does not keep the earlier mapping: the slot is left with none.
    CallBuiltin("gamepad_test_mapping", {ArgReal(0), ArgText("no commas")});
    EXPECT_EQ(Text("gamepad_get_mapping", {ArgReal(0)}), "no mapping");
}

TEST_F(GamepadBuiltins, OutOfRangeDevicesKeepThePresetResults) {
    // A builtin with the arguments that follow the device, and the number it must return for a
    // device outside the table.
    struct Case {
        const char* name;
        std::vector<double> more;
        double expected;
    };
    // The threshold and dead zone rows pass 2, which a valid slot would refuse with an error. No
    // error is expected here, so the device is checked before the value.
    const Case cases[] = {
        {"gamepad_is_connected", {}, 0},           {"gamepad_get_button_threshold", {}, 0},
        {"gamepad_set_button_threshold", {2}, 0},  {"gamepad_get_axis_deadzone", {}, 0},
        {"gamepad_set_axis_deadzone", {2}, 0},     {"gamepad_button_count", {}, 0},
        {"gamepad_axis_count", {}, 0},             {"gamepad_hat_count", {}, 0},
        {"gamepad_button_check", {gp_face1}, 0},   {"gamepad_button_value", {gp_face1}, 0},
        {"gamepad_axis_value", {gp_axislh}, 0},    {"gamepad_hat_value", {0}, 0},
        {"gamepad_set_vibration", {1, 1}, 0},      {"gamepad_set_color", {255}, 0},
        {"gamepad_set_option", {1, 1}, 0},
    };
    // One below the first slot, the first index past the 12 slots, and one far beyond.
    for (double device : {-1.0, 12.0, 99.0}) {
        for (const Case& c : cases) {
            std::vector<RValue> args{ArgReal(device)};
            for (double m : c.more) args.push_back(ArgReal(m));
            BuiltinOutcome o = CallBuiltin(c.name, std::move(args));
            EXPECT_EQ(o.error, "") << c.name;
            EXPECT_EQ(o.Real(), c.expected) << c.name << " " << device;
        }
        EXPECT_EQ(Text("gamepad_get_description", {ArgReal(device)}), "");
        EXPECT_EQ(Text("gamepad_get_guid", {ArgReal(device)}), "device index out of range");
        EXPECT_EQ(Text("gamepad_get_mapping", {ArgReal(device)}), "device index out of range");
        BuiltinOutcome o = CallBuiltin("gamepad_get_option", {ArgReal(device), ArgText("x")});
        EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED);
    }
    // gamepad_set_option and gamepad_get_option print a line for a slot in the table; for these
    // devices they print nothing.
    EXPECT_TRUE(release.lines.empty());
}

// Both limits count as valid: 0 and 1 are taken, while -0.25, 1.01 and 1.5 raise the error.
TEST_F(GamepadBuiltins, ThresholdAndDeadZoneTakeZeroToOneAndKeepTheOldValueOtherwise) {
    struct Case {
        const char* set;
        const char* get;
        double value;
        const char* error;
        double after;
    };
    // The rows share slot 2 and run in order. A refused value must leave what an earlier row
    // stored: 1.5 leaves the 1 from the row before, and 1.01 leaves 0.25.
    const Case cases[] = {
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 1, "", 1},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 1.5, "Axis dead zone is outside the accepted range", 1},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", 0, "", 0},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", -0.25, "Axis dead zone is outside the accepted range", 0},
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 0.25, "", 0.25},
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", 1.01, "Button threshold is outside the accepted range", 0.25},
    };
    for (const Case& c : cases) {
        BuiltinOutcome o = CallBuiltin(c.set, {ArgReal(2), ArgReal(c.value)});
        EXPECT_EQ(o.error, c.error) << c.set << " " << c.value;
        EXPECT_FLOAT_EQ(Real(c.get, {ArgReal(2)}), c.after) << c.set << " " << c.value;
    }
}

TEST_F(GamepadBuiltins, VibrationIsClampedAndStored) {
    // 2 is cut to 1 and -1 raised to 0. The pad was never connected, yet the strengths are stored,
    // so they are read from the pad itself.
    EXPECT_EQ(Real("gamepad_set_vibration", {ArgReal(0), ArgReal(2), ArgReal(-1)}), 0);
    EXPECT_EQ(g_GamepadTable.pads[0]->LeftVibration(), 1.0f);
    EXPECT_EQ(g_GamepadTable.pads[0]->RightVibration(), 0.0f);
    // Values already in range pass unchanged, and a slot beyond the XInput four stores them too.
    Real("gamepad_set_vibration", {ArgReal(5), ArgReal(0.5), ArgReal(1)});
    EXPECT_EQ(g_GamepadTable.pads[5]->LeftVibration(), 0.5f);
    EXPECT_EQ(g_GamepadTable.pads[5]->RightVibration(), 1.0f);
}

TEST_F(GamepadBuiltins, OptionsAreNeverSetAndEachAttemptSaysSo) {
    BuiltinOutcome got = CallBuiltin("gamepad_get_option", {ArgReal(0), ArgText("x")});
    EXPECT_EQ(RValue_Kind(&got.result), VALUE_UNDEFINED);
    EXPECT_EQ(Real("gamepad_set_option", {ArgReal(3), ArgText("rumble"), ArgReal(1)}), 0);
    // A name that is not a string prints "".
    EXPECT_EQ(Real("gamepad_set_option", {ArgReal(1), ArgReal(7), ArgReal(1)}), 0);
    // The whole list is compared, so it also fixes the order of the calls and that each printed
    // exactly one line.
    EXPECT_EQ(release.lines, (std::vector<std::string>{"Could not get option 'x' for gamepad 0.\n",
                                                       "Failed to set option 'rumble' for gamepad 3.\n",
                                                       "Failed to set option '' for gamepad 1.\n"}));
}

TEST_F(GamepadBuiltins, HardwareMappingsListNewestFirstAndGrowFromStringsAndFiles) {
    // At start-up: the 47 built-in rows, the last line of the built-in text first.
    std::string listed = Text("gamepad_get_hardware_mappings", {});
    size_t lines = 0;
    // Each listed row ends in a newline, so the newlines count the rows.
    for (char c : listed) lines += c == '\n';
    EXPECT_EQ(lines, 47u);
    // The first listed row is the head of the linked list, so the listing runs from the head on.
    EXPECT_EQ(listed.substr(0, listed.find('\n') + 1), GamepadMapping_ToString(g_GamepadMappings) + "\n");
    // The name found at the first comma is the second field of the first row, which shows which
    // built-in row is at the head.
    EXPECT_EQ(listed.find(",Nintendo Switch Pro Controller,"), listed.find(','));

    // The four lines try a Windows line end, a comment that has commas but must not count as a
    // row, a line that cannot be parsed and a row without entries. Two rows are added.
    scratch.Write("bundle", "g1,One,a:b0\r\n# a comment,with,commas\nno commas here\ng2,Two,\n", "pads.txt");
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", {ArgText("pads.txt")}), 2);
    // A bad line in a file is reported on the debug console, whereas a bad string given by a
    // script is reported on the release console below.
    EXPECT_EQ(debug.CountOf("Unable to parse mapping string - no commas here\n"), 1u);
    EXPECT_EQ(Real("gamepad_add_hardware_mapping_from_file", {ArgText("missing.txt")}), 0);

    BuiltinOutcome o = CallBuiltin("gamepad_add_hardware_mapping_from_string", {ArgText("g3,Three,b:b1")});
    EXPECT_EQ(RValue_Kind(&o.result), VALUE_UNDEFINED);
    // A new row goes to the head of the list. The check is fatal because the lines after it read
    // the same head.
    ASSERT_EQ(g_GamepadMappings->name, "Three");
    EXPECT_TRUE(g_GamepadMappings->owned);
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {ArgText("bad")});
    EXPECT_EQ(release.lines.back(), "Unable to parse mapping string - bad\n");
    listed = Text("gamepad_get_hardware_mappings", {});
    EXPECT_EQ(listed.rfind("g3,Three,", 0), 0u);
    // The leading newline makes sure that "g2" starts a row and is not part of another one.
    EXPECT_NE(listed.find("\ng2,Two,"), std::string::npos);

    // A pad attached later finds a row added by a script.
    CallBuiltin("gamepad_add_hardware_mapping_from_string", {ArgText((std::string(kDs4Guid) + ",Added,x:b2").c_str())});
    // Giving the pad its id is what looks up the row, so the row must be added first. Slot 6 was
    // not used before and has no mapping of its own.
    g_GamepadTable.pads[6]->SetGuid(GuidBytes(kDs4Guid).data());
    EXPECT_EQ(Text("gamepad_get_mapping", {ArgReal(6)}), std::string(kDs4Guid) + ",Added,platform:linux,x:b2,");
}

}  // namespace
