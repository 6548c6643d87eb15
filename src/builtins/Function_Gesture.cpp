// The gesture settings builtins: eleven setters and eleven getters over the settings the
// recognisers read. Times travel as seconds and are kept in whole microseconds (truncated);
// distances, speeds and angles are kept in single precision, so a getter answers the widened
// float (0.1 reads 0.10000000149011612). Setters check no range and leave the result undefined.
#include <cstdint>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "io/Gesture.h"
#include "runtime/RValue.h"
#include "vm/Code_Function.h"

namespace {

using Time = int64_t GestureSettings::*;
using Amount = float GestureSettings::*;

// Moves gesture settings between script numbers and the shared g_GestureSettings. The templates
// take a pointer to the field, so one setter and one getter body serve the time fields and another
// pair serves the float fields; the table picks the field for each name. The tap count has its own
// pair because it is kept as a flag. A setter writes straight to the shared settings, so a later
// getter reads the new value.
template <Time Field>
BUILTIN(F_SetTime) {
    // The cast drops the fraction towards zero: 0.25 seconds becomes 250000, and 0.0000019 seconds
    // becomes 1.
    g_GestureSettings.*Field = int64_t(ParamReal(args, argc, 0) * 1000000.0);
}
template <Time Field>
BUILTIN(F_GetTime) {
    RValue_SetReal(&result, double(g_GestureSettings.*Field) / 1000000.0);
}
// The argument is narrowed to float on the way in, which is where precision is lost; the getter
// only widens it again.
template <Amount Field>
BUILTIN(F_SetAmount) {
    g_GestureSettings.*Field = ParamF32(args, argc, 0);
}
template <Amount Field>
BUILTIN(F_GetAmount) {
    RValue_SetReal(&result, double(g_GestureSettings.*Field));
}
// Kept as a yes or no despite the name, so the number given is not stored.
BUILTIN(F_SetTapCount) {
    g_GestureSettings.tapCount = ParamFlag(args, argc, 0);
}
// Answers only 1 or 0, whatever number the setter was given.
BUILTIN(F_GetTapCount) {
    RValue_SetReal(&result, g_GestureSettings.tapCount ? 1.0 : 0.0);
}

}  // namespace

// A setter and its getter must name the same field, and time fields need the time templates so
// that the unit conversion applies in both directions.
const BuiltinRow kRows[] = {
    {"gesture_drag_time", F_SetTime<&GestureSettings::dragTime>, 1},
    {"gesture_drag_distance", F_SetAmount<&GestureSettings::dragDistance>, 1},
    {"gesture_flick_speed", F_SetAmount<&GestureSettings::flickSpeed>, 1},
    {"gesture_double_tap_time", F_SetTime<&GestureSettings::doubleTapTime>, 1},
    {"gesture_double_tap_distance", F_SetAmount<&GestureSettings::doubleTapDistance>, 1},
    {"gesture_pinch_distance", F_SetAmount<&GestureSettings::pinchDistance>, 1},
    {"gesture_pinch_angle_towards", F_SetAmount<&GestureSettings::pinchAngleTowards>, 1},
    {"gesture_pinch_angle_away", F_SetAmount<&GestureSettings::pinchAngleAway>, 1},
    {"gesture_rotate_time", F_SetTime<&GestureSettings::rotateTime>, 1},
    {"gesture_rotate_angle", F_SetAmount<&GestureSettings::rotateAngle>, 1},
    {"gesture_tap_count", F_SetTapCount, 1},
    {"gesture_get_drag_time", F_GetTime<&GestureSettings::dragTime>, 0},
    {"gesture_get_drag_distance", F_GetAmount<&GestureSettings::dragDistance>, 0},
    {"gesture_get_flick_speed", F_GetAmount<&GestureSettings::flickSpeed>, 0},
    {"gesture_get_double_tap_time", F_GetTime<&GestureSettings::doubleTapTime>, 0},
    {"gesture_get_double_tap_distance", F_GetAmount<&GestureSettings::doubleTapDistance>, 0},
    {"gesture_get_pinch_distance", F_GetAmount<&GestureSettings::pinchDistance>, 0},
    {"gesture_get_pinch_angle_towards", F_GetAmount<&GestureSettings::pinchAngleTowards>, 0},
    {"gesture_get_pinch_angle_away", F_GetAmount<&GestureSettings::pinchAngleAway>, 0},
    {"gesture_get_rotate_time", F_GetTime<&GestureSettings::rotateTime>, 0},
    {"gesture_get_rotate_angle", F_GetAmount<&GestureSettings::rotateAngle>, 0},
    {"gesture_get_tap_count", F_GetTapCount, 0},
};

// Registered without a test of the game's format.
void Builtins_RegisterGesture() { RegisterRows(kRows); }
