// The keyboard and mouse builtins. The per-step checks read the input state the window layer swaps
// once per step; the direct ones ask the window's own view of the keyboard at the moment of the
// call. There is no system-wide key injection here: a synthesised key goes into this window's
// event queue and reaches the key sets at a later step, as a typed key would.
// Prefixes: keyboard_, mouse_, io_clear, device_mouse_dbclick_enable, browser_input_capture.
#include <cstdint>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/GameMain.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "world/GameHeader.h"

bool g_MouseDoubleClickEnabled = true;

namespace {

constexpr int32_t kNoKey = 0;
constexpr int32_t kAnyKey = 1;
constexpr int32_t kNumLock = 144;
// The direct any-key check skips the mouse-button codes below 8 and code 255.
constexpr int32_t kDirectFirst = 8;
constexpr int32_t kDirectLast = 254;

using KeySet = const uint8_t (&)[kKeyCount];

double CheckKeySet(KeySet set, int32_t key) {
    if (key == kNoKey || key == kAnyKey) {
        bool any = false;
        for (int32_t k = 0; k < kKeyCount && !any; ++k) any = set[k] != 0;
        return (key == kAnyKey) == any ? 1.0 : 0.0;
    }
    return uint32_t(key) < uint32_t(kKeyCount) && set[key] ? 1.0 : 0.0;
}

template <int Which>
BUILTIN(F_KeyboardCheck) {
    const int32_t key = ParamI32(args, argc, 0);
    KeySet set = Which == 0 ? g_InputState.keyDown : Which == 1 ? g_InputState.keyPressed : g_InputState.keyReleased;
    RValue_SetReal(&result, CheckKeySet(set, key));
}

BUILTIN(F_KeyboardCheckDirect) {
    const int32_t key = ParamI32(args, argc, 0);
    bool down = false;
    if (key == kAnyKey) {
        for (int32_t k = kDirectFirst; k <= kDirectLast && !down; ++k) down = Window_PhysicalKeyDown(k);
    } else {
        down = Window_PhysicalKeyDown(key);  // key 0 is no key here: never down
    }
    RValue_SetReal(&result, down ? 1.0 : 0.0);
}

BUILTIN(F_KeyboardGetMap) {
    const int32_t key = ParamI32(args, argc, 0);
    RValue_SetReal(&result, uint32_t(key) < uint32_t(kKeyCount) ? IO_MapKey(key) : key);
}

BUILTIN(F_KeyboardSetMap) {
    IO_SetKeyMap(ParamI32(args, argc, 0), ParamI32(args, argc, 1));
}

BUILTIN(F_KeyboardUnsetMap) { IO_ResetKeyMap(); }

BUILTIN(F_KeyboardClear) {
    const int32_t key = ParamI32(args, argc, 0);
    ProcessMessages();  // key messages already queued are handled before the clear
    IO_ClearKey(key);
}

template <bool Down>
BUILTIN(F_KeyboardKey) {
    Window_InjectKey(ParamI32(args, argc, 0), Down);
}

BUILTIN(F_KeyboardGetNumlock) {
    RValue_SetReal(&result, Window_NumLockOn() && !Window_PhysicalKeyDown(kNumLock) ? 1.0 : 0.0);
}

BUILTIN(F_KeyboardSetNumlock) {
    const bool wanted = ParamFlag(args, argc, 0);
    const bool current = Window_NumLockOn() && !Window_PhysicalKeyDown(kNumLock);
    if (wanted == current) return;
    // The toggle itself lives in the window's keyboard state; the key events follow it so that
    // the game sees Num Lock typed as it would on a real keyboard.
    Window_SetNumLock(wanted);
    Window_InjectKey(kNumLock, true);
    Window_InjectKey(kNumLock, false);
}

BUILTIN(F_NoEffect) {}

template <int Which>
BUILTIN(F_MouseCheck) {
    const int32_t button = ParamI32(args, argc, 0);
    if (Which == 0) CheckMouseButton(result, self, other, button, 0);
    if (Which == 1) CheckMouseButtonPressed(result, self, other, button, 0);
    if (Which == 2) CheckMouseButtonReleased(result, self, other, button, 0);
}

template <bool Up>
BUILTIN(F_MouseWheel) {
    RValue_SetReal(&result, (Up ? IO_WheelUp(0) : IO_WheelDown(0)) ? 1.0 : 0.0);
}

BUILTIN(F_MouseClear) {
    const int32_t button = ParamI32(args, argc, 0);
    ProcessMessages();
    if (button == -1) {
        for (int32_t b = 1; b <= kMouseButtons; ++b) IO_ClearButton(b, 0);
    } else {
        IO_ClearButton(button, 0);
    }
}

BUILTIN(F_IoClear) {
    ProcessMessages();
    IO_Clear();
}

BUILTIN(F_DeviceMouseDbclickEnable) {
    g_MouseDoubleClickEnabled = ParamFlag(args, argc, 0);
}

using ButtonQuery = int32_t (*)(int32_t button, int32_t device);

void CheckButton(RValue& result, ButtonQuery query, int32_t button, int32_t device) {
    double value = 0.0;
    if (button == 0 || button == -1) {
        bool any = false;
        for (int32_t b = 1; b <= kMouseButtons && !any; ++b) any = query(b, device) != 0;
        value = (button == -1) == any ? 1.0 : 0.0;
    } else if (button >= 1 && button <= kMouseButtons) {
        value = query(button, device) ? 1.0 : 0.0;
    }
    RValue_SetReal(&result, value);
}

}  // namespace

