// CInstance: an instance of an object in a room, the collected object of kind 1. This module gives
// it its collected-object side (table slot, shared "[[Instance]]" prototype, marking of its one
// engine-held object, the release halves); the game loop gives it its behaviour through the fields
// below, which the builtin variables read and write. Flags word: "live" = bits 0x1 and 0x2 clear.
#pragma once

#include <cstdint>

#include "runtime/InstanceList.h"
#include "runtime/Object.h"

class CObject;
class CPhysicsObject;

// The path and timeline record of an instance, made on the first write of any of its fields.
struct PathTimelineState {
    int32_t pathIndex = -1;
    float pathPosition = 0.0f;          // 0 start .. 1 end; writes clamp
    float pathPositionPrevious = 0.0f;  // writes clamp
    float pathSpeed = 0.0f;
    float pathScale = 0.0f;
    float pathOrientation = 0.0f;
    int32_t pathEndAction = 0;  // 0 stop, 1 restart, 2 continue, 3 reverse
    float pathXOrigin = 0.0f, pathYOrigin = 0.0f;
    int32_t timelineIndex = -1;
    float timelinePrevPosition = 0.0f;
    float timelinePosition = 0.0f;
    float timelineSpeed = 1.0f;
};
struct CSkeletonInstance;
class CSequenceInstance;
struct RoomInstanceList;

// An instance's links in its room's active or inactive list and the depth the list filed it
// under. The room owns their meaning; they live in the instance so a list walk is a pointer chase.
struct RoomLinks {
    CInstance* next = nullptr;
    CInstance* prev = nullptr;
    float sortedDepth = 0.0f;
    const RoomInstanceList* owner = nullptr;  // the list holding the instance (null: none)
};

enum InstanceFlags : uint32_t {
    INSTFLAG_DESTROYED = 0x1,
    INSTFLAG_DEACTIVATED = 0x2,
    INSTFLAG_BBOX_DIRTY = 0x8,
    INSTFLAG_VISIBLE = 0x10,
    INSTFLAG_SOLID = 0x20,
    INSTFLAG_PERSISTENT = 0x40,
    INSTFLAG_ON_LAYER = 0x400,
    INSTFLAG_TIMELINE_RUNNING = 0x800,
    INSTFLAG_TIMELINE_LOOPS = 0x1000,
    INSTFLAG_IDENTITY_TRANSFORM = 0x4000,
    INSTFLAG_IN_COLLISION_INDEX = 0x8000,
    INSTFLAG_CREATED_BY_SEQUENCE = 0x20000,
};

// Number of instance variables (the "VARI" instance slot count); new instances take it as their
// slot count. Set by the variable pass of the loader.
extern int32_t g_InstanceVariableCount;
// The run-wide event pass counter: each event pass of the game loop takes its value and raises it
// by one. Every instance is stamped with it when made, whatever makes it, so a pass skips the
// instances made while it runs.
extern uint64_t g_EventPassCounter;

