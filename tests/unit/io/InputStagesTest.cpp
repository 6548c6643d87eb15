// The keyboard, mouse and joystick stages in the real frame step, fed with SDL events pushed into
// the queue of the real (offscreen) main window and pumped by the game's message pump.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/CollisionScene.h"
#include "game/FrameStep.h"
#include "game/GameMain.h"
#include "game/IO_Hosts.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/SdlEvents.h"
#include "io/ViewPorts.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "world/GameHeader.h"
#include "world/Input_Events.h"

namespace {

using namespace sdl_events;

std::vector<std::string> s_log;

struct InputStages : CollisionScene {
    void SetUp() override {
        CollisionScene::SetUp();
        Thread_MarkMainThread();
        g_GameHeader.infoFlags = 0;
        g_GameHeader.newerFormat = false;
        IOHosts_Install();
        MessageBox_SetHeadless(false);
        ASSERT_NE(CreateMainWindow(640, 480), nullptr) << SDL_GetError();
        ProcessMessages();
        IO_Init();
        IOUpdate();  // the first swap loads the pending copy from the live one
        InputEvents_Reset();
        FrameStep_ResetStages();
        FrameStep_Stages().gcStep = [] {};
        s_log.clear();
        Event_SetCodeRunner([](CEvent*, CInstance* self, CInstance*) {
            s_log.push_back(std::to_string(Event_CurrentType()) + "/" + std::to_string(Event_CurrentSubtype()) + " " +
                            s_current->Name(self));
        });
    }
    void TearDown() override {
        FrameStep_ResetStages();
        MainWindow_Destroy();
        WindowHost_SetDefaults();
        ViewPortHost_SetDefaults();
        MessageBox_SetHeadless(true);
        CollisionScene::TearDown();
    }
    // Objects with the given (type, subtype) events, one instance each at the given places.
    void Build(std::initializer_list<std::initializer_list<std::pair<int32_t, int32_t>>> objects) {
        for (const auto& objectEvents : objects) {
            const int32_t index = Object_Add();
            for (auto [type, subtype] : objectEvents) Object_Get(index)->AddOwnEvent(type, subtype, nullptr);
        }
        Object_BuildEventLists();
    }
    // Pumps the window's messages and runs one frame step; returns the events it ran.
    std::vector<std::string> Frame() {
        s_log.clear();
        ProcessMessages();
        DoAStep();
        return s_log;
    }
};

using Log = std::vector<std::string>;

TEST_F(InputStages, KeyboardEventsFromHeldPressedAndReleasedKeys) {
    Build({{{5, 8}, {5, 1}, {5, 0}, {9, 0}, {9, 65}, {10, 0}, {10, 65}, {5, 200}}});
    Make(0, 0, 0);
    EXPECT_EQ(Frame(), (Log{"5/0 A", "9/0 A", "10/0 A"}));
    Key(SDL_SCANCODE_BACKSPACE, true);
    EXPECT_EQ(Frame(), (Log{"5/8 A", "5/1 A", "10/0 A"}));
    Key(SDL_SCANCODE_BACKSPACE, false);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);  // tapped within one step: pressed and released
    EXPECT_EQ(Frame(), (Log{"9/65 A", "10/65 A", "5/1 A"}));
}

TEST_F(InputStages, MouseEnterAndLeaveOncePerCrossing) {
    Build({{{6, 10}, {6, 11}, {6, 4}, {6, 3}, {6, 56}}});
    Make(0, 100, 100);
    Motion(50, 50);
    EXPECT_EQ(Frame(), Log{});
    Motion(105, 105);
    EXPECT_EQ(Frame(), (Log{"6/3 A", "6/10 A"}));
    EXPECT_EQ(Frame(), (Log{"6/3 A"}));
    Button(SDL_BUTTON_LEFT, true, 105, 105);
    EXPECT_EQ(Frame(), (Log{"6/4 A"}));
    Button(SDL_BUTTON_LEFT, false, 105, 105);
    Motion(300, 300);
    EXPECT_EQ(Frame(), (Log{"6/56 A", "6/11 A"}));
    EXPECT_EQ(Frame(), Log{});
    EXPECT_EQ(InputEvents_MouseX(), 300);
}

TEST_F(InputStages, WheelAndGlobalButtons) {
    Build({{{6, 60}, {6, 61}, {6, 51}, {6, 12}, {6, 54}}});
    Make(0, 400, 400);
    Wheel(-1);
    Button(SDL_BUTTON_RIGHT, true, 5, 5);
    // Right is button 2: global held 51, global press 12 and 54; older games send the held rows
    // before the pressed ones.
    EXPECT_EQ(Frame(), (Log{"6/51 A", "6/12 A", "6/54 A", "6/61 A"}));
    EXPECT_EQ(Frame(), (Log{"6/51 A"}));  // still held
    Button(SDL_BUTTON_RIGHT, false, 5, 5);
    Frame();
    g_GameHeader.newerFormat = true;  // newer games: the held rows after the pressed ones
    Button(SDL_BUTTON_RIGHT, true, 5, 5);
    EXPECT_EQ(Frame(), (Log{"6/12 A", "6/54 A", "6/51 A"}));
    g_GameHeader.newerFormat = false;
}

TEST_F(InputStages, JoystickDirectionsAndButtons) {
    Build({{{6, 16}, {6, 17}, {6, 21}, {6, 22}, {6, 23}}});
    Make(0, 0, 0);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    ProcessMessages();
    SDL_Joystick* js = VirtualJoystick(index);
    ASSERT_NE(js, nullptr);
    SDL_JoystickSetVirtualAxis(js, 0, -32768);
    SDL_JoystickSetVirtualButton(js, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(js, 2, SDL_PRESSED);
    EXPECT_EQ(Frame(), (Log{"6/16 A", "6/21 A", "6/23 A"}));
    g_WindowHost.noDirectInput = [] { return true; };  // "-nodirectinput"
    EXPECT_EQ(Frame(), Log{});
    SDL_JoystickDetachVirtual(index);
    ProcessMessages();
}

}  // namespace
