// The physics world of a room over Box2D: sub-steps and what runs without them, path motion,
// write-back, collision events from recorded contacts (resting pairs, sensors, too many manifolds,
// instances destroyed in an event, contact points over several manifolds), collision categories
// from the objects' collision events, fixture definitions and binding, the checks that stand where
// Box2D would abort, and the world's life with its room. Lengths: scale 0.1 m per pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "support/LineConsole.h"

namespace {

class PhysicsWorldTest : public PhysicsScene {};

// ---- sub-steps ----

TEST_F(PhysicsWorldTest, TheFrameIsSteppedInSubStepsOfOneOverTheUpdateSpeed) {
    struct Case {
        int32_t updateSpeed, rate;
        std::vector<float> steps;
    } cases[] = {
        {60, 30, {1.0f / 60, 1.0f / 60}},
        {100, 60, {0.01f, 0.6666667f * 0.01f}},
        {60, 60, {1.0f / 60}},
        {60, 0, {}},
        {60, -5, {}},
        {0, 60, {}},
        {-10, 60, {}},
    };
    for (const Case& c : cases) {
        NewWorld(c.updateSpeed);
        s_steps.clear();
        Frames(1, c.rate);
        ASSERT_EQ(s_steps.size(), c.steps.size()) << c.updateSpeed << " at " << c.rate;
        for (size_t i = 0; i < c.steps.size(); ++i) EXPECT_NEAR(s_steps[i], c.steps[i], 1e-6f) << c.updateSpeed;
    }
}

TEST_F(PhysicsWorldTest, WithoutStepsTheWriteBackAndTheEventsStillRunButAZeroRateDoesNothing) {
    const int32_t o = Obj();
    Collide(o, o);
    CInstance* ground = Box(o, 100, 200, 100, 10);
    CInstance* ball = Ball(o, 100, 180, 10);
    Frames(1);  // records the resting contact and raises its two events
    ASSERT_EQ(CollisionRuns().size(), 2u);
    NewWorld(0);
    ground = Box(o, 100, 200, 100, 10);
    ball = Ball(o, 100, 150, 10);
    ball->m_x = 5.0f;  // the body still holds 100
    s_runs.clear();
    Frames(1, 0);
    EXPECT_EQ(ball->m_x, 5.0f);
    Frames(1, 60);
    EXPECT_TRUE(s_steps.size() == 1u);  // the first world's one step only
    EXPECT_FLOAT_EQ(ball->m_x, 100.0f);
    EXPECT_FLOAT_EQ(ball->m_y, 150.0f);
    EXPECT_TRUE(CollisionRuns().empty());
    (void)ground;
}

TEST_F(PhysicsWorldTest, AForceActsInTheFirstSubStepOnly) {
    NewWorld(120);  // two sub-steps at 60
    const int32_t o = Obj();
    CInstance* ball = Ball(o, 100, 100, 10);
    b2Body* body = BodyOf(ball);
    const float mass = body->GetMass();
    body->ApplyForceToCenter(b2Vec2(0.0f, 120.0f * mass), true);
    Frames(1);
    // Gravity over both sub-steps, the force over the first one only.
    EXPECT_NEAR(body->GetLinearVelocity().y, 10.0f * 2.0f / 120.0f + 120.0f / 120.0f, 1e-4f);
}

TEST_F(PhysicsWorldTest, APausedWorldOnlyMovesNonDynamicBodiesAlongTheirPaths) {
    const int32_t o = Obj();
    Object_Get(o)->AddOwnEvent(7, 8, nullptr);
    CInstance* mover = Box(o, 100, 100, 10, 10);  // static
    CInstance* ball = Ball(o, 300, 100, 10);
    mover->PathTimeline();
    ball->PathTimeline();
    Physics_Host().followPath = [](CInstance* inst) {
        inst->m_x += 10.0f;
        return inst->m_x > 115.0f && inst->m_x < 125.0f;  // the mover's second step ends its path
    };
    world->m_paused = true;
    Frames(2, 60, true);
    EXPECT_TRUE(s_steps.empty());
    EXPECT_FLOAT_EQ(BodyOf(mover)->GetPosition().x, 120.0f * kScale);
    EXPECT_FLOAT_EQ(BodyOf(ball)->GetPosition().x, 300.0f * kScale);  // dynamic: not moved
    EXPECT_FLOAT_EQ(ball->m_x, 320.0f);                              // and no write-back
    ASSERT_EQ(s_runs.size(), 1u);                                     // other event 8, end of path
    EXPECT_EQ(s_runs[0].self, mover);
    EXPECT_EQ(s_runs[0].type, 7);
    EXPECT_EQ(s_runs[0].subtype, 8);
    // Without any path the stage is skipped; a position that is not a number never reaches a body.
    Physics_Host().followPath = [](CInstance* inst) {
        inst->m_x = NAN;
        return false;
    };
    Frames(1, 60, false);
    EXPECT_FLOAT_EQ(mover->m_x, 120.0f);
    Frames(1, 60, true);
    EXPECT_FLOAT_EQ(BodyOf(mover)->GetPosition().x, 120.0f * kScale);
}

TEST_F(PhysicsWorldTest, ABodyFallsLandsAndWritesItsPlaceAndAngleBack) {
    const int32_t ground = Obj(), ball = Obj();
    Collide(ball, ground);
    Box(ground, 100, 200, 100, 10);
    CInstance* b = Ball(ball, 100, 150, 10);
    Frames(90);
    EXPECT_NEAR(b->m_y, 180.0f, 1.5f);
    EXPECT_FLOAT_EQ(b->m_imageAngle, -BodyOf(b)->GetAngle() * 180.0f / 3.1415927f);
    EXPECT_FALSE(CollisionRuns().empty());
    EXPECT_FLOAT_EQ(b->m_pPhysicsObject->m_previousY * 10.0f, b->m_y);  // it has come to rest
}

TEST_F(PhysicsWorldTest, AnInstanceMarkedForDestructionLosesItsBodyAtTheNextStep) {
    const int32_t o = Obj();
    CInstance* a = Ball(o, 100, 100, 10);
    CInstance* b = Ball(o, 200, 100, 10);
    b->m_instFlags |= INSTFLAG_DESTROYED;
    Frames(1);
    EXPECT_EQ(b->m_pPhysicsObject, nullptr);
    EXPECT_NE(a->m_pPhysicsObject, nullptr);
    EXPECT_EQ(Bodies(), 1);
}

// ---- collision events ----

TEST_F(PhysicsWorldTest, TwoRestingInstancesGetOneEventEachPerFrameFixtureAsFirst) {
    const auto [ground, ball] = GroundAndBall();
    Box(ground, 100, 200, 100, 10);
    Ball(ball, 100, 180, 10);
    for (int frame = 0; frame < 3; ++frame) {
        s_runs.clear();
        Frames(1);
        const std::vector<EventRun> runs = CollisionRuns();
        ASSERT_EQ(runs.size(), 2u) << frame;
        const b2Contact* contact = world->World()->GetContactList();
        ASSERT_NE(contact, nullptr);
        const CInstance* a = InstanceOf(const_cast<b2Contact*>(contact)->GetFixtureA()->GetBody());
        const CInstance* b = InstanceOf(const_cast<b2Contact*>(contact)->GetFixtureB()->GetBody());
        EXPECT_EQ(runs[0].self, a);
        EXPECT_EQ(runs[1].self, b);
        EXPECT_EQ(runs[0].subtype, b->m_objectIndex);
        EXPECT_EQ(runs[1].subtype, a->m_objectIndex);
    }
}

// Many pairs at once (more than the contact stack's first pair table holds, so it grows while a
// frame is recorded): every resting pair still gets exactly its two events each frame, the reports
// of its three sub-steps merged into one entry.
TEST_F(PhysicsWorldTest, SixtyRestingPairsGetTwoEventsEachEveryFrame) {
    NewWorld(180);
    const auto [ground, ball] = GroundAndBall();
    Box(ground, 1000, 200, 1000, 10);
    std::vector<CInstance*> balls;
    for (int i = 0; i < 60; ++i) balls.push_back(Ball(ball, 20.0f + 30.0f * float(i), 180, 10));
    for (int frame = 0; frame < 3; ++frame) {
        s_runs.clear();
        Frames(1);
        const std::vector<EventRun> runs = CollisionRuns();
        ASSERT_EQ(runs.size(), 120u) << frame;
        for (const CInstance* b : balls) {
            int32_t own = 0;
            for (const EventRun& run : runs) own += run.self == b;
            EXPECT_EQ(own, 1) << frame;
        }
    }
}

TEST_F(PhysicsWorldTest, ASensorRaisesEventsOnlyInTheFrameItsOverlapBegins) {
    const int32_t zone = Obj(), ball = Obj();
    Collide(ball, zone);
    Collide(zone, ball);
    Box(zone, 100, 200, 100, 40, 0.0f, true);
    Ball(ball, 100, 140, 10);
    std::vector<int> framesWithEvents;
    for (int frame = 0; frame < 60; ++frame) {
        s_runs.clear();
        Frames(1);
        if (!CollisionRuns().empty()) {
            EXPECT_EQ(CollisionRuns().size(), 2u);
            framesWithEvents.push_back(frame);
        }
    }
    EXPECT_EQ(framesWithEvents.size(), 1u);
}

TEST_F(PhysicsWorldTest, ReportsBeyondEightManifoldsAreDroppedWithAWarningEach) {
    NewWorld(600);  // ten sub-steps a frame
    const int32_t o = Obj();
    Collide(o, o);
    Box(o, 100, 200, 100, 10);
    Ball(o, 100, 180, 10);
    LineConsole console(&g_DebugConsole);
    Frames(1);
    EXPECT_EQ(console.CountOf("WARNING: Too many manifolds in collision\n"), 2u);
    EXPECT_EQ(CollisionRuns().size(), 2u);
}

TEST_F(PhysicsWorldTest, AnInstanceDestroyedInAnEventGetsItsOwnEventForThatPairButNoLaterOnes) {
    CInstance* g = TwoBallsOnAGround();
    s_action = [g](CInstance*) {
        if (s_runs.size() == 1) g->m_instFlags |= INSTFLAG_DESTROYED;
    };
    Frames(1);
    const std::vector<EventRun> runs = CollisionRuns();
    ASSERT_EQ(runs.size(), 2u);  // the first pair's two events; the other pair holds the ground
    EXPECT_TRUE(runs[0].self == g || runs[1].self == g);
}

// A body released inside an event (an object change) leaves the recorded contacts that hold its
// fixtures without events, and the running pair without points to ask for.
TEST_F(PhysicsWorldTest, ABodyReleasedInAnEventEndsItsRecordedContacts) {
    CInstance* g = TwoBallsOnAGround();
    static int32_t pointsAfter;
    pointsAfter = -1;
    s_action = [this, g](CInstance* self) {
        if (s_runs.size() == 1) Physics_ReleaseInstanceBody(g);
        if (s_runs.size() == 2) pointsAfter = world->GetCollisionPointCount(self);
    };
    Frames(1);
    EXPECT_EQ(CollisionRuns().size(), 2u);
    EXPECT_EQ(pointsAfter, 0);
    EXPECT_EQ(Bodies(), 2);
}

TEST_F(PhysicsWorldTest, ABodyOnTwoChainSegmentsIsOneContactWithAPointPerManifold) {
    const int32_t valley = Obj(), ball = Obj();
    Collide(ball, valley);
    Collide(valley, ball);
    CPhysicsFixture* v = PhysicsFixture_Create();
    v->SetChainShape(false);
    for (const auto& [x, y] : {std::pair{-2.0f, 0.0f}, {0.0f, 2.0f}, {2.0f, 0.0f}}) EXPECT_TRUE(v->AddPoint(x, y));
    CInstance* chain = Bind(valley, 200, 100, v);
    // Radius 0.5 m touching both 45-degree segments.
    CInstance* b = Ball(ball, 200, 100 + (2.0f - 0.5f * std::sqrt(2.0f) + 0.005f) / kScale, 5);
    struct Seen {
        int32_t count = -1;
        float x0 = 0, x1 = 0, y1 = 0, recordX = 0, recordY = 0;
    };
    static Seen seen;
    seen = Seen{};
    s_action = [this, b](CInstance* self) {
        if (self != b) return;
        seen.count = world->GetCollisionPointCount(b);
        float y0 = 0;
        world->GetCollisionPoint(b, 0, &seen.x0, &y0);
        world->GetCollisionPoint(b, 1, &seen.x1, &seen.y1);
        seen.recordX = world->m_contacts->Record(*world->m_currentContact, 1).point0X / kScale;
        seen.recordY = world->m_contacts->Record(*world->m_currentContact, 1).point0Y / kScale;
    };
    Frames(1);
    ASSERT_EQ(CollisionRuns().size(), 2u);
    EXPECT_EQ(seen.count, 2);
    EXPECT_FLOAT_EQ(seen.x1, seen.recordX);
    EXPECT_FLOAT_EQ(seen.y1, seen.recordY);
    EXPECT_NEAR(seen.x0 - 200.0f, -(seen.x1 - 200.0f), 0.1f);  // one on each side of the valley
    EXPECT_NE(seen.x0, seen.x1);
    // Outside an event there is no contact to ask about.
    float x = 0, y = 0;
    EXPECT_EQ(world->GetCollisionPointCount(b), 0);
    EXPECT_FALSE(world->GetCollisionNormal(b, 0, &x, &y));
    (void)chain;
}

struct ContactPoint {
    float x, y, nx, ny;
};
b2World* s_library = nullptr;
std::vector<ContactPoint> s_expected;

// Point 0 and the normal of the library's one contact as it stands, in pixels.
void RecordContactPoint() {
    b2WorldManifold m;
    s_library->GetContactList()->GetWorldManifold(&m);
    s_expected.push_back({m.points[0].x / kScale, m.points[0].y / kScale, m.normal.x, m.normal.y});
}

// A pair reported in each of three sub-steps: its points are numbered over the reports in the
// order reported, each the world manifold of the contact as it stood when that sub-step ended
// (the ball rolls, so the three differ), each with its own normal.
TEST_F(PhysicsWorldTest, ThePointsOfAPairReportedInEverySubStepFollowTheReportsInOrder) {
    NewWorld(180);
    const auto [ground, ball] = GroundAndBall();
    Box(ground, 400, 200, 400, 10);
    CInstance* b = Ball(ball, 100, 180, 10);
    Frames(20);  // settled on the ground
    BodyOf(b)->SetLinearVelocity(b2Vec2(30.0f, 0.0f));
    // The contact's world manifold after each sub-step (the step observer runs before the next).
    s_library = world->World();
    s_expected.clear();
    static int steps;
    steps = 0;
    Physics_SetStepObserver([](float) {
        if (steps++ > 0) RecordContactPoint();
    });
    static std::vector<ContactPoint> seen;
    seen.clear();
    static int32_t count;
    static bool pastTheLast;
    s_action = [this, b](CInstance* self) {
        if (self != b) return;
        RecordContactPoint();  // the state the last sub-step left
        count = world->GetCollisionPointCount(b);
        for (int32_t i = 0; i < count; ++i) {
            ContactPoint p{};
            EXPECT_TRUE(world->GetCollisionPoint(b, i, &p.x, &p.y));
            EXPECT_TRUE(world->GetCollisionNormal(b, i, &p.nx, &p.ny));
            seen.push_back(p);
        }
        float x = 0, y = 0;
        pastTheLast = world->GetCollisionPoint(b, count, &x, &y) || world->GetCollisionNormal(b, count, &x, &y);
    };
    s_runs.clear();
    Frames(1);
    ASSERT_EQ(CollisionRuns().size(), 2u);
    ASSERT_EQ(count, 3);  // a ball on a box: one point a report
    ASSERT_EQ(s_expected.size(), 3u);
    EXPECT_FALSE(pastTheLast);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].x, s_expected[i].x) << i;
        EXPECT_EQ(seen[i].y, s_expected[i].y) << i;
        EXPECT_EQ(seen[i].nx, s_expected[i].nx) << i;
        EXPECT_EQ(seen[i].ny, s_expected[i].ny) << i;
    }
    EXPECT_LT(seen[0].x, seen[1].x);  // rolling right
    EXPECT_LT(seen[1].x, seen[2].x);
}

