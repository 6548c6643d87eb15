// The gamepad model fed as a back end feeds it: defaults, axis dead zones and inversion, button
// thresholds over steps, half axes, connection events through the asynchronous queue (their maps
// read back), the restart report, the table and the description limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/GamepadEvents.h"
#include "support/LineConsole.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "services/AsyncQueue.h"

namespace {

using Posted = PostedPadEvent;

// Taking the events also empties the queue, so each call sees just what was posted since the one
// before.
std::vector<Posted> TakePosted() { return TakePadEvents(); }

struct Gamepads : ::testing::Test {
    // Events left by an earlier test would otherwise show up in the first comparison.
    void SetUp() override { TakePosted(); }
    void TearDown() override {
        // The fixture frees whatever is in the table, so tests delete only the pads they keep
        // outside it. This must come before the count is set to 0, after which the pads can no
        // longer be reached. Deleting an empty slot's null does nothing.
        for (int32_t i = 0; i < g_GamepadTable.count; ++i) delete g_GamepadTable.pads[i];
        SetGamepadCount(0);
        TakePosted();
        // The events refer to maps, so the queue is emptied before the data structures are freed.
        Ds_FreeAll();
    }
    // A table of `count` slots with a pad of 4 buttons and 2 axes in each.
    void MakeTable(int32_t count) {
        // The new slots start out null and are filled here. The count is set first because that is
        // what provides the slots.
        SetGamepadCount(count);
        for (int32_t i = 0; i < count; ++i) g_GamepadTable.pads[i] = GamepadCreate(4, 2);
    }
    LineConsole release{&g_ReleaseConsole};
};

TEST_F(Gamepads, ANewPadReadsItsDefaultsAndNoCountsWhileDisconnected) {
    CGamepad* pad = GamepadCreate(17, 4);
    EXPECT_EQ(pad->m_buttonThreshold, 0.5f);
    EXPECT_EQ(pad->m_axisDeadZone, 0.0f);
    EXPECT_STREQ(pad->Description(), "");
    EXPECT_EQ(pad->GetGuidText(), nullptr);
    EXPECT_FALSE(pad->GetMappingText().has_value());
    // The pad does have 17 buttons and 4 axes. Only the reported counts depend on the connection;
    // values can be read while disconnected, as other tests here do.
    EXPECT_EQ(pad->ButtonCount(), 0);
    EXPECT_EQ(pad->AxisCount(), 0);
    EXPECT_EQ(pad->HatCount(), 0);
    pad->SetConnected(true);
    EXPECT_EQ(pad->ButtonCount(), 17);
    EXPECT_EQ(pad->AxisCount(), 4);
    delete pad;
}

TEST_F(Gamepads, AxisValuesGoThroughTheDeadZoneAndInversion) {
    struct Case {
        float deadZone, value;
        int32_t code;
        float expected;
    };
    // Outside the dead zone the rest of the range is stretched to reach 1: (0.625 - 0.25) / (1 -
    // 0.25) = 0.5, with the sign kept. A dead zone of 1 leaves no range to divide by, so a full
    // deflection gives 1 or -1 and less gives 0. Bit 0x8000 flips the sign, and an index outside
    // the two axes reads 0.
    const Case cases[] = {
        {0.25f, 0.625f, 0, 0.5f},   {0.25f, 0.2f, 0, 0.0f},   {0.25f, -1.0f, 0, -1.0f},
        {0.25f, 0.625f, 0x8000, -0.5f}, {0.25f, 0.2f, 0x8000, 0.0f}, {0.25f, -1.0f, 0x8000, 1.0f},
        {0.25f, -0.625f, 0, -0.5f},
        {1.0f, 1.0f, 0, 1.0f},      {1.0f, -1.0f, 0, -1.0f},  {1.0f, 1.5f, 0, 1.0f},
        {1.0f, 0.99f, 0, 0.0f},     {1.0f, -0.99f, 0, 0.0f},
        {0.0f, -0.3f, 0, -0.3f},    {0.0f, 0.7f, -1, 0.0f},   {0.0f, 0.7f, 2, 0.0f},
        {0.0f, 0.7f, 0x8000 | 2, 0.0f},
    };
    CGamepad* pad = GamepadCreate(4, 2);
    for (const Case& c : cases) {
        pad->m_axisDeadZone = c.deadZone;
        const float axes[2] = {c.value, 0.0f};
        pad->Update(nullptr, axes);
        EXPECT_FLOAT_EQ(pad->AxisValue(c.code), c.expected) << "dead zone " << c.deadZone << " value " << c.value
                                                            << " code " << c.code;
    }
    delete pad;
}

TEST_F(Gamepads, AnAxisQueryWithTheOtherKindBitReadsAButton) {
    CGamepad* pad = GamepadCreate(4, 2);
    const float buttons[4] = {0, 0, 0.75f, 0};
    pad->Update(buttons, nullptr);
    // Bit 0x1000 switches to the other kind of element, here button 2. Index 4 is one past the
    // last button and reads 0.
    EXPECT_FLOAT_EQ(pad->AxisValue(0x1000 | 2), 0.75f);
    EXPECT_FLOAT_EQ(pad->AxisValue(0x1000 | 4), 0.0f);
    delete pad;
}

TEST_F(Gamepads, ButtonsArePressedDownAndReleasedAgainstTheThreshold) {
    CGamepad* pad = GamepadCreate(4, 2);
    // With the default threshold of 0.5 the button is up, goes down, is held and is let go.
    // Pressed and released are each true only in the step where the state changes.
    const float steps[] = {0.0f, 0.6f, 0.6f, 0.3f};
    const bool pressed[] = {false, true, false, false};
    const bool down[] = {false, true, true, false};
    const bool released[] = {false, false, false, true};
    for (int i = 0; i < 4; ++i) {
        const float buttons[4] = {0, steps[i], 0, 0};
        // Each Update turns the current values into the previous ones, so the three queries have
        // to be made before the next step.
        pad->Update(buttons, nullptr);
        EXPECT_EQ(pad->ButtonPressed(1), pressed[i]) << "step " << i;
        EXPECT_EQ(pad->ButtonDown(1), down[i]) << "step " << i;
        EXPECT_EQ(pad->ButtonReleased(1), released[i]) << "step " << i;
        EXPECT_FLOAT_EQ(pad->ButtonValue(1), steps[i]);
    }
    // Codes outside the pad never read as held, even with a threshold of 0.
    pad->m_buttonThreshold = 0.0f;
    // A code outside the pad has the value 0, which would reach a threshold of 0 if the range were
    // not checked as well.
    EXPECT_FALSE(pad->ButtonDown(-1));
    EXPECT_FALSE(pad->ButtonDown(4));
    delete pad;
}

TEST_F(Gamepads, HalfAxesReadAsButtons) {
    CGamepad* pad = GamepadCreate(4, 2);
    const float rest[2] = {0.0f, 0.0f};
    const float left[2] = {0.0f, -0.8f};
    // The first Update gives a known state at rest, so the second one counts as a press.
    pad->Update(nullptr, rest);
    pad->Update(nullptr, left);
    // For a button query 0x1000 selects an axis, 0x2000 its negative half and 0x4000 its positive
    // half. The half is returned as a positive amount, so -0.8 reads 0.8. Without a half bit the
    // result is 0.
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x1000 | 0x2000 | 1), 0.8f);
    EXPECT_TRUE(pad->ButtonDown(0x1000 | 0x2000 | 1));
    EXPECT_TRUE(pad->ButtonPressed(0x1000 | 0x2000 | 1));
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x1000 | 0x4000 | 1), 0.0f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x1000 | 1), 0.0f);
    EXPECT_FALSE(pad->ButtonDown(0x1000 | 0x4000 | 1));
    // The dead zone bounds the half too: -0.8 lies inside a dead zone of 0.9.
    pad->m_axisDeadZone = 0.9f;
    // No Update came in between: the dead zone is applied when a value is read, not when it is
    // stored.
    EXPECT_FLOAT_EQ(pad->ButtonValue(0x1000 | 0x2000 | 1), 0.0f);
    // The previous value goes through the dead zone as well. At 0.9 the -0.8 would not count as
    // held, and no release would be seen.
    pad->m_axisDeadZone = 0.0f;
    pad->Update(nullptr, rest);
    EXPECT_TRUE(pad->ButtonReleased(0x1000 | 0x2000 | 1));
    delete pad;
}

