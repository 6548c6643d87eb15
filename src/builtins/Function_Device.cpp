// Device numbers are compared as unsigned, so a negative one is outside 0..9 like 10 is.
#include "builtins/Function_Device.h"

#include <cmath>

#include "builtins/BuiltinArgs.h"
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

constexpr float kNoOffset = 2147483648.0f;

int32_t Device(RValue* args, int argc) { return I32(args, argc, 0); }
bool ValidDevice(int32_t device) { return uint32_t(device) < uint32_t(kPointerDevices); }

void F_MouseCheckButton(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CheckMouseButton(result, self, other, I32(args, argc, 1), Device(args, argc));
}
void F_MouseCheckButtonPressed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CheckMouseButtonPressed(result, self, other, I32(args, argc, 1), Device(args, argc));
}
void F_MouseCheckButtonReleased(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CheckMouseButtonReleased(result, self, other, I32(args, argc, 1), Device(args, argc));
}
void F_MouseX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, Window_ViewsMouseGetX(Device(args, argc)));
}
void F_MouseY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, Window_ViewsMouseGetY(Device(args, argc)));
}
void F_MouseRawX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, IO_GetRawMouseX(Device(args, argc)));
}
void F_MouseRawY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, IO_GetRawMouseY(Device(args, argc)));
}

// The device's window point through the window-to-GUI matrix, rounded down.
template <bool Vertical>
void F_MouseToGui(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t device = Device(args, argc);
    if (!ValidDevice(device)) return;
    float gx, gy;
    TransformToGui(float(IO_GetRawMouseX(device)), float(IO_GetRawMouseY(device)), &gx, &gy);
    RValue_SetReal(&result, std::floor(double(Vertical ? gy : gx)));
}

// Nothing on this platform tilts or opens a keypad.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 0.0); }
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_DpiX(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, Display_GetDpiX()); }
void F_DpiY(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, Display_GetDpiY()); }

void F_SetGuiSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Room_SetGUISize(I32(args, argc, 0), I32(args, argc, 1));
    RValue_SetReal(&result, 0.0);
}

// Only the arguments given replace the defaults: scales 1, offsets unset.
void F_SetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const float xScale = argc > 0 ? F32(args, argc, 0) : 1.0f;
    const float yScale = argc > 1 ? F32(args, argc, 1) : 1.0f;
    const float xOffset = argc > 2 ? F32(args, argc, 2) : kNoOffset;
    const float yOffset = argc > 3 ? F32(args, argc, 3) : kNoOffset;
    Room_SetGUIMaximise(xScale, yScale, xOffset, yOffset);
}

void F_GuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, g_GuiLayer.width >= 0 ? g_GuiLayer.width : g_RunGlobals.appSurfaceWidth);
}
void F_GuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, g_GuiLayer.height >= 0 ? g_GuiLayer.height : g_RunGlobals.appSurfaceHeight);
}

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, -1.0);
    VirtualButton* b = VirtualButton_FindFree();
    if (!b) return;
    b->left = I32(args, argc, 0);
    b->top = I32(args, argc, 1);
    b->width = I32(args, argc, 2);
    b->height = I32(args, argc, 3);
    b->key = I32(args, argc, 4);
    b->right = b->left + b->width;
    b->bottom = b->top + b->height;
    b->u = b->v = b->mouseButton = 0;
    b->flags = kVirtualButtonActive;
    RValue_SetReal(&result, double(b->index) + 1.0);
}

// The record a virtual-key id names, or null after the error.
VirtualButton* KeyRecord(RValue* args, int argc) {
    const int32_t index = I32(args, argc, 0) - 1;
    if (index < 0 || index >= VirtualButtons_Count()) {
        RaiseRuntimeErrorText("Illegal virtual key handle");
        return nullptr;
    }
    return VirtualButton_Get(index);
}
void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (VirtualButton* b = KeyRecord(args, argc)) b->flags = 0;
}
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (VirtualButton* b = KeyRecord(args, argc)) b->flags |= kVirtualButtonVisible;
}
void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (VirtualButton* b = KeyRecord(args, argc)) b->flags &= uint16_t(~kVirtualButtonVisible);
}

// A failed load starts nothing: an old or empty buffer would otherwise play on.
void F_InputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = ArgAsString(Arg(args, argc, 0), 0);
    if (InputPlayback_Load(&g_InputReplay, name)) InputPlayback_Start(&g_InputReplay);
}
void F_RecordInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    InputRecording_Start(&g_InputReplay, I32(args, argc, 0));
}
void F_SaveInputPlayback(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    InputRecording_Save(&g_InputReplay, ArgAsString(Arg(args, argc, 0), 0));
}

}  // namespace

