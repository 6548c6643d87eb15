// An instance's physics object: its body, the script fixtures added to it under per-instance ids,
// and what the world step keeps of it. Releasing one destroys the body in the world that holds
// it (not the current room's: a persistent room's instance may be freed elsewhere). Also the
// readers through which the phy_ variables see bodies, the world and the contact of a collision
// event.
#include "motion/Physics_Internal.h"
#include "runtime/Instance.h"
#include "runtime/RuntimeServices.h"
#include "vm/Variable_Hosts.h"

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t category)
    : m_body(body), m_offsetX(offsetX), m_offsetY(offsetY), m_category(category), m_world(world) {
    const b2Vec2& p = body->GetPosition();
    m_previousX = p.x;
    m_previousY = p.y;
    m_fixtures.reserve(16);
}

CPhysicsObject::~CPhysicsObject() {
    for (auto& [id, fixture] : m_fixtures) delete fixture;
    m_fixtures.clear();
}

int32_t CPhysicsObject::AddFixture(PhysicsBodyFixture* fixture) {
    const int32_t id = m_nextFixtureId++;
    fixture->id = id;
    fixture->owner = this;
    bool belongs = !fixture->parts.empty();
    for (b2Fixture* part : fixture->parts) belongs = belongs && part->GetBody() == m_body;
    if (belongs) m_fixtures[id] = fixture;
    else delete fixture;
    return id;
}

void CPhysicsObject::SetPosition(float x, float y) {
    if (!m_body) return;
    m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
    m_body->SetAwake(true);
}

void PhysicsObject_Free(CPhysicsObject* object) {
    if (!object) return;
    if (object->m_world) object->m_world->DestroyBody(object);
    delete object;
}

void Physics_ReleaseInstanceBody(CInstance* instance) {
    if (!instance || !instance->m_pPhysicsObject) return;
    CPhysicsObject* object = instance->m_pPhysicsObject;
    instance->m_pPhysicsObject = nullptr;
    PhysicsObject_Free(object);
}

// ---- the phy_ variables' readers ----

namespace {

bool ReadBody(CInstance* inst, PhysicsBodyReading* out) {
    const CPhysicsObject* po = inst ? inst->m_pPhysicsObject : nullptr;
    if (!po || !po->m_body) return false;
    const b2Body* b = po->m_body;
    out->angle = b->GetAngle();
    out->x = b->GetPosition().x;
    out->y = b->GetPosition().y;
    out->xPrevious = po->m_previousX;
    out->yPrevious = po->m_previousY;
    out->vx = b->GetLinearVelocity().x;
    out->vy = b->GetLinearVelocity().y;
    out->angularVelocity = b->GetAngularVelocity();
    out->angularDamping = b->GetAngularDamping();
    out->linearDamping = b->GetLinearDamping();
    out->mass = b->GetMass();
    b2MassData mass;
    b->GetMassData(&mass);
    // GetMassData gives the inertia about the origin; the reading keeps it about the centre.
    out->inertiaAboutCentre = mass.I - mass.mass * b2Dot(mass.center, mass.center);
    out->localCentreX = b->GetLocalCenter().x;
    out->localCentreY = b->GetLocalCenter().y;
    out->worldCentreX = b->GetWorldCenter().x;
    out->worldCentreY = b->GetWorldCenter().y;
    out->bullet = b->IsBullet();
    out->fixedRotation = b->IsFixedRotation();
    out->active = b->IsEnabled();
    out->awake = b->IsAwake();
    out->type = b->GetType() == b2_dynamicBody ? 2 : b->GetType() == b2_kinematicBody ? 1 : 0;
    return true;
}

bool WorldScale(float* metresPerPixel) {
    const CPhysicsWorld* world = Physics_Host().currentWorld();
    if (!world) return false;
    *metresPerPixel = world->m_scale;
    return true;
}

int32_t CollisionPointCount(CInstance* inst) {
    const CPhysicsWorld* world = Physics_Host().currentWorld();
    return world ? world->GetCollisionPointCount(inst) : 0;
}

// The variables ask only after the count said the contact is the reader's; points in metres.
template <bool Normal>
void CollisionPoint(int32_t index, float* x, float* y) {
    *x = *y = 0.0f;
    const CPhysicsWorld* world = Physics_Host().currentWorld();
    if (world) ContactEntry_Point(world->m_currentContact, index, Normal, x, y);
}

}  // namespace

void Physics_InstallServices() {
    g_RuntimeServices.freePhysicsObject = PhysicsObject_Free;
    VariablePhysicsHost& v = g_VariablePhysicsHost;
    v.readBody = ReadBody;
    v.worldScale = WorldScale;
    v.collisionPointCount = CollisionPointCount;
    v.collisionPoint = CollisionPoint<false>;
    v.collisionNormal = CollisionPoint<true>;
}
