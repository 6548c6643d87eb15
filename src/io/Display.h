// The GUI layer's size and its window-to-GUI mapping, as the input layer and the builtins read
// them, and the screen's dots per inch. Room drawing owns the GUI settings and writes the size
// here (display_set_gui_size, display_set_gui_maximise, room initialisation) and the matrix each
// time it applies the GUI view; virtual buttons and gestures map window points through it.
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/Matrix.h"

struct GuiLayer {
    int32_t width = -1, height = -1;  // -1: follow the application surface
    // Window pixels to GUI coordinates (row vectors: gx = x*m00 + y*m10 + m30).
    Matrix windowToGui = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};
extern GuiLayer g_GuiLayer;

// A window point into GUI coordinates, in single precision.
void TransformToGui(float x, float y, float* guiX, float* guiY);

// The screen's horizontal and vertical dots per inch; 96 when the system cannot tell (no display,
// as under the offscreen driver) or reports 0 or less.
float Display_GetDpiX();
float Display_GetDpiY();
