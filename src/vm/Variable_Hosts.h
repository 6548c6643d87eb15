// What the builtin variables reach above the machine: the instance behaviour and spatial index of
// the game loop, physics bodies, the run's game state and clock, the current room with its
// background and view slots, and input and display state. Each is a table of function pointers
// (or of field addresses) that the owning library installs at start-up; the defaults here are the
// least working answers (no room, no physics, a vm-held input and game state, and instance
// behaviour done on the instance's own fields), so the machine and its tests run without them.
// Invariant: no member is ever null after *_SetDefaults. Main thread only.
#pragma once

#include <cstdint>
#include <ctime>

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

// ---- physics bodies (the physics object of an instance and the room's world) ----
struct PhysicsBodyReading {
    float angle = 0;            // radians
    float x = 0, y = 0;         // metres
    float xPrevious = 0, yPrevious = 0;
    float vx = 0, vy = 0;       // metres per second
    float angularVelocity = 0;  // radians per second
    float angularDamping = 0, linearDamping = 0;
    float mass = 0;
    float inertiaAboutCentre = 0;
    float localCentreX = 0, localCentreY = 0;
    float worldCentreX = 0, worldCentreY = 0;
    bool bullet = false, fixedRotation = false, active = false, awake = false;
    int32_t type = 0;  // 0 static, 1 kinematic, 2 dynamic
};
struct VariablePhysicsHost {
    // False when the instance has no physics object.
    bool (*readBody)(CInstance* inst, PhysicsBodyReading* out);
    // Metres per pixel of the current room's world; false without a room or without a world.
    bool (*worldScale)(float* metresPerPixel);
    void (*setRotation)(CInstance* inst, float degrees);
    void (*setPosition)(CInstance* inst, float xMetres, float yMetres);
    void (*setAngularVelocity)(CInstance* inst, float degreesPerSecond);
    void (*setLinearVelocity)(CInstance* inst, float x, float y);
    void (*setAngularDamping)(CInstance* inst, float value);
    void (*setLinearDamping)(CInstance* inst, float value);
    void (*setBullet)(CInstance* inst, bool on);
    void (*setFixedRotation)(CInstance* inst, bool on);
    void (*setActive)(CInstance* inst, bool on);
    // Points of the contact being reported, 0 when it does not involve the instance.
    int32_t (*collisionPointCount)(CInstance* inst);
    void (*collisionPoint)(int32_t index, float* x, float* y);   // metres
    void (*collisionNormal)(int32_t index, float* x, float* y);
};
extern VariablePhysicsHost g_VariablePhysicsHost;
void VariablePhysicsHost_SetDefaults();

// ---- game state, events, clock, identity and the room order ----
// Addresses of the run's fields; the defaults point at storage of this module.
struct VariableGameState {
    int32_t* score;
    int32_t* lives;
    double* health;
    uint8_t* showScore;
    uint8_t* showScoreSetByScript;
    uint8_t* showLives;
    uint8_t* showHealth;
    RefString** captionScore;
    RefString** captionLives;
    RefString** captionHealth;
    int32_t* transitionKind;
    int32_t* cursorSprite;
    int32_t* roomChangeRequest;  // -1 none, -100 end, -200 restart, -300 load, -400 quit
    uint32_t* applicationSurface;
    int32_t* fontTexturePageSize;
};
struct VariableGameHost {
    VariableGameState state;
    void (*performEventAll)(int32_t type, int32_t subtype);  // nothing while a room change waits
    // Type, number, object index and action number of the event being performed.
    void (*currentEvent)(int32_t* type, int32_t* number, int32_t* objectIndex, int32_t* action);
    int32_t (*fps)();
    double (*fpsReal)();
    int64_t (*deltaTime)();
    int32_t (*asyncLoad)();
    int32_t (*eventData)();
    bool (*newerFormat)();
    bool (*debugDisabled)();
    int32_t (*gameId)();
    double (*clockFPS)();              // FrameTimer_GetFPS of the game clock
    void (*clockSetRate)(double rate);  // FrameTimer_SetRate
    // The calendar record of now in the date builtins' mode, null when it has none (Date_Now).
    const std::tm* (*dateNow)();
    const char* (*displayName)();
    const char* (*projectName)();
    const char* (*savePrefix)();
    const char* (*executablePath)();
    int32_t (*currentRoomIndex)();
    bool (*roomExists)(int32_t index);
    int32_t (*roomFirst)();  // -1 with an empty room order
    int32_t (*roomLast)();
    bool (*argumentRelative)();  // the relative flag around object events
};
extern VariableGameHost g_VariableGameHost;
void VariableGameHost_SetDefaults();  // also resets the default storage to its game-start values

