// What graphics calls in the subsystems above it (the game loop, the profiler and the debug
// overlay). Graphics links below them, so they install their functions here at start-up; until
// then each member does nothing (the queued-object freeing hands its whole budget back).
#pragma once

#include <cstdint>

struct GfxHost {
    int64_t (*freeQueuedObjects)(int64_t budget);  // the unused budget
    bool (*displayResetPending)();                  // a display reset is due at the next tick
    bool (*newerFormat)();                          // the game's header is of the newer format
    void (*profilerPush)(int32_t kind, int32_t id);
    void (*profilerPop)();
    void (*overlayInit)();
    void (*overlayResetTimings)();
    void (*overlayDraw)();
    void (*overlayShutdown)();
};

extern GfxHost g_GfxHost;
