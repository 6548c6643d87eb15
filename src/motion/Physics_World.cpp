// The world of a room: its Box2D world, the contact listener that records touching pairs while
// the library steps, and the per-step update that turns those records into collision events once
// the library has returned. Collision events never run inside a library call: a script error
// thrown through Step would leave the world locked.
#include <cmath>
#include <cstring>

#include "debug/Debug.h"
#include "motion/Physics_Internal.h"
#include "motion/Physics_Particles.h"
#include "platform/Console.h"
#include "runtime/Instance.h"

namespace {

// Codes passed to performEvent. A collision event takes the other instance's object index as its
// last argument, while the end-of-path event is type 7 with number 8.
constexpr int32_t kEventCollision = 4;
constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherEndOfPath = 8;
constexpr int32_t kFirstEntries = 10;
constexpr float kPi = 3.1415927f;

// Null means nobody is told. The step observer gets each step's dt just before the library steps.
void (*s_stepObserver)(float) = nullptr;
void (*s_phaseObserver)(PhysicsUpdatePhase) = nullptr;

inline void Phase(PhysicsUpdatePhase phase) {
    if (s_phaseObserver) s_phaseObserver(phase);
}

CPhysicsWorld* NoWorld() { return nullptr; }
CInstance* NoInstance() { return nullptr; }
bool NoPath(CInstance*) { return false; }
void NoEvent(CInstance*, CInstance*, int32_t, int32_t) {}
void SetAngleField(CInstance* inst, float degrees) { inst->m_imageAngle = degrees; }
void DirtyFlag(CInstance* inst) { inst->m_instFlags |= INSTFLAG_BBOX_DIRTY; }
bool NoObject(int32_t) { return false; }
int32_t NoParent(int32_t) { return -1; }
const char* UndefinedName(int32_t) { return "<undefined>"; }
void NoPairs(void*, void (*)(void*, int32_t, int32_t)) {}
int32_t NoPairCount() { return 0; }

// With these defaults an update runs without a host: firstActive gives null, so the path walk ends
// at once, and events go nowhere. The angle and dirty-flag entries still write to the instance.
const PhysicsHost kDefaultHost = {NoWorld,  NoInstance, NoPath,         NoEvent,  SetAngleField, DirtyFlag,
                                  NoObject, NoParent,   UndefinedName, NoPairs, NoPairCount};
PhysicsHost s_host = kDefaultHost;

inline bool Destroyed(const CInstance* inst) { return (inst->m_instFlags & INSTFLAG_DESTROYED) != 0; }

}  // namespace

// A mutable reference: callers replace single entries in place, and the next update uses them.
// Physics_ResetHost puts all the defaults back.
PhysicsHost& Physics_Host() { return s_host; }
void Physics_ResetHost() { s_host = kDefaultHost; }
void Physics_SetStepObserver(void (*observer)(float)) { s_stepObserver = observer; }
void Physics_SetPhaseObserver(void (*observer)(PhysicsUpdatePhase)) { s_phaseObserver = observer; }

// ---- contact stack ----

namespace {
// Must be a power of two: probing wraps with `& m_mask`, which equals a modulo only then (64
// slots, mask 63). Doubling keeps it so.
constexpr uint32_t kFirstPairSlots = 64;
constexpr int32_t kFirstReports = 16;

// The array at twice its capacity, the first `count` items kept.
template <typename T>
void Double(T*& items, int32_t count, int32_t* capacity) {
    // The copy is bytewise, so T must be trivially copyable. Capacity must start above zero, as
    // doubling zero would gain nothing. Pointers into the old array are dead afterwards.
    T* grown = new T[size_t(*capacity) * 2];
    std::memcpy(static_cast<void*>(grown), items, sizeof(T) * size_t(count));
    delete[] items;
    items = grown;
    *capacity *= 2;
}
}  // namespace

PhysicsContactStack::PhysicsContactStack() {
    capacity = kFirstEntries;
    entries = new ContactStackEntry[size_t(capacity)];
    m_reportCapacity = kFirstReports;
    m_reports = new ContactReport[size_t(m_reportCapacity)];
    m_pending = new PendingPair[size_t(m_reportCapacity)];
    // Zeroed slots carry stamp 0, which is never a current stamp, so they read as empty.
    m_slots = new PairSlot[kFirstPairSlots]();
    m_mask = kFirstPairSlots - 1;
}