// Stands between the library and the world's listener and keeps, for every report, the world
// manifold as the library computes it at that moment; counts the listener calls that come after
// the solve of a step (the library's time-of-impact pass, which moves bodies and updates contacts
// after they were reported).
struct ReferenceListener : b2ContactListener {
    struct Report {
        const void* a;
        const void* b;
        ContactRecord record;
    };
    b2ContactListener* inner = nullptr;
    std::vector<Report> reports;
    bool solved = false;  // a report was made in this step
    int32_t afterSolve = 0;

    void Note(b2Contact* c) {
        b2WorldManifold m;
        c->GetWorldManifold(&m);
        const int32_t n = c->GetManifold()->pointCount;
        ContactRecord r{0, 0, 0, 0, 0, 0, n};
        if (n > 0) r = {m.normal.x, m.normal.y, m.points[0].x, m.points[0].y, m.points[1].x, m.points[1].y, n};
        reports.push_back({ScriptFixtureOf(c->GetFixtureA()), ScriptFixtureOf(c->GetFixtureB()), r});
    }
    void BeginContact(b2Contact* c) override {
        afterSolve += solved;
        if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) Note(c);
        inner->BeginContact(c);
    }
    void EndContact(b2Contact* c) override {
        afterSolve += solved;
        inner->EndContact(c);
    }
    void PreSolve(b2Contact* c, const b2Manifold* old) override {
        afterSolve += solved;
        inner->PreSolve(c, old);
    }
    void PostSolve(b2Contact* c, const b2ContactImpulse* impulse) override {
        solved = true;
        Note(c);
        inner->PostSolve(c, impulse);
    }
};
ReferenceListener* s_reference = nullptr;

