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

// CPhysicsObject: motion/Physics.h.

// ---- contacts recorded during a step ----
// A pair's world-space normal and two points (metres), as the library's b2WorldManifold computes
// them from a report, and the point count of the report's manifold.
struct ContactRecord {
    float normalX, normalY;
    float point0X, point0Y;
    float point1X, point1Y;
    int32_t pointCount;
};

// One report of a contact as the library solved it: the fixtures, the two bodies' transforms and
// the parts of the manifold its world manifold is computed from. Only the contact and its two
// bodies are read while the library steps (the solver has just written them); the fixtures are
// read when the reports are grouped after the step, and the shapes' radii only when a script asks
// for points.
struct ContactReport {
    b2Fixture* fixtureA;
    b2Fixture* fixtureB;
    b2Transform xfA, xfB;
    b2Vec2 localNormal, localPoint;
    b2Vec2 localPoints[b2_maxManifoldPoints];
    int32_t type;  // b2Manifold::Type
    int32_t pointCount;
    int32_t next;  // the pair's next report, -1 after its last
};

struct ContactStackEntry {
    static constexpr int32_t kMaxManifolds = 8;
    int32_t manifoldCount;  // reports kept, 1 to kMaxManifolds
    int32_t pointCount;     // over those reports
    int32_t firstReport, lastReport;
    // The pair in the order of its first report; a side is null once its fixture is gone.
    PhysicsBodyFixture* fixtureA;
    PhysicsBodyFixture* fixtureB;
};

// While the library steps, `Push` appends each report to one array in the order reported. After
// the step `GroupReports` turns them into entries, one per pair of script fixtures in the order of
// the pair's first report, each chaining its reports (at most kMaxManifolds; each report past them
// prints the warning and is dropped). An open-addressed pair table finds a pair's entry without a
// walk over them all; it is emptied by a new stamp when the stack drains. The arrays double when
// full and keep their size, so recording allocates nothing once the scene's pair count is reached.
//
// A report keeps what its world manifold is computed from, and the points are computed when asked
// for: the library's function on the same inputs gives the same numbers it gave while the step
// ran. The radii come from the shapes, which live as long as the entry's sides; before a side of
// the running entry is cleared its points are computed and kept.
struct PhysicsContactStack {
    struct PairKey {
        const void* a;
        const void* b;
        bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
    };
    static PairKey KeyOf(const void* a, const void* b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

    // Records one report of the contact (its fixtures, transforms and manifold).
    void Push(b2Contact* contact);
    // The reports pushed since the last call become entries (after each stepping of the world).
    void GroupReports();
    // The last entry, taken off (it and its reports valid until the next push), or null when empty.
    ContactStackEntry* Pop();
    // Every side holding the fixture becomes null.
    void ClearFixture(const PhysicsBodyFixture* fixture);
    // The entry's points computed now and kept for it (its sides are about to be cleared).
    void Freeze(const ContactStackEntry* entry);
    int32_t Count() const { return count; }
    // The world manifold of the entry's report `i` (0 to manifoldCount - 1).
    ContactRecord Record(const ContactStackEntry& entry, int32_t i) const;
    // Point `index` of the entry's points (numbered over its reports in order), in metres, or the
    // normal of the report holding it; false past the last point.
    bool Point(const ContactStackEntry* entry, int32_t index, bool normal, float* x, float* y) const;

    ContactStackEntry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    PhysicsContactStack();
    ~PhysicsContactStack();
    PhysicsContactStack(const PhysicsContactStack&) = delete;
    PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

private:
    struct PairSlot {
        PairKey key;
        int32_t entry;
        uint32_t stamp;  // the slot is in use when it holds the table's current stamp
    };
    // A report's pair as grouping reads it: the sides in the report's order and the key's hash.
    struct PendingPair {
        PhysicsBodyFixture* a;
        PhysicsBodyFixture* b;
        uint32_t hash;
    };
    // The entry recorded for the pair, or -1 after recording `entry` for it.
    int32_t FindOrInsertPair(const PairKey& key, uint32_t hash, int32_t entry);
    void InsertNewPair(const PairKey& key, uint32_t hash, int32_t entry);
    // Twice the slots, the pairs in use moved over.
    void GrowPairs();
    void ClearPairs();
    // The report's world manifold.
    ContactRecord Compute(const ContactReport& report) const;
    static uint32_t HashOf(const PairKey& k) {
        const auto x = reinterpret_cast<uintptr_t>(k.a), y = reinterpret_cast<uintptr_t>(k.b);
        const uint64_t h = (x * 0x9E3779B97F4A7C15ull) ^ (y + 0x7F4A7C159E3779B9ull + (x << 6));
        return uint32_t(h ^ (h >> 29));
    }

    ContactReport* m_reports = nullptr;
    int32_t m_reportCount = 0;
    int32_t m_reportCapacity = 0;
    int32_t m_grouped = 0;  // reports already in entries
    PendingPair* m_pending = nullptr;  // grouping's pairs of the reports, as many as m_reportCapacity
    PairSlot* m_slots = nullptr;
    uint32_t m_mask = 0;   // slot count - 1 (a power of two)
    uint32_t m_used = 0;   // slots holding the current stamp
    uint32_t m_stamp = 1;
    // The points of the entry whose sides were cleared while its events ran, in report order.
    const ContactStackEntry* m_frozenEntry = nullptr;
    ContactRecord m_frozen[ContactStackEntry::kMaxManifolds];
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

// ---- joints ----
// Drops the record of every joint Box2D destroys with a body.
class PhysicsJointListener : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}
};

