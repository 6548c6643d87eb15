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
// Calls the method ("layer_begin" / "layer_end") of the effect host of a layer's effect value
// with the layer id (an int32) as its one argument; nothing without an effect host.
void LayerEffect_CallMethod(const RValue* value, const char* method, int32_t layerId);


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

// ---- layer and sequence builders of the ROOM record ----
void SequenceManager_AddRoomSequences(CRoom* room, const DataReader& chunk, uint32_t sequenceListOffset);

// Queues the message keyframes a sprite element's embedded sequence crossed (none yet).
void Sprite_QueueSequenceMessages(const void* sequence, int32_t elementId, float rate, float speed, float direction,
                                  float previousHead, float head);
