// The window, input and dialogs layer as its callers use it: the main window, its back ends and
// message pump, the keyboard and pointer state, the view ports, the gamepad model and the
// controller mappings, the virtual buttons, the input file and replay, the GUI mapping and the
// screen's DPI, the touch gestures (io/Gesture.h) and the dialogs (io/InputQuery.h).
#pragma once

#include <cstdint>

#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "io/Gesture.h"
#include "io/Graphics_WindowM.h"
#include "io/Display.h"
#include "io/IO_Main.h"
#include "io/InputReplay.h"
#include "io/ViewPorts.h"
#include "io/VirtualButtons.h"

// The device's multisample mask (display_aa: bit n for each n-sample level it supports) and the
// back buffer's size in pixels (browser_width, browser_height): 0 while there is no device.
int32_t IO_DisplayAA();
void IO_BackBufferSize(int32_t* width, int32_t* height);

