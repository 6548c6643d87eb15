// The window, input and dialogs layer as its callers use it: the main window, its back ends and
// message pump, the keyboard and pointer state and the view ports are this library's own; the
// gamepads, gestures, dialogs and virtual buttons are not built yet (src/stand_ins.txt; their
// least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/ViewPorts.h"

struct IniFile;

void Gesture_FreeAll();
void InputQuery_FreeAll();
// Reads the "IO_VIRTUAL_BUTTONS" section of options.ini.
void LoadVirtualButtons(IniFile* ini);
int32_t VirtualButtons_Count();  // buttons the section defined
void VirtualButtons_Draw();
void Gamepad_ReportAllConnected();  // each connected gamepad again as a system event
