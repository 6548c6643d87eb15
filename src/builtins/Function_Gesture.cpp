// The gesture settings builtins: eleven setters and eleven getters over the settings the
// recognisers read. Times travel as seconds and are kept in whole microseconds (truncated);
// distances, speeds and angles are kept in single precision, so a getter answers the widened
// float (0.1 reads 0.10000000149011612). Setters check no range and leave the result undefined.
#include <cstdint>

#include "builtins/BuiltinArgs.h"
#include "builtins/Builtins.h"
#include "io/Gesture.h"
#include "runtime/RValue.h"
#include "vm/Code_Function.h"

namespace {

using Time = int64_t GestureSettings::*;
using Amount = float GestureSettings::*;

template <Time Field>
void F_SetTime(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_GestureSettings.*Field = int64_t(ArgAsReal(Arg(args, argc, 0), 0) * 1000000.0);
}
template <Time Field>
void F_GetTime(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, double(g_GestureSettings.*Field) / 1000000.0);
}
template <Amount Field>
void F_SetAmount(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_GestureSettings.*Field = F32(args, argc, 0);
}
template <Amount Field>
void F_GetAmount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, double(g_GestureSettings.*Field));
}
void F_SetTapCount(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    g_GestureSettings.tapCount = Flag(args, argc, 0);
}
void F_GetTapCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(&result, g_GestureSettings.tapCount ? 1.0 : 0.0);
}

}  // namespace

void InitGestureFunctions() {
    using S = GestureSettings;
    RegisterBuiltin("gesture_drag_time", F_SetTime<&S::dragTime>, 1, 0);
    RegisterBuiltin("gesture_drag_distance", F_SetAmount<&S::dragDistance>, 1, 0);
    RegisterBuiltin("gesture_flick_speed", F_SetAmount<&S::flickSpeed>, 1, 0);
    RegisterBuiltin("gesture_double_tap_time", F_SetTime<&S::doubleTapTime>, 1, 0);
    RegisterBuiltin("gesture_double_tap_distance", F_SetAmount<&S::doubleTapDistance>, 1, 0);
    RegisterBuiltin("gesture_pinch_distance", F_SetAmount<&S::pinchDistance>, 1, 0);
    RegisterBuiltin("gesture_pinch_angle_towards", F_SetAmount<&S::pinchAngleTowards>, 1, 0);
    RegisterBuiltin("gesture_pinch_angle_away", F_SetAmount<&S::pinchAngleAway>, 1, 0);
    RegisterBuiltin("gesture_rotate_time", F_SetTime<&S::rotateTime>, 1, 0);
    RegisterBuiltin("gesture_rotate_angle", F_SetAmount<&S::rotateAngle>, 1, 0);
    RegisterBuiltin("gesture_tap_count", F_SetTapCount, 1, 0);
    RegisterBuiltin("gesture_get_drag_time", F_GetTime<&S::dragTime>, 0, 0);
    RegisterBuiltin("gesture_get_drag_distance", F_GetAmount<&S::dragDistance>, 0, 0);
    RegisterBuiltin("gesture_get_flick_speed", F_GetAmount<&S::flickSpeed>, 0, 0);
    RegisterBuiltin("gesture_get_double_tap_time", F_GetTime<&S::doubleTapTime>, 0, 0);
    RegisterBuiltin("gesture_get_double_tap_distance", F_GetAmount<&S::doubleTapDistance>, 0, 0);
    RegisterBuiltin("gesture_get_pinch_distance", F_GetAmount<&S::pinchDistance>, 0, 0);
    RegisterBuiltin("gesture_get_pinch_angle_towards", F_GetAmount<&S::pinchAngleTowards>, 0, 0);
    RegisterBuiltin("gesture_get_pinch_angle_away", F_GetAmount<&S::pinchAngleAway>, 0, 0);
    RegisterBuiltin("gesture_get_rotate_time", F_GetTime<&S::rotateTime>, 0, 0);
    RegisterBuiltin("gesture_get_rotate_angle", F_GetAmount<&S::rotateAngle>, 0, 0);
    RegisterBuiltin("gesture_get_tap_count", F_GetTapCount, 0, 0);
}