class CInstance : public KQObjectBase {
public:
    // The object index is set before the object side is finished (the game's set-up may read it).
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool objectSetupFlag);
    ~CInstance() override;

    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;
    void PreFree() override;

    bool IsLive() const { return (m_instFlags & (INSTFLAG_DESTROYED | INSTFLAG_DEACTIVATED)) == 0; }

    // Behaviour (defined by the game loop): position, coupled motion values, image state,
    // alarms, paths and timelines. Changes that can move the bounding box mark it dirty.
    void SetPosition(float x, float y);
    void SetDirection(float degrees);
    void SetSpeed(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetImageAngle(float value);
    void SetMaskIndex(int32_t sprite);
    void SetSpriteIndex(int32_t sprite);
    void SetAlarm(int32_t index, int32_t value);
    int32_t GetAlarm(int32_t index) const;
    int32_t GetDepth() const;
    float GetImageIndex();
    float GetImageNumber();
    CSkeletonInstance* GetSkeleton();
    void AddMotion(float direction, float speed);
    void ApplyFrictionAndGravity();
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    bool FollowPath();
    void SetPathIndex(int32_t value);
    void SetPathSpeed(float value);
    void SetPathScale(float value);
    void SetPathOrientation(float value);
    void SetPathEndAction(int32_t value);
    void SetPathXOrigin(float value);
    void SetPathYOrigin(float value);
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetTimelineIndex(int32_t value);
    void SetTimelinePosition(float value);
    void SetTimelinePrevPosition(float value);
    void SetTimelineSpeed(float value);
    void UpdateSpeedDirection();
    void UpdateHVSpeed();
    // One step of image animation (other event 7 at the animation's end).
    void AdvanceImage();
    void SetSequenceFrame(float frame, bool jump);
    // The bounding-box-dirty flag, and the spatial index told.
    void MarkDirty();
    PathTimelineState* PathTimeline();  // made when missing

    // Engine fields (behaviour: the game loop).
    uint32_t m_instFlags = INSTFLAG_VISIBLE | INSTFLAG_IDENTITY_TRANSFORM;
    int32_t m_id = 0;
    int32_t m_objectIndex = -1;
    CObject* m_pObject = nullptr;
    int32_t m_spriteIndex = -1;
    float m_sequenceFrame = 0.0f;  // frame offset into the sprite's embedded sequence
    float m_imageIndex = 0.0f;
    float m_imageSpeed = 1.0f;
    float m_imageXScale = 1.0f;
    float m_imageYScale = 1.0f;
    float m_imageAngle = 0.0f;
    float m_imageAlpha = 1.0f;
    uint32_t m_imageBlend = 0xFFFFFF;
    float m_x = 0.0f, m_y = 0.0f;
    float m_xStart = 0.0f, m_yStart = 0.0f;
    float m_xPrevious = 0.0f, m_yPrevious = 0.0f;
    float m_direction = 0.0f;
    float m_speed = 0.0f;
    float m_friction = 0.0f;
    float m_gravityDirection = 270.0f;
    float m_gravity = 0.0f;
    float m_hspeed = 0.0f;
    float m_vspeed = 0.0f;
    int32_t m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;
    int32_t m_alarms[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    PathTimelineState* m_pPathTimeline = nullptr;  // created on first use
    int32_t m_layerId = -1;
    int32_t m_maskIndex = -1;
    CInstance* m_pNextActive = nullptr;
    RoomLinks m_roomLinks;
    // The instance's places in the objects' instance lists (Object_AddInstance,
    // Object_RemoveInstance). Freeing the instance takes it out of any still holding it.
    InstanceListPlaces m_listPlaces;
    uint64_t m_creationStep = 0;  // g_EventPassCounter when made
    // Mouse over the instance: bits 0-1 now (1 over, 2 not), bits 2-3 the change from before.
    uint16_t m_mouseOverState = 2;
    float m_depth = 0.0f;
    float m_cachedFrameCount = -1.0f;
    CSkeletonInstance* m_pSkeleton = nullptr;
    CPhysicsObject* m_pPhysicsObject = nullptr;
    // The sequence instance the instance is in (sequence_instance), or null; kept alive by it.
    KQObjectBase* m_pSequenceInstance = nullptr;
    // The one engine-held object the instance keeps alive (marked with it).
    KQObjectBase* m_pEngineHeld = nullptr;

private:
    void ReleaseEngineResources();
};

// The one checked way from an object to the instance it is. A builtin's self and other (and the
// machine's self and other) travel as CInstance* or KQObjectBase* but may be any object: a struct's
// constructor or method, and the body of a with-block over a struct, run with the struct as self.
// Anything that uses them as instances asks here first: the instance, or null for a struct, any
// other object and null. No member of CInstance may be read through a pointer this has not passed.
inline CInstance* Instance_Of(KQObjectBase* obj) {
    return obj && obj->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(obj) : nullptr;
}
inline CInstance* Instance_Of(CInstance* maybe) { return Instance_Of(reinterpret_cast<KQObjectBase*>(maybe)); }

// The shared prototype of instances ("[[Instance]]"), made on first use.
KQObjectBase* Instance_SharedPrototype();
// Forgets it when the globals are released: the next game of the process makes its own.
void Instance_ForgetSharedPrototype();