PhysicsContactStack::~PhysicsContactStack() {
    delete[] entries;
    delete[] m_reports;
    delete[] m_pending;
    delete[] m_slots;
}

// Doubles the pair table and reinserts only slots with the current stamp, so pairs from earlier
// updates are dropped on the way.
[[gnu::noinline]] void PhysicsContactStack::GrowPairs() {
    // In slot order.
    const uint32_t oldCount = m_mask + 1;
    PairSlot* old = m_slots;
    m_slots = new PairSlot[size_t(oldCount) * 2]();
    m_mask = oldCount * 2 - 1;
    // The old stamp is kept for the test below, because the new table restarts at 1, above the 0
    // in its fresh slots.
    const uint32_t stamp = m_stamp;
    m_stamp = 1;
    m_used = 0;
    for (uint32_t i = 0; i < oldCount; ++i)
        if (old[i].stamp == stamp) InsertNewPair(old[i].key, HashOf(old[i].key), old[i].entry);
    delete[] old;
}

// Linear probing: returns the entry index stored for a known pair, or stores `entry` and returns
// -1 for a new one. The growth test comes before the lookup: with 64 slots and 32 pairs in use,
// (32 + 1) * 2 = 66 exceeds 64, so the next call grows the table even if its pair is already
// there. The free half guarantees that the probe ends.
inline int32_t PhysicsContactStack::FindOrInsertPair(const PairKey& key, uint32_t hash, int32_t entry) {
    // The table stays at most half full.
    if ((m_used + 1) * 2 > m_mask + 1) GrowPairs();
    for (uint32_t i = hash & m_mask;; i = (i + 1) & m_mask) {
        PairSlot& slot = m_slots[i];
        // A slot with an old stamp counts as empty and ends the probe. That works because pairs
        // are never removed singly, so a chain of current slots has no gaps.
        if (slot.stamp != m_stamp) {
            slot = PairSlot{key, entry, m_stamp};
            ++m_used;
            return -1;
        }
        if (slot.key == key) return slot.entry;
    }
}

// Does not look for an equal key and does not grow: the caller must know that the pair is absent
// and that a slot is free, as GrowPairs does.
void PhysicsContactStack::InsertNewPair(const PairKey& key, uint32_t hash, int32_t entry) {
    uint32_t i = hash & m_mask;
    while (m_slots[i].stamp == m_stamp) i = (i + 1) & m_mask;
    m_slots[i] = PairSlot{key, entry, m_stamp};
    ++m_used;
}

// Empties the table without touching its slots: advancing the stamp makes each of them stale. The
// report array is only rewound, so old reports stay readable until the next Push overwrites them.
void PhysicsContactStack::ClearPairs() {
    m_used = 0;
    m_reportCount = 0;
    m_grouped = 0;
    if (++m_stamp == 0) {
        // The stamp wrapped: slots stamped long ago would read as in use.
        for (uint32_t i = 0; i <= m_mask; ++i) m_slots[i].stamp = 0;
        m_stamp = 1;
    }
}

namespace {
// The bodies of a contact's sides, read from the contact's own edges (each edge names the body at
// its other end): the fixtures stay unread while the library steps.
struct ContactEdges : b2Contact {
    // No ContactEdges object ever exists. Naming the protected member through the derived type
    // yields a pointer to a member of b2Contact, which can then be applied to a plain contact.
    static const b2Body* BodyA(const b2Contact* contact) { return (contact->*&ContactEdges::m_nodeB).other; }
    static const b2Body* BodyB(const b2Contact* contact) { return (contact->*&ContactEdges::m_nodeA).other; }
};
}  // namespace