// Boxes and balls thrown fast at a static floor, a chain and a sensor, with one and with three
// sub-steps a frame:
// every entry's reports, read back while its events run, equal the library's world manifolds at
// the moment of each report, grouped by pair in the order of the first report, and the entries'
// events come last recorded first. The scene has time-of-impact events.
TEST_F(PhysicsWorldTest, RecordedPointsAreTheLibrarysWorldManifoldsAtEachReport) {
    for (const int32_t updateSpeed : {60, 180}) {
        NewWorld(updateSpeed);
        const int32_t o = Obj();
        Collide(o, o);
        Box(o, 300, 400, 300, 10);
        Box(o, 450, 300, 40, 40, 0.0f, true);
        CPhysicsFixture* v = PhysicsFixture_Create();
        v->SetChainShape(false);
        for (const auto& [x, y] : {std::pair{-4.0f, -2.0f}, {0.0f, 0.0f}, {4.0f, -2.0f}}) EXPECT_TRUE(v->AddPoint(x, y));
        Bind(o, 150, 380, v);
        std::vector<CInstance*> bodies;
        for (int32_t i = 0; i < 24; ++i) {
            const float x = 60.0f + 22.0f * float(i), y = 100.0f - 15.0f * float(i % 3);
            bodies.push_back(i % 2 ? Ball(o, x, y, 6) : Box(o, x, y, 6, 6, 1.0f));
            BodyOf(bodies.back())->SetLinearVelocity(b2Vec2(0.0f, 60.0f + 5.0f * float(i % 5)));
        }
        ReferenceListener reference;
        reference.inner = world->m_listener;
        world->World()->SetContactListener(&reference);
        s_reference = &reference;
        Physics_SetStepObserver([](float) { s_reference->solved = false; });
        static int32_t entriesChecked, mismatches;
        static const ContactStackEntry* last;
        static std::vector<std::vector<ReferenceListener::Report>> expected;
        entriesChecked = mismatches = 0;
        s_action = [this](CInstance*) {
            const ContactStackEntry* e = world->m_currentContact;
            if (!e || e == last) return;
            last = e;
            ASSERT_FALSE(expected.empty());
            const std::vector<ReferenceListener::Report> want = expected.back();
            expected.pop_back();
            ASSERT_EQ(e->manifoldCount, int32_t(want.size()));
            int32_t points = 0;
            for (int32_t i = 0; i < e->manifoldCount; ++i) {
                const ContactRecord got = world->m_contacts->Record(*e, i), w = want[i].record;
                points += w.pointCount;
                // (A one-point manifold leaves the second point unwritten.)
                const size_t bytes = w.pointCount == 0 ? 0 : w.pointCount == 1 ? 4 * sizeof(float) : 6 * sizeof(float);
                mismatches += got.pointCount != w.pointCount || std::memcmp(&got, &w, bytes) != 0;
            }
            EXPECT_EQ(e->pointCount, points);
            EXPECT_EQ(PhysicsContactStack::KeyOf(e->fixtureA, e->fixtureB), PhysicsContactStack::KeyOf(want[0].a, want[0].b));
            ++entriesChecked;
        };
        for (int32_t frame = 0; frame < 40; ++frame) {
            reference.reports.clear();
            // What the frame's update will run: the update steps, then raises the events; the
            // expected entries are made from the reports as the steps leave them.
            Physics_SetPhaseObserver([](PhysicsUpdatePhase phase) {
                if (phase != kPhysicsPhaseWriteBack) return;
                expected.clear();
                last = nullptr;
                for (const ReferenceListener::Report& r : s_reference->reports) {
                    const auto key = PhysicsContactStack::KeyOf(r.a, r.b);
                    auto it = std::find_if(expected.begin(), expected.end(), [&](const auto& e) {
                        return PhysicsContactStack::KeyOf(e[0].a, e[0].b) == key;
                    });
                    if (it == expected.end()) expected.push_back({r});
                    else if (it->size() < size_t(ContactStackEntry::kMaxManifolds)) it->push_back(r);
                }
            });
            Frames(1);
            EXPECT_TRUE(expected.empty()) << frame;
        }
        Physics_SetPhaseObserver(nullptr);
        world->World()->SetContactListener(world->m_listener);
        s_reference = nullptr;
        EXPECT_EQ(mismatches, 0) << updateSpeed;
        EXPECT_GT(entriesChecked, 200) << updateSpeed;
        EXPECT_GT(reference.afterSolve, 0) << updateSpeed;  // time-of-impact updates after reports
    }
}

