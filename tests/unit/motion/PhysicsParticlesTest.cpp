// The liquid particles of a physics world, through the world's operations as the particle
// builtins call them: group lattices and the group table, particle data written into buffers,
// flags, region deletes and the next step's compaction, the maximum count, joins, and the
// physics itself against real Box2D bodies (settling water, walls, rigid and elastic groups,
// impulses on bodies, gravity scale), its ordering and its determinism across processes.
// Scale 0.1 m per pixel: 10 pixels are one particle diameter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ds/Buffer.h"
#include "game/EventWorld.h"
#include "game/FrameStep.h"
#include "motion/Physics_Internal.h"
#include "motion/Physics_Particles.h"
#include "room/Room_Physics.h"
#include "support/LineConsole.h"

namespace {

constexpr float kScale = 0.1f;

class PhysicsParticlesTest : public EventWorld {
protected:
    void SetUp() override {
        EventWorld::SetUp();
        Room_InstallPhysicsHost();
        Physics_SetAssertHook();
        world = new CPhysicsWorld(kScale, 60);
        m_room.physicsWorld = world;
    }
    void TearDown() override {
        delete m_room.physicsWorld;
        m_room.physicsWorld = nullptr;
        Physics_ResetHost();
        Physics_ResetAssertHook();
        EventWorld::TearDown();
    }
    // A new world in place of the fixture's (the room's), with or without gravity.
    void FreshWorld(bool gravity = true) {
        delete world;
        world = m_room.physicsWorld = new CPhysicsWorld(kScale, 60);
        if (!gravity) world->SetGravity(0, 0);
    }
    ParticleSystem& Sys() { return world->m_particles->system; }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) PhysicsWorldUpdate(world, 60, false);
    }
    // Bodies in metres, centred at (x, y).
    b2Body* Box(float x, float y, float hw, float hh, b2BodyType type = b2_staticBody, float density = 1.0f) {
        b2BodyDef bd;
        bd.type = type;
        bd.position.Set(x, y);
        b2Body* body = world->World()->CreateBody(&bd);
        b2PolygonShape shape;
        shape.SetAsBox(hw, hh);
        body->CreateFixture(&shape, density);
        return body;
    }
    // A static box open at the top: floor top at y = 0, walls from x = -w to w, `h` high.
    void Container(float w, float h) {
        Box(0.0f, 1.0f, w + 1.0f, 1.0f);
        Box(-w - 0.5f, -h / 2.0f, 0.5f, h / 2.0f);
        Box(w + 0.5f, -h / 2.0f, 0.5f, h / 2.0f);
    }
    // A group (pixels) of the current shape with everything else zero.
    int32_t Group(uint32_t flags, uint32_t groupFlags, float x, float y, int32_t category = 0,
                  float angle = 0.0f, float angularVelocity = 0.0f) {
        world->BeginParticleGroup(flags, groupFlags, x, y, angle, 0, 0, angularVelocity, 0xFFFFFF, 1.0f, 1.0f,
                                  category);
        return world->EndParticleGroup();
    }
    std::vector<b2Vec2> PositionsOf(int32_t first, int32_t count) {
        return std::vector<b2Vec2>(Sys().Positions() + first, Sys().Positions() + first + count);
    }
    std::vector<int32_t> Categories() {
        return std::vector<int32_t>(Sys().Categories(), Sys().Categories() + Sys().Count());
    }
    // Largest relative change of any pairwise distance against `rest`.
    static float ShapeError(const std::vector<b2Vec2>& rest, const b2Vec2* now) {
        float worst = 0.0f;
        for (size_t i = 0; i < rest.size(); ++i)
            for (size_t j = i + 1; j < rest.size(); ++j) {
                const float d0 = b2Distance(rest[i], rest[j]);
                worst = std::max(worst, std::fabs(b2Distance(now[i], now[j]) - d0) / d0);
            }
        return worst;
    }

    CPhysicsWorld* world = nullptr;
};

// ---- groups ----

TEST_F(PhysicsParticlesTest, AGroupFillsTheLatticeOfItsShape) {
    struct Case {
        const char* name;
        void (*shape)(CPhysicsWorld*);
        std::vector<b2Vec2> points;  // metres, in creation order
    } cases[] = {
        {"box of 1 m",
         [](CPhysicsWorld* w) { w->SetGroupBox(10, 10); },
         {{-0.75f, -0.75f},
          {0, -0.75f},
          {0.75f, -0.75f},
          {-0.75f, 0},
          {0, 0},
          {0.75f, 0},
          {-0.75f, 0.75f},
          {0, 0.75f},
          {0.75f, 0.75f}}},
        {"circle of 1 m",
         [](CPhysicsWorld* w) { w->SetGroupCircle(-10); },
         {{0, -0.75f}, {-0.75f, 0}, {0, 0}, {0.75f, 0}, {0, 0.75f}}},
        {"triangle",
         [](CPhysicsWorld* w) {
             w->SetGroupPolygon();
             w->AddGroupPoint(0, 0);
             w->AddGroupPoint(16, 0);
             w->AddGroupPoint(0, 16);
         },
         {{0, 0}, {0.75f, 0}, {1.5f, 0}, {0, 0.75f}, {0.75f, 0.75f}, {0, 1.5f}}},
    };
    for (const Case& c : cases) {
        c.shape(world);
        const int32_t g = Group(0, 0, 0, 0);
        ASSERT_EQ(world->GetGroupCount(g), int32_t(c.points.size())) << c.name;
        const std::vector<b2Vec2> got =
            PositionsOf(Sys().Count() - int32_t(c.points.size()), int32_t(c.points.size()));
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, c.points[i].x) << c.name << " " << i;
            EXPECT_FLOAT_EQ(got[i].y, c.points[i].y) << c.name << " " << i;
        }
    }
}

