// The motion library's process-wide state back to what a fresh process has: today the planning
// grids and their search queue. Only between games or at exit: nothing may run.
#pragma once

void Motion_ResetState();
