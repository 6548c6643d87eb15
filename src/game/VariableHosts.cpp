// The instance builtin variables' host over the real game: instance setters go through the
// CInstance methods (so the bounding box and the spatial index follow every scripted move), depth
// changes onto the frame's deferred depth list; and the machine's error, instance-lookup and
// with-block hosts. The room, physics, input and game-state variables read their state directly
// (builtins/Variable_*.cpp). Main thread only.
#include "motion/Particle_Main.h"
#include "motion/Physics.h"
#include "room/Room_Physics.h"
#include "gfx/Font.h"
#include "game/VariableHosts.h"
#include "runtime/GC.h"
#include "room/Room_Registry.h"
#include "sprites/Background.h"
#include "world/Event_Names.h"

#include <cstring>

#include "ds/DS_Locked.h"
#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "game/FrameStep.h"
#include "world/FrameTimer.h"
#include "game/CommandLine.h"
#include "game/DebugOverlay_Draw.h"
#include "game/GameMain.h"
#include "game/Options.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Host.h"
#include "world/InstanceTree.h"
#include "world/Instance_Collision.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "io/IO.h"
#include "debug/Debug.h"
#include "sprites/Sprite_Main.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "audio/Audio_Main.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "game/RunState.h"
#include "world/TimeLine.h"
#include "game/Run_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "room/Room_ParticleElements.h"
#include "world/Run_Command.h"
#include "runtime/Instance.h"
#include "vm/Script_Main.h"
#include "vm/VM_Compare.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_Hosts.h"

uint8_t g_ShowScoreSetByScript = 0;


namespace {

// ==== instance behaviour ====

void SetPosition(CInstance* inst, float x, float y) { inst->SetPosition(x, y); }
void SetHSpeed(CInstance* inst, float v) { inst->SetHSpeed(v); }
void SetVSpeed(CInstance* inst, float v) { inst->SetVSpeed(v); }
void SetDirection(CInstance* inst, float v) { inst->SetDirection(v); }
void SetSpeed(CInstance* inst, float v) { inst->SetSpeed(v); }
void SetPathPosition(CInstance* inst, float v) { inst->SetPathPosition(v); }
void SetPathPositionPrevious(CInstance* inst, float v) { inst->SetPathPositionPrevious(v); }
PathTimelineState* PathTimeline(CInstance* inst) { return inst->PathTimeline(); }
void SetImageXScale(CInstance* inst, float v) { inst->SetImageXScale(v); }
void SetImageYScale(CInstance* inst, float v) { inst->SetImageYScale(v); }
void SetImageAngle(CInstance* inst, float v) { inst->SetImageAngle(v); }
void SetMaskIndex(CInstance* inst, int32_t v) { inst->SetMaskIndex(v); }
void SetSpriteIndex(CInstance* inst, int32_t v) { inst->SetSpriteIndex(v); }
float GetImageIndex(CInstance* inst) { return inst->GetImageIndex(); }
float GetImageNumber(CInstance* inst) { return inst->GetImageNumber(); }
void SetAlarm(CInstance* inst, int32_t index, int32_t value) { inst->SetAlarm(index, value); }
int32_t GetAlarm(CInstance* inst, int32_t index) { return inst->GetAlarm(index); }
void ComputeBoundingBox(CInstance* inst) {
    if (inst->m_instFlags & INSTFLAG_BBOX_DIRTY) Compute_BoundingBox(inst, true);
}
bool CollisionKeepsAll() { return g_InstanceTreeEveryInstance; }

// Clearing solid keeps the index entry of an object that collision events or queries still need:
// its own flags (collision events, inherited ones included once the pairs are made, or a query
// mark), else an ancestor's collision events.
bool ObjectHasCollisions(int32_t objectIndex) {
    const CObject* object = Object_Get(objectIndex);
    if (!object) return false;
    if (object->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_QUERY_MARK)) return true;
    const int32_t limit = Object_Count();
    int32_t index = object->m_parentIndex;
    for (int32_t steps = 0; steps < limit && index >= 0; ++steps) {
        const CObject* parent = Object_Get(index);
        if (!parent) return false;
        if (parent->m_flags & OBJFLAG_COLLISION_EVENTS) return true;
        index = parent->m_parentIndex;
    }
    return false;
}

void QueueDepthChange(CInstance* inst) {
    for (int32_t i = 0; i < g_DepthChangeList.count; ++i)
        if (g_DepthChangeList.items[i] == inst) return;
    g_DepthChangeList.Add(inst);
}

bool SpriteSize(int32_t sprite, int32_t* width, int32_t* height, int32_t* xOrigin, int32_t* yOrigin) {
    const CSprite* s = Sprite_Get(sprite);
    if (!s) return false;
    *width = s->width;
    *height = s->height;
    *xOrigin = s->xOrigin;
    *yOrigin = s->yOrigin;
    return true;
}

// A layer made on the fly for a depth is the room's business, not a layer a script placed it on.
int32_t LayerOf(CInstance* inst) {
    const CLayer* layer = Layer_FindById(g_CurrentRoom, inst->m_layerId);
    return layer && !layer->m_dynamic ? layer->m_id : -1;
}

