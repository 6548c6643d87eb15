#include "game/Run_Main.h"

#include <cmath>

#include "game/FrameStep.h"
#include "world/FrameTimer.h"
#include "world/Object_Main.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/TimeLine.h"
#include "world/Collision_Events.h"
#include "world/Run_Command.h"
#include "world/DeferredLists.h"
#include "game/Run_Room.h"
#include "game/Run_SaveGame.h"
#include "io/IO.h"
#include "audio/Audio_Assets.h"
#include "debug/Debug.h"
#include "room/Room_Class.h"
#include "gfx/GR_Frame.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "ds/Buffer_Table.h"
#include "game/RunState.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "runtime/GC.h"
#include "runtime/Object.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

uint8_t g_IdleWait = 1;
PacingState g_Pacing;

namespace {

constexpr int64_t kSecond = 1000000;
constexpr uint32_t kTimingWaitColour = 0xFF804040u;
constexpr int32_t kProfileKindEngine = 6;
constexpr int32_t kProfileIdTimingWait = 20;
constexpr int32_t kShellsPerClockRead = 8;

void PreciseSleep(int64_t microseconds) { SleepMicroseconds(microseconds, true); }

const MainLoopHooks kDefaultHooks = {
    PreciseSleep,
    GR_ApplySwapInterval,
    Audio_Tick,
    Start_Frame,
    DoAStep,
    End_Frame,
    GameEnd,
    GameStart,
    SwitchRoom,
    IO_Clear,
    SaveGame_QueueLoad,
    Gamepad_ReportAllConnected,
    Breakpoints_Reapply,
    DebuggerTick,
};
MainLoopHooks s_hooks = kDefaultHooks;

// A target rate from a real number: truncated, and never below 1 so that the frame period
// 1e6 / R exists (a game speed below 1, or an infinite one, must not divide by zero or overflow).
int32_t RateFromReal(double fps) {
    if (!(fps >= 1.0)) return 1;
    if (fps >= double(kSecond)) return int32_t(kSecond);
    return int32_t(fps);
}

// The room's speed raised to 1 when below 1; the room keeps the raised value.
int32_t RoomSpeed() {
    CRoom* room = g_CurrentRoom;
    if (!room) return 60;
    if (room->speed < 1) room->speed = 1;
    return room->speed;
}

// Vertical sync replaces the sleep when the refresh rate is within 0.1 of n times the rate
// (1 <= n < 5). An unknown refresh rate (below 1) never paces: the plain ratio of 0 would set
// the budget to 0 and run frames back to back with nothing else to pace them.
bool VsyncPaces(float refreshRate, int32_t rate, int32_t* base) {
    if (!(refreshRate >= 1.0f)) return false;
    double ratio = double(refreshRate) / double(rate);
    double b = std::floor(ratio);
    double fraction = ratio - b;
    if (fraction > 1.0 - fraction) {
        b = std::ceil(ratio);
        fraction = 1.0 - fraction;
    }
    if (!(fraction < 0.1) || b >= 5.0 || b < 1.0) return false;
    *base = int32_t(b);
    return true;
}

void CountFrameStart(int64_t now) {
    g_Pacing.lastFrameStart = now;
    if (now / kSecond > g_Pacing.fpsSecondStart / kSecond) {
        g_Pacing.fps = g_Pacing.fpsCount;
        g_Pacing.fpsSecondStart = now;
        g_Pacing.fpsCount = 0;
    }
    ++g_Pacing.fpsCount;
}

int32_t ReturnedRate() {
    if (g_GameHeader.newerFormat) return RateFromReal(FrameTimer_GetFPS(&g_GameClock));
    return RoomSpeed();
}

}  // namespace

MainLoopHooks& MainLoop_Hooks() { return s_hooks; }
void MainLoop_ResetHooks() { s_hooks = kDefaultHooks; }

void MainLoop_Init() {
    g_RoomChangeRequest = kRoomChangeNone;
    g_Pacing = PacingState{};
    g_IdleWait = 1;
    GCSetFrameRateSource(FrameTimer_GetFPS);
}

// The draw calls follow the frame count so that a run's batching can be judged from its log
// (bench/draw reads them): counted since start-up while no overlay takes them per frame.
void MainLoop_End() {
    g_DebugConsole->Output("Main loop ended after %lld frames.\n", (long long)g_Pacing.frameCount);
    g_DebugConsole->Output("Draw calls made: %d\n", g_GR_DrawCalls);
}

int32_t Run_TargetFrameRate(bool* fixed) {
    if (g_GameHeader.newerFormat) {
        if (g_GameClock.rate > 0.0) {
            *fixed = true;
            return RateFromReal(FrameTimer_GetFPS(&g_GameClock));
        }
        *fixed = false;
        return 60;
    }
    *fixed = true;
    return RoomSpeed();
}