TEST_F(PhysicsParticlesTest, AGroupIsPlacedTurnedAndSetMovingByItsDefinition) {
    world->SetGroupBox(10, 10);
    // Angle 90 degrees is stored negated (-pi/2); the angular velocity of 90 degrees per second is not.
    world->BeginParticleGroup(kParticleWater, 0, 50, 20, 90, 30, 0, 90, 0x0000FF, 1.0f, 1.0f, 7);
    const int32_t g = world->EndParticleGroup();
    EXPECT_FLOAT_EQ(world->m_particles->groupDef.angle, -3.1415927f / 2);
    EXPECT_FLOAT_EQ(world->m_particles->groupDef.angularVelocity, 3.1415927f / 2);
    EXPECT_NEAR(world->GetGroupAngle(g), -90.0f, 1e-4f);
    EXPECT_FLOAT_EQ(world->GetGroupX(g), 50.0f);
    EXPECT_FLOAT_EQ(world->GetGroupY(g), 20.0f);
    // The lattice point (0.75, 0) turned by -90 degrees lands at (5, 2 - 0.75); its velocity is
    // the linear 3 m/s plus w x r = (pi/2 * 0.75, 0).
    const b2Vec2* p = Sys().Positions();
    const b2Vec2* v = Sys().Velocities();
    int32_t found = -1;
    for (int32_t i = 0; i < Sys().Count(); ++i)
        if (std::fabs(p[i].x - 5.0f) < 1e-5f && std::fabs(p[i].y - 1.25f) < 1e-5f) found = i;
    ASSERT_GE(found, 0);
    EXPECT_NEAR(v[found].x, 3.0f + 3.1415927f / 2 * 0.75f, 1e-5f);
    EXPECT_NEAR(v[found].y, 0.0f, 1e-5f);
    EXPECT_EQ(Sys().Categories()[found], 7);
    EXPECT_NEAR(world->GetGroupAngularVelocity(g), 90.0f, 1e-3f);
    EXPECT_NEAR(world->GetGroupVelocityX(g), 30.0f, 1e-3f);
    EXPECT_NEAR(world->GetGroupCentreX(g), 50.0f, 1e-3f);
    EXPECT_NEAR(world->GetGroupCentreY(g), 20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(world->GetGroupMass(g), 9 * 0.5625f);
    EXPECT_NEAR(world->GetGroupInertia(g), 0.5625f * 6 * 0.5625f * 2, 1e-4f);  // 6 of 0.75 m in x, 6 in y
}

TEST_F(PhysicsParticlesTest, TheDefinitionsShapeRules) {
    // A zero half extent becomes 1 (pixel) first.
    world->SetGroupBox(0, 10);
    const auto* box = static_cast<const b2PolygonShape*>(world->m_particles->groupShape);
    EXPECT_FLOAT_EQ(box->m_vertices[2].x, 1 * kScale);
    EXPECT_FLOAT_EQ(box->m_vertices[2].y, 10 * kScale);
    // A ninth point is ignored.
    world->SetGroupPolygon();
    for (int i = 0; i < 8; ++i)
        world->AddGroupPoint(20 * std::cos(i * 0.785398f), 20 * std::sin(i * 0.785398f));
    world->AddGroupPoint(500, 500);
    const auto* poly = static_cast<const b2PolygonShape*>(world->m_particles->groupShape);
    EXPECT_EQ(poly->m_count, 8);
    const int32_t a = Group(0, 0, 0, 0);
    for (int32_t i = 0; i < world->GetGroupCount(a); ++i) EXPECT_LT(Sys().Positions()[i].x, 2.01f);
    // Two groups with no shape change between them share the shape.
    const int32_t b = Group(0, 0, 1000, 0);
    ASSERT_EQ(world->GetGroupCount(b), world->GetGroupCount(a));
    for (int32_t i = 0; i < world->GetGroupCount(a); ++i)
        EXPECT_NEAR(Sys().Positions()[world->GetGroupCount(a) + i].x, Sys().Positions()[i].x + 100.0f, 1e-4f);
    // A point added to a circle does nothing; a definition without a shape makes an empty group.
    world->SetGroupCircle(10);
    world->AddGroupPoint(1, 1);
    EXPECT_EQ(world->m_particles->groupShape->GetType(), b2Shape::e_circle);
}

TEST_F(PhysicsParticlesTest, GroupIdsTakeTheFirstFreeSlotAndTheTableGrowsByHalf) {
    world->SetGroupBox(5, 5);
    EXPECT_EQ(Group(0, 0, 0, 0), 0);
    EXPECT_EQ(world->m_particles->groups.size(), 1u);
    EXPECT_EQ(Group(0, 0, 100, 0), 1);
    EXPECT_EQ(world->m_particles->groups.size(), 3u);
    // A table of 2 full slots: the third group goes to slot 2 and the table becomes 4 long.
    world->m_particles->groups.resize(2);
    EXPECT_EQ(Group(0, 0, 200, 0), 2);
    EXPECT_EQ(world->m_particles->groups.size(), 4u);
    // A deleted group's slot is free at once, and is the next one taken.
    world->DeleteParticleGroup(1);
    EXPECT_EQ(world->GetGroupCount(1), 0);
    EXPECT_EQ(Group(0, 0, 300, 0), 1);
}

TEST_F(PhysicsParticlesTest, GroupQueriesOnAnIdWithoutAGroupGiveZero) {
    world->SetGroupBox(10, 10);
    Group(0, kParticleGroupRigid, 50, 50, 0, 30, 40);
    world->DeleteParticleGroup(0);
    for (int32_t id : {-1, 0, 1, 1000}) {
        EXPECT_EQ(world->GetGroupCount(id), 0) << id;
        EXPECT_EQ(world->GetGroupFlags(id), 0u) << id;
        const float values[] = {world->GetGroupAngle(id),     world->GetGroupAngularVelocity(id),
                                world->GetGroupCentreX(id),   world->GetGroupCentreY(id),
                                world->GetGroupVelocityX(id), world->GetGroupVelocityY(id),
                                world->GetGroupX(id),         world->GetGroupY(id),
                                world->GetGroupMass(id),      world->GetGroupInertia(id)};
        for (float v : values) EXPECT_EQ(v, 0.0f) << id;
        world->SetGroupFlags(id, 3);  // nothing to change, nothing raised
    }
}

// ---- data into buffers ----

TEST_F(PhysicsParticlesTest, ParticleDataGoesAtThePositionWhichStaysPut) {
    world->CreateParticle(kParticleWall, 12.5f, -4.0f, 0, 0, 0x332211, 0.5f, 0);
    IBuffer* buffer = NewBuffer(64, kBufferKindFixed, 1);
    buffer->Seek(0, 16);
    world->WriteOneParticleData(buffer, 2 | 8, 0);
    EXPECT_EQ(buffer->Position(), 16);
    const uint8_t* d = buffer->Data();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], 0) << i;
    for (int i = 28; i < 64; ++i) EXPECT_EQ(d[i], 0) << i;
    float x, y;
    uint32_t colour;
    std::memcpy(&x, d + 16, 4);
    std::memcpy(&y, d + 20, 4);
    std::memcpy(&colour, d + 24, 4);
    EXPECT_FLOAT_EQ(x, 12.5f);
    EXPECT_FLOAT_EQ(y, -4.0f);
    EXPECT_EQ(colour, 0x7F112233u);  // alpha << 24 | red << 16 | green << 8 | blue
    delete buffer;
}

