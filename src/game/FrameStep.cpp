/*
 * Runs one step of the game as a fixed sequence of stages called through a replaceable table.
 * DoAStep takes the time since the last step, handles input, runs the update's events and motion,
 * then draws, scrolls and collects garbage. At points through the update it works off the deferred
 * lists, and a room change found pending there ends the step at once, drawing included.
 * Housekeeping early in the update notes whether timelines or paths are in use, which later stages
 * depend on.
 */
#include "game/FrameStep.h"

#include "debug/Debug.h"
#include "game/Async_Events.h"
#include "game/IO_Hosts.h"
#include "game/Options.h"
#include "game/Room_Draw.h"
#include "game/RunState.h"
#include "game/Run_Main.h"
#include "game/Run_Room.h"
#include "game/Run_SaveGame.h"
#include "room/Room_Effects.h"
#include "gfx/RenderStateManager.h"
#include "io/IO.h"
#include "motion/Particles.h"
#include "motion/Physics.h"
#include "room/Room_Class.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "sequence/Sequence.h"
#include "services/Network.h"
#include "services/Steam.h"
#include "skeleton/Skeleton.h"
#include "world/Collision_Events.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "world/Event_Stages.h"
#include "world/FrameTimer.h"
#include "world/Object_Main.h"
#include "world/Run_Command.h"
#include "world/TimeLine.h"

int64_t g_LastStepTime = 0;
int64_t g_DeltaTime = 0;
bool g_WindowResized = false;

namespace {

constexpr int32_t kEventStep = 3;
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventDraw = 8;
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int32_t kDrawResize = 65;

constexpr uint32_t kColourGC = 0xFFFF0000u;
constexpr uint32_t kColourIO = 0xFF00FF00u;
constexpr uint32_t kColourUpdate = 0xFF0000FFu;
constexpr uint32_t kColourDraw = 0xFF00FFFFu;
constexpr uint32_t kColourScroll = 0xFF008080u;

// Filled by position, so an entry must stay at the place of its member in FrameStepStages. The
// keyboard, joystick and mouse stages are all called without arguments, so a swap among them could
// compile and only change the order of events.
const FrameStepStages kDefaultStages = {
    [] { RenderStateManager::ForceApplyAll(); },
    [] { Run_PerformQueuedLoad(); },
    IOUpdate,
    PlatformFunctions_Tick,
    Window_IsMainWindowActive,
    [] {
        if (g_CurrentRoom) Room_RemoveDeadInstances(g_CurrentRoom);
    },
    PerformEventAll,
    [] {
        if (g_CurrentRoom && g_GameHeader.newerFormat) Room_UpdateLayerElements(g_CurrentRoom);
    },
    SequenceDispatchEvent,
    HandleStep,
    Network_Update,
    Steam_Update,
    HandleTimelines,
    HandleAlarm,
    HandleKeyboard,
    HandleJoystick,
    HandleMouse,
    Effects_StepLayerEffects,
    SequenceManagerUpdate,
    RaiseSpriteMessages,
    SpriteMessages_Clear,
    PhysicsWorldUpdate,
    HandleOther,
    ProcessAsyncEvents,
    HandleCollision,
    ParticleSystem_UpdateAll,
    DrawRoom,
    [] {
        if (g_CurrentRoom) Room_ScrollBackgrounds(g_CurrentRoom);
    },
    [] { GCStep(-1); },
};
FrameStepStages s_stages = kDefaultStages;

inline CInstance* NextActive(CInstance* inst) { return Room_InstanceLinks(inst)->next; }

// Works off the deferred lists; true when a room change now ends the step.
bool Check() {
    UpdateActiveLists();
    return g_RoomChangeRequest != kRoomChangeNone;
}

// The target rate the physics world steps at.
int32_t PhysicsRate() {
    if (g_GameHeader.newerFormat) {
        double fps = FrameTimer_GetFPS(&g_GameClock);
        // Limits the rate to 1 to 1,000,000 and drops the fraction: 59.94 gives 59, 0.4 gives 1.
        // The upper limit also keeps the cast inside int32_t's range.
        return fps >= 1.0 ? (fps < 1.0e6 ? int32_t(fps) : 1000000) : 1;
    }
    bool fixed = true;
    return Run_TargetFrameRate(&fixed);
}

// Per instance: the previous position and path position, then the image animation. The next
// link is read first, so an instance the animation-end event moves or destroys ends nothing.
void InstanceHousekeeping(bool* anyTimeline, bool* anyPath) {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    for (CInstance* inst = room->active.first; inst;) {
        CInstance* next = NextActive(inst);
        inst->m_xPrevious = inst->m_x;
        inst->m_yPrevious = inst->m_y;
        if (PathTimelineState* path = inst->m_pPathTimeline) {
            path->pathPositionPrevious = path->pathPosition;
            if (path->pathIndex >= 0) *anyPath = true;
        }
        inst->AdvanceImage();
        // Read after AdvanceImage, so a timeline that an animation-end event starts on this
        // instance still counts in this step.
        if (inst->m_instFlags & INSTFLAG_TIMELINE_RUNNING) *anyTimeline = true;
        inst = next;
    }
}

// Friction, gravity, one path step (end-of-path event only for instances that existed when the
// stage began) and the move by the speeds.
void MoveInstances() {
    CRoom* room = g_CurrentRoom;
    if (!room) return;
    // The old counter value is kept and the counter moves on: at 41, pass is 41 and the counter
    // 42. An instance with creation step 42 still follows its path and moves, but its end-of-path
    // event is withheld.
    uint64_t pass = g_EventPassCounter++;
    for (CInstance* inst = room->active.first; inst;) {
        CInstance* next = NextActive(inst);
        inst->ApplyFrictionAndGravity();
        if (inst->FollowPath() && inst->m_creationStep <= pass)
            PerformEventSafe(inst, inst, kEventOther, kOtherEndOfPath);
        inst->SetPosition(inst->m_x + inst->m_hspeed, inst->m_y + inst->m_vspeed);
        inst = next;
    }
}

// Closes the "Update" bar when a room change ends the step inside it.
bool CheckInUpdate() {
    if (!Check()) return false;
    DebugOverlay_EndTiming();
    return true;
}

}  // namespace

