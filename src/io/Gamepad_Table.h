// The process-wide gamepad table as the joystick back ends lay it out: slots 0-3 for pads read in
// the fixed XInput-style layout, slots 4-11 for every other joystick (raw or through a mapping),
// and the translation of the script's gamepad constants into element codes per slot. Both back
// ends read the SDL joysticks the window opens; main thread only.
#pragma once

#include <cstdint>

class CGamepad;

inline constexpr int32_t kXInputSlots = 4;
inline constexpr int32_t kDirectInputSlots = 8;

// "-nodirectinput": the table then has the four XInput-style slots only. Set before the table.
void Gamepad_SetDirectInputEnabled(bool enabled);
bool Gamepad_DirectInputEnabled();
// Sets up the table, 4 slots plus 8 unless DirectInput-style pads are off, each with an idle pad,
// whatever the joystick subsystem does, and runs both detection passes over the joysticks already
// open. A table already set up is left as it is.
void Gamepad_InitTable();
// Destroys every pad, empties the table and forgets which joystick held which pad.
void Gamepad_Shutdown();

// The detection passes, run at every device change. XInput-style joysticks take the first free
// slot of 0-3 ("gamepad discovered") while bit 2 of the header's option word is set; a slot whose
// joystick went is lost. Every other joystick that arrives takes a pad off the free-pad stack
// (its slot among 4-11), with the GUID's mapping and description; one that went gives its pad
// back ("gamepad lost"). A ninth such joystick gets no pad.
void XInput_Detect();
void DInput_Rescan();
// The per-step read (the input update): the DirectInput-style pads, then the XInput-style ones,
// each only while the window has the input focus; otherwise every pad keeps its values.
void XInput_Poll();
void DInput_Poll();
// The eight pads of slots 4-11, created here (the table takes them) with the free-pad stack
// filled so that they come off in pad order; and their release with every device record.
void DInput_CreatePads(CGamepad* pads[kDirectInputSlots]);
void DInput_Shutdown();
void XInput_Shutdown();

// Whether the joystick subsystem started; the builtins' one-time warning otherwise.
bool Gamepad_IsSupported();
void XInput_WarnMissing();

int32_t Gamepad_TranslateButton(int32_t slot, int32_t value);
int32_t Gamepad_TranslateAxis(int32_t slot, int32_t value);
int32_t DInput_TranslateButton(int32_t value);
int32_t DInput_TranslateAxis(int32_t value);