// A pair whose fixture goes in its first event: the second event still reads the points the pair
// was recorded with (the shape they were computed from is gone by then).
TEST_F(PhysicsWorldTest, APairsPointsOutliveAFixtureRemovedInItsFirstEvent) {
    const auto [ground, ball] = GroundAndBall();
    Box(ground, 200, 200, 200, 10);
    CInstance* b = Ball(ball, 100, 181, 10);
    Frames(1);
    ASSERT_EQ(CollisionRuns().size(), 2u);
    struct Seen {
        float x = 0, y = 0, nx = 0, ny = 0;
    };
    static Seen first, second;
    first = second = Seen{};
    s_action = [this, b](CInstance*) {
        Seen& seen = s_runs.size() == 1 ? first : second;
        const ContactStackEntry* e = world->m_currentContact;
        EXPECT_TRUE(world->m_contacts->Point(e, 0, false, &seen.x, &seen.y));
        EXPECT_TRUE(world->m_contacts->Point(e, 0, true, &seen.nx, &seen.ny));
        if (s_runs.size() == 1) {
            EXPECT_TRUE(b->m_pPhysicsObject->RemoveFixture(0));
        }
    };
    s_runs.clear();
    Frames(1);
    ASSERT_EQ(CollisionRuns().size(), 2u);
    EXPECT_NE(first.y, 0.0f);
    EXPECT_EQ(second.x, first.x);
    EXPECT_EQ(second.y, first.y);
    EXPECT_EQ(second.nx, first.nx);
    EXPECT_EQ(second.ny, first.ny);
}

