// The keyboard, joystick and mouse stages of the frame step: they turn the step's key, button,
// wheel and joystick state into keyboard (5), key press (9), key release (10) and mouse (6)
// events over the per-event object lists. Mouse positions are room coordinates of pointer device
// 0. An instance's mouse-over state carries the crossing between steps, so Mouse Enter and Mouse
// Leave come once per crossing. The mouse stage starts with the gesture step. Main thread only.
#pragma once

#include <cstdint>

void HandleKeyboard();
void HandleJoystick();
void HandleMouse();
void HandleMouseEnterLeave();
// Installs the gesture step's instance collection and event raising (io/Gesture.h).
void GestureEvents_Install();
// Asks again whether joysticks 1 and 2 answer (when joystick events are used at all).
void PollJoystickConnection();

void DispatchKeyboardEvent(int32_t key);
void DispatchKeyPressEvent(int32_t key);
void DispatchKeyReleaseEvent(int32_t key);
void DispatchMouseEventUnderCursor(int32_t subtype);
void DispatchMouseEvent(int32_t subtype);
void DispatchJoystickEvent(int32_t subtype);

// The mouse stage runs only while the window is visible (on from start).
void InputEvents_SetWindowVisible(bool visible);
// The joystick stage's run-wide answers forgotten: the next stage polls and asks again.
void InputEvents_Reset();
// The current and previous room position of the mouse as the last mouse stage read them.
int32_t InputEvents_MouseX();
int32_t InputEvents_MouseY();
