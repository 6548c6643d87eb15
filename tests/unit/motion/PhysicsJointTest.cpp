// Joints over Box2D 2.4: ids never reused, the numbered properties of each kind (lengths stored as
// given, springs from frequency and damping ratio, rope limits, revolute limits and motors),
// pulley offsets in metres, gears only over revolute and prismatic joints, records that never
// outlive their joints (a body destroyed, an object change, a world freed, a gear before the joint
// it gears), and every input Box2D would abort on refused with its condition, changing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "PhysicsScene.h"
#include "vm/VM_Errors.h"

namespace {

constexpr float kPi = 3.1415927f;

class PhysicsJointTest : public PhysicsScene {
protected:
    void SetUp() override {
        PhysicsScene::SetUp();
        world->SetGravity(0, 0);
        object = Obj();
        // A static anchor and two dynamic boxes (2 x 2 m, mass 4), 10 m apart in a row.
        ground = Po(Box(object, 100, 100, 10, 10));
        left = Po(Box(object, 200, 100, 10, 10, 1.0f));
        right = Po(Box(object, 300, 100, 10, 10, 1.0f));
    }
    static CPhysicsObject* Po(const CInstance* inst) { return inst->m_pPhysicsObject; }
    static PhysicsJointRecord* J(int32_t id) { return PhysicsJoint_Find(id); }
    static float Gap(const CPhysicsObject* a, const CPhysicsObject* b) {
        return b2Distance(a->m_body->GetPosition(), b->m_body->GetPosition());
    }
    int32_t Revolute(CPhysicsObject* a, CPhysicsObject* b, float lower = 0, float upper = 0, bool limit = false) {
        return world->CreateRevoluteJoint(a, b, 200, 100, lower, upper, limit, 0, 0, false, false);
    }
    int32_t Distance(CPhysicsObject* a, CPhysicsObject* b) {
        return world->CreateDistanceJoint(a, b, a->m_body->GetPosition().x / kScale, 100,
                                          b->m_body->GetPosition().x / kScale, 100, false);
    }

    int32_t object = -1;
    CPhysicsObject* ground = nullptr;
    CPhysicsObject* left = nullptr;
    CPhysicsObject* right = nullptr;
};

TEST_F(PhysicsJointTest, IdsFollowOneAnotherAndAreNeverGivenAgain) {
    const int32_t a = Distance(ground, left);
    const int32_t b = Distance(left, right);
    ASSERT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(world->DeleteJoint(a));
    EXPECT_FALSE(world->DeleteJoint(a));
    EXPECT_EQ(J(a), nullptr);
    EXPECT_EQ(Distance(ground, left), b + 1);
    EXPECT_EQ(PhysicsJoint_FindByJoint(J(b)->joint), J(b));
    EXPECT_NEAR(J(b)->GetValue(15), 100.0f, 1e-3f);  // 10 m apart at creation, read in pixels
}

TEST_F(PhysicsJointTest, ADistanceLengthIsStoredAsGivenAndHeldRigidlyOrAsASpring) {
    PhysicsJointRecord* j = J(Distance(ground, left));
    // 100 written at scale 0.1 is 100 m, read back as 1000 pixels; the body is pulled out to it.
    j->SetValue(15, 100);
    EXPECT_FLOAT_EQ(j->GetValue(15), 1000.0f);
    Frames(600);
    EXPECT_NEAR(Gap(ground, left), 100.0f, 0.05f);
    // A frequency makes it a spring: a push stretches it past its length and it comes back.
    j->SetValue(18, 1.0f);
    j->SetValue(17, 0.5f);
    EXPECT_FLOAT_EQ(j->GetValue(18), 1.0f);
    EXPECT_FLOAT_EQ(j->GetValue(17), 0.5f);
    left->ApplyImpulse(left->m_body->GetPosition().x, 10, 80, 0);
    float furthest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        furthest = std::max(furthest, Gap(ground, left));
    }
    EXPECT_GT(furthest, 101.0f);
    Frames(600);
    EXPECT_NEAR(Gap(ground, left), 100.0f, 0.1f);
    // Back to frequency 0: rigid again.
    j->SetValue(18, 0.0f);
    left->ApplyImpulse(left->m_body->GetPosition().x, 10, 40, 0);
    Frames(30);
    EXPECT_NEAR(Gap(ground, left), 100.0f, 0.05f);
}

