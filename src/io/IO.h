// The window, input and dialogs layer as its callers use it: the main window, its back ends and
// message pump, the keyboard and pointer state, the view ports, the gamepad model and the
// controller mappings, and the dialogs (io/InputQuery.h) are this library's own; the gestures and
// virtual buttons are not built yet (src/stand_ins.txt; their least code lives in
// src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/ViewPorts.h"

struct IniFile;

void Gesture_FreeAll();
// Reads the "IO_VIRTUAL_BUTTONS" section of options.ini.
void LoadVirtualButtons(IniFile* ini);
int32_t VirtualButtons_Count();  // buttons the section defined
void VirtualButtons_Draw();