// Before Box2D destroys the body: the gears built on its revolute and prismatic joints go (Box2D
// keeps a gear's own bodies and would read the freed ones).
void PhysicsJoint_BeforeBodyDestroyed(b2World* world, b2Body* body);
// Every record of the world's joints leaves the table (the world is being freed).
void PhysicsJoint_ForgetWorld(const CPhysicsWorld* world);

// ---- debug drawing ----
// The world's debug drawer. Box2D hands it metres and colours of 0..1; each primitive goes to the
// graphics layer in pixels (divided by the world's scale) in the colour made of the channels
// x 256, each kept within 0..255.
class CPhysicsDebugRender : public b2Draw {
public:
    explicit CPhysicsDebugRender(const CPhysicsWorld* world) : m_world(world) {}
    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    void DrawTransform(const b2Transform& xf) override;
    // Box2D 2.4's own addition; the view it stands in for has no points.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}
    // Particles as circle outlines, each in its own colour (bytes red, green, blue, alpha).
    void DrawParticles(const b2Vec2* centres, float radius, const uint8_t* colours, int32_t count);

    static uint32_t Colour(const b2Color& colour);

private:
    const CPhysicsWorld* m_world;
};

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
// A dynamic body's fixtures (none without `body`), with `extra` added (density `extraDensity`),
// pass Box2D's ResetMassData: every polygon of nonzero density has an area and, unless the body
// keeps a fixed rotation, the rotational inertia about the centre of mass stays positive. Sums in
// double with a margin, since Box2D's float sums can land either side of zero, and within the
// range where its floats keep that margin.
bool Inertia(const b2Body* body, const b2Shape* const* extra, int32_t extraCount, float extraDensity,
             bool fixedRotation);
// The same for a body's own fixtures with `changed`'s parts at `density` (0: as if removed), for
// the rotation flag given, whatever the body's type (the caller asks when the library would compute).
bool InertiaWith(const b2Body* body, const PhysicsBodyFixture* changed, float density, bool fixedRotation);
// Every value finite, else the condition reported.
bool Finite(const float* values, int32_t count, const wchar_t* condition);
// Lengths and places (metres) within kLargestLength of the origin. Box2D checks only that they
// are finite, but squares and cross products of larger ones overflow inside its step (a shape or
// a joint anchor 1e29 m out turns the solver's numbers into NaN and then trips its assertions).
constexpr float kLargestLength = 1e9f;
bool Lengths(const float* values, int32_t count);
}  // namespace physics_check