void Builtins_RegisterVirtualKeys() {
    RegisterBuiltin("virtual_key_add", F_VirtualKeyAdd, 5, 0);
    RegisterBuiltin("Ondrel_AddVirtualKey", F_VirtualKeyAdd, 5, 0);
    RegisterBuiltin("virtual_key_delete", F_VirtualKeyDelete, 1, 0);
    RegisterBuiltin("Ondrel_DeleteVirtualKey", F_VirtualKeyDelete, 1, 0);
    RegisterBuiltin("virtual_key_show", F_VirtualKeyShow, 1, 0);
    RegisterBuiltin("Ondrel_ShowVirtualKey", F_VirtualKeyShow, 1, 0);
    RegisterBuiltin("virtual_key_hide", F_VirtualKeyHide, 1, 0);
    RegisterBuiltin("Ondrel_HideVirtualKey", F_VirtualKeyHide, 1, 0);
    RegisterBuiltin("clickable_add", F_Nothing, 6, 0);
    RegisterBuiltin("clickable_add_ext", F_Nothing, 8, 0);
    RegisterBuiltin("clickable_change", F_Nothing, 4, 0);
    RegisterBuiltin("clickable_change_ext", F_Nothing, 5, 0);
    RegisterBuiltin("clickable_delete", F_Nothing, 1, 0);
    RegisterBuiltin("clickable_exists", F_Nothing, 1, 0);
    RegisterBuiltin("clickable_set_style", F_Nothing, 2, 0);
}

void Builtins_RegisterDisplayDevices() {
    RegisterBuiltin("display_get_dpi_x", F_DpiX, 0, 0);
    RegisterBuiltin("display_get_dpi_y", F_DpiY, 0, 0);
    RegisterBuiltin("display_set_gui_size", F_SetGuiSize, 2, 0);
    RegisterBuiltin("display_get_gui_width", F_GuiWidth, 0, 0);
    RegisterBuiltin("display_get_gui_height", F_GuiHeight, 0, 0);
    RegisterBuiltin("display_set_gui_maximise", F_SetGuiMaximise, 2, 0);
    RegisterBuiltin("display_set_gui_maximize", F_SetGuiMaximise, 2, 0);
    RegisterBuiltin("device_mouse_check_button", F_MouseCheckButton, 2, 0);
    RegisterBuiltin("Ondrel_MouseCheckButton", F_MouseCheckButton, 2, 0);
    RegisterBuiltin("device_mouse_check_button_pressed", F_MouseCheckButtonPressed, 2, 0);
    RegisterBuiltin("Ondrel_MouseCheckButtonPressed", F_MouseCheckButtonPressed, 2, 0);
    RegisterBuiltin("device_mouse_check_button_released", F_MouseCheckButtonReleased, 2, 0);
    RegisterBuiltin("Ondrel_MouseCheckButtonReleased", F_MouseCheckButtonReleased, 2, 0);
    RegisterBuiltin("device_mouse_x", F_MouseX, 1, 0);
    RegisterBuiltin("Ondrel_MouseX", F_MouseX, 1, 0);
    RegisterBuiltin("device_mouse_y", F_MouseY, 1, 0);
    RegisterBuiltin("Ondrel_MouseY", F_MouseY, 1, 0);
    RegisterBuiltin("device_mouse_raw_x", F_MouseRawX, 1, 0);
    RegisterBuiltin("Ondrel_MouseXRaw", F_MouseRawX, 1, 0);
    RegisterBuiltin("device_mouse_raw_y", F_MouseRawY, 1, 0);
    RegisterBuiltin("Ondrel_MouseYRaw", F_MouseRawY, 1, 0);
    RegisterBuiltin("device_mouse_x_to_gui", F_MouseToGui<false>, 1, 0);
    RegisterBuiltin("device_mouse_y_to_gui", F_MouseToGui<true>, 1, 0);
    RegisterBuiltin("device_get_tilt_x", F_Zero, 0, 0);
    RegisterBuiltin("Ondrel_GetTiltX", F_Zero, 0, 0);
    RegisterBuiltin("device_get_tilt_y", F_Zero, 0, 0);
    RegisterBuiltin("Ondrel_GetTiltY", F_Zero, 0, 0);
    RegisterBuiltin("device_get_tilt_z", F_Zero, 0, 0);
    RegisterBuiltin("Ondrel_GetTiltZ", F_Zero, 0, 0);
    RegisterBuiltin("device_is_keypad_open", F_Zero, 0, 0);
    RegisterBuiltin("Ondrel_IsKeypadOpen", F_Zero, 0, 0);
}

void Builtins_RegisterInputRecording() {
    RegisterBuiltin("gxc_record_input_playback", F_RecordInputPlayback, 1, 0);
    RegisterBuiltin("gxc_save_input_playback", F_SaveInputPlayback, 1, 0);
    RegisterBuiltin("gxc_input_playback", F_InputPlayback, 1, 0);
}
