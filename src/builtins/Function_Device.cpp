// The pointer-device, display, GUI-layer, virtual-key and input-recording builtins.
// Prefixes: device_ (mouse, tilt, keypad; device_mouse_dbclick_enable is in
// Function_Interaction.cpp), display_ (dots per inch, GUI layer), virtual_key_, clickable_, gxc_
// (input playback), and the Ondrel_ names of the same builtins.
// Device numbers are compared as unsigned, so a negative one is outside 0..9 like 10 is.
#include "builtins/Function_Device.h"

#include <cmath>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/Room_Draw.h"
#include "game/RunState.h"
#include "io/Display.h"
#include "io/IO_Main.h"
#include "io/InputReplay.h"
#include "io/ViewPorts.h"
#include "io/VirtualButtons.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// Two to the power 31, which a float holds exactly, so a test for equality can recognise it. A
// script that passes this very number as an offset cannot be told from one that leaves the offset
// out.
constexpr float kNoOffset = 2147483648.0f;

// Argument 0 is the device in each pointer builtin here that takes one.
int32_t Device(RValue* args, int argc) { return ParamI32(args, argc, 0); }
// The cast lets one comparison cover both ends: -1 becomes 4294967295, which fails the same test
// as a number that is too large.
bool ValidDevice(int32_t device) { return uint32_t(device) < uint32_t(kPointerDevices); }

// Scripts pass the device first and the button second, while the shared check takes the button
// before the device. Both are plain integers, so the compiler would accept them swapped.
BUILTIN(F_MouseCheckButton) {
    CheckMouseButton(result, self, other, ParamI32(args, argc, 1), Device(args, argc));
}
BUILTIN(F_MouseCheckButtonPressed) {
    CheckMouseButtonPressed(result, self, other, ParamI32(args, argc, 1), Device(args, argc));
}
BUILTIN(F_MouseCheckButtonReleased) {
    CheckMouseButtonReleased(result, self, other, ParamI32(args, argc, 1), Device(args, argc));
}
BUILTIN(F_MouseX) {
    RValue_SetReal(&result, Window_ViewsMouseGetX(Device(args, argc)));
}
BUILTIN(F_MouseY) {
    RValue_SetReal(&result, Window_ViewsMouseGetY(Device(args, argc)));
}
// This is the same raw position that F_MouseToGui starts from, returned before any GUI mapping.
BUILTIN(F_MouseRawX) {
    RValue_SetReal(&result, IO_GetRawMouseX(Device(args, argc)));
}
BUILTIN(F_MouseRawY) {
    RValue_SetReal(&result, IO_GetRawMouseY(Device(args, argc)));
}

// The device's window point through the window-to-GUI matrix, rounded down.
template <bool Vertical>
BUILTIN(F_MouseToGui) {
    const int32_t device = Device(args, argc);
    // A device out of range leaves the result as the caller set it; no 0 or -1 is written.
    if (!ValidDevice(device)) return;
    float gx, gy;
    TransformToGui(float(IO_GetRawMouseX(device)), float(IO_GetRawMouseY(device)), &gx, &gy);
    // The matrix yields both coordinates at once and the template flag picks one. Floor differs
    // from a cast left of or above the origin: -0.5 gives -1, not 0.
    RValue_SetReal(&result, std::floor(double(Vertical ? gy : gx)));
}

// Nothing on this platform tilts or opens a keypad.
BUILTIN(F_Zero) { RValue_SetReal(&result, 0.0); }
// Unlike F_Zero this does not touch the result, so a script sees whatever value the caller
// prepared.
BUILTIN(F_Nothing) {}

BUILTIN(F_DpiX) { RValue_SetReal(&result, Display_GetDpiX()); }
BUILTIN(F_DpiY) { RValue_SetReal(&result, Display_GetDpiY()); }

BUILTIN(F_SetGuiSize) {
    Room_SetGUISize(ParamI32(args, argc, 0), ParamI32(args, argc, 1));
    RValue_SetReal(&result, 0.0);
}

