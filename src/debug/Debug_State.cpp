// See Debug_State.h.
#include "debug/Debug_State.h"

#include "debug/Debug.h"
#include "debug/DebugOverlay.h"
#include "debug/Profiler.h"

// Resets overlay, profiler and queue; the clock needs its own call, since Profiler_Shutdown keeps
// it.
void Debug_ResetState() {
    DebugOverlay_ResetState();
    Profiler_Shutdown();
    Profiler_SetClock(nullptr);
    Debug_TakeMessages();
}