TEST_F(PhysicsJointTest, ARopeHoldsItsBodiesWithinItsLengthOnly) {
    world->SetGravity(0, 10);
    // Local anchors at the bodies' origins; slack at first (10 m apart, 15 m of rope).
    PhysicsJointRecord* rope = J(world->CreateRopeJoint(ground, left, 0, 0, 0, 0, 150, false));
    ASSERT_NE(rope, nullptr);
    EXPECT_EQ(rope->kind, kJointRope);
    EXPECT_FLOAT_EQ(rope->GetValue(22), 150.0f);
    EXPECT_EQ(rope->GetValue(15), 0.0f);  // not a distance joint's length
    Frames(300);
    EXPECT_NEAR(Gap(ground, left), 15.0f, 0.05f);
    // Stored as given: 20 is 20 m, 200 pixels.
    rope->SetValue(22, 20);
    EXPECT_FLOAT_EQ(rope->GetValue(22), 200.0f);
    Frames(300);
    EXPECT_NEAR(Gap(ground, left), 20.0f, 0.05f);
}

TEST_F(PhysicsJointTest, RevoluteAngleLimitsAndMotor) {
    // The bodies' own angles differ: the reference angle takes them in, so a new joint reads 0.
    left->m_body->SetTransform(left->m_body->GetPosition(), 0.7f);
    PhysicsJointRecord* j = J(Revolute(ground, left, -0.5f, 0.5f, true));
    EXPECT_EQ(j->GetValue(8), 0.0f);
    EXPECT_NEAR(j->GetValue(19), -0.5f * 180.0f / kPi, 1e-4f);
    EXPECT_NEAR(j->GetValue(20), 0.5f * 180.0f / kPi, 1e-4f);
    EXPECT_EQ(j->GetValue(21), 1.0f);
    j->SetValue(19, -10);
    j->SetValue(20, 45);
    EXPECT_NEAR(j->GetValue(19), -10.0f, 1e-4f);
    EXPECT_NEAR(j->GetValue(20), 45.0f, 1e-4f);
    // The motor turns it up to the upper limit.
    j->SetValue(10, 1000);
    j->SetValue(7, 2);
    EXPECT_EQ(j->GetValue(7), 2.0f);
    EXPECT_EQ(j->GetValue(10), 1000.0f);
    left->m_body->SetAwake(false);
    j->EnableMotor(true);
    EXPECT_TRUE(left->m_body->IsAwake());
    Frames(120);
    EXPECT_NEAR(j->GetValue(8), 45.0f * kPi / 180.0f, 0.02f);
    j->SetValue(21, 0.2f);
    EXPECT_EQ(j->GetValue(21), 0.0f);
    Frames(60);
    EXPECT_GT(j->GetValue(8), 1.5f);
}

TEST_F(PhysicsJointTest, PropertiesOutsideTheTableOrTheKindReadZeroAndTakeNothing) {
    PhysicsJointRecord* distance = J(Distance(ground, left));
    PhysicsJointRecord* revolute = J(Revolute(left, right));
    PhysicsJointRecord* friction = J(world->CreateFrictionJoint(ground, right, 300, 100, 5, 6, false));
    PhysicsJointRecord* weld = J(world->CreateWeldJoint(left, right, 250, 100, 30, 2, 0.3f, false));
    EXPECT_FLOAT_EQ(weld->GetValue(8), -30.0f * kPi / 180.0f);
    EXPECT_EQ(weld->GetValue(18), 2.0f);
    EXPECT_FLOAT_EQ(weld->GetValue(17), 0.3f);
    EXPECT_EQ(friction->GetValue(24), 5.0f);
    EXPECT_EQ(friction->GetValue(23), 6.0f);
    struct Case {
        PhysicsJointRecord* joint;
        int32_t property;
    } cases[] = {
        {distance, -1}, {distance, 25}, {distance, 7}, {distance, 19}, {distance, 22}, {revolute, 15},
        {revolute, 14}, {revolute, 17}, {friction, 7}, {friction, 15}, {weld, 7}, {weld, 22},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.joint->GetValue(c.property), 0.0f) << c.property;
        const float before[] = {c.joint->GetValue(15), c.joint->GetValue(7), c.joint->GetValue(20),
                                c.joint->GetValue(24), c.joint->GetValue(18)};
        c.joint->SetValue(c.property, 3.0f);
        EXPECT_EQ(c.joint->GetValue(c.property), 0.0f) << c.property;
        const float after[] = {c.joint->GetValue(15), c.joint->GetValue(7), c.joint->GetValue(20),
                               c.joint->GetValue(24), c.joint->GetValue(18)};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << c.property;
    }
    // Anchors read in pixels.
    EXPECT_FLOAT_EQ(revolute->GetValue(0), 200.0f);
    EXPECT_FLOAT_EQ(revolute->GetValue(3), 100.0f);
    // A wheel keeps its motor and spring but has no properties 17 and 18; a prismatic joint its
    // force; joints without a motor ignore the switch.
    PhysicsJointRecord* wheel = J(world->CreateWheelJoint(ground, right, 300, 100, 0, 1, true, 50, 3, 4, 0.7f, false));
    PhysicsJointRecord* prismatic =
        J(world->CreatePrismaticJoint(ground, left, 200, 100, 1, 0, -10, 10, true, 25, 1, false, false));
    EXPECT_EQ(wheel->GetValue(7), 3.0f);
    EXPECT_EQ(wheel->GetValue(10), 50.0f);
    EXPECT_EQ(wheel->GetValue(18), 0.0f);
    EXPECT_EQ(wheel->GetValue(17), 0.0f);
    EXPECT_EQ(prismatic->GetValue(14), 25.0f);
    EXPECT_EQ(prismatic->GetValue(7), 1.0f);
    EXPECT_EQ(prismatic->GetValue(10), 0.0f);
    distance->EnableMotor(true);
    friction->EnableMotor(true);
    EXPECT_NEAR(distance->GetValue(15), 100.0f, 1e-3f);
}

