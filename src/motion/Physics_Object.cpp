// An instance's physics object: its body, the script fixtures added to it under per-instance ids,
// and what the world step keeps of it; the operations scripts reach (forces, velocities, mass,
// fixture materials, removing a fixture) and the overlap test. Releasing one destroys the body in
// the world that holds it (not the current room's: a persistent room's instance may be freed
// elsewhere).
#include <cmath>

#include "motion/Physics_Internal.h"
#include "runtime/Instance.h"
#include "runtime/RuntimeServices.h"

namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t category)
    : m_body(body), m_offsetX(offsetX), m_offsetY(offsetY), m_category(category), m_world(world) {
    // The previous position starts at the body's present one, so the object begins with no
    // apparent movement. The body must not be null.
    const b2Vec2& p = body->GetPosition();
    m_previousX = p.x;
    m_previousY = p.y;
    m_fixtures.reserve(16);
}

CPhysicsObject::~CPhysicsObject() {
    // Frees the script-side fixture records only. The Box2D fixtures belong to the body, which
    // PhysicsObject_Free has the world destroy before it deletes the object.
    for (auto& [id, fixture] : m_fixtures) delete fixture;
    m_fixtures.clear();
}

// Takes ownership of the fixture. One with no parts, or with a part on another body, is deleted at
// once, yet its id is still used up and returned; looking that id up finds nothing. Callers should
// go on with the id, not the pointer.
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

PhysicsBodyFixture* CPhysicsObject::Fixture(int32_t id) const {
    const auto found = m_fixtures.find(id);
    return found == m_fixtures.end() ? nullptr : found->second;
}

bool CPhysicsObject::RemoveFixture(int32_t id) {
    PhysicsBodyFixture* fixture = Fixture(id);
    if (!fixture || !m_body) return false;
    // Box2D recomputes the mass of what remains.
    if (m_body->GetType() == b2_dynamicBody &&
        !physics_check::InertiaWith(m_body, fixture, 0.0f, m_body->IsFixedRotation()))
        return false;
    if (m_world) m_world->ClearContactFixture(fixture);
    // Destroying a part can make Box2D report the end of its contacts, so the fixture record stays
    // alive until all parts are gone.
    for (b2Fixture* part : fixture->parts) m_body->DestroyFixture(part);
    m_fixtures.erase(id);
    delete fixture;
    return true;
}

float CPhysicsObject::GetFixtureDensity(int32_t id) const {
    const PhysicsBodyFixture* f = Fixture(id);
    // The first part speaks for all, since the setters give every part the same value. An unknown
    // id or a fixture without parts reads as 0.
    return f && !f->parts.empty() ? f->parts.front()->GetDensity() : 0.0f;
}

float CPhysicsObject::GetFixtureFriction(int32_t id) const {
    const PhysicsBodyFixture* f = Fixture(id);
    return f && !f->parts.empty() ? f->parts.front()->GetFriction() : 0.0f;
}

float CPhysicsObject::GetFixtureRestitution(int32_t id) const {
    const PhysicsBodyFixture* f = Fixture(id);
    return f && !f->parts.empty() ? f->parts.front()->GetRestitution() : 0.0f;
}

void CPhysicsObject::SetFixtureDensity(int32_t id, float value) {
    PhysicsBodyFixture* f = Fixture(id);
    if (!f || !m_body) return;
    if (!(std::isfinite(value) && value >= 0.0f)) {
        Physics_ReportFailedCheck(L"b2IsValid(density) && density >= 0.0f");
        return;
    }
    if (m_body->GetType() == b2_dynamicBody &&
        !physics_check::InertiaWith(m_body, f, value, m_body->IsFixedRotation()))
        return;
    for (b2Fixture* part : f->parts) part->SetDensity(value);
    // SetDensity alone does not change the body's mass, so it is recomputed once after the last
    // part. This also replaces any mass given through SetMassProperties.
    m_body->ResetMassData();
}

void CPhysicsObject::SetFixtureFriction(int32_t id, float value) {
    PhysicsBodyFixture* f = Fixture(id);
    if (!f || !physics_check::Finite(value, L"b2IsValid(friction)")) return;
    // Box2D mixes friction when a contact begins, so contacts that already exist keep their old
    // value.
    for (b2Fixture* part : f->parts) part->SetFriction(value);
}

