// The bodies of instances: forces and impulses (dynamic bodies only), velocities (a static body
// given a speed turns kinematic), place and rotation with their write-back, fixture materials and
// mass, removing a fixture (ids never reused, its contacts gone), the overlap test, the setters
// the phy_ variables use. Lengths: metres unless a name says pixels (scale 0.1 m per pixel).
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsScene.h"

namespace {

class PhysicsBodyTest : public PhysicsScene {
protected:
    static CPhysicsObject* Po(const CInstance* inst) { return inst->m_pPhysicsObject; }
    // A dynamic 2 x 2 m box (density 1: mass 4) at (100, 100) pixels, without gravity.
    CInstance* FreeBox() {
        world->SetGravity(0, 0);
        return Box(Obj(), 100, 100, 10, 10, 1.0f);
    }
};

TEST_F(PhysicsBodyTest, ForcesAndImpulsesActOnDynamicBodiesOnly) {
    CInstance* ground = Box(Obj(), 100, 300, 50, 10);
    ASSERT_FALSE(BodyOf(ground)->IsAwake());
    Po(ground)->ApplyForce(10, 30, 0, -1000);
    Po(ground)->ApplyImpulse(10, 30, 0, -1000);
    Po(ground)->ApplyTorque(50);
    Frames(10);
    EXPECT_FALSE(BodyOf(ground)->IsAwake());
    EXPECT_EQ(BodyOf(ground)->GetLinearVelocity().y, 0.0f);
    EXPECT_FLOAT_EQ(ground->m_y, 300.0f);

    CInstance* box = FreeBox();
    b2Body* body = BodyOf(box);
    body->SetAwake(false);
    // An impulse through the centre: velocity = impulse / mass, and the body wakes.
    Po(box)->ApplyImpulse(10, 10, 8, 0);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 2.0f);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
    // Off the centre it turns the body too: I = 4 * (4 + 4) / 12 about the centre.
    Po(box)->ApplyImpulse(10, 11, 8, 0);
    EXPECT_NEAR(body->GetAngularVelocity(), -8.0f / (32.0f / 12.0f), 1e-5f);
    // The local forms take the point and vector in the body's frame: turned by 90 degrees, a local
    // push along x moves it along y.
    body->SetTransform(body->GetPosition(), 3.1415927f / 2.0f);
    body->SetLinearVelocity(b2Vec2(0, 0));
    body->SetAngularVelocity(0);
    Po(box)->ApplyLocalImpulse(0, 0, 4, 0);
    EXPECT_NEAR(body->GetLinearVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 1.0f, 1e-5f);
    Po(box)->ApplyAngularImpulse(32.0f / 12.0f);
    EXPECT_NEAR(body->GetAngularVelocity(), 1.0f, 1e-5f);
    // A force and a torque act during the next step's first sub-step only.
    body->SetLinearVelocity(b2Vec2(0, 0));
    body->SetAngularVelocity(0);
    Po(box)->ApplyLocalForce(0, 0, 240, 0);
    Po(box)->ApplyTorque(80.0f);  // 0.5 rad/s after 1/60 s with I = 32 / 12
    Frames(2);
    EXPECT_NEAR(body->GetLinearVelocity().y, 1.0f, 1e-4f);
    EXPECT_NEAR(body->GetAngularVelocity(), 0.5f, 1e-4f);
}

TEST_F(PhysicsBodyTest, AStaticBodyGivenASpeedTurnsKinematicAndMoves) {
    CInstance* still = Box(Obj(), 100, 100, 10, 10);
    Po(still)->SetLinearVelocity(0, 0);
    EXPECT_EQ(BodyOf(still)->GetType(), b2_staticBody);
    CInstance* moving = Box(Obj(), 100, 100, 10, 10);
    Po(moving)->SetLinearVelocity(6, 0);  // 60 pixels per second
    EXPECT_EQ(BodyOf(moving)->GetType(), b2_kinematicBody);
    Frames(60);
    EXPECT_NEAR(moving->m_x, 160.0f, 1e-2f);
    EXPECT_EQ(moving->m_y, 100.0f);  // no gravity on a kinematic body
    // An angular velocity in degrees per second, no sign change.
    Po(moving)->SetAngularVelocity(90);
    EXPECT_NEAR(BodyOf(moving)->GetAngularVelocity(), 3.1415927f / 2.0f, 1e-6f);
    Frames(60);
    EXPECT_NEAR(moving->m_imageAngle, -90.0f, 1e-2f);
}