void CheckMouseButton(RValue& result, CInstance*, CInstance*, int32_t button, int32_t device) {
    CheckButton(result, IO_ButtonDown, button, device);
}
void CheckMouseButtonPressed(RValue& result, CInstance*, CInstance*, int32_t button, int32_t device) {
    CheckButton(result, IO_ButtonPressed, button, device);
}
void CheckMouseButtonReleased(RValue& result, CInstance*, CInstance*, int32_t button, int32_t device) {
    CheckButton(result, IO_ButtonReleased, button, device);
}

const BuiltinRow kKeyboardRows[] = {
    {"keyboard_check", F_KeyboardCheck<0>, 1},
    {"keyboard_check_pressed", F_KeyboardCheck<1>, 1},
    {"keyboard_check_released", F_KeyboardCheck<2>, 1},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
    {"keyboard_get_map", F_KeyboardGetMap, 1},
    {"keyboard_set_map", F_KeyboardSetMap, 2},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
    {"keyboard_clear", F_KeyboardClear, 1},
    {"keyboard_key_press", F_KeyboardKey<true>, 1},
    {"keyboard_key_release", F_KeyboardKey<false>, 1},
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
};

// Newer-format games only.
const BuiltinRow kVirtualKeyboardRows[] = {
    {"keyboard_virtual_show", F_NoEffect, 4},
    {"keyboard_virtual_hide", F_NoEffect, 0},
    {"keyboard_virtual_status", F_NoEffect, 0},
    {"keyboard_virtual_height", F_NoEffect, 0},
};

const BuiltinRow kMouseRows[] = {
    {"mouse_check_button", F_MouseCheck<0>, 1},
    {"mouse_check_button_pressed", F_MouseCheck<1>, 1},
    {"mouse_check_button_released", F_MouseCheck<2>, 1},
    {"mouse_wheel_up", F_MouseWheel<true>, 0},
    {"mouse_wheel_down", F_MouseWheel<false>, 0},
    {"mouse_clear", F_MouseClear, 1},
    {"io_clear", F_IoClear, 0},
    {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0},
    {"browser_input_capture", F_NoEffect, 1},
};

void Builtins_RegisterInteraction() {
    RegisterRows(kKeyboardRows);
    if (g_GameHeader.newerFormat) RegisterRows(kVirtualKeyboardRows);
    RegisterRows(kMouseRows);
    Builtins_RegisterDialog();
    Builtins_RegisterHighscore();
    if (g_GameHeader.newerFormat) Builtins_RegisterGesture();
}