void SetLayer(CInstance* inst, int32_t layerId) {
    CRoom* room = g_CurrentRoom;
    if (room) Layer_RemoveInstance(room, inst);
    inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER);
    inst->m_layerId = layerId;
    if (CLayer* layer = room ? Layer_FindById(room, layerId) : nullptr) Layer_AddInstanceToLayer(room, layer, inst);
}

// ==== instance lookup for variable access ====

bool HasRoom() { return g_CurrentRoom != nullptr; }

// List 0 holds the instances leaving their object's lists (object change), 1 those whose
// activation changes at the end of the stage.
const DeferredList<CInstance*>& PendingList(int32_t list) {
    return list == 0 ? g_ObjectChangeList : g_PendingActivation;
}
int32_t PendingCount(int32_t list) { return list == 0 || list == 1 ? PendingList(list).count : 0; }
CInstance* PendingAt(int32_t list, int32_t index) {
    if (list != 0 && list != 1) return nullptr;
    const DeferredList<CInstance*>& l = PendingList(list);
    return index >= 0 && index < l.count ? l.items[index] : nullptr;
}
bool ObjectIsOrDescends(int32_t objectIndex, int32_t ancestorIndex) {
    return objectIndex == ancestorIndex || Object_IsDescendantOf(Object_Get(objectIndex), ancestorIndex);
}

}  // namespace

void VariableHosts_Install() {
    VariableBehaviourHost_SetDefaults();  // sequenceInstance: the default reads the instance's own link
    Physics_InstallServices();
    Room_InstallPhysicsHost();

    // Error reports name the event, object and room they happened in, and a shown error ends the
    // game through the room-change request.
    VMErrorHost& e = g_ErrorHost;
    e.eventName = EventName;
    e.objectName = Object_GetName;
    e.objectExists = Object_Exists;
    e.roomName = Room_GetName;
    e.timelineName = TimeLine_GetName;
    e.setRoomChangeRequest = [](int32_t request) { g_RoomChangeRequest = request; };
    e.processMessages = [] { ProcessMessages(); };
    e.clearInput = IO_Clear;
    e.postQuit = PostQuitToMainWindow;
    e.globalObject = [] { return g_pGlobalObject; };

    // The game's global initialisation code stops at a requested game end.
    g_ScriptPrepareHost.roomChangeRequest = [] { return g_RoomChangeRequest; };

    VariableBehaviourHost& b = g_VariableBehaviourHost;
    b.setPosition = SetPosition;
    b.setHSpeed = SetHSpeed;
    b.setVSpeed = SetVSpeed;
    b.setDirection = SetDirection;
    b.setSpeed = SetSpeed;
    b.setPathPosition = SetPathPosition;
    b.setPathPositionPrevious = SetPathPositionPrevious;
    b.pathTimeline = PathTimeline;
    b.setImageXScale = SetImageXScale;
    b.setImageYScale = SetImageYScale;
    b.setImageAngle = SetImageAngle;
    b.setMaskIndex = SetMaskIndex;
    b.setSpriteIndex = SetSpriteIndex;
    b.getImageIndex = GetImageIndex;
    b.getImageNumber = GetImageNumber;
    b.setAlarm = SetAlarm;
    b.getAlarm = GetAlarm;
    b.computeBoundingBox = ComputeBoundingBox;
    b.collisionMarkDirty = InstanceTree_MarkDirty;
    b.collisionRemove = InstanceTree_Remove;
    b.collisionKeepsAll = CollisionKeepsAll;
    b.objectHasCollisions = ObjectHasCollisions;
    b.queueDepthChange = QueueDepthChange;
    b.spriteSize = SpriteSize;
    b.layerOf = LayerOf;
    b.setLayer = SetLayer;

    g_ShowScoreSetByScript = 0;
    g_VariableInstanceHost = {HasRoom, Instance_FindById, PendingCount, PendingAt, ObjectIsOrDescends};
    Event_InstallWithHost();
}

namespace {
// What graphics calls above it: the game loop's queued-object freeing and display-reset
// countdown, the header's format, and the profiler's scopes.
int64_t HostFreeQueuedObjects(int64_t budget) { return FreeQueuedObjects(budget); }
bool HostDisplayResetPending() { return g_DisplayChangeCountdown == 1; }
bool HostNewerFormat() { return g_GameHeader.newerFormat; }
void HostProfilerPush(int32_t kind, int32_t id) { Profiler_Push(kind, id); }
void HostProfilerPop() { Profiler_Pop(); }
// The overlay's hooks are installed with its drawer (DebugOverlay_Draw.cpp).
const bool s_gfxHostInstalled = [] {
    g_GfxHost.freeQueuedObjects = HostFreeQueuedObjects;
    g_GfxHost.displayResetPending = HostDisplayResetPending;
    g_GfxHost.newerFormat = HostNewerFormat;
    g_GfxHost.profilerPush = HostProfilerPush;
    g_GfxHost.profilerPop = HostProfilerPop;
    Room_InstallParticleHost();
    Particle_Host().measuredFPS = [] { return g_Pacing.fps; };
    DebugOverlay_InstallDrawer();
    return true;
}();
}  // namespace

namespace {
// Tells the sound system the run's switches.
struct AudioHostInstaller {
    AudioHostInstaller() {
        Audio_Host().noAudio = [] { return CommandLine().noAudio; };
        Audio_Host().optionsEnable = [] { return g_Options.Flag(kOptionAudioGroups); };
    }
} s_audioHostInstaller;
}  // namespace