TEST_F(PhysicsBodyTest, PlaceAndRotationKeepTheOtherAndComeBackAtTheWriteBack) {
    CInstance* box = Box(Obj(), 100, 100, 10, 10);
    Po(box)->SetRotation(90);
    EXPECT_NEAR(BodyOf(box)->GetAngle(), 1.5708f, 1e-4f);
    EXPECT_FLOAT_EQ(BodyOf(box)->GetPosition().x, 10.0f);
    Po(box)->SetPosition(20, 30);
    EXPECT_NEAR(BodyOf(box)->GetAngle(), 1.5708f, 1e-4f);
    Frames(1);
    EXPECT_NEAR(box->m_imageAngle, -90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(box->m_x, 200.0f);
    EXPECT_FLOAT_EQ(box->m_y, 300.0f);
}

TEST_F(PhysicsBodyTest, FixtureMaterialsAndMass) {
    CInstance* box = FreeBox();
    CPhysicsObject* po = Po(box);
    EXPECT_FLOAT_EQ(BodyOf(box)->GetMass(), 4.0f);
    po->SetFixtureDensity(0, 2.5f);
    EXPECT_FLOAT_EQ(po->GetFixtureDensity(0), 2.5f);
    EXPECT_FLOAT_EQ(BodyOf(box)->GetMass(), 10.0f);
    po->SetFixtureFriction(0, 0.7f);
    po->SetFixtureRestitution(0, 0.4f);
    EXPECT_FLOAT_EQ(po->GetFixtureFriction(0), 0.7f);
    EXPECT_FLOAT_EQ(po->GetFixtureRestitution(0), 0.4f);
    // An id the body lacks reads 0 and takes nothing.
    po->SetFixtureDensity(7, 9.0f);
    EXPECT_EQ(po->GetFixtureDensity(7), 0.0f);
    EXPECT_EQ(po->GetFixtureFriction(7), 0.0f);
    EXPECT_EQ(po->GetFixtureRestitution(7), 0.0f);
    EXPECT_FLOAT_EQ(BodyOf(box)->GetMass(), 10.0f);
    // Mass properties: the inertia is about the origin, as Box2D takes it.
    po->SetMassProperties(2.0f, 0.5f, 0.0f, 3.0f);
    EXPECT_FLOAT_EQ(BodyOf(box)->GetMass(), 2.0f);
    EXPECT_FLOAT_EQ(BodyOf(box)->GetLocalCenter().x, 0.5f);
    EXPECT_FLOAT_EQ(BodyOf(box)->GetInertia(), 3.0f);
    // The setters of the phy_ variables reach the body.
    Po(box)->SetLinearDamping(0.25f);
    Po(box)->SetAngularDamping(0.5f);
    Po(box)->SetBullet(true);
    Po(box)->SetFixedRotation(true);
    Po(box)->SetActive(false);
    const b2Body* b = BodyOf(box);
    EXPECT_EQ(b->GetLinearDamping(), 0.25f);
    EXPECT_EQ(b->GetAngularDamping(), 0.5f);
    EXPECT_TRUE(b->IsBullet());
    EXPECT_TRUE(b->IsFixedRotation());
    EXPECT_FALSE(b->IsEnabled());
}

TEST_F(PhysicsBodyTest, ARemovedFixtureIdIsNeverGivenAgainAndItsContactsRaiseNoEvents) {
    const int32_t ground = Obj(), ball = Obj();
    Collide(ball, ground);
    CInstance* g = Box(ground, 200, 200, 200, 10);
    CPhysicsObject* po = Po(g);
    EXPECT_FALSE(po->RemoveFixture(3));
    EXPECT_TRUE(po->RemoveFixture(0));
    EXPECT_FALSE(po->RemoveFixture(0));
    EXPECT_EQ(BodyOf(g)->GetFixtureList(), nullptr);
    CPhysicsFixture* f = PhysicsFixture_Create();
    f->SetBoxShape(20, 1);
    EXPECT_EQ(world->BindFixture(f, g, 0, 0, false), 1);
    // Two balls rest on it; the first event removes the ground's fixture: the other pair's entry
    // raises nothing.
    Ball(ball, 100, 180, 10);
    Ball(ball, 300, 180, 10);
    Frames(5);  // resting, not yet asleep
    s_runs.clear();
    s_action = [&](CInstance*) {
        if (CPhysicsObject* p = Po(g); p->m_fixtures.count(1)) p->RemoveFixture(1);
    };
    Frames(1);
    s_action = nullptr;
    ASSERT_EQ(CollisionRuns().size(), 1u);
}

TEST_F(PhysicsBodyTest, TheOverlapTestPlacesSelfAtTheGivenTransform) {
    const int32_t o = Obj();
    CInstance* a = Box(o, 100, 100, 10, 10);     // 2 x 2 m at (10, 10) m
    CInstance* b = Box(o, 400, 100, 10, 10);     // 2 x 2 m at (40, 10) m
    CInstance* none = Make(o, 400, 100, true);   // no physics object
    EXPECT_FALSE(Physics_TestOverlap(world, a, b, 10, 10, 0));
    EXPECT_TRUE(Physics_TestOverlap(world, a, b, 38.5f, 10, 0));
    // Turned by 45 degrees its corner reaches 1.414 m from its centre.
    EXPECT_FALSE(Physics_TestOverlap(world, a, b, 37.7f, 10, 0));
    EXPECT_TRUE(Physics_TestOverlap(world, a, b, 37.7f, 10, 3.1415927f / 4.0f));
    EXPECT_FALSE(Physics_TestOverlap(world, a, none, 40, 10, 0));
    EXPECT_FALSE(Physics_TestOverlap(world, none, b, 40, 10, 0));
    EXPECT_FLOAT_EQ(BodyOf(a)->GetPosition().x, 10.0f);  // the body itself stays
}

}  // namespace
