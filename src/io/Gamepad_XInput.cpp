// The XInput-style pads of slots 0-3 over SDL joysticks. The kernel's xpad driver gives these pads
// one layout (buttons A B X Y LB RB Back Start Guide LS RS, axes LX LY LT RX RY RT, the d-pad as
// hat 0); each poll turns it into the fixed layout scripts read: the 16-bit button word, the
// triggers as buttons 10 and 11 (byte / 256, so a full pull reads 255/256) and the sticks / 32768
// with y up positive. The requested vibration is sent at every poll. The guide button has no place
// in the word and is dropped.
#include <SDL.h>

#include "io/Gamepad_Class.h"
#include "io/Gamepad_Table.h"
#include "io/Graphics_WindowM.h"
#include "io/Joystick_Devices.h"

namespace {

// The joystick (instance id) serving each slot, or -1: the slot's user index.
int32_t s_instance[kXInputSlots] = {-1, -1, -1, -1};

constexpr uint64_t kXInputOption = 4;

enum XpadAxis { kLeftX, kLeftY, kLeftTrigger, kRightX, kRightY, kRightTrigger };
// The word bit of each xpad button, -1 for the guide button.
constexpr int8_t kWordBit[] = {12, 13, 14, 15, 8, 9, 5, 4, -1, 6, 7};
constexpr int32_t kPadUp = 0, kPadDown = 1, kPadLeft = 2, kPadRight = 3;
constexpr int32_t kLeftTriggerButton = 10, kRightTriggerButton = 11;

bool Enabled() { return (g_WindowHost.optionWord() & kXInputOption) != 0; }

bool Held(int32_t instance) {
    for (int32_t held : s_instance)
        if (held == instance) return true;
    return false;
}

// The first open XInput-style joystick no slot holds yet, in the order they arrived.
int32_t NextFree() {
    for (int32_t i = 0; i < Joystick_DeviceCount(); ++i) {
        const JoystickDevice* d = Joystick_DeviceAt(i);
        if (d->xinputStyle && !Held(d->instance)) return d->instance;
    }
    return -1;
}

SDL_Joystick* Readable(int32_t slot) {
    const JoystickDevice* d = s_instance[slot] >= 0 ? Joystick_FindDevice(s_instance[slot]) : nullptr;
    return d && SDL_JoystickGetAttached(d->joystick) ? d->joystick : nullptr;
}

void Lose(int32_t slot, CGamepad* pad) {
    s_instance[slot] = -1;
    if (pad->IsConnected()) pad->SetDescription("");
    pad->SetConnected(false);
}

// A missing axis reads as at rest: a trigger fully released, a stick centred.
int32_t Axis(SDL_Joystick* joystick, int32_t axis) {
    if (axis < SDL_JoystickNumAxes(joystick)) return SDL_JoystickGetAxis(joystick, axis);
    return axis == kLeftTrigger || axis == kRightTrigger ? SDL_JOYSTICK_AXIS_MIN : 0;
}

// A trigger axis (-32768 released .. 32767 pulled) as XInput's byte.
float TriggerValue(int32_t value) { return float((value + 32768) >> 8) / 256.0f; }

void Read(SDL_Joystick* joystick, CGamepad* pad) {
    uint32_t word = 0;
    const int32_t buttonCount = SDL_JoystickNumButtons(joystick);
    for (int32_t b = 0; b < buttonCount && b < int32_t(sizeof kWordBit); ++b)
        if (kWordBit[b] >= 0 && SDL_JoystickGetButton(joystick, b)) word |= 1u << kWordBit[b];
    if (SDL_JoystickNumHats(joystick) > 0) {
        const uint8_t hat = SDL_JoystickGetHat(joystick, 0);
        if (hat & SDL_HAT_UP) word |= 1u << kPadUp;
        if (hat & SDL_HAT_DOWN) word |= 1u << kPadDown;
        if (hat & SDL_HAT_LEFT) word |= 1u << kPadLeft;
        if (hat & SDL_HAT_RIGHT) word |= 1u << kPadRight;
    }
    float buttons[16];
    for (int32_t n = 0; n < 16; ++n) buttons[n] = (word >> n) & 1 ? 1.0f : 0.0f;
    buttons[kLeftTriggerButton] = TriggerValue(Axis(joystick, kLeftTrigger));
    buttons[kRightTriggerButton] = TriggerValue(Axis(joystick, kRightTrigger));
    // The kernel reports y growing downwards; the fixed layout has it growing upwards.
    const float axes[4] = {float(Axis(joystick, kLeftX)) / 32768.0f, -float(Axis(joystick, kLeftY)) / 32768.0f,
                           float(Axis(joystick, kRightX)) / 32768.0f, -float(Axis(joystick, kRightY)) / 32768.0f};
    pad->Update(buttons, axes);
}

}  // namespace

void XInput_Detect() {
    if (!Enabled() || g_GamepadTable.count < kXInputSlots) return;
    for (int32_t slot = 0; slot < kXInputSlots; ++slot) {
        CGamepad* pad = g_GamepadTable.pads[slot];
        if (!pad) continue;
        if (s_instance[slot] >= 0 && !Readable(slot)) Lose(slot, pad);
        if (s_instance[slot] < 0) s_instance[slot] = NextFree();
        if (s_instance[slot] < 0) {
            Lose(slot, pad);
        } else if (!pad->IsConnected()) {
            pad->SetConnected(true);
            pad->SetDescription("XInput STANDARD GAMEPAD");
        }
    }
}

void XInput_Poll() {
    if (Gamepad_DirectInputEnabled()) DInput_Poll();
    if (!Enabled() || !Window_IsMainWindowActive() || g_GamepadTable.count < kXInputSlots) return;
    for (int32_t slot = 0; slot < kXInputSlots; ++slot) {
        CGamepad* pad = g_GamepadTable.pads[slot];
        // Only a detection pass finds a new pad.
        if (!pad || !pad->IsConnected()) continue;
        SDL_Joystick* joystick = Readable(slot);
        if (!joystick) {
            Lose(slot, pad);
            continue;
        }
        Read(joystick, pad);
        SDL_JoystickRumble(joystick, uint16_t(pad->LeftVibration() * 65535.0f), uint16_t(pad->RightVibration() * 65535.0f),
                           0);  // until the next poll changes it
    }
}

void XInput_Shutdown() {
    for (int32_t& instance : s_instance) instance = -1;
}