void CPhysicsObject::SetFixtureRestitution(int32_t id, float value) {
    PhysicsBodyFixture* f = Fixture(id);
    if (!f || !physics_check::Finite(value, L"b2IsValid(restitution)")) return;
    for (b2Fixture* part : f->parts) part->SetRestitution(value);
}

// ---- forces ----

b2Body* CPhysicsObject::Dynamic() const { return m_body && m_body->GetType() == b2_dynamicBody ? m_body : nullptr; }

// The point is in world coordinates, and off the centre of mass the force also turns the body: (0,
// 10) applied 2 metres to the right of it gives a torque of 20. Values are checked first, so bad
// ones are reported even for a body that is not dynamic.
void CPhysicsObject::ApplyForce(float x, float y, float fx, float fy) {
    const float v[] = {x, y, fx, fy};
    if (!physics_check::Finite(v, 4, L"force.IsValid() && point.IsValid()")) return;
    if (b2Body* b = Dynamic()) b->ApplyForce(b2Vec2(fx, fy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyImpulse(float x, float y, float ix, float iy) {
    const float v[] = {x, y, ix, iy};
    if (!physics_check::Finite(v, 4, L"impulse.IsValid() && point.IsValid()")) return;
    if (b2Body* b = Dynamic()) b->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(x, y), true);
}

void CPhysicsObject::ApplyLocalForce(float lx, float ly, float fx, float fy) {
    const float v[] = {lx, ly, fx, fy};
    if (!physics_check::Finite(v, 4, L"force.IsValid() && point.IsValid()")) return;
    // The force is only rotated into world space, while the point is rotated and moved. On a body
    // turned by 90 degrees, a local force of (1, 0) pushes along (0, 1).
    if (b2Body* b = Dynamic()) b->ApplyForce(b->GetWorldVector(b2Vec2(fx, fy)), b->GetWorldPoint(b2Vec2(lx, ly)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float lx, float ly, float ix, float iy) {
    const float v[] = {lx, ly, ix, iy};
    if (!physics_check::Finite(v, 4, L"impulse.IsValid() && point.IsValid()")) return;
    if (b2Body* b = Dynamic())
        b->ApplyLinearImpulse(b->GetWorldVector(b2Vec2(ix, iy)), b->GetWorldPoint(b2Vec2(lx, ly)), true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (!physics_check::Finite(impulse, L"b2IsValid(impulse)")) return;
    if (b2Body* b = Dynamic()) b->ApplyAngularImpulse(impulse, true);
}

void CPhysicsObject::ApplyTorque(float torque) {
    if (!physics_check::Finite(torque, L"b2IsValid(torque)")) return;
    if (b2Body* b = Dynamic()) b->ApplyTorque(torque, true);
}

void CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia) {
    const float v[] = {mass, cx, cy, inertia};
    if (!m_body || !physics_check::Finite(v, 4, L"b2IsValid(massData->mass) && massData->center.IsValid() && b2IsValid(massData->I)"))
        return;
    if (m_body->GetType() != b2_dynamicBody) return;  // Box2D keeps the mass of other bodies
    // Box2D's own sum, in float as it does it.
    const float m = mass > 0.0f ? mass : 1.0f;
    // The inertia is given about the body's origin, and Box2D subtracts mass times the squared
    // distance to the centre. Mass 2 with its centre at (3, 0) takes off 18, so an inertia of 20
    // leaves 2 and passes, while 18 leaves 0 and is refused.
    if (inertia > 0.0f && !m_body->IsFixedRotation() && !(inertia - m * (cx * cx + cy * cy) > 0.0f)) {
        Physics_ReportFailedCheck(L"m_I > 0.0f");
        return;
    }
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    m_body->SetMassData(&data);
}

// ---- place and motion ----

void CPhysicsObject::SetPosition(float x, float y) {
    if (!m_body) return;
    const float v[] = {x, y};
    if (!physics_check::Finite(v, 2, L"position.IsValid()") || !physics_check::Lengths(v, 2)) return;
    m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
    // SetTransform does not wake a body, so one moved while asleep would otherwise hang where it
    // was put.
    m_body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
    if (!m_body) return;
    const float angle = degrees * kPi / 180.0f;
    // Checked after the conversion, so an overflow in it is caught as well.
    if (!physics_check::Finite(angle, L"b2IsValid(angle)")) return;
    m_body->SetTransform(m_body->GetPosition(), angle);
    m_body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!m_body) return;
    const float v[] = {vx, vy};
    if (!physics_check::Finite(v, 2, L"v.IsValid()")) return;
    const float s = vx * vx + vy * vy;
    // A static body ignores velocity, so it becomes kinematic, and this must happen before the
    // velocity is set. The test uses the squared speed: a speed of 1e-30 squares to 0 in float and
    // leaves the body static.
    if (s > 0.0f && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
    // Box2D wakes a moving body itself and never wakes a static one.
    m_body->SetLinearVelocity(b2Vec2(vx, vy));
    m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    if (!m_body) return;
    const float w = degreesPerSecond * kPi / 180.0f;
    if (!physics_check::Finite(w, L"b2IsValid(w)")) return;
    // Unlike a linear velocity, this does not change the body's type, so a static body stays
    // still.
    m_body->SetAngularVelocity(w);
    m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularDamping(float value) {
    if (m_body && physics_check::Finite(value, L"b2IsValid(angularDamping)")) m_body->SetAngularDamping(value);
}

void CPhysicsObject::SetLinearDamping(float value) {
    if (m_body && physics_check::Finite(value, L"b2IsValid(linearDamping)")) m_body->SetLinearDamping(value);
}

void CPhysicsObject::SetBullet(bool on) {
    if (m_body) m_body->SetBullet(on);
}

void CPhysicsObject::SetFixedRotation(bool on) {
    // Leaving early when nothing changes matters, because Box2D's setter stops the body's spin and
    // recomputes its mass.
    if (!m_body || on == m_body->IsFixedRotation()) return;
    // Letting the body turn again makes Box2D centre its inertia.
    if (!on && m_body->GetType() == b2_dynamicBody && !physics_check::InertiaWith(m_body, nullptr, 0.0f, false)) return;
    m_body->SetFixedRotation(on);
}

void CPhysicsObject::SetActive(bool on) {
    if (m_body) m_body->SetEnabled(on);
}

// ---- overlap ----

bool Physics_TestOverlap(CPhysicsWorld*, CInstance* self, CInstance* other, float x, float y, float angle) {
    const CPhysicsObject* a = self ? self->m_pPhysicsObject : nullptr;
    const CPhysicsObject* b = other ? other->m_pPhysicsObject : nullptr;
    if (!a || !b || !a->m_body || !b->m_body) return false;
    const float v[] = {x, y, angle};
    if (!physics_check::Finite(v, 3, L"xf.IsValid()") || !physics_check::Lengths(v, 2)) return false;
    // The first instance is tested as if it stood at this place and angle, in metres and radians,
    // without moving its body. The other is taken where it is.
    const b2Transform at(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& bt = b->m_body->GetTransform();
    for (const b2Fixture* fa = a->m_body->GetFixtureList(); fa; fa = fa->GetNext())
        for (const b2Fixture* fb = b->m_body->GetFixtureList(); fb; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, at, bt)) return true;
    return false;
}

void PhysicsObject_Free(CPhysicsObject* object) {
    if (!object) return;
    // The world needs the object to find and destroy its body, so this comes before the delete.
    if (object->m_world) object->m_world->DestroyBody(object);
    delete object;
}

void Physics_ReleaseInstanceBody(CInstance* instance) {
    if (!instance || !instance->m_pPhysicsObject) return;
    CPhysicsObject* object = instance->m_pPhysicsObject;
    // Cleared before the body is destroyed, so anything that runs meanwhile finds no physics
    // object on the instance, and a second call does nothing.
    instance->m_pPhysicsObject = nullptr;
    PhysicsObject_Free(object);
}

// Gives the runtime's service table its way to free a physics object, so it must run before
// anything calls through that pointer.
void Physics_InstallServices() { g_RuntimeServices.freePhysicsObject = PhysicsObject_Free; }