TEST_F(PhysicsParticlesTest, EveryFieldInItsOrderAndTheColourWord) {
    struct Case {
        int32_t colour;
        float alpha;
        uint32_t word;
    } cases[] = {{0x332211, 0.5f, 0x7F112233u},
                 {0x0000FF, 1.0f, 0xFFFF0000u},
                 {0xFFFFFF, 1.2f, 0x32FFFFFFu},    // 306 kept to its low byte
                 {0x010203, -0.1f, 0xE7030201u}};  // -25 kept to its low byte
    for (const Case& c : cases)
        world->CreateParticle(kParticleSpring, 10, 20, -30, 40, c.colour, c.alpha, -5);
    IBuffer* buffer = NewBuffer(1, kBufferKindGrow, 1);
    world->WriteAllParticleData(buffer, 31);
    ASSERT_GE(buffer->Size(), 4 * 28);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const uint8_t* d = buffer->Data() + 28 * k;
        uint32_t flags, colour;
        float f[4];
        int32_t category;
        std::memcpy(&flags, d, 4);
        std::memcpy(f, d + 4, 16);
        std::memcpy(&colour, d + 20, 4);
        std::memcpy(&category, d + 24, 4);
        EXPECT_EQ(flags, kParticleSpring);
        EXPECT_FLOAT_EQ(f[0], 10.0f);
        EXPECT_FLOAT_EQ(f[1], 20.0f);
        EXPECT_FLOAT_EQ(f[2], -30.0f);
        EXPECT_FLOAT_EQ(f[3], 40.0f);
        EXPECT_EQ(colour, cases[k].word) << k;
        EXPECT_EQ(category, -5);
    }
    EXPECT_EQ(buffer->Position(), 0);
    delete buffer;
}

TEST_F(PhysicsParticlesTest, ABadRangeWritesNothing) {
    world->CreateParticle(0, 1, 1, 0, 0, 0xFFFFFF, 1.0f, 0);
    world->CreateParticle(0, 2, 2, 0, 0, 0xFFFFFF, 1.0f, 0);
    IBuffer* buffer = NewBuffer(64, kBufferKindFixed, 1);
    buffer->Seek(0, 8);
    struct Case {
        int32_t first, last;
    } cases[] = {{-1, 1}, {2, 3}, {1, 0}, {0, 3}, {5, 6}};
    for (const Case& c : cases) world->WriteParticleData(buffer, 31, c.first, c.last);
    world->WriteOneParticleData(buffer, 31, 2);
    world->WriteGroupParticleData(buffer, 31, 0);  // no group
    for (int i = 0; i < 64; ++i) EXPECT_EQ(buffer->Data()[i], 0) << i;
    EXPECT_EQ(buffer->Position(), 8);
    EXPECT_EQ(buffer->UsedSize(), 0);
    delete buffer;
}

// ---- flags, deletes, counts ----

TEST_F(PhysicsParticlesTest, FlagChangesByCategoryAndByIndex) {
    for (int32_t category : {1, 2, 1}) world->CreateParticle(0, 0, 0, 0, 0, 0, 1.0f, category);
    world->SetCategoryParticleFlags(1, kParticleViscous);
    EXPECT_EQ(std::vector<uint32_t>(Sys().Flags(), Sys().Flags() + 3),
              (std::vector<uint32_t>{kParticleViscous, 0, kParticleViscous}));
    world->SetCategoryParticleFlags(0, kParticleWall);  // category 0: every particle
    EXPECT_EQ(std::vector<uint32_t>(Sys().Flags(), Sys().Flags() + 3),
              (std::vector<uint32_t>{kParticleWall, kParticleWall, kParticleWall}));
    world->SetParticleFlags(1, kParticlePowder);
    world->SetParticleFlags(3, kParticleTensile);
    world->SetParticleFlags(-1, kParticleTensile);
    EXPECT_EQ(std::vector<uint32_t>(Sys().Flags(), Sys().Flags() + 3),
              (std::vector<uint32_t>{kParticleWall, kParticlePowder, kParticleWall}));
}