TEST_F(Gamepads, HatsKeepTheirMasksAndReadZeroOutsideTheCount) {
    CGamepad* pad = GamepadCreate(4, 2);
    // GamepadCreate takes only buttons and axes, so the hats have to be added by a resize.
    pad->Resize(4, 2, 2);
    const int32_t hats[2] = {kHatUp | kHatRight, kHatLeft};
    pad->Update(nullptr, nullptr, hats);
    // Up is 1 and right is 2, so both together give 3; left alone is 8.
    EXPECT_EQ(pad->HatValue(0), 3);
    EXPECT_EQ(pad->HatValue(1), 8);
    EXPECT_EQ(pad->HatValue(2), 0);
    EXPECT_EQ(pad->HatValue(-1), 0);
    delete pad;
}

TEST_F(Gamepads, ResizeKeepsValuesAndZeroesNewElements) {
    CGamepad* pad = GamepadCreate(2, 1);
    const float buttons[2] = {1.0f, 0.5f};
    pad->Update(buttons, nullptr);
    pad->Resize(4, 1);
    // Needed for ButtonCount, which reads 0 on a disconnected pad.
    pad->SetConnected(true);
    EXPECT_EQ(pad->ButtonCount(), 4);
    EXPECT_FLOAT_EQ(pad->ButtonValue(1), 0.5f);
    EXPECT_FLOAT_EQ(pad->ButtonValue(3), 0.0f);
    delete pad;
}