// Runs inside Step, so it only copies. The manifold and transforms are taken by value because
// later steps of the same update change them; the fixtures are kept as pointers, and Compute reads
// their shapes later.
void PhysicsContactStack::Push(b2Contact* contact) {
    if (m_reportCount == m_reportCapacity) {
        // The pending array is replaced without a copy, since GroupReports fills it before reading
        // it. This comes before Double, which changes the capacity both arrays share.
        delete[] m_pending;
        m_pending = new PendingPair[size_t(m_reportCapacity) * 2];
        Double(m_reports, m_reportCount, &m_reportCapacity);
    }
    ContactReport& r = m_reports[m_reportCount++];
    const b2Manifold* m = contact->GetManifold();
    r.fixtureA = contact->GetFixtureA();
    r.fixtureB = contact->GetFixtureB();
    r.xfA = ContactEdges::BodyA(contact)->GetTransform();
    r.xfB = ContactEdges::BodyB(contact)->GetTransform();
    r.localNormal = m->localNormal;
    r.localPoint = m->localPoint;
    r.localPoints[0] = m->points[0].localPoint;
    r.localPoints[1] = m->points[1].localPoint;
    // A manifold without points (a sensor's contact) never had its type written by the library.
    r.pointCount = m->pointCount;
    // For a report without points the type is just a defined value; Compute returns before using
    // it.
    r.type = r.pointCount > 0 ? int32_t(m->type) : int32_t(b2Manifold::e_circles);
    r.next = -1;
}

// Turns the reports into one entry per fixture pair, chaining further reports of a pair through
// `next`. For reports A-B, C-D, A-B, entry 0 gets reports 0 and 2 with a manifold count of 2, and
// entry 1 gets report 1. It must run after the last step and before the events.
void PhysicsContactStack::GroupReports() {
    // Two passes, each asking for what it reads a few reports ahead: the script fixtures (the
    // fixtures were last read when the library updated the contacts), then the pair table's slots.
    constexpr int32_t kAhead = 8;
    // Starts after the reports already grouped, so a second call would not count them twice.
    const int32_t first = m_grouped, last = m_reportCount;
    for (int32_t i = first; i < last; ++i) {
        if (i + kAhead < last) {
            // Taking the address of the user data does not read the fixture; the prefetch only
            // asks for its memory early.
            __builtin_prefetch(&m_reports[i + kAhead].fixtureA->GetUserData());
            __builtin_prefetch(&m_reports[i + kAhead].fixtureB->GetUserData());
        }
        PhysicsBodyFixture* a = ScriptFixtureOf(m_reports[i].fixtureA);
        PhysicsBodyFixture* b = ScriptFixtureOf(m_reports[i].fixtureB);
        m_pending[i] = PendingPair{a, b, HashOf(KeyOf(a, b))};
    }
    for (int32_t i = first; i < last; ++i) {
        if (i + kAhead < last) __builtin_prefetch(&m_slots[m_pending[i + kAhead].hash & m_mask]);
        const PendingPair& p = m_pending[i];
        // `count` is the index the entry will get if the pair is new, so the slot and the entry
        // appended below must be made together.
        const int32_t found = FindOrInsertPair(KeyOf(p.a, p.b), p.hash, count);
        if (found < 0) {
            if (count == capacity) Double(entries, count, &capacity);
            entries[count++] = ContactStackEntry{1, m_reports[i].pointCount, i, i, p.a, p.b};
            continue;
        }
        ContactStackEntry& e = entries[found];
        // Reports past the limit add neither a link nor points. This keeps pointCount equal to the
        // sum over the chain, which Point relies on, and bounds how many records Freeze writes.
        if (e.manifoldCount >= ContactStackEntry::kMaxManifolds) {
            g_DebugConsole->Output("WARNING: Too many manifolds in collision\n");
            continue;
        }
        // Appended at the tail, so a chain runs in the order the library reported the contacts.
        m_reports[e.lastReport].next = i;
        e.lastReport = i;
        e.pointCount += m_reports[i].pointCount;
        ++e.manifoldCount;
    }
    m_grouped = last;
}

// Rebuilds a manifold from the copied values and lets Box2D work out the world normal and points.
// The shape radii come from the live fixtures, so this must not run once a fixture is destroyed;
// Freeze takes the results before that.
ContactRecord PhysicsContactStack::Compute(const ContactReport& report) const {
    // A manifold without points (a sensor's) has no world points.
    if (report.pointCount == 0) return ContactRecord{0, 0, 0, 0, 0, 0, 0};
    b2Manifold m;
    m.localNormal = report.localNormal;
    m.localPoint = report.localPoint;
    m.points[0].localPoint = report.localPoints[0];
    m.points[1].localPoint = report.localPoints[1];
    m.type = b2Manifold::Type(report.type);
    m.pointCount = report.pointCount;
    b2WorldManifold world;
    world.Initialize(&m, report.xfA, report.fixtureA->GetShape()->m_radius, report.xfB,
                     report.fixtureB->GetShape()->m_radius);
    return {world.normal.x,    world.normal.y,    world.points[0].x, world.points[0].y,
            world.points[1].x, world.points[1].y, report.pointCount};
}