// ---- collision categories ----

TEST_F(PhysicsWorldTest, OnlyObjectsWithCollisionEventsBetweenThemCollide) {
    enum Events { kNone, kBallHasEvent, kGroundHasEvent, kOnlySelf };
    for (const Events c : {kNone, kBallHasEvent, kGroundHasEvent, kOnlySelf}) {
        NewWorld(60);
        const int32_t ground = Obj(), ball = c == kOnlySelf ? ground : Obj();
        if (c == kBallHasEvent) Collide(ball, ground);
        if (c == kGroundHasEvent) Collide(ground, ball);
        if (c == kOnlySelf) Collide(ground, ground);
        Box(ground, 100, 200, 100, 10);
        CInstance* b = Ball(ball, 100, 150, 10);
        Frames(90);
        if (c == kNone) EXPECT_GT(b->m_y, 250.0f);
        else EXPECT_NEAR(b->m_y, 180.0f, 1.5f) << c;
    }
    // An object colliding only with itself has its own bit in its mask.
    EXPECT_EQ(world->m_categories[0].maskBits & world->m_categories[0].categoryBits, 1u);
}

TEST_F(PhysicsWorldTest, AThirtyThirdObjectGetsNoCategoryAndCollidesWithNothing) {
    std::vector<int32_t> objects;
    for (int i = 0; i < 33; ++i) {
        objects.push_back(Obj());
        Object_Get(objects.back())->AddOwnEvent(kCollision, objects.back(), nullptr);
    }
    CreateColPairs();
    for (int i = 0; i < 32; ++i) Box(objects[size_t(i)], 40.0f * float(i), 400, 10, 10);
    const int32_t last = objects.back();
    Object_SetName(Object_Get(last), "obj_last");
    CInstance* refused = Make(last, 100, 100, true);
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(1, 1);
    EXPECT_EQ(RaisedMessage([&] { world->BindFixture(f, refused, 0, 0, false); }),
              "Unable to assign a collision category for object obj_last.\nConsider using parenting to reduce collision "
              "overheads where possible.");
    EXPECT_EQ(refused->m_pPhysicsObject, nullptr);
    // Inside a try the binding goes on, with a fixture that collides with nothing.
    CInstance* floor = nullptr;
    CInstance* ball = nullptr;
    {
        ErrorSuppressionScope quiet;
        floor = Box(last, 100, 200, 100, 10);
        ball = Ball(last, 100, 150, 10);
    }
    ASSERT_NE(ball->m_pPhysicsObject, nullptr);
    EXPECT_EQ(ball->m_pPhysicsObject->m_category, -1);
    Frames(90);
    EXPECT_GT(ball->m_y, 250.0f);
    (void)floor;
}

