// The phy_ builtin variables over real bodies in a room's world (scale 0.1 m per pixel): unit
// conversion through the scale and the step rate, the checks of the setters and their order, and
// the contact of a collision event.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtins/Builtins.h"
#include "motion/PhysicsScene.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_BuiltIn.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

// The list for the test without a body. It holds settable and read-only names; the contact names
// share the prefix "phy_col", which tells them from "phy_com_x" and "phy_com_y".
const char* const kPhysicsNames[] = {
    "phy_rotation",         "phy_position_x",       "phy_position_y",     "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",       "phy_speed_y",
    "phy_angular_damping",  "phy_linear_damping",   "phy_bullet",         "phy_fixed_rotation",
    "phy_active",           "phy_mass",             "phy_inertia",        "phy_com_x",
    "phy_com_y",            "phy_speed",            "phy_dynamic",        "phy_kinematic",
    "phy_sleeping",         "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points",
    "phy_collision_x",      "phy_collision_y",      "phy_col_normal_x",   "phy_col_normal_y",
};

class PhysicsVariablesTest : public PhysicsScene {
protected:
    // The rate is saved here because one test sets the timer to 60, and TearDown puts the old
    // value back.
    void SetUp() override {
        PhysicsScene::SetUp();
        Builtins_RegisterVariables();
        InitBuiltinVariables();
        m_rate = FrameTimer_GetFPS();
    }
    // Undoes the tests' global changes first and leaves the base fixture's teardown for last, the
    // reverse of SetUp.
    void TearDown() override {
        FrameTimer_SetRate(m_rate);
        g_GameHeader.newerFormat = false;
        FreeBuiltinVariables();
        BuiltinVariable_Clear();
        PhysicsScene::TearDown();
    }
    // Callers dereference the result at once, so a name must be registered before it is used here.
    static const BuiltinVariableRecord* Record(const char* name) {
        const BuiltinVariableRecord* r = BuiltinVariable_Get(FindBuiltinVariable(name));
        EXPECT_NE(r, nullptr) << name;
        return r;
    }
    // The value read: a real, "undefined", "unset", or "raised: <message>".
    static std::string Get(CInstance* self, const char* name, int32_t index = kBuiltinNoIndex) {
        // Starting from VALUE_UNSET tells a getter that wrote nothing from one that wrote
        // undefined.
        RValue r{};
        r.kind = VALUE_UNSET;
        std::string message = RaisedMessage([&] { Record(name)->getter(self, index, &r); });
        if (!message.empty()) return "raised: " + message;
        // std::to_string prints six decimals, so 30 reads "30.000000"; the tests build their
        // expected texts the same way.
        std::string text = RValue_Kind(&r) == VALUE_UNSET       ? "unset"
                           : RValue_Kind(&r) == VALUE_UNDEFINED ? "undefined"
                                                                : std::to_string(r.val);
        RValue_Free(&r);
        return text;
    }
    // "" when the write succeeded, else the raised message.
    static std::string Set(CInstance* self, const char* name, double value) {
        RValue v{};
        v.kind = VALUE_REAL;
        v.val = value;
        return RaisedMessage([&] { Record(name)->setter(self, kBuiltinNoIndex, &v); });
    }
    static std::string NoBody(CInstance* inst) {
        return std::string("Can not set the physics property for object \"") + VM_ObjectName(inst->m_objectIndex) +
               "\", as physics have not been enabled for this object.";
    }
    double m_rate = 30;
};

TEST_F(PhysicsVariablesTest, WithoutABodyGettersAreUndefinedAndSettersRaise) {
    CInstance* inst = Make(AddObject({}), 10, 10, true);
    for (const char* name : kPhysicsNames) {
        // Index 0 suits the contact arrays, and the plain variables are read with it too. The
        // getter also runs for the names skipped below.
        const std::string read = Get(inst, name, 0);
        // The contact counts and arrays need only the world: no contact, no points.
        if (std::strncmp(name, "phy_col", 7) == 0) continue;
        EXPECT_EQ(read, "undefined") << name;
        // Read-only variables end here; the settable ones must name the missing body in their
        // message.
        if (!Record(name)->canSet) continue;
        EXPECT_EQ(Set(inst, name, 1), NoBody(inst)) << name;
    }
    // Without a room the positional setters change nothing and succeed; the others still need the body.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Get(inst, "phy_collision_points"), "undefined");
    // The instance still has no body, so success here shows that the positional setters look at
    // the room before the body. phy_rotation goes straight to the body and raises.
    EXPECT_EQ(Set(inst, "phy_position_x", 1), "");
    EXPECT_EQ(Set(inst, "phy_speed_y", 1), "");
    EXPECT_EQ(Set(inst, "phy_rotation", 1), NoBody(inst));
    g_CurrentRoom = &m_room;
}