TEST_F(PhysicsParticlesTest, RegionDeletesRemoveExactlyTheParticlesInsideAtTheNextStep) {
    // A 5 x 5 grid one metre apart (no neighbours touch) without gravity; category = 1 + index.
    struct Case {
        const char* name;
        void (*remove)(CPhysicsWorld*);
        std::vector<int32_t> gone;  // categories
    } cases[] = {
        {"circle", [](CPhysicsWorld* w) { w->DeleteParticlesInCircle(20, 20, 10.1f); }, {8, 12, 13, 14, 18}},
        {"box", [](CPhysicsWorld* w) { w->DeleteParticlesInBox(35, 35, 6, 6); }, {19, 20, 24, 25}},
        {"polygon",
         [](CPhysicsWorld* w) {
             const float xy[] = {-5, -5, 27, -5, -5, 27};
             w->DeleteParticlesInPolygon(xy, 3);
         },
         {1, 2, 3, 6, 7, 11}},
        {"one", [](CPhysicsWorld* w) { w->DeleteParticle(4); }, {5}},
    };
    for (const Case& c : cases) {
        FreshWorld(false);
        for (int32_t i = 0; i < 25; ++i)
            world->CreateParticle(0, 10.0f * (i % 5), 10.0f * (i / 5), 0, 0, 0, 1, i + 1);
        c.remove(world);
        EXPECT_EQ(world->GetParticleCount(), 25) << c.name;  // marked only
        Frames(1);
        std::vector<int32_t> left;
        for (int32_t k = 1; k <= 25; ++k)
            if (std::find(c.gone.begin(), c.gone.end(), k) == c.gone.end()) left.push_back(k);
        EXPECT_EQ(Categories(), left) << c.name;  // compacted in order
    }
}

TEST_F(PhysicsParticlesTest, APolygonOfFewerThanThreePointsFailsThePolygonCheck) {
    world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
    const float xy[] = {-50, -50, 50, -50, 50, 50, -50, 50, 0, 0};
    EXPECT_EQ(RaisedMessage([&] { world->DeleteParticlesInPolygon(xy, 2); }),
              "3 <= count && count <= b2_maxPolygonVertices ");
    Frames(1);
    EXPECT_EQ(world->GetParticleCount(), 1);
    // Without the hook (before start-up installs it) the check is a console line.
    Physics_ResetAssertHook();
    LineConsole console(&g_DebugConsole);
    world->DeleteParticlesInPolygon(xy, 0);
    EXPECT_TRUE(console.Has("3 <= count && count <= b2_maxPolygonVertices"));
    // Eight points of the five pairs' list at most: the first four make the square.
    world->DeleteParticlesInPolygon(xy, 5);
    Frames(1);
    EXPECT_EQ(world->GetParticleCount(), 0);
}

TEST_F(PhysicsParticlesTest, TheMaximumCountRefusesNewParticles) {
    EXPECT_EQ(world->GetParticleMaxCount(), 0);
    world->SetParticleMaxCount(5);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(world->CreateParticle(0, 30.0f * i, 0, 0, 0, 0, 1, 0), i);
    world->SetGroupBox(10, 10);
    const int32_t g = Group(0, 0, 0, 100);
    EXPECT_EQ(world->GetGroupCount(g), 2);
    EXPECT_EQ(world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), -1);
    EXPECT_EQ(world->GetParticleCount(), 5);
    world->DeleteParticle(0);
    Frames(1);
    EXPECT_EQ(world->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0), 4);
}

TEST_F(PhysicsParticlesTest, WorldSettingsAndTheirChecks) {
    EXPECT_FLOAT_EQ(world->GetParticleRadius(), 5.0f);  // diameter 1 m
    EXPECT_FLOAT_EQ(world->GetParticleDensity(), 1.0f);
    EXPECT_FLOAT_EQ(world->GetParticleGravityScale(), 1.0f);
    EXPECT_FLOAT_EQ(world->GetParticleDamping(), 1.0f);
    world->SetParticleRadius(2.5f);
    EXPECT_FLOAT_EQ(Sys().Radius(), 0.25f);
    EXPECT_FLOAT_EQ(world->GetParticleRadius(), 2.5f);
    world->SetParticleDensity(3);
    world->SetParticleDamping(0.5f);
    world->SetParticleGravityScale(-2);
    EXPECT_FLOAT_EQ(world->GetParticleDensity(), 3.0f);
    EXPECT_FLOAT_EQ(world->GetParticleDamping(), 0.5f);
    EXPECT_FLOAT_EQ(world->GetParticleGravityScale(), -2.0f);
    // Values the solver would divide by or spread as not-a-number are refused and kept.
    EXPECT_EQ(RaisedMessage([&] { world->SetParticleRadius(0); }), "radius > 0.0f ");
    EXPECT_EQ(RaisedMessage([&] { world->SetParticleDensity(-1); }), "density > 0.0f ");
    EXPECT_EQ(RaisedMessage([&] { world->SetParticleDamping(NAN); }), "b2IsValid(damping) ");
    EXPECT_EQ(RaisedMessage([&] { world->CreateParticle(0, INFINITY, 0, 0, 0, 0, 1, 0); }),
              "def.position.IsValid() ");
    world->SetGroupCircle(NAN);
    EXPECT_EQ(RaisedMessage([&] { world->EndParticleGroup(); }), "shape.IsValid() ");
    EXPECT_FLOAT_EQ(world->GetParticleRadius(), 2.5f);
    EXPECT_FLOAT_EQ(world->GetParticleDensity(), 3.0f);
    EXPECT_EQ(world->GetParticleCount(), 0);
    // A radius so small that the lattice step is lost in the coordinates ends (at the count limit).
    world->SetParticleRadius(1e-30f);
    world->SetParticleMaxCount(1000);
    world->SetGroupCircle(10);
    world->BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    EXPECT_LE(world->GetGroupCount(world->EndParticleGroup()), 1000);
}

// ---- joins and groups that empty ----