TEST_F(PhysicsWorldTest, AChildWithOnlyItsParentsCollisionEventsSharesTheParentsCategory) {
    const int32_t wall = Obj(), parent = Obj();
    Collide(parent, wall);
    const int32_t child = AddObject({}, parent);
    Object_Get(child)->m_usesPhysics = true;
    Object_InheritCollisionEvents(Object_Get(child));
    CreateColPairs();
    const int32_t k = world->AssignCollisionCategory(child);
    ASSERT_GE(k, 0);
    EXPECT_EQ(world->m_categories[k].objectIndex, parent);
    EXPECT_EQ(world->AssignCollisionCategory(parent), k);
    const int32_t w = world->AssignCollisionCategory(wall);
    EXPECT_EQ(world->m_categories[w].maskBits, world->m_categories[k].categoryBits);
    EXPECT_EQ(world->m_categories[k].maskBits, world->m_categories[w].categoryBits);
}

// ---- fixture definitions and binding ----

TEST_F(PhysicsWorldTest, FixturePointsAndTheirErrors) {
    CPhysicsFixture* f = PhysicsFixture_Create();
    EXPECT_EQ(f->id, 1);
    EXPECT_EQ(RaisedMessage([&] { f->AddPoint(0, 0); }), "physics_fixture_add_point called without shape having been set");
    f->SetPolygonShape();
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}) EXPECT_TRUE(f->AddPoint(x, y));
    // A point inside the triangle makes it concave: the error, and the point stays.
    EXPECT_EQ(RaisedMessage([&] { f->AddPoint(0.9f, 0.5f); }),
              "ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise");
    EXPECT_EQ(f->pointCount, 4);
    CInstance* inst = Make(Obj(), 10, 10, true);
    EXPECT_EQ(world->BindFixture(f, inst, 0, 0, false), 0);
    EXPECT_EQ(static_cast<const b2PolygonShape*>(BodyOf(inst)->GetFixtureList()->GetShape())->m_count, 3);  // the hull
    // Eight points at most, refused without an error of its own.
    f->SetPolygonShape();
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 3.1415927f / 4.0f;
        EXPECT_TRUE(f->AddPoint(std::cos(a), std::sin(a))) << i;
    }
    EXPECT_FALSE(f->AddPoint(0.0f, 0.0f));
    // A polygon after an edge starts with no points; two are too few.
    f->SetEdgeShape(0, 0, 1, 1);
    EXPECT_FALSE(f->AddPoint(2, 2));
    f->SetPolygonShape();
    EXPECT_EQ(f->pointCount, 0);
    f->AddPoint(0, 0);
    f->AddPoint(1, 0);
    const int32_t named = Obj();
    Object_SetName(Object_Get(named), "obj_few");
    EXPECT_EQ(RaisedMessage([&] { world->BindFixture(f, Make(named, 0, 0, true), 0, 0, false); }),
              "Too few vertices in polygon shape fixture for obj_few");
    // A box takes no points; a chain takes any number.
    f->SetBoxShape(1, 1);
    EXPECT_FALSE(f->AddPoint(0, 0));
    f->SetChainShape(false);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(f->AddPoint(float(i), 0.0f));
    EXPECT_EQ(f->pointCount, 40);
    CPhysicsFixture* none = PhysicsFixture_Create();
    EXPECT_EQ(RaisedMessage([&] { world->BindFixture(none, Make(named, 0, 0, true), 0, 0, false); }),
              "No fixture shape data present for obj_few\n");
    EXPECT_TRUE(PhysicsFixture_Delete(1));
    EXPECT_FALSE(PhysicsFixture_Delete(1));
    EXPECT_EQ(PhysicsFixture_Create()->id, 3);
}

