// The keyboard and pointer state through the window procedure's messages and the step update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/Window_Internal.h"

namespace {

// Feeds window messages straight into MainWindowProc with a null window and checks what the input
// getters report after the next step. Messages collect in the pending input state, and IOUpdate is
// the swap that makes them visible to the IO_ getters, so a test sends its messages, calls
// IOUpdate and then reads. Checks made before that call look at the global g_InputState directly.
// That state is shared by the whole program, which is why the fixture initialises it again before
// each test.
constexpr int32_t A = 'A', B = 'B';

class InputState : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        // The physical key table is filled apart from the messages, through Window_SetPhysicalKey,
        // so it gets its own reset.
        Window_ResetPhysicalKeys();
    }
    // A fresh state past its first swap (which loads the pending copy from the live one).
    static void Reset() {
        IO_Init();
        IOUpdate();
    }
    // The key code travels in wParam; lParam carries nothing but the repeat bit, so a plain press
    // has lParam 0.
    static void Key(bool down, int32_t vk, bool repeat = false) {
        MainWindowProc(nullptr, down ? WM_KEYDOWN : WM_KEYUP, uint64_t(vk), repeat ? kLParamRepeatBit : 0);
    }
    static void Char(uint32_t c) { MainWindowProc(nullptr, WM_CHAR, c, 1); }
    // Builds the text from the stored count, one element per code point, so it does not depend on
    // a terminator.
    static std::u32string Text() {
        return std::u32string(g_InputState.string, g_InputState.string + g_InputState.stringCount);
    }
};

// Releasing the newest key falls back to one still held, and releasing an older key leaves the
// newest in place. The key becomes 0 once none is held.
TEST_F(InputState, KeyboardKeyFollowsTheKeysStillHeld) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, int32_t>> keys;  // down?, key
        int32_t key;
    } cases[] = {
        {"hold A, press B, release B", {{true, A}, {true, B}, {false, B}}, A},
        {"hold A, press B, release A", {{true, A}, {true, B}, {false, A}}, B},
        {"release the last key", {{true, A}, {false, A}}, 0},
    };
    for (const Case& c : cases) {
        // The first two cases end with a key still down, which would otherwise carry over into the
        // next case.
        Reset();
        for (auto [down, k] : c.keys) Key(down, k);
        IOUpdate();
        EXPECT_EQ(IO_GetKey(), c.key) << c.name;
    }
}

TEST_F(InputState, AutoRepeatKeepsTheKeyDownWithoutANewPress) {
    Key(true, A);
    IOUpdate();
    EXPECT_EQ(IO_KeyPressed(A), 1);
    Key(true, A, true);
    IOUpdate();
    EXPECT_EQ(IO_KeyDown(A), 1);
    EXPECT_EQ(IO_KeyPressed(A), 0);
}

// Press and release are recorded separately from the held state, so a tap shorter than a step is
// not lost. Both marks last for one IOUpdate.
TEST_F(InputState, AKeyTappedWithinOneStepIsPressedAndReleased) {
    Key(true, A);
    Key(false, A);
    IOUpdate();
    EXPECT_EQ(IO_KeyPressed(A), 1);
    EXPECT_EQ(IO_KeyReleased(A), 1);
    EXPECT_EQ(IO_KeyDown(A), 0);
    IOUpdate();
    EXPECT_EQ(IO_KeyPressed(A), 0);
    EXPECT_EQ(IO_KeyReleased(A), 0);
}

TEST_F(InputState, AKeyMappedAbove255LeavesNoState) {
    IO_SetKeyMap(A, 300);
    Key(true, A);
    IOUpdate();
    EXPECT_EQ(IO_KeyDown(A), 0);
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_KeyDown(300), 0);
    // Takes the mapping of A back, so that it cannot reach a later test.
    IO_ResetKeyMap();
}

// The extended bit selects the right-hand key. Both codes go down and come up together, while the
// left one stays untouched.
TEST_F(InputState, RightAltPostsTheGenericKeyThenItsSide) {
    MainWindowProc(nullptr, WM_SYSKEYDOWN, VK_MENU, kLParamExtendedBit);
    EXPECT_EQ(g_InputState.previousKey, VK_MENU);  // posted first
    IOUpdate();
    EXPECT_EQ(IO_GetKey(), VK_RMENU);
    EXPECT_EQ(IO_KeyDown(VK_MENU), 1);
    EXPECT_EQ(IO_KeyDown(VK_LMENU), 0);
    MainWindowProc(nullptr, WM_SYSKEYUP, VK_MENU, kLParamExtendedBit);
    IOUpdate();
    EXPECT_EQ(IO_KeyReleased(VK_MENU), 1);
    EXPECT_EQ(IO_KeyReleased(VK_RMENU), 1);
}

TEST_F(InputState, TheKeyboardStringKeepsItsLastCharacterWhenFull) {
    for (int32_t i = 0; i < 1023; ++i) Char('a' + i % 26);
    EXPECT_EQ(g_InputState.stringCount, 1023);
    Char('Z');
    IOUpdate();
    EXPECT_EQ(Text(), U"iZ");  // character 1,023 was 'a' + 1022 % 26 = 'i'
    EXPECT_STREQ(IO_GetKeyboardString(), "iZ");
}

