// One iteration of the frame loop: choose the target frame rate, spend what is left of the frame
// period on freeing released object shells and a precise sleep (or leave the pacing to vertical
// sync when the display's refresh is a near multiple of the rate), then run one game step inside
// a rendered frame under the frame lock and act on the room change the step requested.
// Invariants: the budget is 0..1,000,000 us; the frame lock is held from the audio tick to the
// end of the frame; a quit or end request returns at once. Main thread only.
#pragma once

#include <cstdint>

// The pending room change (g_RoomChangeRequest and its codes) is the rooms'.
#include "room/Room_Class.h"

// The idle wait (on by default; the debugger can switch it off).
extern uint8_t g_IdleWait;

struct PacingState {
    int64_t lastFrameStart = 0;  // microseconds
    int64_t tickStart = 0;
    int64_t budget = 0;          // the sleep budget the last tick chose (before freeing shells)
    bool fixedRate = true;       // the last tick's rate was fixed (else real time)
    int32_t fps = 0;             // frames counted in the last whole second (the fps variable)
    int32_t fpsCount = 0;
    int64_t fpsSecondStart = 0;
    int64_t frameCount = 0;      // ticks that ran a frame to its end
};
extern PacingState g_Pacing;

// One tick; returns the target frame rate of the frame.
int32_t RunMainLoopTick();
// Deletes released object shells from the recycle lists, in list order, within `budget`
// microseconds, reading the clock after every eighth deletion of a list. Returns the unused
// budget (0 or more).
int64_t FreeQueuedObjects(int64_t budget);

// The target frame rate of the current game: the game clock's rate for newer-format games
// (60 when it runs in real time), else the room's speed raised to at least 1 (60 without a room).
int32_t Run_TargetFrameRate(bool* fixed);

// What the tick calls outside itself; tests replace them to record or to drive a fake clock
// (the clock itself: Run_SetClockSource).
struct MainLoopHooks {
    void (*sleep)(int64_t microseconds);  // precise sleep
    bool (*applySwapInterval)(int32_t interval);
    void (*audioTick)();
    void (*startFrame)();
    void (*doStep)();
    void (*endFrame)(bool present);
    void (*gameEnd)();
    void (*gameStart)();
    void (*switchRoom)(int32_t room);
    void (*clearInput)();
    void (*queueLoad)();
    void (*reportGamepads)();
    void (*reapplyBreakpoints)();
    void (*debuggerTick)();
};
MainLoopHooks& MainLoop_Hooks();
void MainLoop_ResetHooks();

// Resets the pacing state and the room-change request (start of a run) and installs the game
// clock as the collector's frame-rate source.
void MainLoop_Init();
// The frame loop has ended: the run's frame count goes to the debug console.
void MainLoop_End();