TEST_F(PhysicsWorldTest, OneDefinitionBoundToTwoInstancesStaysUnshifted) {
    const int32_t o = Obj();
    for (const bool chain : {false, true}) {
        CPhysicsFixture* f = PhysicsFixture_Create();
        if (chain) {
            f->SetChainShape(true);
            for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}) f->AddPoint(x, y);
        } else {
            f->SetPolygonShape();
            for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}) f->AddPoint(x, y);
        }
        CInstance* a = Make(o, 100, 100, true);
        CInstance* b = Make(o, 300, 100, true);
        EXPECT_EQ(world->BindFixture(f, a, 20, 0, false), 0);
        EXPECT_EQ(world->BindFixture(f, b, 20, 0, false), 0);
        EXPECT_EQ(world->BindFixture(f, b, 0, 0, false), 1);  // a second fixture of the same body
        // The first fixture chose the body's type: a denser second one leaves it static.
        CPhysicsFixture* dense = PhysicsFixture_Create();
        dense->SetCircleShape(0.5f);
        dense->density = 1.0f;
        EXPECT_EQ(world->BindFixture(dense, b, 0, 0, false), 2);
        EXPECT_EQ(BodyOf(b)->GetType(), b2_staticBody);
        EXPECT_FLOAT_EQ(f->points[1].x, 1.0f);
        // Both bodies hold the shape shifted by 2 m in their own frame.
        for (CInstance* inst : {a, b}) {
            int32_t parts = 0;
            float minX = 1e9f;
            for (const b2Fixture* fx = BodyOf(inst)->GetFixtureList(); fx; fx = fx->GetNext()) {
                if (ScriptFixtureOf(fx)->id != 0) continue;
                ++parts;
                const b2Shape* s = fx->GetShape();
                if (s->GetType() == b2Shape::e_edge) {
                    const auto* e = static_cast<const b2EdgeShape*>(s);
                    minX = std::min({minX, e->m_vertex1.x, e->m_vertex2.x});
                } else {
                    const auto* p = static_cast<const b2PolygonShape*>(s);
                    for (int32_t i = 0; i < p->m_count; ++i) minX = std::min(minX, p->m_vertices[i].x);
                }
            }
            EXPECT_EQ(parts, chain ? 3 : 1);  // a loop of three points: three segments
            EXPECT_FLOAT_EQ(minX, 2.0f);
        }
    }
}

TEST_F(PhysicsWorldTest, TheObjectShapeOffsetMovesTheBodysOriginAndTheWriteBackAddsItAgain) {
    const int32_t o = Obj();
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetCircleShape(1.0f);
    CInstance* inst = Make(o, 100, 100, true);
    inst->m_imageAngle = -90.0f;  // body angle +90 degrees
    EXPECT_EQ(world->BindFixture(f, inst, 10, 0, true), 0);
    const b2Body* body = BodyOf(inst);
    // The offset (10, 0) turned by 90 degrees is (0, 10).
    EXPECT_NEAR(body->GetPosition().x, 10.0f, 1e-4f);
    EXPECT_NEAR(body->GetPosition().y, 9.0f, 1e-4f);
    EXPECT_EQ(static_cast<const b2CircleShape*>(body->GetFixtureList()->GetShape())->m_p.x, 0.0f);
    Frames(1);
    EXPECT_NEAR(inst->m_x, 100.0f, 1e-3f);
    EXPECT_NEAR(inst->m_y, 100.0f, 1e-3f);
    EXPECT_NEAR(inst->m_imageAngle, -90.0f, 1e-3f);
}

// ---- checks before Box2D ----