TEST_F(PhysicsVariablesTest, RoomWithoutWorldRefusesPositionalSetters) {
    CInstance* box = Box(Obj(), 100, 100, 10, 10, 1.0f);
    m_room.physicsWorld = nullptr;  // the body stays in the world the fixture kept
    // The box does have a body, so this message can come only from the check of the room's world.
    EXPECT_EQ(Set(box, "phy_position_x", 5),
              "Can not set any physics properties as physics has not been in this room.");
    EXPECT_EQ(Get(box, "phy_position_x"), "undefined");
    EXPECT_EQ(Set(box, "phy_rotation", 90), "");  // needs only the body
    // 90 degrees arrive as pi / 2 radians with the sign kept.
    EXPECT_NEAR(BodyOf(box)->GetAngle(), 3.1415927f / 2.0f, 1e-6f);
    EXPECT_EQ(Get(box, "phy_mass"), std::to_string(double(BodyOf(box)->GetMass())));
    m_room.physicsWorld = world;
}

TEST_F(PhysicsVariablesTest, UnitsConvertThroughTheScaleAndStepRate) {
    world->SetGravity(0, 0);
    // The newer format takes the step rate from the frame timer, 60 here, instead of the room
    // speed.
    g_GameHeader.newerFormat = true;
    FrameTimer_SetRate(60);
    // The sizes are half extents: 10 pixels * 0.1 = 1 m each way from the centre.
    CInstance* box = Box(Obj(), 30, 40, 10, 10, 1.0f);  // 2 x 2 m at density 1: mass 4
    b2Body* body = BodyOf(box);
    EXPECT_EQ(Get(box, "phy_position_x"), std::to_string(30.0));
    EXPECT_EQ(Get(box, "phy_position_y"), std::to_string(40.0));
    EXPECT_EQ(Get(box, "phy_mass"), std::to_string(4.0));
    EXPECT_EQ(Get(box, "phy_dynamic"), std::to_string(1.0));
    EXPECT_EQ(Get(box, "phy_kinematic"), std::to_string(0.0));
    // About the centre 4 * (4 + 4) / 12; moved 1 m off the origin, plus mass * 1.
    box->m_pPhysicsObject->SetMassProperties(4.0f, 1.0f, 0.0f, 4.0f * 8.0f / 12.0f + 4.0f);
    EXPECT_NEAR(std::stod(Get(box, "phy_inertia")), 4.0 * 8.0 / 12.0 + 4.0, 1e-4);
    EXPECT_EQ(Set(box, "phy_rotation", 90), "");
    EXPECT_NEAR(std::stod(Get(box, "phy_rotation")), 90.0, 1e-4);
    EXPECT_EQ(Set(box, "phy_position_x", 50), "");
    // 50 pixels * 0.1 = 5 m.
    EXPECT_FLOAT_EQ(body->GetPosition().x, 5.0f);
    EXPECT_EQ(Set(box, "phy_speed_x", 4), "");  // 4 pixels a step at 60 steps a second
    // 4 * 0.1 * 60 = 24 m a second.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().x, 24.0f);
    // Linear velocity is in pixels a second, 24 / 0.1 = 240, while phy_speed is per step, 240 / 60
    // = 4. The y velocity is still 0, so the length equals the x part.
    EXPECT_NEAR(std::stod(Get(box, "phy_linear_velocity_x")), 240.0, 1e-3);
    EXPECT_NEAR(std::stod(Get(box, "phy_speed")), 4.0, 1e-5);
    EXPECT_EQ(Set(box, "phy_linear_velocity_y", 30), "");
    // 30 * 0.1 = 3; the step rate plays no part.
    EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, 3.0f);
    // A number counts as true only above one half, so 0.5 switches the body off and 0.51 switches
    // it on.
    EXPECT_EQ(Set(box, "phy_active", 0.5), "");
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_EQ(Get(box, "phy_active"), std::to_string(0.0));
    EXPECT_EQ(Set(box, "phy_active", 0.51), "");
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_EQ(Set(box, "phy_bullet", 1), "");
    EXPECT_TRUE(body->IsBullet());
    EXPECT_EQ(Set(box, "phy_linear_damping", 0.25), "");
    EXPECT_EQ(body->GetLinearDamping(), 0.25f);
    // Done last, because Box2D clears a body's velocities when it is put to sleep.
    body->SetAwake(false);
    EXPECT_EQ(Get(box, "phy_sleeping"), std::to_string(1.0));
}