// Only the arguments given replace the defaults: scales 1, offsets unset.
BUILTIN(F_SetGuiMaximise) {
    // The choice rests on argc, not on the count of 2 in the table, so a third and fourth argument
    // are honoured when they are passed.
    const float xScale = argc > 0 ? ParamF32(args, argc, 0) : 1.0f;
    const float yScale = argc > 1 ? ParamF32(args, argc, 1) : 1.0f;
    const float xOffset = argc > 2 ? ParamF32(args, argc, 2) : kNoOffset;
    const float yOffset = argc > 3 ? ParamF32(args, argc, 3) : kNoOffset;
    Room_SetGUIMaximise(xScale, yScale, xOffset, yOffset);
}

BUILTIN(F_GuiWidth) {
    // A negative layer width means that no size is set, and the application surface answers
    // instead: -1 with a surface 1280 wide gives 1280. Zero counts as a set size and is returned
    // as it is.
    RValue_SetReal(&result, g_GuiLayer.width >= 0 ? g_GuiLayer.width : g_RunGlobals.appSurfaceWidth);
}
BUILTIN(F_GuiHeight) {
    // Tested apart from the width, so one dimension can come from the layer and the other from the
    // surface.
    RValue_SetReal(&result, g_GuiLayer.height >= 0 ? g_GuiLayer.height : g_RunGlobals.appSurfaceHeight);
}

BUILTIN(F_VirtualKeyAdd) {
    // Written first so that the early return below, when no record is free, already answers -1.
    RValue_SetReal(&result, -1.0);
    VirtualButton* b = VirtualButton_FindFree();
    if (!b) return;
    b->left = ParamI32(args, argc, 0);
    b->top = ParamI32(args, argc, 1);
    b->width = ParamI32(args, argc, 2);
    b->height = ParamI32(args, argc, 3);
    b->key = ParamI32(args, argc, 4);
    // The far edges are stored beside the size, so they must follow any change to it: left 10 and
    // width 50 give right 60.
    b->right = b->left + b->width;
    b->bottom = b->top + b->height;
    b->u = b->v = b->mouseButton = 0;
    // Assigned rather than combined, so a new key starts active but not visible until
    // virtual_key_show adds that bit.
    b->flags = kVirtualButtonActive;
    // Ids are the record's index plus one, so the first record is key 1 and 0 is never a valid id.
    // KeyRecord takes the one off again.
    RValue_SetReal(&result, double(b->index) + 1.0);
}

// The record a virtual-key id names, or null after the error.
VirtualButton* KeyRecord(RValue* args, int argc) {
    // With 8 records, ids 1 to 8 pass; id 0 becomes -1 and raises the error. Callers must test for
    // null and then do nothing.
    const int32_t index = ParamI32(args, argc, 0) - 1;
    if (index < 0 || index >= VirtualButtons_Count()) {
        RaiseRuntimeErrorText("Illegal virtual key handle");
        return nullptr;
    }
    return VirtualButton_Get(index);
}
BUILTIN(F_VirtualKeyDelete) {
    // Clears the active and visible bits together; the rectangle and key code stay in the record
    // until it is filled again.
    if (VirtualButton* b = KeyRecord(args, argc)) b->flags = 0;
}
BUILTIN(F_VirtualKeyShow) {
    if (VirtualButton* b = KeyRecord(args, argc)) b->flags |= kVirtualButtonVisible;
}
BUILTIN(F_VirtualKeyHide) {
    // The complement is computed as an int and cut back to 16 bits before the mask is applied. The
    // active bit survives, so hiding a key does not delete it.
    if (VirtualButton* b = KeyRecord(args, argc)) b->flags &= uint16_t(~kVirtualButtonVisible);
}

// A failed load starts nothing: an old or empty buffer would otherwise play on.
BUILTIN(F_InputPlayback) {
    const char* name = ParamText(args, argc, 0);
    // Playback, recording and saving share the one g_InputReplay, so what one of them does to it
    // is what the next one finds.
    if (InputPlayback_Load(&g_InputReplay, name)) InputPlayback_Start(&g_InputReplay);
}
BUILTIN(F_RecordInputPlayback) {
    InputRecording_Start(&g_InputReplay, ParamI32(args, argc, 0));
}
BUILTIN(F_SaveInputPlayback) {
    // Writes from the shared replay state, so a recording has to be started before this has
    // anything of its own to save.
    InputRecording_Save(&g_InputReplay, ParamText(args, argc, 0));
}

}  // namespace

