// The gamepad builtins: the scripts' whole view of the pad table. A device outside the table never
// raises an error; the builtin keeps its preset result. Constants are turned into element codes
// per slot, so gp_face1 names the A button on an XInput-style pad and "a" of a mapped one.
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/CommandLine.h"
#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "io/Gamepad_Table.h"
#include "platform/Console.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// Answers script queries by finding the pad for argument 0 in g_GamepadTable and asking that pad
// object. PadAt is the common gate: it gives null for a slot below 0 or at or past the table's
// count, and callers then keep or set a neutral result. Button and axis constants are translated
// for the slot before they reach the pad, while hat numbers go through as given. Mappings are held
// in a separate linked list that the add builtins extend. Registration also applies the
// DirectInput switch and loads the start-up mappings.
CGamepad* PadAt(int argc, RValue* args) {
    const int32_t slot = ParamI32(args, argc, 0);
    return slot >= 0 && slot < g_GamepadTable.count ? g_GamepadTable.pads[slot] : nullptr;
}

// Gives the raw slot number without a range check; it is used for translation and messages after
// PadAt has already accepted the slot.
int32_t SlotArg(int argc, RValue* args) { return ParamI32(args, argc, 0); }

BUILTIN(F_IsSupported) { SetFlag(result, Gamepad_IsSupported()); }

// This is the bound PadAt uses, so valid slots run from 0 to this number minus one. It does not
// tell whether a pad is connected.
BUILTIN(F_GetDeviceCount) {
    RValue_SetReal(&result, g_GamepadTable.count);
}

BUILTIN(F_IsConnected) {
    CGamepad* pad = PadAt(argc, args);
    SetFlag(result, pad && pad->IsConnected());
}

BUILTIN(F_GetDescription) {
    CGamepad* pad = PadAt(argc, args);
    RValue_SetString(&result, pad ? pad->Description() : "");
}

// A missing pad answers 0.0, the same as a pad whose threshold is 0.
BUILTIN(F_GetButtonThreshold) {
    CGamepad* pad = PadAt(argc, args);
    RValue_SetReal(&result, pad ? pad->m_buttonThreshold : 0.0);
}

// Threshold and dead zone share the range check; a bad value keeps the old one.
float UnitValue(int argc, RValue* args, const char* error) {
    // Both ends are accepted: 0.0 and 1.0 pass the check.
    const float value = ParamF32(args, argc, 1);
    if (value < 0.0f || value > 1.0f) RaiseRuntimeErrorText(error);
    return value;
}

// The pad is looked up before the value is read, so a missing device raises no range error even
// for a bad value.
BUILTIN(F_SetButtonThreshold) {
    RValue_SetReal(&result, 0.0);
    CGamepad* pad = PadAt(argc, args);
    if (!pad) return;
    pad->m_buttonThreshold = UnitValue(argc, args, "Button threshold is outside the accepted range");
}

BUILTIN(F_GetAxisDeadzone) {
    CGamepad* pad = PadAt(argc, args);
    RValue_SetReal(&result, pad ? pad->m_axisDeadZone : 0.0);
}

BUILTIN(F_SetAxisDeadzone) {
    RValue_SetReal(&result, 0.0);
    CGamepad* pad = PadAt(argc, args);
    if (!pad) return;
    pad->m_axisDeadZone = UnitValue(argc, args, "Axis dead zone is outside the accepted range");
}

// The member pointer is fixed at compile time, so one body serves the button, axis and hat counts;
// a missing pad counts 0.
template <int32_t (CGamepad::*Count)() const>
BUILTIN(F_Count) {
    CGamepad* pad = PadAt(argc, args);
    RValue_SetReal(&result, pad ? (pad->*Count)() : 0);
}

// R is bool for the down, pressed and released queries and float for the analogue value; the cast
// to double turns a bool into 1.0 or 0.0.
template <typename R, R (CGamepad::*Query)(int32_t) const>
BUILTIN(F_Button) {
    XInput_WarnMissing();
    RValue_SetReal(&result, 0.0);
    CGamepad* pad = PadAt(argc, args);
    if (!pad) return;
    // Translation needs the slot as well as the constant, because the same constant can mean a
    // different element on another pad.
    const int32_t code = Gamepad_TranslateButton(SlotArg(argc, args), ParamI32(args, argc, 1));
    RValue_SetReal(&result, double((pad->*Query)(code)));
}

BUILTIN(F_AxisValue) {
    XInput_WarnMissing();
    RValue_SetReal(&result, 0.0);
    CGamepad* pad = PadAt(argc, args);
    if (!pad) return;
    const int32_t code = Gamepad_TranslateAxis(SlotArg(argc, args), ParamI32(args, argc, 1));
    RValue_SetReal(&result, pad->AxisValue(code));
}

BUILTIN(F_HatValue) {
    XInput_WarnMissing();
    RValue_SetReal(&result, 0.0);
    CGamepad* pad = PadAt(argc, args);
    // The hat index is passed on untranslated, unlike buttons and axes.
    if (pad) RValue_SetReal(&result, pad->HatValue(ParamI32(args, argc, 1)));
}

BUILTIN(F_RemoveMapping) {
    if (CGamepad* pad = PadAt(argc, args)) pad->RemoveMapping();
}

