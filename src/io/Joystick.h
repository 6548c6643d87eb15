// The multimedia joysticks the joystick event stage reads, over SDL joysticks: joystick id n is
// the n-th joystick opened since the window was made, its position kept from its events.
#pragma once

#include <cstdint>

inline constexpr int32_t kJoystickUnplugged = 167;

struct JoystickPosition {
    uint32_t x = 32767;  // 0 (left) to 65535 (right)
    uint32_t y = 32767;  // 0 (up) to 65535 (down)
    uint32_t buttons = 0;  // bit n - 1: button n held
};

// 0 and the position when joystick `id` answers, else kJoystickUnplugged.
int32_t Joystick_GetPos(int32_t id, JoystickPosition* out);