// Computes the records of the whole chain while both shapes still exist. A second call for the
// same entry must do nothing: when the second side's fixture goes, the first may already be freed.
void PhysicsContactStack::Freeze(const ContactStackEntry* entry) {
    if (entry == m_frozenEntry) return;
    int32_t k = 0;
    for (int32_t r = entry->firstReport; r >= 0; r = m_reports[r].next) m_frozen[k++] = Compute(m_reports[r]);
    m_frozenEntry = entry;
}

// Walks i links from the first report. The index is not checked, so it must lie in
// 0..manifoldCount-1.
ContactRecord PhysicsContactStack::Record(const ContactStackEntry& entry, int32_t i) const {
    if (&entry == m_frozenEntry) return m_frozen[i];
    int32_t r = entry.firstReport;
    while (i-- > 0) r = m_reports[r].next;
    return Compute(m_reports[r]);
}

// Hands out the newest entry first, so pairs raise their events in reverse order of grouping. The
// pointer leads into `entries` and holds only until new entries are grouped.
ContactStackEntry* PhysicsContactStack::Pop() {
    // Frozen records are matched by entry address, and a later update reuses the same addresses,
    // so they are forgotten here.
    m_frozenEntry = nullptr;
    if (count == 0) return nullptr;
    ContactStackEntry* e = &entries[--count];
    // Keyed by the pair as recorded; a cleared side changes nothing of the key's entry.
    if (count == 0) ClearPairs();
    return e;
}

// Covers only entries still waiting. The popped one lies beyond `count`, so
// CPhysicsWorld::ClearContactFixture handles it separately.
void PhysicsContactStack::ClearFixture(const PhysicsBodyFixture* fixture) {
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].fixtureA == fixture) entries[i].fixtureA = nullptr;
        if (entries[i].fixtureB == fixture) entries[i].fixtureB = nullptr;
    }
}

// ---- listener and filter ----

void CCorvaneContactListener::BeginContact(b2Contact* contact) {
    // Box2D does not solve sensor contacts, so PostSolve never reports them. They are recorded
    // here instead, once when the overlap begins and not again on each step.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_world->m_contacts->Push(contact);
}

void CCorvaneContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    // Comes for each contact the solver handled in each step, so an update of several steps can
    // record the same pair several times. GroupReports merges them.
    m_world->m_contacts->Push(contact);
}

// A shared nonzero group decides alone: positive collides, negative does not. Otherwise each
// side's mask must accept the other's category. With a at category 1, mask 2 and b at category 2,
// mask 4, a accepts b but b refuses a (1 & 4 is 0), so they pass through each other.
bool PhysicsContactFilter::ShouldCollide(b2Fixture* fa, b2Fixture* fb) {
    const PhysicsBodyFixture* a = ScriptFixtureOf(fa);
    const PhysicsBodyFixture* b = ScriptFixtureOf(fb);
    if (!a || !b) return true;
    if (a->groupIndex == b->groupIndex && a->groupIndex != 0) return a->groupIndex > 0;
    return (a->maskBits & b->categoryBits) != 0 && (a->categoryBits & b->maskBits) != 0;
}

// ---- the world ----

CPhysicsWorld::CPhysicsWorld(float scale, int32_t updateSpeed) { Init(scale, updateSpeed, 10, 0.0f, 10.0f); }

// Copies only the settings: scale, update speed, iterations and gravity. Bodies, joints,
// particles, collision categories and the paused state are not carried over. The caller owns the
// result.
CPhysicsWorld* CPhysicsWorld::CreateCopy(const CPhysicsWorld* source) {
    if (!source) return nullptr;
    auto* copy = new CPhysicsWorld(source->m_scale, source->m_updateSpeed);
    const b2Vec2 g = source->m_world->GetGravity();
    copy->m_iterations = source->m_iterations;
    copy->m_world->SetGravity(g);
    return copy;
}