TEST_F(PhysicsJointTest, PulleyOffsetsAreMetresAndItsSidesReadInPixels) {
    PhysicsJointRecord* pulley =
        J(world->CreatePulleyJoint(left, right, 200, 0, 300, 0, 10, 0, 0, 0, 1.0f, false));
    ASSERT_NE(pulley, nullptr);
    // Body A's origin is at 20 m; its anchor 10 m further, 100 pixels.
    EXPECT_FLOAT_EQ(pulley->GetValue(0), 300.0f);
    EXPECT_FLOAT_EQ(pulley->GetValue(15), std::sqrt(100.0f * 100.0f + 100.0f * 100.0f));
    EXPECT_FLOAT_EQ(pulley->GetValue(16), 100.0f);
}

TEST_F(PhysicsJointTest, AGearTakesOnlyRevoluteAndPrismaticJoints) {
    const int32_t revolute = Revolute(ground, left);
    const int32_t prismatic = world->CreatePrismaticJoint(ground, right, 300, 100, 0, 1, -10, 10, true, 0, 0, false, false);
    const int32_t distance = Distance(left, right);
    const int32_t count = PhysicsJoint_Count();
    EXPECT_EQ(world->CreateGearJoint(left, right, J(revolute), J(distance), 1.0f), -1);
    EXPECT_EQ(world->CreateGearJoint(left, right, J(distance), J(revolute), 1.0f), -1);
    EXPECT_EQ(PhysicsJoint_Count(), count);
    const int32_t gear = world->CreateGearJoint(left, right, J(revolute), J(prismatic), 2.0f);
    ASSERT_GT(gear, 0);
    EXPECT_EQ(J(gear)->kind, kJointGear);
    // Turning the revolute joint slides the prismatic one.
    left->ApplyAngularImpulse(10);
    Frames(30);
    EXPECT_GT(std::fabs(J(prismatic)->GetValue(11)), 1.0f);
}

// ---- records never outlive their joints ----

TEST_F(PhysicsJointTest, ABodyTakesItsJointsRecordsWithItAndAGearGoesBeforeTheJointsItGears) {
    const int32_t onLeft = Distance(ground, left);
    const int32_t other = Distance(ground, right);
    Physics_ReleaseInstanceBody(InstanceOf(left->m_body));  // as an object change or a physics reset does
    EXPECT_EQ(J(onLeft), nullptr);
    EXPECT_NE(J(other), nullptr);

    // The gear's own bodies are the geared joints' second bodies; destroying the first body of one
    // of them destroys that joint, and the gear with it.
    CPhysicsObject* a = Po(Box(object, 200, 100, 10, 10, 1.0f));
    const int32_t r1 = Revolute(ground, a);
    const int32_t r2 = world->CreateRevoluteJoint(a, right, 300, 100, 0, 0, false, 0, 0, false, false);
    const int32_t gear = world->CreateGearJoint(a, right, J(r1), J(r2), 1.0f);
    ASSERT_GT(gear, 0);
    world->DeleteJoint(r2);
    EXPECT_EQ(J(gear), nullptr);
    const int32_t again = world->CreateRevoluteJoint(a, right, 300, 100, 0, 0, false, 0, 0, false, false);
    const int32_t gear2 = world->CreateGearJoint(a, right, J(r1), J(again), 1.0f);
    ASSERT_GT(gear2, 0);
    Physics_ReleaseInstanceBody(InstanceOf(ground->m_body));
    EXPECT_EQ(J(r1), nullptr);
    EXPECT_EQ(J(gear2), nullptr);
    EXPECT_EQ(J(other), nullptr);
    EXPECT_NE(J(again), nullptr);
    EXPECT_EQ(world->World()->GetJointCount(), 1);
    Frames(10);  // nothing left points at what is gone
}