// Both names of a builtin point to one handler and must keep the same argument count, the last
// number of the row.
const BuiltinRow kVirtualKeysRows[] = {
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"Ondrel_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"Ondrel_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"Ondrel_ShowVirtualKey", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"Ondrel_HideVirtualKey", F_VirtualKeyHide, 1},
};

// These rows keep the names known to scripts although the calls have no effect.
const BuiltinRow kClickableRows[] = {
    {"clickable_add", F_Nothing, 6},
    {"clickable_add_ext", F_Nothing, 8},
    {"clickable_change", F_Nothing, 4},
    {"clickable_change_ext", F_Nothing, 5},
    {"clickable_delete", F_Nothing, 1},
    {"clickable_exists", F_Nothing, 1},
    {"clickable_set_style", F_Nothing, 2},
};

void Builtins_RegisterVirtualKeyGroup() { RegisterRows(kVirtualKeysRows); }
void Builtins_RegisterClickables() { RegisterRows(kClickableRows); }
// Hands over both groups, virtual keys first. A caller uses either this or the two separate
// functions, since using both would submit the same rows twice.
void Builtins_RegisterVirtualKeys() {
    Builtins_RegisterVirtualKeyGroup();
    Builtins_RegisterClickables();
}

// The two spellings of maximise share a handler, so a change to one row belongs in the other as
// well.
const BuiltinRow kDisplayDevicesRows[] = {
    {"display_get_dpi_x", F_DpiX, 0},
    {"display_get_dpi_y", F_DpiY, 0},
    {"display_set_gui_size", F_SetGuiSize, 2},
    {"display_get_gui_width", F_GuiWidth, 0},
    {"display_get_gui_height", F_GuiHeight, 0},
    {"display_set_gui_maximise", F_SetGuiMaximise, 2},
    {"display_set_gui_maximize", F_SetGuiMaximise, 2},
};

const BuiltinRow kPointerDevicesRows[] = {
    {"device_mouse_check_button", F_MouseCheckButton, 2},
    {"Ondrel_MouseCheckButton", F_MouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_MouseCheckButtonPressed, 2},
    {"Ondrel_MouseCheckButtonPressed", F_MouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_MouseCheckButtonReleased, 2},
    {"Ondrel_MouseCheckButtonReleased", F_MouseCheckButtonReleased, 2},
    {"device_mouse_x", F_MouseX, 1},
    {"Ondrel_MouseX", F_MouseX, 1},
    {"device_mouse_y", F_MouseY, 1},
    {"Ondrel_MouseY", F_MouseY, 1},
    {"device_mouse_raw_x", F_MouseRawX, 1},
    {"Ondrel_MouseXRaw", F_MouseRawX, 1},
    {"device_mouse_raw_y", F_MouseRawY, 1},
    {"Ondrel_MouseYRaw", F_MouseRawY, 1},
    {"device_mouse_x_to_gui", F_MouseToGui<false>, 1},
    {"device_mouse_y_to_gui", F_MouseToGui<true>, 1},
    {"device_get_tilt_x", F_Zero, 0},
    {"Ondrel_GetTiltX", F_Zero, 0},
    {"device_get_tilt_y", F_Zero, 0},
    {"Ondrel_GetTiltY", F_Zero, 0},
    {"device_get_tilt_z", F_Zero, 0},
    {"Ondrel_GetTiltZ", F_Zero, 0},
    {"device_is_keypad_open", F_Zero, 0},
    {"Ondrel_IsKeypadOpen", F_Zero, 0},
};

void Builtins_RegisterDisplayGui() { RegisterRows(kDisplayDevicesRows); }
void Builtins_RegisterPointerDevices() { RegisterRows(kPointerDevicesRows); }
void Builtins_RegisterDisplayDevices() {
    Builtins_RegisterDisplayGui();
    Builtins_RegisterPointerDevices();
}

const BuiltinRow kInputRecordingRows[] = {
    {"gxc_record_input_playback", F_RecordInputPlayback, 1},
    {"gxc_save_input_playback", F_SaveInputPlayback, 1},
    {"gxc_input_playback", F_InputPlayback, 1},
};

// Neither combined function above includes these rows, so the gxc_ names need this call of their
// own.
void Builtins_RegisterInputRecording() { RegisterRows(kInputRecordingRows); }
