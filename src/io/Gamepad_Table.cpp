/*
 * Builds and tears down the pad table shared by both back ends, and turns script constants into
 * the element codes a slot understands. Set-up sizes the table and fills it with pads before the
 * detection passes run, since those attach joysticks to existing pads. Translation passes values
 * below 32768 through; above that, the slot number picks the back end's rule.
 */
#include "io/Gamepad_Table.h"

#include "io/Gamepad_Class.h"
#include "io/Joystick_Devices.h"
#include "platform/Console.h"

namespace {

bool s_directInput = true;
bool s_warned = false;

constexpr int32_t kFirstConstant = 32768;
constexpr int32_t kFace1 = 32769;
constexpr int32_t kAxisLH = 32785;

// gp_face1 .. gp_padr on XInput-style slots.
constexpr int32_t kXInputButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};

}  // namespace

void Gamepad_SetDirectInputEnabled(bool enabled) { s_directInput = enabled; }
bool Gamepad_DirectInputEnabled() { return s_directInput; }

void Gamepad_InitTable() {
    if (g_GamepadTable.count > 0) return;
    const int32_t count = kXInputSlots + (s_directInput ? kDirectInputSlots : 0);
    CGamepad** pads = SetGamepadCount(count);
    // If the table did not reach the requested size, stop before the loop indexes it.
    if (g_GamepadTable.count != count) return;
    for (int32_t i = 0; i < kXInputSlots; ++i) pads[i] = GamepadCreate(16, 4);
    if (s_directInput) DInput_CreatePads(pads + kXInputSlots);
    XInput_Detect();
    if (s_directInput) DInput_Rescan();
}

void Gamepad_Shutdown() {
    // The device records point at pads, so they go before the pads are deleted.
    XInput_Shutdown();
    DInput_Shutdown();
    for (int32_t i = 0; i < g_GamepadTable.count; ++i) {
        delete g_GamepadTable.pads[i];
        g_GamepadTable.pads[i] = nullptr;
    }
    SetGamepadCount(0);
}

bool Gamepad_IsSupported() { return Joystick_Started(); }

void XInput_WarnMissing() {
    if (Gamepad_IsSupported() || s_warned) return;
    s_warned = true;
    g_DebugConsole->Output("!!!!! %s not found. Gamepad support disabled", "SDL joystick");
}

int32_t DInput_TranslateButton(int32_t value) {
    return value >= kFace1 && value < kFace1 + 16 ? value - kFace1 : value;
}

int32_t DInput_TranslateAxis(int32_t value) {
    return value >= kAxisLH && value < kAxisLH + 4 ? value - kAxisLH : value;
}

int32_t Gamepad_TranslateButton(int32_t slot, int32_t value) {
    if (value < kFirstConstant) return value;
    if (slot >= kXInputSlots) return DInput_TranslateButton(value);
    // Constant 32773 is entry 4: button 8 here, but 4 on slots from 4 up. Constants outside the
    // sixteen give button 0.
    return value >= kFace1 && value < kFace1 + 16 ? kXInputButtons[value - kFace1] : 0;
}

int32_t Gamepad_TranslateAxis(int32_t slot, int32_t value) {
    if (value < kFirstConstant) return value;
    if (slot >= kXInputSlots) return DInput_TranslateAxis(value);
    switch (value) {
        // 32786 becomes 0x8001, which is 32769 and again in the constant range, so translate only
        // once: a second pass would return axis 0.
        case kAxisLH + 1: return kGamepadInverted | 1;
        case kAxisLH + 2: return 2;
        case kAxisLH + 3: return kGamepadInverted | 3;
        default: return 0;
    }
}