TEST_F(PhysicsParticlesTest, JoiningMovesTheSecondGroupsParticlesBehindTheFirstsAndFreesItsSlot) {
    world->SetGravity(0, 0);
    world->SetGroupBox(10, 10);
    const int32_t a = Group(0, 0, 0, 0, 1);
    world->CreateParticle(0, 0, 500, 0, 0, 0, 1, 9);  // a loose particle between the two
    const int32_t b = Group(0, kParticleGroupSolid, 500, 0, 2);
    world->JoinParticleGroups(a, b);
    EXPECT_EQ(world->GetGroupCount(a), 18);
    EXPECT_EQ(world->GetGroupCount(b), 0);
    EXPECT_EQ(world->GetGroupFlags(a), kParticleGroupSolid);
    std::vector<int32_t> expected{9};
    expected.insert(expected.end(), 9, 1);
    expected.insert(expected.end(), 9, 2);
    EXPECT_EQ(Categories(), expected);
    for (int32_t i = 1; i < 19; ++i) EXPECT_EQ(Sys().GroupOf()[i], world->m_particles->groups[size_t(a)]);
    EXPECT_EQ(Sys().GroupOf()[0], nullptr);
    IBuffer* buffer = NewBuffer(1, kBufferKindGrow, 1);
    world->WriteGroupParticleData(buffer, 16, a);
    EXPECT_EQ(buffer->UsedSize(), 18 * 4);
    delete buffer;
    // Joining a group with itself, or with a slot without a group, does nothing.
    world->JoinParticleGroups(a, a);
    world->JoinParticleGroups(a, b);
    world->JoinParticleGroups(b, a);
    EXPECT_EQ(world->GetGroupCount(a), 18);
}

TEST_F(PhysicsParticlesTest, AGroupThatEmptiesLeavesItsSlotAtOnce) {
    world->SetGravity(0, 0);
    world->SetGroupBox(10, 10);
    const int32_t a = Group(0, 0, 0, 0);
    const int32_t b = Group(0, 0, 500, 0);
    world->DeleteParticlesInCircle(0, 0, 20);
    Frames(1);
    EXPECT_EQ(world->GetParticleCount(), 9);
    EXPECT_EQ(world->m_particles->groups[size_t(a)], nullptr);
    EXPECT_EQ(world->GetGroupCount(a), 0);
    EXPECT_EQ(world->GetGroupX(a), 0.0f);
    world->JoinParticleGroups(b, a);
    world->JoinParticleGroups(a, b);
    world->DeleteParticleGroup(a);
    EXPECT_EQ(world->GetGroupCount(b), 9);
    EXPECT_EQ(world->GetGroupX(b), 500.0f);
    // Out-of-range deletes are ignored; the slot is the next group's.
    world->DeleteParticle(-1);
    world->DeleteParticle(9);
    Frames(1);
    EXPECT_EQ(world->GetParticleCount(), 9);
    EXPECT_EQ(Group(0, 0, 0, 0), a);
    // Emptied one particle at a time, the same.
    for (int32_t i = 0; i < 9; ++i) world->DeleteParticle(i);
    Frames(1);
    EXPECT_EQ(world->GetGroupCount(b), 0);
    EXPECT_EQ(world->m_particles->groups[size_t(b)], nullptr);
    EXPECT_EQ(world->GetGroupCount(a), 9);
}

// ---- the physics ----

TEST_F(PhysicsParticlesTest, WaterDroppedIntoABoxSettlesOnTopOfIt) {
    Container(20.0f, 30.0f);
    // 500 particles in a block 50 x 10 on the lattice step, its lowest row 1 m above the floor.
    for (int32_t i = 0; i < 500; ++i)
        world->CreateParticle(kParticleWater, -187.5f + 7.5f * (i % 50), -10.0f - 7.5f * (i / 50), 0, 0, 0xFF,
                              1, 0);
    float peak = 0.0f, energy = 0.0f, mean = 0.0f;
    for (int32_t step = 0; step < 300; ++step) {
        Frames(1);
        energy = mean = 0.0f;
        for (int32_t i = 0; i < Sys().Count(); ++i) {
            ASSERT_LT(Sys().Positions()[i].y, 0.0f) << "step " << step;
            energy += Sys().Velocities()[i].LengthSquared();
            mean += Sys().Velocities()[i].Length();
        }
        peak = std::max(peak, energy);
    }
    mean /= float(Sys().Count());
    for (int32_t i = 0; i < Sys().Count(); ++i) {
        EXPECT_GT(Sys().Positions()[i].x, -20.0f);
        EXPECT_LT(Sys().Positions()[i].x, 20.0f);
    }
    EXPECT_EQ(Sys().Count(), 500);
    // The landing's motion has died down to a water surface's jiggle (the damping acts on pairs
    // that approach, so a little stays).
    EXPECT_LT(energy, 0.05f * peak);
    EXPECT_LT(mean, 0.5f);  // metres per second
}

TEST_F(PhysicsParticlesTest, WallParticlesNeverMove) {
    // A shelf of wall particles 5 m above a floor, half a metre apart, and water dropped on it.
    Box(0.0f, 1.0f, 20.0f, 1.0f);
    for (int32_t i = 0; i <= 40; ++i)
        world->CreateParticle(kParticleWall, -100.0f + 5.0f * i, -50, 0, 0, 0, 1, 1);
    for (int32_t i = 0; i < 30; ++i)
        world->CreateParticle(kParticleWater, -15.0f + 7.5f * (i % 5), -80.0f - 7.5f * (i / 5), 0, 0, 0, 1,
                              2);
    const std::vector<b2Vec2> shelf = PositionsOf(0, 41);
    for (int32_t step = 0; step < 200; ++step) {
        Frames(1);
        for (int32_t i = 0; i <= 40; ++i) {
            ASSERT_EQ(Sys().Positions()[i].x, shelf[size_t(i)].x);
            ASSERT_EQ(Sys().Positions()[i].y, shelf[size_t(i)].y);
        }
    }
    // The water rests on the shelf, not under it.
    for (int32_t i = 41; i < Sys().Count(); ++i)
        if (std::fabs(Sys().Positions()[i].x) < 9.0f) {
            EXPECT_LT(Sys().Positions()[i].y, -5.0f) << i;
        }
}

