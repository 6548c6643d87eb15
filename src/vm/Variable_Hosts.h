// What the instance builtin variables reach above the machine: the instance behaviour and spatial
// index of the game loop, as a table of function pointers the game installs at start-up. The
// defaults here are the least working answers (instance behaviour done on the instance's own
// fields), so the machine and its tests run without the game. Also the working directory the
// directory variables report. Invariant: no member is ever null after
// VariableBehaviourHost_SetDefaults. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

class CInstance;
class KQObjectBase;
struct PathTimelineState;

// ---- instance behaviour, the spatial index, depth changes, sprites and layers ----
struct VariableBehaviourHost {
    void (*setPosition)(CInstance* inst, float x, float y);
    void (*setHSpeed)(CInstance* inst, float value);
    void (*setVSpeed)(CInstance* inst, float value);
    void (*setDirection)(CInstance* inst, float degrees);
    void (*setSpeed)(CInstance* inst, float value);
    void (*setPathPosition)(CInstance* inst, float value);          // clamps to 0..1
    void (*setPathPositionPrevious)(CInstance* inst, float value);  // clamps to 0..1
    PathTimelineState* (*pathTimeline)(CInstance* inst);             // made when missing
    void (*setImageXScale)(CInstance* inst, float value);
    void (*setImageYScale)(CInstance* inst, float value);
    void (*setImageAngle)(CInstance* inst, float value);
    void (*setMaskIndex)(CInstance* inst, int32_t value);
    void (*setSpriteIndex)(CInstance* inst, int32_t value);
    float (*getImageIndex)(CInstance* inst);
    float (*getImageNumber)(CInstance* inst);
    void (*setAlarm)(CInstance* inst, int32_t index, int32_t value);
    int32_t (*getAlarm)(CInstance* inst, int32_t index);
    // Recomputes the bounding box of an instance whose flag 0x8 is set (and clears the flag).
    void (*computeBoundingBox)(CInstance* inst);
    void (*collisionMarkDirty)(CInstance* inst);  // InstanceTree_MarkDirty
    void (*collisionRemove)(CInstance* inst);     // InstanceTree_Remove
    bool (*collisionKeepsAll)();                  // the index's keep-every-instance mode
    bool (*objectHasCollisions)(int32_t objectIndex);  // it or an ancestor has collision events
    // Appends to the list of instances whose depth changed, unless it is already there.
    void (*queueDepthChange)(CInstance* inst);
    // Width, height and origin of a sprite; false when it does not exist.
    bool (*spriteSize)(int32_t sprite, int32_t* width, int32_t* height, int32_t* xOrigin, int32_t* yOrigin);
    // The id of the (non-dynamic) layer of the current room the instance is on, or -1.
    int32_t (*layerOf)(CInstance* inst);
    // Off its layer, the id stored, onto the layer of that id when the current room has one.
    void (*setLayer)(CInstance* inst, int32_t layerId);
    // The struct of the sequence instance that created the instance, or null.
    KQObjectBase* (*sequenceInstance)(CInstance* inst);
};
extern VariableBehaviourHost g_VariableBehaviourHost;
void VariableBehaviourHost_SetDefaults();
// The default depth-change list (used while the game loop has not installed its own).
int32_t DefaultDepthChangeCount();
CInstance* DefaultDepthChangeAt(int32_t index);
void DefaultDepthChangeClear();

// Sets flag 0x4000 when x scale = 1, y scale = 1, angle = 0, blend = 0xFFFFFF and alpha = 1
// (compared exactly), clears it otherwise.
void UpdateIdentityTransformFlag(CInstance* inst);

// ---- directories ----
// Fixes the working directory from the game file's path, once per process.
void SetWorkingDirectory(const char* gameFilePath);
const char* WorkingDirectory();
void WorkingDirectory_Reset();  // forgets it (tests)
// A new string holding the path with '\' appended unless it ends in '/' or '\'; an empty path
// gives the empty string.
void SetResultDirectoryString(RValue* result, const char* path);