TEST_F(Gamepads, LosingAConnectedPadPostsOneEventAndZeroesItsValues) {
    MakeTable(6);
    CGamepad* pad = g_GamepadTable.pads[5];
    pad->SetConnected(true);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{75, "gamepad discovered", 5}}));
    // Only a change of state posts an event, so a back end may repeat the call at every step.
    pad->SetConnected(true);
    EXPECT_TRUE(TakePosted().empty());

    const float buttons[4] = {1, 1, 1, 1};
    const float axes[2] = {0.5f, -0.5f};
    pad->Update(buttons, axes);
    // The buttons go from 1 to 0 here. Had only the current values been cleared, that would look
    // like a release.
    pad->SetConnected(false);
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{75, "gamepad lost", 5}}));
    EXPECT_FLOAT_EQ(pad->ButtonValue(0), 0.0f);
    EXPECT_FLOAT_EQ(pad->AxisValue(1), 0.0f);
    EXPECT_FALSE(pad->ButtonReleased(0));  // the previous values went too
    pad->SetConnected(false);
    EXPECT_TRUE(TakePosted().empty());
}

TEST_F(Gamepads, APadOutsideTheTableReportsSlotMinusOne) {
    CGamepad* pad = GamepadCreate(1, 1);
    pad->SetConnected(true);
    // The pad was never put in the table, so it has no slot to report. The event is posted all the
    // same.
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{75, "gamepad discovered", -1}}));
    delete pad;
}

TEST_F(Gamepads, ARestartReportsEveryConnectedPadInSlotOrder) {
    MakeTable(4);
    delete g_GamepadTable.pads[2];
    // The slot must be null and not merely deleted, because the report and TearDown both go
    // through it.
    g_GamepadTable.pads[2] = nullptr;  // an empty slot is passed over
    // Connected in the order 3, 1, so the order 1, 3 expected below can only come from the slots.
    g_GamepadTable.pads[3]->SetConnected(true);
    g_GamepadTable.pads[1]->SetConnected(true);
    TakePosted();
    Gamepad_ReportAllConnected();
    // The pads were connected all along, so this report does not depend on a change of state.
    EXPECT_EQ(TakePosted(), (std::vector<Posted>{{75, "gamepad discovered", 1}, {75, "gamepad discovered", 3}}));
}

