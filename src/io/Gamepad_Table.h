// The process-wide gamepad table as the joystick back end lays it out: slots 0-3 for pads read in
// the fixed XInput-style layout, slots 4-11 for every other joystick (raw or through a mapping),
// and the translation of the script's gamepad constants into element codes per slot.
#pragma once

#include <cstdint>

inline constexpr int32_t kXInputSlots = 4;
inline constexpr int32_t kDirectInputSlots = 8;

// "-nodirectinput": the table then has the four XInput-style slots only. Set before the table.
void Gamepad_SetDirectInputEnabled(bool enabled);
bool Gamepad_DirectInputEnabled();
// Sets up the table, 4 slots plus 8 unless DirectInput-style pads are off, each with an idle pad,
// whatever the joystick subsystem does. A table already set up is left as it is.
void Gamepad_InitTable();
// Destroys every pad and empties the table.
void Gamepad_Shutdown();

// Whether the joystick subsystem started; the builtins' one-time warning otherwise.
bool Gamepad_IsSupported();
void XInput_WarnMissing();

int32_t Gamepad_TranslateButton(int32_t slot, int32_t value);
int32_t Gamepad_TranslateAxis(int32_t slot, int32_t value);
int32_t DInput_TranslateButton(int32_t value);
int32_t DInput_TranslateAxis(int32_t value);