TEST_F(PhysicsJointTest, AWorldFreedWhereverItsRoomIsTakesItsRecords) {
    for (const bool current : {true, false}) {
        const int32_t a = Distance(left, right);
        const int32_t count = PhysicsJoint_Count();
        if (!current) g_CurrentRoom = nullptr;
        delete m_room.physicsWorld;
        m_room.physicsWorld = world = nullptr;
        g_CurrentRoom = &m_room;
        EXPECT_EQ(J(a), nullptr);
        EXPECT_LT(PhysicsJoint_Count(), count);
        NewWorld(60);
        world->SetGravity(0, 0);
        left = Po(Box(object, 200, 100, 10, 10, 1.0f));
        right = Po(Box(object, 300, 100, 10, 10, 1.0f));
    }
}

// ---- inputs Box2D would abort on ----

TEST_F(PhysicsJointTest, RefusedInputsRaiseTheConditionAndChangeNothing) {
    PhysicsJointRecord* revolute = J(Revolute(ground, left, -0.5f, 0.5f, true));
    PhysicsJointRecord* friction = J(world->CreateFrictionJoint(ground, right, 300, 100, 5, 6, false));
    PhysicsJointRecord* distance = J(Distance(left, right));
    PhysicsJointRecord* staticSecond = J(Revolute(left, ground));
    CPhysicsObject* l = left;
    CPhysicsObject* r = right;
    CPhysicsWorld* w = world;
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {"mass properties", [&] { l->SetMassProperties(1, 2, 0, 4); }, "m_I > 0.0f "},
        {"density -1", [&] { l->SetFixtureDensity(0, -1); }, "b2IsValid(density) && density >= 0.0f "},
        {"lower above upper", [&] { revolute->SetValue(19, 40); }, "lower <= upper "},
        {"upper below lower", [&] { revolute->SetValue(20, -40); }, "lower <= upper "},
        {"negative force", [&] { friction->SetValue(24, -1); }, "b2IsValid(force) && force >= 0.0f "},
        {"NaN force", [&] { friction->SetValue(24, NAN); }, "b2IsValid(force) && force >= 0.0f "},
        {"negative torque", [&] { friction->SetValue(23, -1); }, "b2IsValid(torque) && torque >= 0.0f "},
        {"pulley ratio", [&] { w->CreatePulleyJoint(l, r, 0, 0, 10, 0, 0, 0, 0, 0, 0.0f, false); }, "ratio > b2_epsilon "},
        {"prismatic limits",
         [&] { w->CreatePrismaticJoint(l, r, 0, 0, 1, 0, 10, -10, true, 0, 0, false, false); },
         "m_lowerTranslation <= m_upperTranslation "},
        {"itself", [&] { w->CreateDistanceJoint(l, l, 0, 0, 10, 0, false); }, "def->bodyA != def->bodyB "},
        {"gear on a static body", [&] { w->CreateGearJoint(l, r, staticSecond, revolute, 1); },
         "m_bodyA->m_type == b2_dynamicBody "},
        {"gear on a static body (second)", [&] { w->CreateGearJoint(l, r, revolute, staticSecond, 1); },
         "m_bodyB->m_type == b2_dynamicBody "},
        {"NaN anchor", [&] { w->CreateDistanceJoint(l, r, NAN, 0, 10, 0, false); },
         "anchorA.IsValid() && anchorB.IsValid() "},
        {"infinite length", [&] { distance->SetValue(15, INFINITY); }, "b2IsValid(value) "},
        {"infinite force", [&] { l->ApplyForce(0, 0, INFINITY, 0); }, "force.IsValid() && point.IsValid() "},
        {"NaN position", [&] { l->SetPosition(NAN, 0); }, "position.IsValid() "},
        {"NaN velocity", [&] { l->SetLinearVelocity(0, NAN); }, "v.IsValid() "},
    };
    const auto state = [&] {
        return std::vector<float>{revolute->GetValue(19), revolute->GetValue(20), friction->GetValue(23),
                                  friction->GetValue(24), distance->GetValue(15), l->m_body->GetMass(),
                                  l->m_body->GetPosition().x, l->m_body->GetLinearVelocity().y,
                                  float(PhysicsJoint_Count()), float(w->World()->GetJointCount())};
    };
    for (const Case& c : cases) {
        const std::vector<float> before = state();
        EXPECT_EQ(RaisedMessage(c.call), c.text) << c.name;
        EXPECT_EQ(state(), before) << c.name;
    }
    // Inside a try block the refused call is skipped: the limits stay as they were.
    {
        ErrorSuppressionScope quiet;
        revolute->SetValue(19, 40);
    }
    EXPECT_NEAR(revolute->GetValue(19), -0.5f * 180.0f / kPi, 1e-4f);
    EXPECT_NEAR(revolute->GetValue(20), 0.5f * 180.0f / kPi, 1e-4f);
}

}  // namespace
