// One game step: input, the instances' per-step housekeeping, every event stage in its fixed
// order, motion, collisions, drawing, view scrolling and one collector step. After each stage
// that can change the room's lists the deferred instance lists are worked off, and a pending
// room change ends the step there (drawing and scrolling do not check). Every stage outside this
// module is reached through the stage table, whose defaults are the owning subsystems' entry
// points; tests swap entries to record the order. Main thread only, under the frame lock.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;

void DoAStep();

// The stages and per-instance operations the step calls.
struct FrameStepStages {
    void (*resendRenderStates)();
    void (*performQueuedLoad)();
    void (*inputUpdate)();
    void (*platformTick)();
    bool (*mainWindowActive)();
    void (*removeDeadInstances)();
    void (*performEventAll)(int32_t type, int32_t subtype);
    void (*layerElements)();
    void (*sequenceEvent)(int32_t type, int32_t subtype);
    void (*step)(int32_t subtype);
    void (*network)();
    void (*steam)();
    void (*timelines)();
    void (*alarms)();
    void (*keyboard)();
    void (*joystick)();
    void (*mouse)();
    void (*effectsStep)();
    void (*sequenceUpdate)();
    void (*raiseSpriteMessages)();
    void (*clearSpriteMessages)();
    void (*physicsWorld)(CPhysicsWorld* world, int32_t rate, bool anyPath);
    void (*other)();
    void (*async)();
    void (*collisions)();
    void (*particles)();
    void (*drawRoom)();
    void (*scrollViews)();
    void (*gcStep)();
};
FrameStepStages& FrameStep_Stages();
// Resets the stages and the deferred lists' operations (DeferredLists_Hooks) to their defaults.
void FrameStep_ResetStages();

// Step values: the time of the last step and the time between the last two (delta_time).
extern int64_t g_LastStepTime;
extern int64_t g_DeltaTime;
// Set by the window layer when the window size changes; the step runs draw 65 to all.
extern bool g_WindowResized;