// Gives the text to this one pad; it does not go through GamepadMapping_Add as
// F_AddMappingFromString does.
BUILTIN(F_TestMapping) {
    CGamepad* pad = PadAt(argc, args);
    if (pad) pad->SetMappingFromString(ParamText(args, argc, 1));
}

BUILTIN(F_GetMapping) {
    CGamepad* pad = PadAt(argc, args);
    // Failure is told in the result's text, so a script has to compare strings to tell it from a
    // mapping.
    if (!pad) {
        RValue_SetString(&result, "device index out of range");
        return;
    }
    const std::optional<std::string> text = pad->GetMappingText();
    RValue_SetString(&result, text ? text->c_str() : "no mapping");
}

BUILTIN(F_GetGuid) {
    CGamepad* pad = PadAt(argc, args);
    // Two fallbacks are kept apart: no pad in the slot gives the index message, and a pad without
    // a GUID gives "none".
    const char* guid = pad ? pad->GetGuidText() : "device index out of range";
    RValue_SetString(&result, guid ? guid : "none");
}

BUILTIN(F_SetVibration) {
    XInput_WarnMissing();
    RValue_SetReal(&result, 0.0);
    CGamepad* pad = PadAt(argc, args);
    // Both strengths are passed on as floats with no range check here.
    if (pad) pad->SetVibration(ParamF32(args, argc, 1), ParamF32(args, argc, 2));
}

BUILTIN(F_AddMappingFromString) {
    const char* text = ParamText(args, argc, 0);
    // A null text is parsed as an empty string, so the parser never receives a null pointer.
    GamepadMapping* mapping = GamepadMapping_Parse(text ? text : "");
    if (!mapping) {
        g_ReleaseConsole->Output("Unable to parse mapping string - %s\n", text ? text : "");
        return;
    }
    // The parsed mapping is handed over to the list and is not freed here.
    GamepadMapping_Add(mapping);
}

BUILTIN(F_AddMappingFromFile) {
    const char* name = ParamText(args, argc, 0);
    RValue_SetReal(&result, name ? GamepadMapping_LoadFile(name) : 0);
}

BUILTIN(F_GetHardwareMappings) {
    std::string text;
    // Follows the list from its head; each mapping ends with a newline, the last one included.
    for (const GamepadMapping* m = g_GamepadMappings; m; m = m->next) text += GamepadMapping_ToString(m) + "\n";
    RValue_SetString(&result, text.c_str());
}

// Pads of this platform have no light: the colour reaches no device.
BUILTIN(F_SetColor) {
    XInput_WarnMissing();
    RValue_SetReal(&result, 0.0);
    (void)PadAt(argc, args);
}

// The option name: the argument's text when it is a string; anything else names none and prints "".
const char* OptionName(int argc, RValue* args) {
    const RValue* name = Arg(args, argc, 1);
    return RValue_Kind(name) == VALUE_STRING && name->pRefString->Text() ? name->pRefString->Text() : nullptr;
}

BUILTIN(F_SetOption) {
    XInput_WarnMissing();
    // A missing pad answers false silently, while an option that the pad refuses also prints a
    // message.
    SetFlag(result, false);
    CGamepad* pad = PadAt(argc, args);
    if (!pad) return;
    const char* name = OptionName(argc, args);
    // A null name stops the test early, so SetOption is called only with a real name.
    if (name && pad->SetOption(name, Arg(args, argc, 2))) {
        SetFlag(result, true);
        return;
    }
    g_ReleaseConsole->Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", SlotArg(argc, args));
}

BUILTIN(F_GetOption) {
    XInput_WarnMissing();
    // Undefined marks a failed read, which keeps it apart from an option whose value is 0 or
    // false.
    RValue_SetUndefined(&result);
    CGamepad* pad = PadAt(argc, args);
    if (!pad) return;
    const char* name = OptionName(argc, args);
    GamepadOption* option = name ? pad->FindOption(name) : nullptr;
    if (option) {
        // Copied with RValue_Copy because the option keeps its own value after the call.
        RValue_Copy(&result, &option->value);
        return;
    }
    g_ReleaseConsole->Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", SlotArg(argc, args));
}

}  // namespace

// Each templated row binds its pad query here. Both spellings of the colour builtin share one
// function.
const BuiltinRow kRows[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_GetDeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_GetDescription, 1},
    {"gamepad_get_button_threshold", F_GetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_SetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_SetAxisDeadzone, 2},
    {"gamepad_button_count", F_Count<&CGamepad::ButtonCount>, 1},
    {"gamepad_button_check", F_Button<bool, &CGamepad::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_Button<bool, &CGamepad::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_Button<bool, &CGamepad::ButtonReleased>, 2},
    {"gamepad_button_value", F_Button<float, &CGamepad::ButtonValue>, 2},
    {"gamepad_axis_count", F_Count<&CGamepad::AxisCount>, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_hat_count", F_Count<&CGamepad::HatCount>, 1},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
    {"gamepad_set_color", F_SetColor, 2},
    {"gamepad_set_colour", F_SetColor, 2},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

void Builtins_RegisterGamepad() {
    RegisterRows(kRows);
    // The command-line switch says what to turn off, so it is negated here.
    Gamepad_SetDirectInputEnabled(!CommandLine().noDirectInput);
    GamepadMapping_LoadStartUp();
}
