// The real main window (offscreen driver) fed with SDL events pushed into the queue: the message
// pump translates them into window messages, and the step update turns those into input state.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/gl/GR_D3D_Device.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/Joystick.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "io/SdlEvents.h"
#include "game/IO_Hosts.h"
#include "support/LineConsole.h"

namespace {

using namespace sdl_events;

// The window host's hooks are lambdas without captures, so what they count or return has to live
// in statics. These outlive a test, which must put back whatever it changes.
int s_quits = 0;
bool s_allowSwitch = true;
const char* s_displayName = nullptr;

// Creates a real window for each test with three host hooks replaced. Tests push SDL events, let
// the pump or a whole Step handle them, and read the input or window state.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Defaults first, then the overrides, and both before the window is created, because
        // creation already asks for the display name.
        WindowHost_SetDefaults();
        g_WindowHost.quit = [] { ++s_quits; };
        g_WindowHost.allowFullscreenSwitch = [] { return s_allowSwitch; };
        g_WindowHost.displayName = [] { return s_displayName; };
        MessageBox_SetHeadless(false);
        ASSERT_NE(CreateMainWindow(640, 480), nullptr) << SDL_GetError();
        Window_PumpMessages();  // whatever the window itself announced
        Reset();
        s_quits = 0;
    }
    void TearDown() override {
        // A test may end in fullscreen, as the Alt+Enter one does, so this is undone while the
        // window still exists.
        GR_D3D_RequestFullscreen(false);
        MainWindow_Destroy();
        WindowHost_SetDefaults();
        MessageBox_SetHeadless(true);
    }
    // A fresh state past its first swap (which loads the pending copy from the live one).
    static void Reset() {
        IO_Init();
        IOUpdate();
    }
    // The pump must come first: it delivers the messages that the update then turns into this
    // step's input state.
    static void Step() {
        Window_PumpMessages();
        IOUpdate();
    }
};

TEST_F(MainWindow, ScancodesBecomeVirtualKeys) {
    // The keypad's 0 depends on Num Lock: 96 with it, 45 without. A sided modifier sets two codes,
    // the shared one and its own, so right Ctrl gives 17 and 163.
    struct Case {
        SDL_Scancode scancode;
        uint16_t mod;
        int32_t key;
        int32_t sideKey;  // also down, or 0
    } cases[] = {
        {SDL_SCANCODE_A, 0, 65, 0},
        {SDL_SCANCODE_1, 0, 49, 0},
        {SDL_SCANCODE_F1, 0, 112, 0},
        {SDL_SCANCODE_UP, 0, 38, 0},
        {SDL_SCANCODE_KP_0, KMOD_NUM, 96, 0},
        {SDL_SCANCODE_KP_0, 0, 45, 0},
        {SDL_SCANCODE_KP_ENTER, 0, 13, 0},
        {SDL_SCANCODE_LCTRL, 0, 17, 162},
        {SDL_SCANCODE_RCTRL, 0, 17, 163},
        {SDL_SCANCODE_LSHIFT, 0, 16, 160},
        {SDL_SCANCODE_RALT, 0, 18, 165},
    };
    for (const Case& c : cases) {
        // Starts every case from a clean state, so a key from the case before cannot satisfy the
        // checks.
        Reset();
        Key(c.scancode, true, c.mod);
        Step();
        EXPECT_EQ(IO_KeyDown(c.key), 1) << SDL_GetScancodeName(c.scancode);
        if (c.sideKey) {
            EXPECT_EQ(IO_KeyDown(c.sideKey), 1) << SDL_GetScancodeName(c.scancode);
        }
        // The release carries the same modifiers as the press, so the keypad key maps to the same
        // code both times.
        Key(c.scancode, false, c.mod);
        Step();
        EXPECT_EQ(IO_KeyDown(c.key), 0) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(IO_KeyReleased(c.key), 1) << SDL_GetScancodeName(c.scancode);
    }
}

TEST_F(MainWindow, RightShiftAloneLeavesLeftShiftUp) {
    Key(SDL_SCANCODE_RSHIFT, true);
    Step();
    EXPECT_EQ(IO_KeyDown(VK_SHIFT), 1);
    EXPECT_EQ(IO_KeyDown(VK_RSHIFT), 1);
    EXPECT_EQ(IO_KeyDown(VK_LSHIFT), 0);
}

TEST_F(MainWindow, AutoRepeatFromEvents) {
    Key(SDL_SCANCODE_B, true);
    Step();
    // The last argument marks the event as a repeat, which keeps the key down but must not count
    // as a new press.
    Key(SDL_SCANCODE_B, true, 0, true);
    Step();
    EXPECT_EQ(IO_KeyDown('B'), 1);
    EXPECT_EQ(IO_KeyPressed('B'), 0);
}

