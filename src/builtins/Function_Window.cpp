// The window and display builtins: the game window's size, place, full-screen mode, caption,
// cursor, colour and size limits; the mouse in window, view and screen coordinates; the display's
// size, frequency and orientation; the frame pacing switches and the display reset. Size and
// full-screen changes never act inside the builtin: they start the display-reset countdown that
// the frame loop turns into a reset (which frees every surface). Several builtins exist for
// compatibility and do nothing.
#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "builtins/PlatformFunctions.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "io/Graphics_WindowM.h"
#include "io/ViewPorts.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Slots.h"

namespace {

// ---- window ----

BUILTIN(F_WindowSetFullscreen) { Window_SetFullscreen(ParamFlag(args, argc, 0)); }
BUILTIN(F_WindowGetFullscreen) { SetFlag(result, Window_GetFullscreen()); }
BUILTIN(F_WindowSetSize) {
    // The width goes into a local because C++ does not fix the order in which call arguments are
    // evaluated. Written inside one call, the two reads could run in either order; this way
    // argument 0 is converted before argument 1.
    const int32_t w = ParamI32(args, argc, 0);
    Window_SetSize(w, ParamI32(args, argc, 1));
}
BUILTIN(F_WindowSetPosition) {
    const int32_t x = ParamI32(args, argc, 0);
    Window_SetPosition(x, ParamI32(args, argc, 1));
}
BUILTIN(F_WindowSetRectangle) {
    // Declarators run from left to right, so x, y and w are read in argument order, and the height
    // last, inside the call.
    const int32_t x = ParamI32(args, argc, 0), y = ParamI32(args, argc, 1), w = ParamI32(args, argc, 2);
    Window_SetRectangle(x, y, w, ParamI32(args, argc, 3));
}
BUILTIN(F_WindowCenter) { Window_Center(); }
// Shared by rows with different argument counts. It reads no argument and leaves the result as it
// was handed in, so a script may call such a name without effect.
BUILTIN(F_Nothing) {}
// Also answers two display_set_ names in the table, not just getters: the argument is ignored and
// the script gets 0.
BUILTIN(F_Zero) { SetReal(result, 0.0); }
BUILTIN(F_One) { SetReal(result, 1.0); }
BUILTIN(F_WindowGetX) { SetReal(result, double(Window_GetX())); }
BUILTIN(F_WindowGetY) { SetReal(result, double(Window_GetY())); }
BUILTIN(F_WindowGetWidth) { SetReal(result, double(Window_GetWidth())); }
BUILTIN(F_WindowGetHeight) { SetReal(result, double(Window_GetHeight())); }
// The setter is a template argument, so each limit in the table gets a function of its own with
// the plain builtin signature. A new limit needs only a row, provided its setter takes one int32_t
// and returns nothing.
template <void (*Set)(int32_t)>
BUILTIN(F_WindowSetLimit) {
    Set(ParamI32(args, argc, 0));
}
BUILTIN(F_WindowSetCaption) { Window_SetCaption(ParamText(args, argc, 0)); }
BUILTIN(F_WindowGetCaption) { SetText(result, Window_GetCaption()); }
// The cast keeps the 32 bits as they are: an argument of -1 arrives as 0xFFFFFFFF.
BUILTIN(F_WindowSetColour) { Window_SetColour(uint32_t(ParamI32(args, argc, 0))); }
BUILTIN(F_WindowGetColour) { SetReal(result, double(Window_GetColour())); }
BUILTIN(F_WindowSetCursor) { Window_SetCursor(ParamI32(args, argc, 0)); }
BUILTIN(F_WindowGetCursor) { SetReal(result, double(Window_GetCursor())); }

// Per display: the part of the rectangle on it (zeros when none) and its own rectangle.
BUILTIN(F_WindowGetVisibleRects) {
    // The corners stay reals here, unlike the whole-number coordinates of the other window
    // builtins, and are read one by one in argument order.
    const double x1 = ParamReal(args, argc, 0), y1 = ParamReal(args, argc, 1), x2 = ParamReal(args, argc, 2);
    const double y2 = ParamReal(args, argc, 3);
    // Stays null when the call hands back no list; the length and the release below both depend on
    // that.
    double* rects = nullptr;
    const int32_t outputs = Window_GetVisibleRects(x1, y1, x2, y2, &rects);
    // Eight numbers per display, four for each of its two rectangles, so two displays give 16.
    // Without a list the length is 0, whatever count came back, and the loop does not run.
    const int32_t length = rects ? outputs * 8 : 0;
    // The array is made before the loop, so the script gets an array value even when there is
    // nothing to copy.
    NewArrayValue(&result, 0);
    // Runs from the highest index down: with two displays the first write is to element 15 and no
    // later one goes past it. The order of the numbers is unchanged, since element i still takes
    // rects[i].
    for (int32_t i = length - 1; i >= 0; --i) {
        RValue v{};
        RValue_SetReal(&v, rects[i]);
        ArraySetElement(&result, &v, self, i);
    }
    // The list belongs to this function once the call returns, and it came from the engine's
    // allocator, so it goes back through MemFree. That must wait until the loop has copied the
    // numbers.
    if (rects) MemFree(rects);
}

// ---- mouse ----

BUILTIN(F_WindowMouseGetX) { SetReal(result, double(Window_MouseGetX())); }
BUILTIN(F_WindowMouseGetY) { SetReal(result, double(Window_MouseGetY())); }
BUILTIN(F_WindowMouseSet) {
    const int32_t x = ParamI32(args, argc, 0);
    Window_MouseSet(x, ParamI32(args, argc, 1));
}
BUILTIN(F_WindowViewMouseGetX) { SetReal(result, double(Window_ViewMouseGetX(ParamI32(args, argc, 0)))); }
BUILTIN(F_WindowViewMouseGetY) { SetReal(result, double(Window_ViewMouseGetY(ParamI32(args, argc, 0)))); }
// Takes no argument from the script and passes a fixed 0, whereas the single-view forms above pass
// on the script's argument 0.
BUILTIN(F_WindowViewsMouseGetX) { SetReal(result, double(Window_ViewsMouseGetX(0))); }
BUILTIN(F_WindowViewsMouseGetY) { SetReal(result, double(Window_ViewsMouseGetY(0))); }
BUILTIN(F_DisplayMouseGetX) { SetReal(result, double(GR_D3D_GetMouseX())); }
BUILTIN(F_DisplayMouseGetY) { SetReal(result, double(GR_D3D_GetMouseY())); }
BUILTIN(F_DisplayMouseSet) {
    const int32_t x = ParamI32(args, argc, 0);
    GR_D3D_SetMouse(x, ParamI32(args, argc, 1));
}

// ---- display and pacing ----

BUILTIN(F_DisplayGetWidth) { SetReal(result, double(GR_D3D_GetDisplayWidth())); }
BUILTIN(F_DisplayGetHeight) { SetReal(result, double(GR_D3D_GetDisplayHeight())); }
// 60 until the back end has measured the display.
BUILTIN(F_DisplayGetFrequency) {
    const float rate = g_GRPacing.refreshRate;
    // A rate of 144 is answered as 144, while 0 or 0.5 gives 60. A NaN fails the comparison too
    // and also gives 60, so a script dividing by the answer never divides by zero.
    SetReal(result, rate >= 1.0f ? double(rate) : 60.0);
}
BUILTIN(F_DisplayGetOrientation) { SetReal(result, double(Display_GetOrientation())); }
// The anti-aliasing level is a sample count the device supports, else off; vertical sync is off
// when the call gives no second argument. The reset happens at the start of the next frame.
BUILTIN(F_DisplayReset) {
    // Only the low byte goes on: 8 stays 8, 260 becomes 4 and -1 becomes 255.
    GR_D3D_SetAntialias(ParamI32(args, argc, 0) & 0xFF);
    // HasArg comes first and && stops there when it fails, so argument 1 is not read in a call
    // that lacks it.
    GR_D3D_SetVSync(HasArg(argc, 1) && ParamFlag(args, argc, 1));
    // Set after both settings are stored, so the reset finds the new values. The assignment
    // replaces a countdown already running instead of adding to it.
    g_DisplayChangeCountdown = 1;
}
BUILTIN(F_DisplaySetTimingMethod) {
    const int32_t method = ParamI32(args, argc, 0);
    // Any other number is ignored and the earlier method stays in force. The test also makes the
    // narrowing to uint8_t exact; without it, 256 would be stored as 0.
    if (method == 0 || method == 1) g_GRPacing.timingMethod = uint8_t(method);
}
BUILTIN(F_DisplayGetTimingMethod) { SetFlag(result, g_GRPacing.timingMethod != 0); }
BUILTIN(F_DisplaySetSleepMargin) { Timing_SetSleepMargin(ParamI32(args, argc, 0)); }
BUILTIN(F_DisplayGetSleepMargin) { SetReal(result, double(Timing_GetSleepMargin())); }

// Each row gives the script name, its function and an argument count. The colour and color
// spellings share one function, so a change to it reaches both names. The functions have internal
// linkage, which makes this table their way out of the file.
const BuiltinRow kRows[] = {
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_Nothing, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_set_min_width", F_WindowSetLimit<Window_SetMinWidth>, 1},
    {"window_set_max_width", F_WindowSetLimit<Window_SetMaxWidth>, 1},
    {"window_set_min_height", F_WindowSetLimit<Window_SetMinHeight>, 1},
    {"window_set_max_height", F_WindowSetLimit<Window_SetMaxHeight>, 1},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_get_visible", F_One, 0},
    {"window_set_visible", F_Nothing, 1},
    {"window_set_showborder", F_Nothing, 1},
    {"window_set_showicons", F_Nothing, 1},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_get_showborder", F_Zero, 0},
    {"window_get_showicons", F_Zero, 0},
    {"window_get_sizeable", F_Zero, 0},
    {"window_get_stayontop", F_Zero, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_set", F_Nothing, 2},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_reset", F_DisplayReset, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"display_set_ui_visibility", F_Zero, 1},
    {"display_set_windows_alternate_sync", F_Zero, 1},
};

}  // namespace

// The table has static storage, so its names and function pointers stay valid after registration
// returns.
void Builtins_RegisterWindow() { RegisterRows(kRows); }
