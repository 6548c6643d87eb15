// See Builtins_State.h.
#include "builtins/Builtins_State.h"

#include "builtins/Builtins.h"
#include "builtins/Function_Misc.h"
#include "builtins/PlatformFunctions.h"

void Builtins_ResetState() {
    AchievementCache_Reset();
    Lighting_ResetState();
    MatrixStack_ResetState();
    DrawSwitches_ResetState();
    InstanceRegion_ResetState();
    MotionPlanners_ResetSettings();
    // These two switches are globals assigned directly, not through a family reset, so a changed
    // starting value must be repeated here.
    g_DateLocalTime = true;
    g_MouseDoubleClickEnabled = true;
}