// `scale` is Box2D units per room unit: at 0.1, room position 100 is 10 in the world. b2World
// keeps plain pointers to the listeners, filter and debug renderer, so this class owns them and
// frees them.
void CPhysicsWorld::Init(float scale, int32_t updateSpeed, int32_t iterations, float gx, float gy) {
    m_contacts = new PhysicsContactStack();
    m_currentContact = nullptr;
    m_iterations = iterations;
    m_updateSpeed = updateSpeed;
    m_scale = scale;
    m_world = new b2World(b2Vec2(gx, gy));
    m_paused = false;
    m_listener = new CCorvaneContactListener(this);
    m_world->SetContactListener(m_listener);
    m_filter = new PhysicsContactFilter();
    m_world->SetContactFilter(m_filter);
    m_jointListener = new PhysicsJointListener();
    m_world->SetDestructionListener(m_jointListener);
    m_particles = new PhysicsParticles(m_world);
    for (CollisionCategory& c : m_categories) c = CollisionCategory{};
    m_debugRender = new CPhysicsDebugRender(this);
    m_world->SetDebugDraw(m_debugRender);
}

CPhysicsWorld::~CPhysicsWorld() {
    m_world->SetContactListener(nullptr);
    delete m_listener;
    m_listener = nullptr;
    // The particle system was built on the b2World, so it goes while that world still exists.
    delete m_particles;
    m_particles = nullptr;
    // Every instance still holding a body of this world lets go of it, whether or not the room is
    // the current one: the bodies go with the world below.
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = InstanceOf(body);
        if (!inst || !inst->m_pPhysicsObject || inst->m_pPhysicsObject->m_body != body) continue;
        // The test above makes sure the instance's object belongs to this very body, not to one
        // elsewhere. The loop reads body->GetNext() afterwards, so the body itself must outlive
        // this delete.
        delete inst->m_pPhysicsObject;
        inst->m_pPhysicsObject = nullptr;
    }
    // Its joints go with it (Box2D says no goodbye when a world is deleted).
    PhysicsJoint_ForgetWorld(this);
    m_world->SetDestructionListener(nullptr);
    delete m_world;
    m_world = nullptr;
    // The world held plain pointers to these, so they are freed only after it.
    delete m_jointListener;
    delete m_filter;
    delete m_debugRender;
    delete m_contacts;
}

// If either value is not finite, the old gravity stays.
void CPhysicsWorld::SetGravity(float x, float y) {
    if (!physics_check::Finite(x, L"gravity.IsValid()") || !physics_check::Finite(y, L"gravity.IsValid()")) return;
    m_world->SetGravity(b2Vec2(x, y));
    if (x == 0.0f && y == 0.0f) return;
    // Box2D applies gravity only to awake bodies, so without this sleeping ones would hang where
    // they are. Zero gravity gives a resting body no reason to move, so it returns before this.
    for (b2Body* body = m_world->GetBodyList(); body; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody) body->SetAwake(true);
}

// Call this before the fixture is destroyed, because Freeze still reads its shape. Both
// comparisons for freezing must come before the sides are set to null.
void CPhysicsWorld::ClearContactFixture(const PhysicsBodyFixture* fixture) {
    m_contacts->ClearFixture(fixture);
    if (m_currentContact) {
        // Its points stay readable for the rest of its events; the fixture's shape goes next.
        if (m_currentContact->fixtureA == fixture || m_currentContact->fixtureB == fixture)
            m_contacts->Freeze(m_currentContact);
        if (m_currentContact->fixtureA == fixture) m_currentContact->fixtureA = nullptr;
        if (m_currentContact->fixtureB == fixture) m_currentContact->fixtureB = nullptr;
    }
}

void CPhysicsWorld::GetGravity(float* x, float* y) const {
    const b2Vec2 g = m_world->GetGravity();
    *x = g.x;
    *y = g.y;
}

// Fixtures leave the contact records before the library frees them. The object itself survives
// with a null body, and the caller deletes it; a second call does nothing. Must not run during
// Step, when Box2D refuses to destroy bodies.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (!object || !object->m_body) return;
    for (const auto& [id, fixture] : object->m_fixtures) ClearContactFixture(fixture);
    // Gears on its joints go first; Box2D then destroys its joints, and the listener their records.
    PhysicsJoint_BeforeBodyDestroyed(m_world, object->m_body);
    m_world->DestroyBody(object->m_body);
    object->m_body = nullptr;
}

// ---- contact queries ----