// ---- the current room ----
// Fields of the room and of its slots, by storage type: the host hands out the field's address
// (null without a room); the machine converts and stores.
enum RoomVariableField : int32_t {
    // room (slot ignored)
    ROOMF_WIDTH,           // int32
    ROOMF_HEIGHT,          // int32
    ROOMF_SPEED,           // int32
    ROOMF_PERSISTENT,      // bool
    ROOMF_COLOUR,          // uint32
    ROOMF_SHOW_COLOUR,     // bool
    ROOMF_VIEWS_ENABLED,   // bool
    // background slot
    ROOMF_BG_VISIBLE,      // bool
    ROOMF_BG_FOREGROUND,   // bool
    ROOMF_BG_INDEX,        // int32
    ROOMF_BG_X,            // float
    ROOMF_BG_Y,            // float
    ROOMF_BG_HTILED,       // bool
    ROOMF_BG_VTILED,       // bool
    ROOMF_BG_XSCALE,       // float
    ROOMF_BG_YSCALE,       // float
    ROOMF_BG_HSPEED,       // float
    ROOMF_BG_VSPEED,       // float
    ROOMF_BG_BLEND,        // int32
    ROOMF_BG_ALPHA,        // float
    // view slot
    ROOMF_VIEW_VISIBLE,    // bool
    ROOMF_VIEW_X,          // float
    ROOMF_VIEW_Y,          // float
    ROOMF_VIEW_W,          // float
    ROOMF_VIEW_H,          // float
    ROOMF_VIEW_PORT_X,     // int32
    ROOMF_VIEW_PORT_Y,     // int32
    ROOMF_VIEW_PORT_W,     // int32
    ROOMF_VIEW_PORT_H,     // int32
    ROOMF_VIEW_ANGLE,      // float
    ROOMF_VIEW_HBORDER,    // int32
    ROOMF_VIEW_VBORDER,    // int32
    ROOMF_VIEW_HSPEED,     // int32
    ROOMF_VIEW_VSPEED,     // int32
    ROOMF_VIEW_OBJECT,     // int32
    ROOMF_VIEW_SURFACE,    // int32
    ROOMF_VIEW_CAMERA,     // int32
    ROOMF_COUNT
};
struct VariableRoomHost {
    bool (*hasRoom)();  // a current room exists
    // The field's address in the current room (slot 0..7 for slot fields), or null without one.
    void* (*field)(int32_t field, int32_t slot);
    // The caption text (null when it has none) and its replacement (null removes it); the room
    // keeps its own copy. Both need a room: without one the read is null and the write ignored.
    const char* (*caption)();
    void (*setCaption)(const char* text);
    // Head of the active-instance list (linked through m_pNextActive) and its count; the count
    // is -1 without a room.
    CInstance* (*activeHead)();
    int32_t (*activeCount)();
    // Size of a background resource; false when it does not exist.
    bool (*backgroundSize)(int32_t index, int32_t* width, int32_t* height);
    void (*invalidateViewBounds)();  // GR_InvalidateViewBounds
    int32_t (*currentView)();        // the view being drawn
};
extern VariableRoomHost g_VariableRoomHost;
void VariableRoomHost_SetDefaults();

// ---- input, window and display ----
struct VariableInputHost {
    double (*mouseX)();  // Window_ViewsMouseGetX (device 0)
    double (*mouseY)();
    int32_t (*mouseButton)();
    void (*setMouseButton)(int32_t value);  // IO_SetMouseButton: only 1..5 stored
    int32_t (*mouseLastButton)();
    void (*setMouseLastButton)(int32_t value);
    int32_t (*key)();
    void (*setKey)(int32_t value);  // IO_SetKey: only 0..255 stored
    int32_t (*lastKey)();
    void (*setLastKey)(int32_t value);
    uint32_t (*lastChar)();
    void (*setLastChar)(uint32_t value);
    // The typed text as UTF-8 (host-owned until the next call) and its replacement (at most
    // 1024 characters kept).
    const char* (*keyboardString)();
    void (*setKeyboardString)(const char* utf8);
    int32_t (*displayAA)();  // the multisample mask
    void (*backBufferSize)(int32_t* width, int32_t* height);
};
extern VariableInputHost g_VariableInputHost;
void VariableInputHost_SetDefaults();
inline constexpr int32_t kKeyboardStringLimit = 1024;

// Every host back to its defaults.
void VariableHosts_SetDefaults();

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