TEST_F(PhysicsParticlesTest, ARigidGroupFallsAndTurnsAsOneBody) {
    Box(0.0f, 1.0f, 20.0f, 1.0f);
    world->SetGroupBox(20, 10);
    const int32_t g = Group(kParticleWater, kParticleGroupRigid, -30, -100, 0, 0, 120);
    const std::vector<b2Vec2> rest = PositionsOf(0, world->GetGroupCount(g));
    float worst = 0.0f;
    for (int32_t step = 0; step < 240; ++step) {
        Frames(1);
        worst = std::max(worst, ShapeError(rest, Sys().Positions()));
    }
    EXPECT_LT(worst, 0.01f);
    EXPECT_GT(world->GetGroupCentreY(g), -30.0f);  // fell 7 m or more, onto the box
    EXPECT_GT(std::fabs(world->GetGroupAngle(g)), 10.0f);
    for (int32_t i = 0; i < Sys().Count(); ++i) EXPECT_LT(Sys().Positions()[i].y, 0.25f);  // not into the box
}

TEST_F(PhysicsParticlesTest, WaterFallingOnALightBoxPushesItDown) {
    struct Case {
        int32_t particles;
        bool pushed;
    } cases[] = {{0, false}, {60, true}};
    for (const Case& c : cases) {
        FreshWorld();
        b2Body* plate = Box(0.0f, 0.0f, 3.0f, 0.5f, b2_dynamicBody, 0.1f);
        plate->SetGravityScale(0.0f);
        for (int32_t i = 0; i < c.particles; ++i)
            world->CreateParticle(kParticleWater, -20.0f + 8.0f * (i % 6), -30.0f - 8.0f * (i / 6), 0, 0, 0,
                                  1, 0);
        Frames(90);
        EXPECT_EQ(plate->GetPosition().y > 0.5f, c.pushed) << c.particles << " at " << plate->GetPosition().y;
        EXPECT_EQ(plate->GetLinearVelocity().y > 0.1f, c.pushed) << c.particles;
    }
}

TEST_F(PhysicsParticlesTest, AFastParticleStopsAtAThinBodyAndPushesIt) {
    // 55 m/s covers 0.9 m a step: more than the 0.1 m plate and most of a diameter.
    world->SetGravity(0, 0);
    b2Body* plate = Box(0.0f, 0.0f, 0.05f, 3.0f, b2_dynamicBody, 10.0f);
    world->CreateParticle(kParticleWater, -20, 0, 550, 0, 0, 1, 0);
    for (int32_t step = 0; step < 30; ++step) {
        Frames(1);
        ASSERT_LT(Sys().Positions()[0].x, plate->GetPosition().x) << step;
    }
    EXPECT_GT(plate->GetLinearVelocity().x, 0.1f);
}

TEST_F(PhysicsParticlesTest, ParticlesMadeOnOnePointSpreadOut) {
    world->SetGravity(0, 0);
    for (int32_t i = 0; i < 2000; ++i) world->CreateParticle(kParticleWater, 0, 0, 0, 0, 0, 1, 0);
    Frames(1);
    EXPECT_LE(Sys().Contacts().size(), 64u * 2000 + 64);
    Frames(119);
    float spread = 0.0f;
    for (int32_t i = 0; i < Sys().Count(); ++i) spread = std::max(spread, Sys().Positions()[i].Length());
    EXPECT_GT(spread, 5.0f);
    for (int32_t i = 0; i < Sys().Count(); ++i) ASSERT_TRUE(std::isfinite(Sys().Positions()[i].x)) << i;
}

TEST_F(PhysicsParticlesTest, ParticlesOfGravityScaleZeroFloat) {
    world->CreateParticle(kParticleWater, 0, 0, 0, 0, 0, 1, 0);
    world->SetParticleGravityScale(0);
    Frames(60);
    EXPECT_EQ(Sys().Positions()[0].y, 0.0f);
    world->SetParticleGravityScale(1);
    Frames(60);
    EXPECT_NEAR(Sys().Positions()[0].y, 5.0f, 0.2f);  // 1 s of free fall at 10 m/s^2
}

TEST_F(PhysicsParticlesTest, AnElasticGroupSpringsBackAfterAHitAndWaterDoesNot) {
    // A ball thrown through the left edge of a floating 4 m square; the shape error is the worst
    // relative change of a distance between two of its particles.
    struct Case {
        uint32_t flags;
        bool back;
    } cases[] = {{kParticleElastic, true}, {kParticleWater, false}};
    for (const Case& c : cases) {
        FreshWorld(false);
        world->SetGroupBox(20, 20);
        const int32_t g = Group(c.flags, 0, 0, 0);
        const int32_t n = world->GetGroupCount(g);
        const std::vector<b2Vec2> rest = PositionsOf(0, n);
        b2BodyDef bd;
        bd.type = b2_dynamicBody;
        bd.position.Set(-1.5f, -6.0f);
        bd.linearVelocity.Set(0.0f, 15.0f);
        b2Body* ball = world->World()->CreateBody(&bd);
        b2CircleShape shape;
        shape.m_radius = 0.5f;
        ball->CreateFixture(&shape, 5.0f);
        float peak = 0.0f;
        for (int32_t step = 0; step < 60; ++step) {
            Frames(1);
            peak = std::max(peak, ShapeError(rest, Sys().Positions()));
        }
        Frames(120);
        const float after = ShapeError(rest, Sys().Positions());
        EXPECT_GT(peak, 0.05f) << c.flags;  // the hit bent it
        EXPECT_EQ(after < 0.5f * peak, c.back) << c.flags << ": peak " << peak << ", after " << after;
    }
}