namespace {

// A cleared side answers false before its owner is followed, since that fixture record may be
// gone.
bool Concerns(const ContactStackEntry* e, const CInstance* inst) {
    return e && e->fixtureA && e->fixtureB &&
           (InstanceOf(e->fixtureA->owner->m_body) == inst || InstanceOf(e->fixtureB->owner->m_body) == inst);
}

}  // namespace

// The index counts points across all manifolds of the entry. With manifolds of 2 and 1 points,
// index 2 skips the first, becomes 0 and reads the second one's first point. Both points of a
// manifold share its normal.
bool PhysicsContactStack::Point(const ContactStackEntry* e, int32_t index, bool normal, float* x, float* y) const {
    if (!e || index < 0 || index >= e->pointCount) return false;
    // Needs no end test: the index is below pointCount, the sum over the chain. `k` counts along
    // because frozen records are stored in chain order.
    for (int32_t r = e->firstReport, k = 0;; r = m_reports[r].next, ++k) {
        const ContactReport& report = m_reports[r];
        if (index < report.pointCount) {
            const ContactRecord record = e == m_frozenEntry ? m_frozen[k] : Compute(report);
            *x = normal ? record.normalX : index == 0 ? record.point0X : record.point1X;
            *y = normal ? record.normalY : index == 0 ? record.point0Y : record.point1Y;
            return true;
        }
        index -= report.pointCount;
    }
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* inst) const {
    return Concerns(m_currentContact, inst) ? m_currentContact->pointCount : 0;
}

// Converts from world to room units: at scale 0.1, a world x of 5 gives 50. The outputs are
// written only on success.
bool CPhysicsWorld::GetCollisionPoint(const CInstance* inst, int32_t index, float* x, float* y) const {
    float mx = 0.0f, my = 0.0f;
    if (!Concerns(m_currentContact, inst) || !m_contacts->Point(m_currentContact, index, false, &mx, &my)) return false;
    *x = mx / m_scale;
    *y = my / m_scale;
    return true;
}

// A direction, so it is not scaled. It points from fixture A to fixture B whichever instance asks.
bool CPhysicsWorld::GetCollisionNormal(const CInstance* inst, int32_t index, float* x, float* y) const {
    return Concerns(m_currentContact, inst) && m_contacts->Point(m_currentContact, index, true, x, y);
}

// ---- the per-step update ----

