// The builtin families' process-wide state as a fresh process has it: the achievement cache, the
// lighting, matrix stack, drawing switches, instance region and motion-planning settings, the date
// functions' time zone and the mouse's double-click switch. Each family with state keeps its own
// reset below. What Builtins_Install hands to the runner is the program's wiring and stays (it
// runs once a process).
#pragma once

void Builtins_ResetState();

// The families' own resets.
void Lighting_ResetState();
void MatrixStack_ResetState();
void DrawSwitches_ResetState();
void InstanceRegion_ResetState();
void MotionPlanners_ResetSettings();