TEST_F(Gamepads, SettingTheCountSaysSoAndLeavesNewSlotsEmpty) {
    SetGamepadCount(2);
    g_GamepadTable.pads[0] = GamepadCreate(1, 1);
    // Growing keeps the pad in slot 0. The table may have moved, so the returned pointer is used
    // from here on.
    CGamepad** table = SetGamepadCount(12);
    EXPECT_EQ(table, g_GamepadTable.pads);
    EXPECT_EQ(g_GamepadTable.count, 12);
    EXPECT_NE(table[0], nullptr);
    for (int i = 1; i < 12; ++i) EXPECT_EQ(table[i], nullptr);
    EXPECT_EQ(release.lines, (std::vector<std::string>{"Attempting to set gamepadcount to 2\n",
                                                       "Attempting to set gamepadcount to 12\n"}));
}

TEST_F(Gamepads, DescriptionsAreCutTo511BytesOnACharacterBoundary) {
    CGamepad* pad = GamepadCreate(1, 1);
    pad->SetDescription(std::string(600, 'x').c_str());
    // 600 bytes are cut to 511.
    EXPECT_EQ(std::string(pad->Description()), std::string(511, 'x'));
    // "é" is two bytes at 510 and 511: the whole character goes.
    pad->SetDescription((std::string(510, 'y') + "\xC3\xA9" + "tail").c_str());
    EXPECT_EQ(std::string(pad->Description()), std::string(510, 'y'));
    // Null is ignored and the earlier 510 bytes stay.
    pad->SetDescription(nullptr);
    EXPECT_EQ(std::strlen(pad->Description()), 510u);
    pad->SetDescription("Pad");
    EXPECT_STREQ(pad->Description(), "Pad");
    delete pad;
}

TEST_F(Gamepads, VibrationIsClampedAndOptionsAreAbsent) {
    CGamepad* pad = GamepadCreate(1, 1);
    // Each motor is limited to the range 0 to 1 by itself.
    pad->SetVibration(2.0f, -1.0f);
    EXPECT_EQ(pad->LeftVibration(), 1.0f);
    EXPECT_EQ(pad->RightVibration(), 0.0f);
    RValue v{{0}, 0, VALUE_UNDEFINED};
    RValue_SetReal(&v, 3);
    EXPECT_EQ(pad->FindOption("anything"), nullptr);
    // Setting an option does not create it: with no such option the call fails, even with a valid
    // value.
    EXPECT_FALSE(pad->SetOption("anything", &v));
    EXPECT_EQ(pad->AddOption("anything"), nullptr);  // no back end gives a pad option slots
    delete pad;
}

TEST_F(Gamepads, GuidTextsZeroTheNameChecksum) {
    // Bytes 2 and 3 are not zero here, so the zeros expected in the text must come from the
    // conversion.
    const uint8_t guid[16] = {0x03, 0x00, 0xAB, 0xCD, 0x5e, 0x04, 0x00, 0x00, 0x8e, 0x02, 0x00, 0x00, 0x14, 0x01, 0x00, 0x00};
    // 32 digits and the terminating zero.
    char text[33];
    Gamepad_GuidText(guid, text);
    EXPECT_STREQ(text, "030000005e0400008e02000014010000");
    CGamepad* pad = GamepadCreate(1, 1);
    pad->SetGuid(guid);
    // The pad's own text gets the same treatment, so it can be compared with the GUIDs of mapping
    // rows.
    EXPECT_STREQ(pad->GetGuidText(), "030000005e0400008e02000014010000");
    delete pad;
}

}  // namespace