int64_t FreeQueuedObjects(int64_t budget) {
    int64_t start = Run_Clock();
    int64_t spent = 0;
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        int32_t deleted = 0;
        while (KQObjectBase_RecycleHead(kind)) {
            // Lists are worked in order, so the first non-empty list is this one: the runtime's
            // pop keeps the list's head, links and count consistent.
            KQObjectBase_FreeOneRecycledObject();
            if (++deleted % kShellsPerClockRead == 0) {
                spent = Run_Clock() - start;
                if (spent > budget) return 0;
            }
        }
    }
    spent = Run_Clock() - start;
    return spent < budget ? budget - spent : 0;
}

namespace {

int32_t MainLoopTick() {
    ResetStringScratch();
    Profiler_BeginFrame();
    MemTrackFrame();

    int64_t tickStart = Run_Clock();
    g_Pacing.tickStart = tickStart;
    if (tickStart < g_Pacing.lastFrameStart) g_Pacing.lastFrameStart = tickStart;

    if (g_GameHeader.newerFormat) FrameTimer_Advance(&g_GameClock);
    bool fixed = true;
    int32_t rate = Run_TargetFrameRate(&fixed);
    g_Pacing.fixedRate = fixed;
    g_GRPacing.targetFrameRate = rate;

    int64_t elapsed = tickStart - g_Pacing.lastFrameStart;
    if (Profiler_IsProfiling()) elapsed -= Profiler_OwnTimeThisFrame();

    int64_t budget = 0;
    if (fixed) {
        int64_t left = kSecond / rate - elapsed;
        if (left < 0) left = 0;
        budget = left < kSecond ? left : kSecond;
    }

    if (g_IdleWait) {
        if (g_GRPacing.timingMethod != 0 && !g_GRPacing.windowMode) {
            int32_t interval = g_GRPacing.vsyncRequested ? 1 : 0;
            int32_t base = 0;
            if (fixed && VsyncPaces(g_GRPacing.refreshRate, rate, &base)) {
                int32_t paced = base > interval ? base : interval;
                // The sleep is dropped only when the back end accepts the interval.
                if (s_hooks.applySwapInterval(paced)) {
                    interval = paced;
                    budget = 0;
                }
            }
            g_GRPacing.vsyncInterval = interval;
        }
        g_Pacing.budget = budget;
        DebugOverlay_BeginTiming(kTimingWaitColour, "TimingWait");
        Profiler_Push(kProfileKindEngine, kProfileIdTimingWait);
        if (budget > 0) budget = FreeQueuedObjects(budget);
        if (budget > 0) budget = GCMarkWhileIdle(budget);
        if (budget > 0) s_hooks.sleep(budget);
        Profiler_Pop();
        DebugOverlay_EndTiming();
    } else {
        g_Pacing.budget = budget;
    }

    if (!g_Running) {
        Profiler_EndFrame();
        return 60;
    }

    CountFrameStart(Run_Clock());

    // Held to the end of the frame; an error leaving the frame lets go of it too.
    MutexLock frameLock(Buffer_FrameLock());
    s_hooks.audioTick();

    if (!g_DebuggerPaused) {
        if (g_DisplayChangeCountdown > 1) {
            GR_UpdateWindowSize();
            --g_DisplayChangeCountdown;
        } else if (g_DisplayChangeCountdown == 1) {
            GR_ResetDisplay();
            g_DisplayChangeCountdown = 0;
        }

        s_hooks.startFrame();
        Profiler_PushFrame();
        s_hooks.doStep();
        Profiler_PopFrame();
        VirtualButtons_Draw();
        s_hooks.endFrame(g_RoomChangeRequest < 0 && g_RunGlobals.automaticDrawing != 0);

        int32_t request = g_RoomChangeRequest;
        switch (request) {
            case kRoomChangeQuit:
            case kRoomChangeEndGame:
                g_Running = 0;
                return 60;
            case kRoomChangeLoadGame:
                // Cleared first, so the queued load runs exactly once.
                g_RoomChangeRequest = kRoomChangeNone;
                s_hooks.clearInput();
                s_hooks.queueLoad();
                break;
            case kRoomChangeRestart:
                s_hooks.gameEnd();
                s_hooks.reportGamepads();
                s_hooks.reapplyBreakpoints();
                s_hooks.gameStart();
                break;
            case kRoomChangeNone:
                break;
            default:
                s_hooks.switchRoom(request);
                break;
        }
    }

    Profiler_EndFrame();
    s_hooks.debuggerTick();

    ++g_Pacing.frameCount;
    return ReturnedRate();
}

}  // namespace

int32_t RunMainLoopTick() {
    try {
        return MainLoopTick();
    } catch (const KQTXLException& e) {
        // A script error no event caught (a queued load, a stage outside any event): reported
        // as every uncaught error is, and the process ends.
        UncaughtExceptionReport(&e.m_value);
    }
}