FrameStepStages& FrameStep_Stages() { return s_stages; }
void FrameStep_ResetStages() {
    s_stages = kDefaultStages;
    DeferredLists_ResetHooks();
}

void DoAStep() {
    int64_t now = Run_Clock();
    // Updated before the inactive-window return below, so time spent frozen does not pile up into
    // one large delta on resuming.
    g_DeltaTime = now - g_LastStepTime;
    g_LastStepTime = now;
    DebugOverlay_BeginTiming(kColourGC, "Garbage Collector");
    DebugOverlay_EndTiming();

    s_stages.resendRenderStates();
    s_stages.performQueuedLoad();

    DebugOverlay_BeginTiming(kColourIO, "IO&Ondrel");
    s_stages.inputUpdate();
    s_stages.platformTick();
    DebugOverlay_EndTiming();

    // Input and the platform tick have already run, so a frozen game can still notice its window
    // becoming active. No timing bar is open at this point.
    if (g_Options.Flag(kOptionFreezeInactive) && !s_stages.mainWindowActive()) return;

    DebugOverlay_BeginTiming(kColourUpdate, "Update");
    if (g_WindowResized) {
        // Cleared before the event runs, so a resize flagged during it is handled in the next step
        // and not lost.
        g_WindowResized = false;
        s_stages.removeDeadInstances();
        s_stages.performEventAll(kEventDraw, kDrawResize);
        UpdateActiveLists();
        s_stages.removeDeadInstances();
    }

    // No pose is running here: the skeletons let go of during one's events can go.
    CSkeletonInstance_FreeRetired();
    bool anyTimeline = false;
    bool anyPath = false;
    InstanceHousekeeping(&anyTimeline, &anyPath);
    s_stages.layerElements();

    s_stages.sequenceEvent(kEventStep, kStepBegin);
    Profiler_Push(6, 4);
    s_stages.step(kStepBegin);
    Profiler_Pop();
    if (CheckInUpdate()) return;

    s_stages.network();
    s_stages.steam();
    if (CheckInUpdate()) return;

    // The flag dates from the housekeeping: if no timeline was running then, one started by the
    // begin-step event waits for the next step.
    if (anyTimeline) s_stages.timelines();
    if (CheckInUpdate()) return;

    Profiler_Push(6, 8);
    s_stages.alarms();
    Profiler_Pop();
    if (CheckInUpdate()) return;

    s_stages.keyboard();
    if (CheckInUpdate()) return;
    s_stages.joystick();
    if (CheckInUpdate()) return;
    Profiler_Push(6, 9);
    s_stages.mouse();
    Profiler_Pop();
    if (CheckInUpdate()) return;

    s_stages.effectsStep();
    s_stages.sequenceUpdate();
    s_stages.sequenceEvent(kEventStep, kStepNormal);
    Profiler_Push(6, 4);
    s_stages.step(kStepNormal);
    Profiler_Pop();
    if (CheckInUpdate()) return;

    // Raising must come before clearing, which would otherwise discard messages nobody had
    // received.
    s_stages.raiseSpriteMessages();
    s_stages.clearSpriteMessages();

    // The physics update is engine stage 6 of its own; ordinary motion is stage 5.
    CRoom* room = g_CurrentRoom;
    // With a physics world MoveInstances is skipped, so its friction, gravity, path and speed
    // handling does not run; the collisions stage further down is left out as well.
    if (room && room->physicsWorld) {
        s_stages.physicsWorld(room->physicsWorld, PhysicsRate(), anyPath);
    } else {
        Profiler_Push(6, 5);
        MoveInstances();
        Profiler_Pop();
    }
    if (CheckInUpdate()) return;

    Profiler_Push(6, 10);
    s_stages.other();
    Profiler_Pop();
    if (CheckInUpdate()) return;

    s_stages.async();
    if (CheckInUpdate()) return;

    // The room may have changed its world in the stages above; read it again.
    room = g_CurrentRoom;
    if (!(room && room->physicsWorld)) s_stages.collisions();
    if (CheckInUpdate()) return;

    s_stages.sequenceEvent(kEventStep, kStepEnd);
    Profiler_Push(6, 4);
    s_stages.step(kStepEnd);
    Profiler_Pop();
    if (CheckInUpdate()) return;

    s_stages.particles();
    DebugOverlay_EndTiming();

    DebugOverlay_BeginTiming(kColourDraw, "Draw");
    s_stages.removeDeadInstances();
    if (g_RunGlobals.automaticDrawing) {
        s_stages.drawRoom();
        UpdateActiveLists();
    }
    DebugOverlay_EndTiming();

    DebugOverlay_BeginTiming(kColourScroll, "Scroll");
    s_stages.scrollViews();
    UpdateActiveLists();
    // Counts only steps that get this far: frozen steps and those ended by a room change in the
    // update are left out. A change requested while drawing does not stop the step, as nothing
    // tests for it after the update.
    ++g_RunGlobals.roomFrameCounter;
    DebugOverlay_EndTiming();

    DebugOverlay_BeginTiming(kColourGC, "Garbage Collector");
    s_stages.gcStep();
    DebugOverlay_EndTiming();
}