namespace {

// Path motion: one step along each path; bodies that do not move by themselves follow.
void FollowPaths(CPhysicsWorld* world) {
    const PhysicsHost& h = s_host;
    for (CInstance* inst = h.firstActive(); inst;) {
        CInstance* next = inst->m_roomLinks.next;
        if (inst->m_pPathTimeline) {
            if (h.followPath(inst)) h.performEvent(inst, inst, kEventOther, kOtherEndOfPath);
            // Read after the event, which may have removed or replaced the physics object.
            CPhysicsObject* po = inst->m_pPhysicsObject;
            // Dynamic bodies are left to the simulation; WriteBack then overwrites the position
            // the path gave their instance.
            if (po && po->m_body && po->m_body->GetType() != b2_dynamicBody) {
                const float x = inst->m_x * world->m_scale, y = inst->m_y * world->m_scale;
                // A position that is not a number never reaches the body.
                if (std::isfinite(x) && std::isfinite(y)) po->SetPosition(x, y);
            }
        }
        inst = next;
    }
}

// Bodies of instances marked for destruction go; the others note where they start.
void PreStep(CPhysicsWorld* world) {
    // Runs before the steps, so instances marked for destruction take no part in them. `next` is
    // read first because DestroyBody frees the body.
    for (b2Body* body = world->m_world->GetBodyList(); body;) {
        b2Body* next = body->GetNext();
        CInstance* inst = InstanceOf(body);
        if (inst) {
            CPhysicsObject* po = inst->m_pPhysicsObject;
            if (Destroyed(inst) && po) {
                world->DestroyBody(po);
                delete po;
                inst->m_pPhysicsObject = nullptr;
            } else if (po) {
                const b2Vec2& p = body->GetPosition();
                // Stored in world units, not room units.
                po->m_previousX = p.x;
                po->m_previousY = p.y;
            }
        }
        body = next;
    }
}

// Copies each body's place to its instance. The offset is in room units and turns with the body: a
// body at (10, 10), scale 0.1, offset (4, 0) and a quarter turn gives (100, 104).
void WriteBack(CPhysicsWorld* world) {
    const PhysicsHost& h = s_host;
    const float scale = world->m_scale;
    for (b2Body* body = world->m_world->GetBodyList(); body; body = body->GetNext()) {
        CInstance* inst = InstanceOf(body);
        if (!inst) continue;
        const float a = body->GetAngle();
        float ox = 0.0f, oy = 0.0f;
        if (const CPhysicsObject* po = inst->m_pPhysicsObject) {
            ox = po->m_offsetX;
            oy = po->m_offsetY;
            if (ox != 0.0f || oy != 0.0f) {
                const float c = std::cos(a), s = std::sin(a);
                const float rx = ox * c - oy * s, ry = ox * s + oy * c;
                ox = rx;
                oy = ry;
            }
        }
        const b2Vec2& p = body->GetPosition();
        inst->m_x = p.x / scale + ox;
        inst->m_y = p.y / scale + oy;
        // Box2D's radians and the image's degrees turn in opposite senses, hence the minus: pi/2
        // becomes -90.
        h.setImageAngle(inst, -a * 180.0f / kPi);
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        h.markDirty(inst);
    }
}

// Empties the stack, raising two events per pair, one for each side with the other's object index.
// It runs after the write-back, so events see the new positions.
void RaiseCollisionEvents(CPhysicsWorld* world) {
    const PhysicsHost& h = s_host;
    while (ContactStackEntry* e = world->m_contacts->Pop()) {
        // An event of an earlier pair may have destroyed a fixture or body of this one; such a
        // pair is skipped.
        if (!e->fixtureA || !e->fixtureB || !e->fixtureA->owner->m_body || !e->fixtureB->owner->m_body) continue;
        CInstance* a = InstanceOf(e->fixtureA->owner->m_body);
        CInstance* b = InstanceOf(e->fixtureB->owner->m_body);
        // A's event may release B's body (or A's own): the entry's sides are then cleared, and B's
        // event still runs with the instances read here.
        world->m_currentContact = e;
        if (a && b && !Destroyed(a) && !Destroyed(b)) {
            // Both indices are read before the first event, which could change them.
            const int32_t objectA = a->m_objectIndex, objectB = b->m_objectIndex;
            h.performEvent(a, b, kEventCollision, objectB);
            h.performEvent(b, a, kEventCollision, objectA);
        }
        // Outside its own events a contact must not answer queries: with null here they report no
        // points.
        world->m_currentContact = nullptr;
    }
}

}  // namespace

void PhysicsWorldUpdate(CPhysicsWorld* world, int32_t rate, bool anyPath) {
    if (!world || rate <= 0) return;
    Profiler_Push(6, 6);
    // Comes before the pause test, so paths go on, with their events, while the physics stands
    // still.
    if (anyPath) FollowPaths(world);
    if (world->m_paused) {
        Profiler_Pop();
        return;
    }
    Phase(kPhysicsPhaseSteps);
    PreStep(world);
    if (world->m_updateSpeed > 0) {
        // The steps of one update add up to 1/rate seconds. With an update speed of 60 and a rate
        // of 40, n is 1.5: one step of 1/60, then one of 0.5/60, together 1/40. At speed 30 and
        // rate 60, n is 0.5 and a single step of 1/60 runs.
        float n = float(world->m_updateSpeed) / float(rate);
        const float h = 1.0f / float(world->m_updateSpeed);
        while (n > 0.0f) {
            const float dt = n > 1.0f ? h : n * h;
            if (s_stepObserver) s_stepObserver(dt);
            world->m_world->Step(dt, world->m_iterations, world->m_iterations);
            world->m_particles->system.Solve(dt);
            n -= 1.0f;
        }
    }
    // Also matters when no step ran, as at update speed 0: forces gathered since the last update
    // would otherwise pile up.
    world->m_world->ClearForces();
    // Waits until all steps are done, so a pair touching in several of them raises its events
    // once.
    world->m_contacts->GroupReports();
    Phase(kPhysicsPhaseWriteBack);
    WriteBack(world);
    Phase(kPhysicsPhaseEvents);
    RaiseCollisionEvents(world);
    Phase(kPhysicsPhaseDone);
    Profiler_Pop();
}