TEST_F(PhysicsVariablesTest, OlderFormatStepRateIsTheRoomSpeedAndNeverZero) {
    world->SetGravity(0, 0);
    g_GameHeader.newerFormat = false;
    CInstance* box = Box(Obj(), 100, 100, 10, 10, 1.0f);
    BodyOf(box)->SetLinearVelocity(b2Vec2(3.0f, 0.0f));  // 30 pixels a second
    m_room.speed = 0;
    EXPECT_NEAR(std::stod(Get(box, "phy_speed_x")), 30.0, 1e-4);  // divided by 1, not by 0
    m_room.speed = 10;
    // 3 m a second is 30 pixels a second, over 10 steps a second gives 3 pixels a step.
    EXPECT_NEAR(std::stod(Get(box, "phy_speed_x")), 3.0, 1e-5);
}

TEST_F(PhysicsVariablesTest, TheContactOfACollisionEvent) {
    const auto [ground, ball] = GroundAndBall();
    Box(ground, 200, 200, 200, 10);
    // The ground's top edge is at 200 - 10 = 190 and the ball reaches down to 190.5, so they
    // overlap from the start.
    CInstance* b = Ball(ball, 200, 180.5f, 10);
    struct Seen {
        std::string count, x0, y0, nx0, ny0, beyond, negative;
        float wx = 0, wy = 0, wnx = 0, wny = 0;
        bool done = false;
    };
    // Static, so the lambda can use it without a capture; the assignment below clears what an
    // earlier run left.
    static Seen seen;
    seen = Seen{};
    s_action = [this, b](CInstance* self) {
        // Keeps the first event of the ball and ignores the ground's side and later frames.
        if (self != b || seen.done) return;
        seen.done = true;
        seen.count = Get(b, "phy_collision_points");
        seen.x0 = Get(b, "phy_collision_x", 0);
        seen.y0 = Get(b, "phy_collision_y", 0);
        seen.nx0 = Get(b, "phy_col_normal_x", 0);
        seen.ny0 = Get(b, "phy_col_normal_y", 0);
        // The count is the first index past the end, and it must be taken while the contact
        // exists.
        seen.beyond = Get(b, "phy_collision_y", world->GetCollisionPointCount(b));
        seen.negative = Get(b, "phy_collision_x", -1);
        // The world's own answers, read in the same event, are the reference for the getters.
        world->GetCollisionPoint(b, 0, &seen.wx, &seen.wy);
        world->GetCollisionNormal(b, 0, &seen.wnx, &seen.wny);
    };
    Frames(10);
    // The lambda holds the fixture and the instance, so it must not outlive this test.
    s_action = nullptr;
    // Stops here if no event came, as the texts below would all be empty.
    ASSERT_TRUE(seen.done);
    EXPECT_NE(seen.count, std::to_string(0.0));
    EXPECT_EQ(seen.x0, std::to_string(double(seen.wx)));
    EXPECT_EQ(seen.y0, std::to_string(double(seen.wy)));
    EXPECT_EQ(seen.nx0, std::to_string(double(seen.wnx)));
    EXPECT_EQ(seen.ny0, std::to_string(double(seen.wny)));
    EXPECT_EQ(seen.beyond, "unset");  // beyond the contact's points
    EXPECT_EQ(seen.negative, "raised: Invalid index passed to phy_collision_x -1");
    // Outside the event there is no contact.
    EXPECT_EQ(Get(b, "phy_collision_points"), std::to_string(0.0));
}

}  // namespace