TEST_F(InputState, ControlCharactersAndBackspace) {
    Char(VK_BACK);  // nothing to remove
    EXPECT_EQ(g_InputState.stringCount, 0);
    Char('x');
    Char(9);  // tab: the last character, not stored
    IOUpdate();
    EXPECT_EQ(IO_GetLastChar(), 9);
    EXPECT_EQ(Text(), U"x");
    Char(VK_BACK);
    IOUpdate();
    EXPECT_EQ(Text(), U"");
}

// WM_CHAR brings the whole code point in one message, with no surrogate pair. It takes one element
// in the state and four bytes in the UTF-8 string.
TEST_F(InputState, ACharacterBeyondTheBasicPlaneIsOneCodePoint) {
    Char(0x1F600);
    IOUpdate();
    EXPECT_EQ(Text(), U"\U0001F600");
    EXPECT_EQ(IO_GetLastChar(), 0x1F600);
    EXPECT_STREQ(IO_GetKeyboardString(), "\xF0\x9F\x98\x80");
}

// A key set by hand lasts until the next IOUpdate, while the last character and the string outlive
// it. 0x1FF keeps its low byte 0xFF, which reads as -1.
TEST_F(InputState, SettersAndTheirLifetime) {
    IO_SetKeyboardString("h\xC3\xA9");
    IO_SetLastChar(0x1FF);  // low byte, sign-extended
    IO_SetKey(65);
    IO_SetKey(256);  // ignored
    EXPECT_EQ(IO_GetKey(), 65);
    IOUpdate();
    EXPECT_EQ(IO_GetKey(), 0);  // the pending value replaces a script's
    EXPECT_EQ(IO_GetLastChar(), -1);
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xC3\xA9");
}

// Unlike a tapped key, a button pressed and released in one step loses its press. The position
// comes from the last message, and its coordinates are signed.
TEST_F(InputState, AClickWithinOneStepReportsOnlyTheRelease) {
    MainWindowProc(nullptr, WM_LBUTTONDOWN, 0, MakeLParam(10, 20));
    MainWindowProc(nullptr, WM_LBUTTONUP, 0, MakeLParam(11, 21));
    MainWindowProc(nullptr, WM_MOUSEMOVE, 0, MakeLParam(-5, 30));
    IOUpdate();
    EXPECT_EQ(IO_ButtonPressed(1, 0), 0);
    EXPECT_EQ(IO_ButtonReleased(1, 0), 1);
    EXPECT_EQ(IO_GetMouseLastButton(0), 1);
    EXPECT_EQ(IO_GetRawMouseX(0), -5);
    EXPECT_EQ(IO_GetRawMouseY(0), 30);
    const auto* record = reinterpret_cast<const PointerInputRecord*>(g_PointerInputBlock);
    EXPECT_EQ(record->flags, 0u);
    EXPECT_EQ(record->x, -5);  // the swap writes the pointer position
}

TEST_F(InputState, ButtonsAndWheelOutsideTheirRanges) {
    MainWindowProc(nullptr, WM_RBUTTONDOWN, 0, 0);
    // The wheel delta sits in the high word of wParam. Going through uint16_t turns -120 into
    // 0xFF88 and keeps the sign from spreading into the bits above.
    MainWindowProc(nullptr, WM_MOUSEWHEEL, uint64_t(uint16_t(-120)) << 16, 0);
    EXPECT_EQ(MainWindowProc(nullptr, WM_MOUSEWHEEL, 0, 0), 1);  // a delta of 0 is not handled
    IOUpdate();
    EXPECT_EQ(IO_ButtonDown(2, 0), 1);
    EXPECT_EQ(IO_WheelDown(0), 1);
    EXPECT_EQ(IO_WheelUp(0), 0);
    // A button or device number outside the range reads as 0.
    EXPECT_EQ(IO_ButtonDown(2, 10), 0);
    EXPECT_EQ(IO_ButtonDown(6, 0), 0);
    EXPECT_EQ(IO_GetMouseButton(10), 0);
    IOUpdate();
    EXPECT_EQ(IO_WheelDown(0), 0);  // one step only
    EXPECT_EQ(IO_ButtonDown(2, 0), 1);
}

TEST_F(InputState, ShiftSidesFollowThePhysicalKeysWhileShiftIsDown) {
    // The message names only VK_SHIFT, so the physical key must be set before it for the left side
    // to be found.
    Window_SetPhysicalKey(VK_LSHIFT, true);
    Key(true, VK_SHIFT);
    IOUpdate();
    EXPECT_EQ(IO_KeyDown(VK_SHIFT), 1);
    EXPECT_EQ(IO_KeyDown(VK_LSHIFT), 1);
    EXPECT_EQ(IO_KeyPressed(VK_LSHIFT), 1);
    EXPECT_EQ(IO_KeyDown(VK_RSHIFT), 0);
    Window_SetPhysicalKey(VK_LSHIFT, false);
    Key(false, VK_SHIFT);
    IOUpdate();
    EXPECT_EQ(IO_KeyDown(VK_LSHIFT), 0);
    EXPECT_EQ(IO_KeyReleased(VK_LSHIFT), 1);
}

TEST_F(InputState, ActivationClearsKeysButKeepsTheString) {
    Key(true, A);
    Char('q');
    // A wParam of 0 means the application is losing activation.
    MainWindowProc(nullptr, WM_ACTIVATEAPP, 0, 0);
    IOUpdate();
    EXPECT_EQ(IO_KeyDown(A), 0);
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_EQ(Text(), U"q");
    EXPECT_EQ(g_WindowState.focus, 0);
}

}  // namespace