TEST_F(MainWindow, TextAndTheCharactersOfKeysWithoutText) {
    // One event carries two characters, the second as four UTF-8 bytes; the last character is the
    // whole code point, not a byte.
    Text("a\xF0\x9F\x98\x80");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(IO_GetLastChar(), 0x1F600);
    // Tab brings no text event, so its character has to come from the key itself. It is not stored
    // either: the backspace below removes the four-byte character in one go, not a tab.
    Key(SDL_SCANCODE_TAB, true);
    Step();
    EXPECT_EQ(IO_GetLastChar(), 9);
    Key(SDL_SCANCODE_BACKSPACE, true);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
    Key(SDL_SCANCODE_LCTRL, true);
    Key(SDL_SCANCODE_C, true);
    Step();
    // C is the third letter, and with Ctrl held it gives character 3.
    EXPECT_EQ(IO_GetLastChar(), 3);  // a control character: not stored
    EXPECT_STREQ(IO_GetKeyboardString(), "a");
}

TEST_F(MainWindow, MouseButtonsAndPosition) {
    // SDL numbers the middle button 2 and the right one 3, while the input state has them the
    // other way round. The right button is pressed last, hence 2 as the last button.
    Button(SDL_BUTTON_MIDDLE, true, 5, 6);
    Button(SDL_BUTTON_RIGHT, true, 5, 6);
    Motion(123, 45);
    Step();
    EXPECT_EQ(IO_ButtonDown(3, 0), 1);
    EXPECT_EQ(IO_ButtonDown(2, 0), 1);
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
    EXPECT_EQ(IO_GetRawMouseX(0), 123);
    EXPECT_EQ(IO_GetRawMouseY(0), 45);
    // One capture is counted for each button held.
    EXPECT_EQ(g_WindowState.captureCount, 2);
    Button(SDL_BUTTON_MIDDLE, false, 5, 6);
    Button(SDL_BUTTON_RIGHT, false, 5, 6);
    // The count is already back at 0 here and must not go below it, or a later press would be
    // miscounted.
    Button(SDL_BUTTON_LEFT, false, 5, 6);  // a release with nothing held
    Step();
    EXPECT_EQ(g_WindowState.captureCount, 0);
    EXPECT_EQ(IO_ButtonReleased(3, 0), 1);
}

TEST_F(MainWindow, ClosingTheWindowEndsTheRun) {
    Window(SDL_WINDOWEVENT_CLOSE);
    // The pump alone is enough: quitting does not wait for a step's update.
    Window_PumpMessages();
    EXPECT_EQ(s_quits, 1);
    Key(SDL_SCANCODE_LALT, true);
    Key(SDL_SCANCODE_F4, true);  // Alt+F4: the default handling closes the window
    Window_PumpMessages();
    EXPECT_EQ(s_quits, 2);
}

TEST_F(MainWindow, AltEnterTogglesFullscreenOnlyWhenAllowed) {
    // The refusal comes first, while the window is not yet fullscreen, so the state can be
    // compared with the permission itself in both turns.
    for (bool allowed : {false, true}) {
        s_allowSwitch = allowed;
        g_DisplayChangeCountdown = 0;
        Key(SDL_SCANCODE_LALT, true);
        Key(SDL_SCANCODE_RETURN, true);
        Key(SDL_SCANCODE_RETURN, false);
        Key(SDL_SCANCODE_LALT, false);
        Window_PumpMessages();
        EXPECT_EQ(Window_GetFullscreen(), allowed);
        EXPECT_EQ(g_DisplayChangeCountdown, allowed ? kDisplayResetFrames : 0);
    }
    s_allowSwitch = true;
}

TEST_F(MainWindow, TheFirstSizeChangeIsSwallowedAndTheNextStartsAReset) {
    g_DisplayChangeCountdown = 0;
    // The flag covers a single size change: 800 by 600 is ignored, and 900 by 700 then takes
    // effect and starts the countdown.
    g_WindowState.ignoreNextSize = true;
    Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    Window_PumpMessages();
    EXPECT_EQ(g_DisplayChangeCountdown, 0);
    Window(SDL_WINDOWEVENT_SIZE_CHANGED, 900, 700);
    Window_PumpMessages();
    EXPECT_EQ(g_DisplayChangeCountdown, kDisplayResetFrames);
    EXPECT_EQ(g_WindowState.clientWidth, 900);
}

TEST_F(MainWindow, CaptionDefaultsAndFollowsTheGame) {
    EXPECT_STREQ(Window_GetCaption(), "Made with Tarvex: Pandim");
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(MainWindow_Handle())), "Made with Tarvex: Pandim");
    // A null caption is stored as an empty string, so readers still get a valid pointer.
    Window_SetCaption(nullptr);
    EXPECT_STREQ(Window_GetCaption(), "");
    // The game's name is read while the window is being created, so a new window is needed to see
    // it.
    MainWindow_Destroy();
    s_displayName = "My Game";
    ASSERT_NE(CreateMainWindow(320, 240), nullptr);
    s_displayName = nullptr;
    EXPECT_STREQ(Window_GetCaption(), "My Game");
}