// Two particles without gravity, once with the flag and once as water: what one step changes.
TEST_F(PhysicsParticlesTest, EachPairFlagActsOnlyOnParticlesThatCarryIt) {
    struct Case {
        const char* name;
        uint32_t flag;
        float gap;      // metres between the two, side by side in x
        b2Vec2 v0, v1;  // their velocities
        float (*measure)(const b2Vec2* p, const b2Vec2* v);
        bool grows;  // the flag makes the measure larger than water does
    } cases[] = {
        // Viscous: their sliding past each other slows; water keeps it.
        {"viscous",
         kParticleViscous,
         0.5f,
         {0, 1},
         {0, -1},
         [](const b2Vec2*, const b2Vec2* v) { return std::fabs(v[0].y - v[1].y); },
         false},
        // Powder: close particles push apart even where water has no pressure yet.
        {"powder",
         kParticlePowder,
         0.3f,
         {0, 0},
         {0, 0},
         [](const b2Vec2*, const b2Vec2* v) { return v[1].x - v[0].x; },
         true},
        // Tensile: particles at the edge of touching draw together.
        {"tensile",
         kParticleTensile,
         0.9f,
         {0, 0},
         {0, 0},
         [](const b2Vec2*, const b2Vec2* v) { return v[1].x - v[0].x; },
         false},
    };
    for (const Case& c : cases) {
        float got[2];
        for (int k = 0; k < 2; ++k) {
            FreshWorld(false);
            const uint32_t flags = k == 0 ? c.flag : kParticleWater;
            world->CreateParticle(flags, 0, 0, c.v0.x / kScale, c.v0.y / kScale, 0, 1, 0);
            world->CreateParticle(flags, c.gap / kScale, 0, c.v1.x / kScale, c.v1.y / kScale, 0, 1, 0);
            Frames(1);
            got[k] = c.measure(Sys().Positions(), Sys().Velocities());
        }
        EXPECT_EQ(got[0] > got[1] + 1e-4f, c.grows)
            << c.name << ": " << got[0] << " against water's " << got[1];
        EXPECT_NE(got[0], got[1]) << c.name;
    }
}

TEST_F(PhysicsParticlesTest, SpringGroupsKeepTheirNeighboursDistances) {
    // A spinning square without gravity: water flies apart along its tangents, springs hold.
    float spread[2];
    for (int k = 0; k < 2; ++k) {
        FreshWorld(false);
        world->SetGroupBox(15, 15);
        const int32_t g = Group(k == 0 ? kParticleSpring : kParticleWater, 0, 0, 0, 0, 0, 180);
        const std::vector<b2Vec2> rest = PositionsOf(0, world->GetGroupCount(g));
        Frames(60);
        spread[k] = ShapeError(rest, Sys().Positions());
    }
    EXPECT_LT(spread[0], 0.5f * spread[1]) << spread[0] << " against water's " << spread[1];
}

TEST_F(PhysicsParticlesTest, ASolidGroupPushesOtherParticlesOut) {
    // A loose particle inside a square group, without gravity: how far out it has got.
    float out[2];
    for (int k = 0; k < 2; ++k) {
        FreshWorld(false);
        world->SetGroupBox(20, 20);
        Group(kParticleWater, k == 0 ? kParticleGroupSolid : 0, 0, 0);
        const int32_t loose = world->CreateParticle(kParticleWater, 2, 1, 0, 0, 0, 1, 9);
        Frames(10);
        out[k] = Sys().Positions()[loose].Length();
    }
    EXPECT_GT(out[0], out[1] + 0.1f) << out[0] << " against a plain group's " << out[1];
}

TEST_F(PhysicsParticlesTest, ColourMixingParticlesShareTheirColour) {
    world->SetGravity(0, 0);
    for (uint32_t flags : {kParticleColourMixing, kParticleWater}) {
        world->CreateParticle(flags, 0, 0, 0, 0, 0x000000, 1, 0);
        world->CreateParticle(flags, 5, 0, 0, 0, 0x0000FF, 1, 0);
    }
    Frames(1);
    const ParticleColour* c = Sys().Colours();
    EXPECT_GT(c[0].r, 0);
    EXPECT_LT(c[1].r, 255);
    EXPECT_EQ(c[0].r + c[1].r, 255);
    EXPECT_EQ(c[2].r, 0);
    EXPECT_EQ(c[3].r, 255);
}

// ---- order and determinism ----

TEST_F(PhysicsParticlesTest, PairsAndContactsAreOrderedByParticleIndex) {
    Container(5.0f, 10.0f);
    // Created right to left, bottom to top: the index order is not the spatial order.
    for (int32_t i = 0; i < 120; ++i)
        world->CreateParticle(0, 40.0f - 6.0f * (i % 14), -5.0f - 6.0f * (i / 14), 0, 0, 0, 1, 0);
    Frames(30);
    const auto& pairs = Sys().Contacts();
    ASSERT_GT(pairs.size(), 100u);
    for (size_t k = 0; k < pairs.size(); ++k) {
        EXPECT_LT(pairs[k].a, pairs[k].b);
        if (k) {
            EXPECT_TRUE(pairs[k - 1].a < pairs[k].a ||
                        (pairs[k - 1].a == pairs[k].a && pairs[k - 1].b < pairs[k].b))
                << k;
        }
    }
    const auto& touching = Sys().BodyContacts();
    ASSERT_GT(touching.size(), 10u);
    for (size_t k = 1; k < touching.size(); ++k) EXPECT_LE(touching[k - 1].index, touching[k].index);
}

// A scene with every kind of actor; the bytes of every particle's position and velocity after
// each of 300 steps, folded into one 64-bit FNV-1a hash, and the final arrays.
struct SceneResult {
    uint64_t hash = 1469598103934665603ull;
    std::vector<uint8_t> last;
};

