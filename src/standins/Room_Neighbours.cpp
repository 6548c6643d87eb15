#include "room/Room_Neighbours.h"

#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/Instance.h"
#include "sequence/Sequence.h"

namespace {

// Sequence elements play through the stand-in sequence manager: an instance is made only for a
// sequence in its table.
int32_t NewLayerSequenceInstance(int32_t sequenceIndex, float headPosition, float speedScale) {
    if (!SequenceManager::GetSequence(sequenceIndex)) return -1;
    CSequenceInstance* inst = SequenceManager::NewInstance();
    if (!inst) return -1;
    inst->m_sequenceIndex = sequenceIndex;
    inst->m_headPosition = headPosition;
    inst->m_lastHeadPosition = headPosition;
    inst->m_speedScale = speedScale;
    SequenceManager::CallSequenceEvent(inst, kSequenceEventCreate, 0);
    return inst->m_id;
}

void DestroyLayerSequenceInstance(int32_t sequenceInstanceId) {
    CSequenceInstance* inst = SequenceManager::GetInstance(sequenceInstanceId);
    if (!inst) return;
    SequenceManager::CallSequenceEvent(inst, kSequenceEventCleanUp, 0);
    SequenceManager::DestroyInstance(inst);
}

}  // namespace

LayerSequenceHost g_LayerSequenceHost = {NewLayerSequenceInstance, DestroyLayerSequenceInstance};

bool LayerEffect_IsInstance(const RValue*) { return false; }
void LayerEffect_CallMethod(const RValue*, const char*, int32_t) {}

// ---- physics world ----
CPhysicsFixture::~CPhysicsFixture() { MemFree(points); }

void CPhysicsFixture::AddPoint(float x, float y) {
    auto* grown = MemReallocTyped(points, size_t(pointCount + 1) * 2);
    if (!grown) return;
    points = grown;
    points[pointCount * 2] = x;
    points[pointCount * 2 + 1] = y;
    ++pointCount;
}

void PhysicsFixture_Delete(CPhysicsFixture* fixture) { delete fixture; }

CPhysicsWorld::~CPhysicsWorld() {
    for (int32_t i = 0; i < m_bodyCount; ++i) MemFree(m_bodies[i].fixture.points);
    MemFree(m_bodies);
}

void CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, int32_t) {
    if (!fixture || !instance) return;
    DestroyBody(instance);
    auto* grown = MemReallocTyped(m_bodies, size_t(m_bodyCount + 1));
    if (!grown) return;
    m_bodies = grown;
    Body& b = m_bodies[m_bodyCount++];
    b.instance = instance;
    b.fixture = CPhysicsFixture();
    b.fixture.shape = fixture->shape;
    b.fixture.radius = fixture->radius;
    for (int32_t i = 0; i < fixture->pointCount; ++i) b.fixture.AddPoint(fixture->points[i * 2], fixture->points[i * 2 + 1]);
    b.fixture.density = fixture->density;
    b.fixture.kinematic = fixture->kinematic;
    b.offsetX = offsetX;
    b.offsetY = offsetY;
}

void CPhysicsWorld::DestroyBody(const CInstance* instance) {
    for (int32_t i = 0; i < m_bodyCount; ++i) {
        if (m_bodies[i].instance != instance) continue;
        MemFree(m_bodies[i].fixture.points);
        m_bodies[i] = m_bodies[--m_bodyCount];
        m_bodies[m_bodyCount].fixture.points = nullptr;
        return;
    }
}

const CPhysicsWorld::Body* CPhysicsWorld::BodyOf(const CInstance* instance) const {
    for (int32_t i = 0; i < m_bodyCount; ++i)
        if (m_bodies[i].instance == instance) return &m_bodies[i];
    return nullptr;
}

CPhysicsWorld* CPhysicsWorld::CreateFromRoom(const CPhysicsWorld* world) {
    if (!world) return nullptr;
    auto* copy = new CPhysicsWorld(world->m_pixelsPerMetre, world->m_updateSpeed);
    copy->SetGravity(world->m_gravityX, world->m_gravityY);
    return copy;
}

// ---- layer and sequence builders ----
void SequenceManager_AddRoomSequences(CRoom*, const DataReader&, uint32_t) {}

void Sprite_QueueSequenceMessages(const void*, int32_t, float, float, float, float, float) {}