TEST_F(MainWindow, SetSizeStartsAResetOnlyForANewSize) {
    SDL_SetWindowSize(static_cast<SDL_Window*>(MainWindow_Handle()), 640, 480);
    // A countdown of 0 means that no reset is pending.
    g_DisplayChangeCountdown = 0;
    Window_SetSize(Window_GetWidth(), Window_GetHeight());
    EXPECT_EQ(g_DisplayChangeCountdown, 0);
    g_DisplayChangeCountdown = 1;  // a reset due this frame is not postponed
    Window_SetSize(300, 200);
    EXPECT_EQ(g_DisplayChangeCountdown, 1);
    // A reset further off than one frame is restarted in full, even though the same size was asked
    // for just before.
    g_DisplayChangeCountdown = 4;
    Window_SetSize(300, 200);
    EXPECT_EQ(g_DisplayChangeCountdown, kDisplayResetFrames);
    Window_SetSize(0, 200);  // refused
}

TEST_F(MainWindow, VisibleRectanglesOverlapStrictly) {
    SDL_Rect r;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &r), 0);
    // The call allocates the array and the caller frees it with MemFree. Elements 0 and 2 are the
    // left and right of the overlap with the first display, and element 6 is that display's own
    // right edge.
    double* rects = nullptr;
    // Touching the first display only along its left edge.
    int32_t n = Window_GetVisibleRects(double(r.x) - 50, r.y, r.x, double(r.y) + 10, &rects);
    ASSERT_GE(n, 1);
    EXPECT_EQ(rects[0], 0.0);
    EXPECT_EQ(rects[2], 0.0);
    EXPECT_EQ(rects[6], double(r.x) + r.w);
    MemFree(rects);
    // Now the area reaches 10 units into the display, so the overlap runs from the display's left
    // edge to 10 past it.
    n = Window_GetVisibleRects(double(r.x) - 50, r.y, double(r.x) + 10, double(r.y) + 10, &rects);
    EXPECT_EQ(rects[0], double(r.x));
    EXPECT_EQ(rects[2], double(r.x) + 10);
    MemFree(rects);
}

TEST_F(MainWindow, JoysticksAreReadFromTheirEvents) {
    // A virtual device with two axes, eight buttons and no hat.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    Window_PumpMessages();  // the device arrives and is opened
    JoystickPosition pos;
    ASSERT_EQ(Joystick_GetPos(0, &pos), 0);
    EXPECT_EQ(Joystick_GetPos(1, &pos), kJoystickUnplugged);
    SDL_Joystick* js = VirtualJoystick(index);
    ASSERT_NE(js, nullptr);
    // The lowest axis value, -32768, is reported as 0, and the untouched y axis as 32767, the
    // middle of the range. Button 2 sets bit 2, which is 4.
    SDL_JoystickSetVirtualAxis(js, 0, -32768);
    SDL_JoystickSetVirtualButton(js, 2, SDL_PRESSED);
    Window_PumpMessages();
    ASSERT_EQ(Joystick_GetPos(0, &pos), 0);
    EXPECT_EQ(pos.x, 0u);
    EXPECT_EQ(pos.y, 32767u);
    EXPECT_EQ(pos.buttons, 4u);
    SDL_JoystickDetachVirtual(index);
    // Detaching is noticed only when the pump handles the removal event.
    Window_PumpMessages();
    EXPECT_EQ(Joystick_GetPos(0, &pos), kJoystickUnplugged);
}

}  // namespace

// Losing the focus (SDL does not say to whom: every loss counts) pauses exactly the next step:
// os_is_paused is true for that step, and both changes are announced on the debug console.
TEST_F(MainWindow, LosingTheFocusPausesExactlyTheNextStep) {
    LineConsole debug(&g_DebugConsole);
    // Connects the real pause request; TearDown puts the default hook back.
    g_WindowHost.requestPauseEvent = RequestPauseEvent;
    Window(SDL_WINDOWEVENT_FOCUS_LOST);
    Window_PumpMessages();
    // Losing the focus only files a request; the pause begins at the next tick.
    EXPECT_FALSE(PauseEvent_IsPaused());
    // The first tick starts the pause, the second ends it, and the third shows that it does not
    // return.
    const bool expected[] = {true, false, false};
    for (bool paused : expected) {
        PlatformFunctions_Tick();
        EXPECT_EQ(PauseEvent_IsPaused(), paused);
    }
    // Three ticks give just two lines, because only changes are announced.
    EXPECT_EQ(debug.text, "Pause event has been registered for this frame\nPause event has been unregistered\n");
}