SceneResult RunScene() {
    SceneResult r;
    CPhysicsWorld w(kScale, 60);
    auto box = [&](float x, float y, float hw, float hh, b2BodyType type) {
        b2BodyDef bd;
        bd.type = type;
        bd.position.Set(x, y);
        b2Body* b = w.World()->CreateBody(&bd);
        b2PolygonShape s;
        s.SetAsBox(hw, hh);
        b->CreateFixture(&s, 1.0f);
        return b;
    };
    box(0, 1, 12, 1, b2_staticBody);
    box(-11.5f, -10, 0.5f, 10, b2_staticBody);
    box(11.5f, -10, 0.5f, 10, b2_staticBody);
    box(3, -4, 1, 0.5f, b2_dynamicBody);
    for (int32_t i = 0; i < 200; ++i)
        w.CreateParticle(kParticleWater | (i % 7 == 0 ? kParticleViscous : 0), -90.0f + 7.0f * (i % 25),
                         -20.0f - 7.0f * (i / 25), 3, 0, 0xFF00FF, 1, 1);
    w.SetGroupBox(15, 10);
    w.BeginParticleGroup(kParticleElastic, 0, 50, -150, 10, 0, 0, 0, 0xFF, 1, 1, 2);
    w.EndParticleGroup();
    w.BeginParticleGroup(kParticleWater, kParticleGroupRigid, -50, -160, 0, 0, 0, 45, 0xFF, 1, 1, 3);
    w.EndParticleGroup();
    w.SetGroupCircle(15);
    w.BeginParticleGroup(kParticleSpring | kParticleTensile, kParticleGroupSolid, 0, -120, 0, 0, 0, 0, 0xFF,
                         1, 1, 4);
    w.EndParticleGroup();
    for (int32_t step = 0; step < 300; ++step) {
        if (step == 100) w.DeleteParticlesInCircle(0, 0, 30);
        PhysicsWorldUpdate(&w, 60, false);
        const ParticleSystem& s = w.m_particles->system;
        auto fold = [&](const void* p, size_t n) {
            const auto* b = static_cast<const uint8_t*>(p);
            for (size_t i = 0; i < n; ++i) r.hash = (r.hash ^ b[i]) * 1099511628211ull;
        };
        fold(s.Positions(), sizeof(b2Vec2) * size_t(s.Count()));
        fold(s.Velocities(), sizeof(b2Vec2) * size_t(s.Count()));
    }
    const ParticleSystem& s = w.m_particles->system;
    r.last.resize(sizeof(b2Vec2) * 2 * size_t(s.Count()));
    std::memcpy(r.last.data(), s.Positions(), sizeof(b2Vec2) * size_t(s.Count()));
    std::memcpy(r.last.data() + sizeof(b2Vec2) * size_t(s.Count()), s.Velocities(),
                sizeof(b2Vec2) * size_t(s.Count()));
    return r;
}

TEST_F(PhysicsParticlesTest, TheSameInputsGiveTheSameBitsInTwoRunsAndTwoProcesses) {
    // Run again as a fresh process (its own heap addresses), this test only prints its hash.
    if (std::getenv("TARVEX_PARTICLE_SCENE_CHILD")) {
        std::printf("scene hash %llu\n", static_cast<unsigned long long>(RunScene().hash));
        return;
    }
    // Allocations between the two runs move the second one's heap.
    std::vector<std::vector<uint8_t>> shift;
    const SceneResult first = RunScene();
    for (int i = 0; i < 100; ++i) shift.emplace_back(size_t(1000 + 37 * i));
    const SceneResult second = RunScene();
    EXPECT_EQ(first.hash, second.hash);
    EXPECT_EQ(first.last, second.last);
    EXPECT_GT(first.last.size(), 100u);
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string command =
        std::string("TARVEX_PARTICLE_SCENE_CHILD=1 '") + exe +
        "' --gtest_filter=PhysicsParticlesTest.TheSameInputsGiveTheSameBitsInTwoRunsAndTwoProcesses";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    unsigned long long theirs = 0;
    bool found = false;
    char line[512];
    while (std::fgets(line, sizeof line, child))
        if (std::sscanf(line, "scene hash %llu", &theirs) == 1) found = true;
    EXPECT_EQ(pclose(child), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(theirs, first.hash);
}

// ---- the world's life ----

TEST_F(PhysicsParticlesTest, ARoomsCopiedWorldStartsWithoutParticlesOrGroups) {
    world->SetGroupBox(10, 10);
    Group(0, 0, 0, 0);
    world->CreateParticle(0, 100, 0, 0, 0, 0, 1, 0);
    world->SetParticleRadius(2);
    CPhysicsWorld* copy = CPhysicsWorld::CreateCopy(world);
    EXPECT_EQ(copy->GetParticleCount(), 0);
    EXPECT_TRUE(copy->m_particles->groups.empty());
    EXPECT_EQ(copy->GetGroupCount(0), 0);
    EXPECT_EQ(copy->m_particles->groupShape, nullptr);
    EXPECT_FLOAT_EQ(copy->GetParticleRadius(), 5.0f);
    copy->CreateParticle(0, 0, 0, 0, 0, 0, 1, 0);
    PhysicsWorldUpdate(copy, 60, false);
    EXPECT_GT(copy->m_particles->system.Positions()[0].y, 0.0f);
    delete copy;
    EXPECT_EQ(world->GetParticleCount(), 10);
}

// ---- reached as a game reaches it ----

// The builtins find the current room's world through the physics host and the frame step's
// physics stage steps it: particles fall on an instance's body and the instance is pushed.
TEST_F(PhysicsParticlesTest, TheCurrentRoomsWorldIsReachedAndSteppedByTheFrameStep) {
    CPhysicsWorld* current = Physics_Host().currentWorld();
    ASSERT_EQ(current, world);
    const int32_t object = AddObject({});
    Object_Get(object)->m_usesPhysics = true;
    CInstance* plate = Make(object, 0, 0, true);
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(3.0f, 0.5f);
    f->density = 0.1f;
    ASSERT_GE(current->BindFixture(f, plate, 0, 0, false), 0);
    plate->m_pPhysicsObject->m_body->SetGravityScale(0.0f);
    current->SetGroupBox(30, 20);
    current->BeginParticleGroup(0, 0, 0, -60, 0, 0, 0, 0, 0xFF, 1, 1, 0);
    const int32_t water = current->EndParticleGroup();
    EXPECT_EQ(current->GetGroupY(water), -60.0f);
    ASSERT_GT(current->GetGroupCount(water), 0);
    for (int32_t frame = 0; frame < 90; ++frame)
        FrameStep_Stages().physicsWorld(g_CurrentRoom->physicsWorld, 60, false);
    EXPECT_GT(plate->m_y, 5.0f);  // pixels: the water pushed the instance's body down
    EXPECT_GT(current->GetGroupCentreY(water), -60.0f);
    PhysicsFixture_DeleteAll();
}

}  // namespace