TEST_F(PhysicsWorldTest, InputsBox2DWouldAbortOnRaiseItsConditionAndLeaveTheWorldAsItWas) {
    const int32_t o = Obj();
    Collide(o, o);
    Box(o, 0, 0, 10, 10);  // one body, one category already
    struct Case {
        const char* name;
        void (*shape)(CPhysicsFixture*);
        float x, ox;
        const char* text;
    } cases[] = {
        {"collinear", [](CPhysicsFixture* f) { f->SetPolygonShape(), f->AddPoint(0, 0), f->AddPoint(1, 0), f->AddPoint(2, 0); },
         0, 0, "polygon is degenerate "},
        {"flat box", [](CPhysicsFixture* f) { f->SetBoxShape(0, 1), f->density = 1; }, 0, 0, "area > b2_epsilon "},
        {"far circle", [](CPhysicsFixture* f) { f->SetCircleShape(0.1f), f->density = 1; }, 0, 100000,
         "m_I > 0.0f "},
        {"damping", [](CPhysicsFixture* f) { f->SetCircleShape(1), f->linearDamping = -1; }, 0, 0,
         "b2IsValid(bd->linearDamping) && bd->linearDamping >= 0.0f "},
        {"one-point chain", [](CPhysicsFixture* f) { f->SetChainShape(false), f->AddPoint(0, 0); }, 0, 0, "count >= 2 "},
        {"two-point loop", [](CPhysicsFixture* f) { f->SetChainShape(true), f->AddPoint(0, 0), f->AddPoint(1, 0); }, 0, 0,
         "count >= 3 "},
        {"short segment", [](CPhysicsFixture* f) { f->SetChainShape(false), f->AddPoint(0, 0), f->AddPoint(0.004f, 0); },
         0, 0, "b2DistanceSquared(vertices[i-1], vertices[i]) > b2_linearSlop * b2_linearSlop "},
        {"NaN radius", [](CPhysicsFixture* f) { f->SetCircleShape(NAN); }, 0, 0, "b2IsValid(m_radius) "},
        {"infinite x", [](CPhysicsFixture* f) { f->SetCircleShape(1); }, INFINITY, 0, "bd->position.IsValid() "},
    };
    for (const Case& c : cases) {
        CPhysicsFixture* f = PhysicsFixture_Create();
        c.shape(f);
        CInstance* inst = Make(o, c.x, 0, true);
        CollisionCategory before[CPhysicsWorld::kCategoryCount];
        std::copy(std::begin(world->m_categories), std::end(world->m_categories), before);
        EXPECT_EQ(RaisedMessage([&] { world->BindFixture(f, inst, c.ox, 0, false); }), c.text) << c.name;
        EXPECT_EQ(inst->m_pPhysicsObject, nullptr) << c.name;
        EXPECT_EQ(Bodies(), 1) << c.name;
        for (int i = 0; i < CPhysicsWorld::kCategoryCount; ++i)
            EXPECT_EQ(world->m_categories[i].maskBits, before[i].maskBits) << c.name;
    }
    // Before start-up installs the hook, a refused input is a console line and no error.
    Physics_ResetAssertHook();
    LineConsole console(&g_DebugConsole);
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(0, 1);
    f->density = 1;
    EXPECT_EQ(RaisedMessage([&] { EXPECT_EQ(world->BindFixture(f, Make(o, 0, 0, true), 0, 0, false), -1); }), "");
    EXPECT_TRUE(console.Has("area > b2_epsilon"));
}

// ---- the world's life ----

TEST_F(PhysicsWorldTest, ACopyHasTheSettingsAndGravityButNoBodiesOrCategories) {
    const int32_t o = Obj();
    Collide(o, o);
    Box(o, 0, 0, 10, 10);
    world->SetGravity(3.0f, -4.0f);
    world->m_iterations = 7;
    CPhysicsWorld* copy = CPhysicsWorld::CreateCopy(world);
    float gx = 0, gy = 0;
    copy->GetGravity(&gx, &gy);
    EXPECT_EQ(gx, 3.0f);
    EXPECT_EQ(gy, -4.0f);
    EXPECT_EQ(copy->m_iterations, 7);
    EXPECT_EQ(copy->m_updateSpeed, 60);
    EXPECT_EQ(copy->Scale(), kScale);
    EXPECT_EQ(copy->World()->GetBodyCount(), 0);
    EXPECT_EQ(copy->m_categories[0].objectIndex, -1);
    delete copy;
    // Gravity that is not a number is refused; a new gravity wakes sleeping bodies.
    EXPECT_EQ(RaisedMessage([&] { world->SetGravity(NAN, 1); }), "gravity.IsValid() ");
    CInstance* ball = Ball(o, 100, 100, 10);
    BodyOf(ball)->SetAwake(false);
    world->SetGravity(0, 1);
    EXPECT_TRUE(BodyOf(ball)->IsAwake());
}

TEST_F(PhysicsWorldTest, AWorldFreedWhileItsRoomIsNotCurrentLetsGoOfItsInstances) {
    const int32_t o = Obj();
    CInstance* ball = Ball(o, 100, 100, 10);
    g_CurrentRoom = nullptr;
    delete m_room.physicsWorld;
    m_room.physicsWorld = world = nullptr;
    EXPECT_EQ(ball->m_pPhysicsObject, nullptr);
    g_CurrentRoom = &m_room;
    NewWorld(60);
    // Releasing an instance's body destroys it in the world that holds it.
    CInstance* other = Ball(o, 100, 100, 10);
    g_CurrentRoom = nullptr;
    Physics_ReleaseInstanceBody(other);
    EXPECT_EQ(Bodies(), 0);
    g_CurrentRoom = &m_room;
}

}  // namespace
