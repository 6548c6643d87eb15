// The physics modules' shared records over Box2D: the contact stack whose entries become collision
// events, the contact listener and filter, an instance's physics object with its fixtures, and
// the checks that keep inputs Box2D would abort on away from it. Only the physics modules (and
// their tests) include this header: it brings in Box2D.
//
// A script fixture is one PhysicsBodyFixture; a chain is one two-sided edge per segment under the
// same script fixture, so contacts, filters and ids work on the script fixture, never on a single
// Box2D fixture. Each Box2D fixture's user data points at its script fixture.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "motion/Physics.h"

// ---- an instance's fixtures and body ----
struct PhysicsBodyFixture {
    CPhysicsObject* owner;
    int32_t id;
    // The filter Box2D's own filter does not hold: 32-bit category and mask, and the group.
    uint32_t categoryBits;
    uint32_t maskBits;
    int16_t groupIndex;
    std::vector<b2Fixture*> parts;  // one, or one per segment of a chain
};

// (Box2D 2.4.1 gives user data through non-const members only.)
inline PhysicsBodyFixture* ScriptFixtureOf(const b2Fixture* fixture) {
    return reinterpret_cast<PhysicsBodyFixture*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}
inline CInstance* InstanceOf(const b2Body* body) {
    return reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

class CPhysicsObject {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body, float offsetX, float offsetY, int32_t category);
    // Frees the fixture records; the body is the caller's (see PhysicsObject_Free).
    ~CPhysicsObject();
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // The next id for a script fixture whose parts belong to the body; the record is taken over.
    int32_t AddFixture(PhysicsBodyFixture* fixture);
    // Moves the body's origin (metres), keeping its angle, and wakes it.
    void SetPosition(float x, float y);

    b2Body* m_body;
    float m_offsetX, m_offsetY;       // pixels
    float m_previousX, m_previousY;   // metres
    int32_t m_category;
    int32_t m_nextFixtureId = 0;
    std::unordered_map<int32_t, PhysicsBodyFixture*> m_fixtures;
    CPhysicsWorld* m_world;  // the world holding the body
};

// ---- contacts recorded during a step ----
struct ContactRecord {
    float normalX, normalY;
    float point0X, point0Y;
    float point1X, point1Y;
};

struct ContactStackEntry {
    static constexpr int32_t kMaxManifolds = 8;
    int32_t manifoldCount;
    // The pair in the order of its first report; a side is null once its fixture is gone.
    PhysicsBodyFixture* fixtureA;
    PhysicsBodyFixture* fixtureB;
    b2Manifold manifolds[kMaxManifolds];
    ContactRecord records[kMaxManifolds];
};

// Entries in the order first recorded; the map finds a pair's entry without a walk over them all.
struct PhysicsContactStack {
    struct PairKey {
        const void* a;
        const void* b;
        bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    };
    struct PairHash {
        size_t operator()(const PairKey& k) const {
            const auto x = reinterpret_cast<uintptr_t>(k.a), y = reinterpret_cast<uintptr_t>(k.b);
            return size_t((x * 0x9E3779B97F4A7C15ull) ^ (y + 0x7F4A7C159E3779B9ull + (x << 6)));
        }
    };
    static PairKey KeyOf(const void* a, const void* b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

    // Records one report of the contact (its manifold and world-space points).
    void Push(b2Contact* contact);
    // The last entry, taken off (valid until the next push), or null when empty.
    ContactStackEntry* Pop();
    // Every side holding the fixture becomes null.
    void ClearFixture(const PhysicsBodyFixture* fixture);
    int32_t Count() const { return count; }

    ContactStackEntry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    std::unordered_map<PairKey, int32_t, PairHash> index;

    PhysicsContactStack();
    ~PhysicsContactStack();
};

class CCorvaneContactListener : public b2ContactListener {
public:
    explicit CCorvaneContactListener(CPhysicsWorld* world) : m_world(world) {}
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact*) override {}
    void PreSolve(b2Contact*, const b2Manifold*) override {}
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_world;
};

// Applies the script fixtures' 32-bit category, mask and group; Box2D's own filters stay on
// their defaults.
class PhysicsContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// Point `index` of the entry's points (numbered over its manifolds in order), in metres, or the
// normal of the manifold holding it; false past the last point.
bool ContactEntry_Point(const ContactStackEntry* entry, int32_t index, bool normal, float* x, float* y);

// ---- checks before Box2D sees an input ----
// Each reports the failed condition through the hook and answers false.
namespace physics_check {
bool Finite(float v, const wchar_t* condition);
// A polygon as b2PolygonShape::Set builds it: enough distinct points, a hull of 3 or more, and
// an area above b2_epsilon.
bool PolygonPoints(const CPhysicsFixture::Point* points, int32_t count);
// The points of an open chain or a loop: count and segment lengths.
bool ChainPoints(const CPhysicsFixture::Point* points, int32_t count, bool loop);
// A shape given density > 0 has an area above b2_epsilon (polygons).
bool PolygonArea(const b2PolygonShape& shape);
// A dynamic body's fixtures, with `extra` added (density `extraDensity`), keep a positive
// rotational inertia about their centre of mass (Box2D's ResetMassData). Sums in double with a
// margin, since Box2D's float sums can land either side of zero.
bool Inertia(const b2Body* body, const b2Shape* const* extra, int32_t extraCount, float extraDensity);
}  // namespace physics_check
