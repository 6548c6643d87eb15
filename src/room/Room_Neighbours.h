// What the layer system and the rooms need from subsystems that are not built yet, under the names
// those subsystems give them: the sequence instances of sequence elements, the physics world,
// cameras, tile-set timing and the layer and sequence builders of the ROOM record. Each is the
// least working code (src/standins/Room_Neighbours.cpp); when the real one lands, its entry here
// and there goes away and callers do not change. The instances' own records are in
// world/Instance_Records.h. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Hash.h"

class CCode;
class DataReader;
struct CRoom;
struct RoomView;

class CInstance;
struct CLayer;

// The sequence manager as sequence elements use it. A null member means no sequences: no
// sequence instance can be made, and releasing one does nothing.
struct LayerSequenceHost {
    // A new sequence instance with its sequence index, head position and speed scale set and its
    // create event run; its id, or -1 when none could be made.
    int32_t (*newInstance)(int32_t sequenceIndex, float headPosition, float speedScale);
    // Runs the clean-up event of the sequence instance of that id and destroys it; nothing for
    // an id without an instance.
    void (*destroyInstance)(int32_t sequenceInstanceId);
};
extern LayerSequenceHost g_LayerSequenceHost;

// Whether a layer's effect value is an effect instance of the effects subsystem (none yet).
struct RValue;
bool LayerEffect_IsInstance(const RValue* value);


// ---- physics world ----
// A fixture definition: a circle (radius) or a polygon (points), or no shape; and the object's
// physics settings.
struct CPhysicsFixture {
    enum Shape : int32_t { kNone = -1, kCircle = 0, kPolygon = 1 };
    ~CPhysicsFixture();
    void SetCircleShape(float r) {
        shape = kCircle;
        radius = r;
    }
    void SetPolygonShape() { shape = kPolygon; }
    void AddPoint(float x, float y);
    int32_t shape = kNone;
    float radius = 0.0f;
    float* points = nullptr;  // x, y pairs; owned
    int32_t pointCount = 0;
    float density = 0.0f, restitution = 0.0f, linearDamping = 0.0f, angularDamping = 0.0f, friction = 0.0f;
    int32_t collisionGroup = 0;
    bool sensor = false, awake = false, kinematic = false;
};
void PhysicsFixture_Delete(CPhysicsFixture* fixture);

class CPhysicsWorld {
public:
    ~CPhysicsWorld();
    // The stand-in world records one body per instance: the last fixture bound, with its offset.
    struct Body {
        const CInstance* instance;
        CPhysicsFixture fixture;
        float offsetX, offsetY;
    };
    void BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, int32_t flag);
    void DestroyBody(const CInstance* instance);
    const Body* BodyOf(const CInstance* instance) const;
    Body* m_bodies = nullptr;
    int32_t m_bodyCount = 0;

    CPhysicsWorld(float pixelsPerMetre, int32_t updateSpeed)
        : m_pixelsPerMetre(pixelsPerMetre), m_updateSpeed(updateSpeed) {}
    static CPhysicsWorld* CreateFromRoom(const CPhysicsWorld* world);
    void SetGravity(float x, float y) {
        m_gravityX = x;
        m_gravityY = y;
    }
    float m_pixelsPerMetre;
    int32_t m_updateSpeed;
    float m_gravityX = 0.0f, m_gravityY = 0.0f;
};

// ---- cameras ----
// The camera made for a view of a newer-format room, and a copy of a camera: its id, -1 while
// there is no camera manager. The stand-in keeps the last view it was handed.
int32_t CCameraManager_CreateFromRoomView(const RoomView* view);
int32_t CCameraManager_Duplicate(int32_t cameraId);
// The camera manager's search start set to its lookup cache (after the rooms are read).
void CCameraManager_SetSearchStartToCache();
extern int32_t g_CameraStandInViewsHanded;

// ---- layer and sequence builders of the ROOM record ----
void SequenceManager_AddRoomSequences(CRoom* room, const DataReader& chunk, uint32_t sequenceListOffset);

// ---- backgrounds and tile sets ----
struct BackgroundInfo {
    int32_t width = 0, height = 0;
    int64_t frameTime = 0;  // microseconds per tile animation frame
    int32_t framesPerTile = 1;
};
// False when no background (tile set) of that index exists.
bool Background_GetInfo(int32_t index, BackgroundInfo* out);
int32_t Background_StandInAdd(const BackgroundInfo& info);
void Background_StandInClear();
// Queues the message keyframes a sprite element's embedded sequence crossed (none yet).
void Sprite_QueueSequenceMessages(const void* sequence, int32_t elementId, float rate, float speed, float direction,
                                  float previousHead, float head);
