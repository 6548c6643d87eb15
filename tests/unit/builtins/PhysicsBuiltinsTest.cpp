// The physics builtins called through the builtin table over a room with a real world: the table,
// the error texts and their order, the fixture definitions' stored values, binding over a target,
// re-targeting a world, and the body rows' preset results.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "motion/Physics_Particles.h"
#include "motion/PhysicsScene.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/Instance_Records.h"

namespace {

// In table order.
const std::vector<std::pair<const char*, int32_t>> kPhysicsBuiltins = {
    {"physics_world_create", 1},
    {"physics_world_gravity", 2},
    {"physics_world_update_speed", 1},
    {"physics_world_update_iterations", 1},
    {"physics_world_draw_debug", 1},
    {"physics_pause_enable", 1},
    {"physics_fixture_create", 0},
    {"physics_fixture_set_kinematic", 1},
    {"physics_fixture_set_awake", 2},
    {"physics_fixture_set_density", 2},
    {"physics_fixture_set_restitution", 2},
    {"physics_fixture_set_friction", 2},
    {"physics_fixture_set_collision_group", 2},
    {"physics_fixture_set_sensor", 2},
    {"physics_fixture_set_linear_damping", 2},
    {"physics_fixture_set_angular_damping", 2},
    {"physics_fixture_set_circle_shape", 2},
    {"physics_fixture_set_box_shape", 3},
    {"physics_fixture_set_edge_shape", 5},
    {"physics_fixture_set_polygon_shape", 1},
    {"physics_fixture_set_chain_shape", 2},
    {"physics_fixture_add_point", 3},
    {"physics_fixture_bind", 2},
    {"physics_fixture_bind_ext", 4},
    {"physics_fixture_delete", 1},
    {"physics_apply_force", 4},
    {"physics_apply_impulse", 4},
    {"physics_apply_angular_impulse", 1},
    {"physics_apply_local_force", 4},
    {"physics_apply_local_impulse", 4},
    {"physics_apply_torque", 1},
    {"physics_mass_properties", 4},
    {"physics_draw_debug", 0},
    {"physics_test_overlap", 4},
    {"physics_remove_fixture", 2},
    {"physics_get_friction", 1},
    {"physics_get_density", 1},
    {"physics_get_restitution", 1},
    {"physics_set_friction", 2},
    {"physics_set_density", 2},
    {"physics_set_restitution", 2},
    {"physics_joint_distance_create", 7},
    {"physics_joint_rope_create", 8},
    {"physics_joint_revolute_create", 11},
    {"physics_joint_prismatic_create", 13},
    {"physics_joint_pulley_create", 12},
    {"physics_joint_wheel_create", 12},
    {"physics_joint_gear_create", 5},
    {"physics_joint_weld_create", 8},
    {"physics_joint_friction_create", 7},
    {"physics_joint_enable_motor", 2},
    {"physics_joint_get_value", 2},
    {"physics_joint_set_value", 3},
    {"physics_joint_delete", 1},
    {"physics_particle_create", 8},
    {"physics_particle_delete", 1},
    {"physics_particle_delete_region_circle", 3},
    {"physics_particle_delete_region_box", 4},
    {"physics_particle_delete_region_poly", 1},
    {"physics_particle_set_flags", 2},
    {"physics_particle_set_category_flags", 2},
    {"physics_particle_draw", 4},
    {"physics_particle_draw_ext", 9},
    {"physics_particle_count", 0},
    {"physics_particle_get_data", 2},
    {"physics_particle_get_data_particle", 3},
    {"physics_particle_group_begin", 12},
    {"physics_particle_group_circle", 2},
    {"physics_particle_group_box", 3},
    {"physics_particle_group_polygon", 1},
    {"physics_particle_group_add_point", 3},
    {"physics_particle_group_end", 0},
    {"physics_particle_group_join", 2},
    {"physics_particle_group_delete", 1},
    {"physics_particle_group_count", 1},
    {"physics_particle_group_get_data", 3},
    {"physics_particle_group_get_mass", 1},
    {"physics_particle_group_get_inertia", 1},
    {"physics_particle_group_get_centre_x", 1},
    {"physics_particle_group_get_centre_y", 1},
    {"physics_particle_group_get_vel_x", 1},
    {"physics_particle_group_get_vel_y", 1},
    {"physics_particle_group_get_ang_vel", 1},
    {"physics_particle_group_get_x", 1},
    {"physics_particle_group_get_y", 1},
    {"physics_particle_group_get_angle", 1},
    {"physics_particle_set_group_flags", 2},
    {"physics_particle_get_group_flags", 1},
    {"physics_particle_get_max_count", 0},
    {"physics_particle_get_radius", 0},
    {"physics_particle_get_density", 0},
    {"physics_particle_get_damping", 0},
    {"physics_particle_get_gravity_scale", 0},
    {"physics_particle_set_max_count", 1},
    {"physics_particle_set_radius", 1},
    {"physics_particle_set_density", 1},
    {"physics_particle_set_damping", 1},
    {"physics_particle_set_gravity_scale", 1},
};

// The texts that several builtins share. The tests compare whole messages, so a changed space or
// capital fails them. Some builtins put their own name in front of the first text, which the rows
// spell out or build by adding a prefix.
const char* const kE1 = "The current room does not have a physics world representation";
const char* const kE2 = "No room is available to create a physics world for";
const char* const kE3 = "The physics fixture does not exist";
const char* const kE4 = "The instance does not have an associated physics representation";
const char* const kE5 = "Cannot bind a fixture if no physics world exists for the current room";
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives the lowest id with this name, or -1. The order test below relies on it for positions,
// which a handler lookup could not give.
int32_t IdOf(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return id;
    return -1;
}

BuiltinHandler Handler(const char* name) {
    // The family is registered once per process, when the first name is not found. A second
    // registration would add the names again and break the registered-once test.
    if (IdOf("physics_world_create") < 0) Builtins_RegisterPhysics();
    return FindBuiltinHandler(name);
}

// Adds the calls through the builtin table to a scene that already holds a room, a world and
// instances. The fixture's world pointer is a second copy of m_room.physicsWorld, so a test that
// replaces the world must set both.
class PhysicsBuiltins : public PhysicsScene {
protected:
    static RValue Call(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        return CallWithReals(name, Handler(name), numbers, self);
    }
    static double Real(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        RValue r = Call(name, std::move(numbers), self);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << name;
        return r.val;
    }
    // The message the call raises ("" for none).
    static std::string Raised(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        return RaisedMessage([&] { Call(name, numbers, self); });
    }
    // The result the call leaves when its error is suppressed (a script's try goes on).
    static double QuietReal(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
        // The suppression lasts until the function returns, so it covers the call and the reading
        // of its result and nothing after them.
        ErrorSuppressionScope quiet;
        return Real(name, std::move(numbers), self);
    }
    // Clears the fixture's copy along with the room's, so no test goes on using the deleted world
    // through it. A test that creates a new world afterwards assigns the copy itself.
    void DropWorld() {
        delete m_room.physicsWorld;
        m_room.physicsWorld = nullptr;
        world = nullptr;
    }
    double NewFixture() { return Real("physics_fixture_create", {}); }
};

TEST_F(PhysicsBuiltins, TheNamesAreRegisteredOnceInTableOrder) {
    Handler("physics_world_create");
    ASSERT_EQ(kPhysicsBuiltins.size(), 98u);
    ExpectRegisteredOnce(kPhysicsBuiltins);
    // Ids are expected to run without a gap from the first row. A builtin of another family
    // registered in between, or two rows swapped, would shift every later id and name the first
    // row that is off.
    const int32_t first = IdOf(kPhysicsBuiltins.front().first);
    for (size_t i = 0; i < kPhysicsBuiltins.size(); ++i)
        EXPECT_EQ(IdOf(kPhysicsBuiltins[i].first), first + int32_t(i)) << kPhysicsBuiltins[i].first;
}

TEST_F(PhysicsBuiltins, ErrorTextsWithoutARoomOrAWorld) {
    // The definition and the instance are made while the world still exists, so the errors below
    // come from the missing world or body and not from a failed setup. The instance has no fixture
    // and so no body.
    const double f = NewFixture();
    CInstance* plain = Make(Obj(), 10, 10, true);
    DropWorld();
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // Rows are chosen so that more than one thing is missing, and the text tells which check comes
    // first. The id f + 1 does not exist and there is no world either, yet the fixture error wins;
    // the overlap test has neither body nor world and names the body. An empty text means that the
    // call passes silently, as deleting an unknown definition does.
    const std::vector<Case> noWorld = {
        {"physics_world_gravity", {0, 10}, kE1},
        {"physics_world_update_speed", {30}, kE1},
        {"physics_world_update_iterations", {5}, kE1},
        {"physics_pause_enable", {1}, "physics_pause_enable() The current room does not have a physics world representation"},
        {"physics_fixture_set_circle_shape", {f, 8}, kE1},
        {"physics_fixture_set_box_shape", {f, 8, 8}, kE1},
        {"physics_fixture_set_edge_shape", {f, 0, 0, 8, 8}, kE1},
        {"physics_fixture_add_point", {f, 0, 0}, kE1},
        {"physics_fixture_set_circle_shape", {f + 1, 8}, kE3},  // the definition is looked up first
        {"physics_fixture_set_density", {f + 1, 1}, kE3},
        {"physics_fixture_bind", {f, -3}, kE5},
        {"physics_fixture_bind_ext", {f, -3, 1, 1}, kE5},
        {"physics_remove_fixture", {-3, 0}, kE5},
        {"physics_apply_force", {0, 0, 1, 1}, kE1},
        {"physics_apply_torque", {1}, kE4},  // needs no scale: only the body is asked for
        {"physics_test_overlap", {0, 0, 0, -1}, kE4},  // the body before the world
        {"physics_get_friction", {0}, kE4},
        {"physics_set_density", {0, 1}, kE4},
        {"physics_fixture_delete", {f + 7}, ""},
        {"physics_world_draw_debug", {1}, kE1},
        {"physics_draw_debug", {}, kE1},
    };
    for (const Case& c : noWorld) EXPECT_EQ(Raised(c.name, c.args, plain), c.message) << c.name;
    // The preset results stay when the error is caught.
    EXPECT_EQ(QuietReal("physics_fixture_bind", {f, -3}), -1.0);
    // Binding, removing and reading a fixture value leave -1 after a caught error, while setting a
    // value and the overlap test leave 0. A script that goes on after the error sees these
    // numbers.
    EXPECT_EQ(QuietReal("physics_remove_fixture", {-3, 0}), -1.0);
    EXPECT_EQ(QuietReal("physics_get_density", {0}, plain), -1.0);
    EXPECT_EQ(QuietReal("physics_set_friction", {0, 1}, plain), 0.0);
    EXPECT_EQ(QuietReal("physics_test_overlap", {0, 0, 0, -1}, plain), 0.0);

    // Without a room three of the world builtins change from the first text to the second, while
    // debug drawing keeps the first. The pointer is put back at the end because the fixture still
    // needs its room.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Raised("physics_world_create", {0.1}), kE2);
    EXPECT_EQ(Raised("physics_world_gravity", {0, 10}), kE2);
    EXPECT_EQ(Raised("physics_world_update_speed", {30}), kE2);
    EXPECT_EQ(Raised("physics_world_draw_debug", {1}), kE1);  // no room is no world here
    g_CurrentRoom = &m_room;
}

TEST_F(PhysicsBuiltins, WorldCreateMakesOrRetargetsTheRoomsWorld) {
    const int32_t object = Obj();
    CInstance* ball = Ball(object, 100, 100, 10);
    // Read before the world is re-targeted. Shapes already on a body are kept in metres, so a new
    // scale must not touch them; only what is converted from pixels later changes.
    const float radius = BodyOf(ball)->GetFixtureList()->GetShape()->m_radius;
    m_room.speed = 45;
    EXPECT_EQ(Raised("physics_world_create", {0.5}), "");
    ASSERT_EQ(m_room.physicsWorld, world);  // the same world, re-targeted
    EXPECT_EQ(world->Scale(), 0.5f);
    // Re-targeting also takes over the room's speed, which was set to 45 after the world had been
    // made.
    EXPECT_EQ(world->m_updateSpeed, 45);
    EXPECT_EQ(BodyOf(ball)->GetFixtureList()->GetShape()->m_radius, radius);  // metres kept
    // Later conversions use the new scale.
    const double f = NewFixture();
    Call("physics_fixture_set_circle_shape", {f, 10});
    // 10 pixels at the new scale of 0.5 are 5 metres; the scale is applied when the shape is set
    // and the result is stored.
    EXPECT_EQ(PhysicsFixture_Find(int32_t(f))->radius, 5.0f);
    // A scale that is not a positive finite number changes nothing.
    for (double bad : {0.0, -0.1, kNaN, std::numeric_limits<double>::infinity()}) {
        // The infinity row is needed beside zero and the negative: it would pass a plain
        // greater-than-zero test. Each refusal is followed by a look at the scale, which must
        // still be 0.5.
        EXPECT_EQ(Raised("physics_world_create", {bad}), "physics_world_create: the scale must be a positive number")
            << bad;
        EXPECT_EQ(world->Scale(), 0.5f);
    }
    DropWorld();
    Call("physics_world_create", {0.2});
    ASSERT_NE(m_room.physicsWorld, nullptr);
    // The old world is gone, so the fixture's copy has to be pointed at the one the builtin has
    // just made before any check reads through it.
    world = m_room.physicsWorld;
    EXPECT_EQ(world->Scale(), 0.2f);
    EXPECT_EQ(world->m_updateSpeed, 45);
    // The fraction is dropped and not rounded: 30.7 is stored as 30.
    Call("physics_world_update_speed", {30.7});
    Call("physics_world_update_iterations", {4});
    Call("physics_pause_enable", {1});
    Call("physics_world_gravity", {1, -2});
    float gx = 0, gy = 0;
    world->GetGravity(&gx, &gy);
    EXPECT_EQ(world->m_updateSpeed, 30);
    EXPECT_EQ(world->m_iterations, 4);
    EXPECT_TRUE(world->m_paused);
    // Gravity is stored as given, without the scale: at 0.2 a scaled value would read 0.2 and not
    // 1.
    EXPECT_EQ(gx, 1.0f);
    EXPECT_EQ(gy, -2.0f);
}

TEST_F(PhysicsBuiltins, FixtureDefinitionsStoreWhatTheRowsSay) {
    const double id = NewFixture();
    // The definition is read directly, as the stored fields are what is being tested. The pointer
    // is used only until the definition is deleted at the end of the test.
    CPhysicsFixture* f = PhysicsFixture_Find(int32_t(id));
    ASSERT_NE(f, nullptr);
    struct Case {
        double value;
        float friction;
    };
    // Negative numbers and NaN become 0, and so does negative zero. Comparing with 0 cannot tell
    // the two zeros apart, which is why the sign bit is looked at as well.
    for (const Case& c : {Case{0.5, 0.5f}, {-3, 0.0f}, {kNaN, 0.0f}, {-0.0, 0.0f}}) {
        Call("physics_fixture_set_friction", {id, c.value});
        EXPECT_EQ(f->friction, c.friction) << c.value;
        EXPECT_FALSE(std::signbit(f->friction)) << c.value;
    }
    // The group is kept in 16 bits and wraps: 40000 - 65536 = -25536, and 65536 comes out as 0,
    // the same as no group given.
    for (const auto& [given, stored] : {std::pair{40000.0, int16_t(-25536)}, {-1.0, int16_t(-1)}, {65536.0, int16_t(0)}}) {
        Call("physics_fixture_set_collision_group", {id, given});
        EXPECT_EQ(f->groupIndex, stored) << given;
    }
    Call("physics_fixture_set_kinematic", {id});
    Call("physics_fixture_set_awake", {id, 0});
    Call("physics_fixture_set_density", {id, 2.5});
    Call("physics_fixture_set_restitution", {id, 0.25});
    Call("physics_fixture_set_sensor", {id, 1});
    Call("physics_fixture_set_linear_damping", {id, 0.75});
    Call("physics_fixture_set_angular_damping", {id, 1.5});
    EXPECT_TRUE(f->kinematic);
    EXPECT_FALSE(f->awake);
    EXPECT_EQ(f->density, 2.5f);
    EXPECT_EQ(f->restitution, 0.25f);
    EXPECT_TRUE(f->sensor);
    EXPECT_EQ(f->linearDamping, 0.75f);
    EXPECT_EQ(f->angularDamping, 1.5f);
    // Lengths are scaled (0.1 m per pixel).
    Call("physics_fixture_set_box_shape", {id, 20, 30});
    EXPECT_EQ(f->shape, CPhysicsFixture::kBox);
    // The box takes half sizes, so 20 and 30 pixels at 0.1 are stored as 2 and 3 metres without
    // halving them.
    EXPECT_FLOAT_EQ(f->halfWidth, 2.0f);
    EXPECT_FLOAT_EQ(f->halfHeight, 3.0f);
    // Setting another shape replaces the one before. The edge runs from (0, 10) to (20, 30)
    // pixels, so its second point is (2, 3) metres.
    Call("physics_fixture_set_edge_shape", {id, 0, 10, 20, 30});
    ASSERT_EQ(f->pointCount, 2);
    EXPECT_FLOAT_EQ(f->points[1].x, 2.0f);
    EXPECT_FLOAT_EQ(f->points[1].y, 3.0f);
    Call("physics_fixture_set_chain_shape", {id, 1});
    EXPECT_EQ(f->shape, CPhysicsFixture::kChain);
    EXPECT_TRUE(f->chainLoop);
    // The ninth polygon point is refused with the builtin's own text.
    Call("physics_fixture_set_polygon_shape", {id});
    // Eight corners of a regular octagon with a radius of 50 pixels, 45 degrees apart. The growing
    // angle gives the turning direction that the shape asks for, so the corners go in without an
    // error and the limit of eight is the one thing the next point can break.
    for (int i = 0; i < 8; ++i) {
        const double a = double(i) * 3.141592653589793 / 4.0;
        EXPECT_EQ(Raised("physics_fixture_add_point", {id, 50 * std::cos(a), 50 * std::sin(a)}), "") << i;
    }
    EXPECT_FLOAT_EQ(f->points[0].x, 5.0f);
    EXPECT_EQ(Raised("physics_fixture_add_point", {id, 0, 0}),
              "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    Call("physics_fixture_delete", {id});
    // From here the definition is looked up by id alone; the setter that follows must report it as
    // missing and not write to the old one.
    EXPECT_EQ(PhysicsFixture_Find(int32_t(id)), nullptr);
    EXPECT_EQ(Raised("physics_fixture_set_sensor", {id, 1}), kE3);
}

TEST_F(PhysicsBuiltins, BindOverATargetSkipsTheDeadAndGivesTheLastId) {
    // The second object has no instances at all. Binding to it runs over nothing and gives the
    // preset -1, which is no error.
    const int32_t object = Obj(), empty = Obj();
    CInstance* a = Make(object, 10, 10, true);
    CInstance* destroyed = Make(object, 20, 10, true);
    CInstance* b = Make(object, 30, 10, true);
    CInstance* inactive = Make(object, 40, 10, true);
    // Flags one instance as destroyed and one as deactivated between the two live ones. Both must
    // be passed over without getting a body, and the live instance behind them must still be
    // reached.
    destroyed->m_instFlags |= INSTFLAG_DESTROYED;
    inactive->m_instFlags |= INSTFLAG_DEACTIVATED;
    const double f = NewFixture();
    Call("physics_fixture_set_circle_shape", {f, 5});
    Call("physics_fixture_set_density", {f, 1});
    EXPECT_EQ(Real("physics_fixture_bind", {f, double(empty)}), -1.0);
    // Fixture ids count per body and not per world: both live bodies get their first fixture, and
    // the answer is the id on the last of them, 0.
    EXPECT_EQ(Real("physics_fixture_bind", {f, double(object)}), 0.0);
    EXPECT_EQ(Real("physics_fixture_bind_ext", {f, double(object), 10, 0}), 1.0);  // each body's second
    EXPECT_EQ(destroyed->m_pPhysicsObject, nullptr);
    EXPECT_EQ(inactive->m_pPhysicsObject, nullptr);
    ASSERT_NE(a->m_pPhysicsObject, nullptr);
    ASSERT_NE(b->m_pPhysicsObject, nullptr);
    EXPECT_EQ(Bodies(), 2);
    // The ext offset is in pixels: the second circle sits 1 m right of the body's origin.
    const b2Fixture* second = BodyOf(a)->GetFixtureList();
    EXPECT_FLOAT_EQ(static_cast<const b2CircleShape*>(second->GetShape())->m_p.x, 1.0f);

    // The body rows read per-instance fixture ids.
    EXPECT_EQ(Real("physics_get_density", {0}, a), 1.0);
    // A body without this fixture id answers 0 and raises nothing, unlike an instance without a
    // body, which raises an error.
    EXPECT_EQ(Real("physics_get_friction", {9}, a), 0.0);  // an id the body lacks
    // The result is 0 whatever was stored. The clamp on negative friction applies to a bound
    // fixture as it does to a definition, which the next line reads back.
    EXPECT_EQ(Real("physics_set_friction", {0, -3}, a), 0.0);
    EXPECT_EQ(Real("physics_get_friction", {0}, a), 0.0);
    EXPECT_EQ(Real("physics_set_restitution", {0, 0.5}, a), 0.0);
    EXPECT_EQ(Real("physics_get_restitution", {0}, a), 0.5);
    // The mass is taken before the density changes, to show that the body's mass is computed anew
    // at once and not left until the next step.
    const float massBefore = BodyOf(a)->GetMass();
    Call("physics_set_density", {1, 3}, a);
    EXPECT_GT(BodyOf(a)->GetMass(), massBefore);
    // Removal: the last instance's answer.
    EXPECT_EQ(Real("physics_remove_fixture", {double(object), 1}), 1.0);
    EXPECT_EQ(BodyOf(a)->GetFixtureList()->GetNext(), nullptr);
    // The same removal a second time finds the instances but not the fixture and gives 0. The row
    // after it has no instance to ask and keeps the preset -1.
    EXPECT_EQ(Real("physics_remove_fixture", {double(object), 1}), 0.0);
    EXPECT_EQ(Real("physics_remove_fixture", {double(empty), 1}), -1.0);
}

TEST_F(PhysicsBuiltins, OverlapAndForcesOnSelfsBody) {
    const int32_t object = Obj(), wall = Obj();
    CInstance* ball = Ball(object, 100, 100, 10);
    // The block reaches 10 pixels to each side of x 200, so its left edge is at 190. The ball's
    // radius is 10: tested at x 195 it overlaps the block, and tested at 100 it is far away.
    CInstance* block = Box(wall, 200, 100, 10, 10);
    // Object -1: self (found by its id) against its own body where it is.
    InstanceIdMap.Add(ball->m_id, ball);
    EXPECT_EQ(Real("physics_test_overlap", {100, 100, 0, -1}, ball), 1.0);
    EXPECT_EQ(Real("physics_test_overlap", {300, 100, 0, -1}, ball), 0.0);
    // Taken out again once the self rows are done, so that the map holds no pointer to an instance
    // that the fixture frees later.
    InstanceIdMap.Remove(ball->m_id);
    EXPECT_EQ(Real("physics_test_overlap", {100, 100, 0, double(wall)}, ball), 0.0);
    EXPECT_EQ(Real("physics_test_overlap", {195, 100, 45, double(wall)}, ball), 1.0);
    block->m_instFlags |= INSTFLAG_DEACTIVATED;
    // The same place and angle as the row before. The only difference is that the block is now
    // deactivated, so it no longer counts as something to overlap.
    EXPECT_EQ(Real("physics_test_overlap", {195, 100, 45, double(wall)}, ball), 0.0);

    // Gravity would add to the vertical speed by itself; without it, the changes below come from
    // the calls alone.
    world->SetGravity(0, 0);
    // An impulse changes the velocity at once, so the result is read without running a frame. The
    // force and the torque further down act only when the world steps, and need one.
    Call("physics_apply_impulse", {100, 100, 5, 0}, ball);
    EXPECT_GT(BodyOf(ball)->GetLinearVelocity().x, 0.0f);
    Call("physics_apply_angular_impulse", {1}, ball);
    EXPECT_GT(BodyOf(ball)->GetAngularVelocity(), 0.0f);
    // Sets the mass to 2 directly, in place of the one computed from the fixture. The forces below
    // then act on these values.
    Call("physics_mass_properties", {2, 0, 0, 5}, ball);
    EXPECT_FLOAT_EQ(BodyOf(ball)->GetMass(), 2.0f);
    Call("physics_apply_torque", {100}, ball);
    Call("physics_apply_force", {100, 100, 0, 20}, ball);
    // Both speeds are saved just before the frame. The ball is already spinning from the impulse,
    // so the check must be against the old value and not against zero.
    const float spin = BodyOf(ball)->GetAngularVelocity(), vy = BodyOf(ball)->GetLinearVelocity().y;
    Frames(1);
    EXPECT_GT(BodyOf(ball)->GetAngularVelocity(), spin);
    EXPECT_GT(BodyOf(ball)->GetLinearVelocity().y, vy);
}

}  // namespace

namespace {

// These builtins all take the two instances as their first arguments, which lets one argument list
// be used for the whole set.
const char* const kJointCreators[] = {
    "physics_joint_distance_create", "physics_joint_rope_create",  "physics_joint_revolute_create",
    "physics_joint_prismatic_create", "physics_joint_pulley_create", "physics_joint_wheel_create",
    "physics_joint_gear_create",     "physics_joint_weld_create",  "physics_joint_friction_create",
};

TEST_F(PhysicsBuiltins, JointCreationFindsItsInstancesAndNamesItsErrors) {
    const int32_t bodies = Obj(), plain = Obj();
    CInstance* first = Ball(bodies, 100, 100, 10);
    CInstance* second = Ball(bodies, 150, 100, 10);
    CInstance* bare = Make(plain, 10, 10, true);
    // Eleven zeros after the two instances make 13 arguments, as many as the longest of the set,
    // the prismatic joint, takes.
    const std::vector<double> tail(11, 0.0);
    auto args = [&](double a, double b) {
        std::vector<double> v = {a, b};
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    // Numbers from 100000 up are instance ids and lower ones are objects. No instance has this id,
    // and it is tried in both places to show that each of the two is looked up.
    EXPECT_EQ(Raised("physics_joint_distance_create", args(-1, 100005), first), "Unable to find instance: 100005");
    EXPECT_EQ(Raised("physics_joint_distance_create", args(100005, -1), first), "Unable to find instance: 100005");
    for (const char* name : kJointCreators) {
        // The rope's text names it as the distance form's sibling.
        const std::string own = std::strcmp(name, "physics_joint_rope_create") == 0
                                    ? "physics_rope_distance_create"
                                    : name;
        EXPECT_EQ(Raised(name, args(-1, double(plain)), first),
                  own + ": An instance does not have an associated physics representation")
            << name;
        EXPECT_EQ(QuietReal(name, args(-1, double(plain)), first), -1.0) << name;
    }
    // Below 100000: the object's first instance.
    const double id = Real("physics_joint_distance_create", {-1, double(bodies), 150, 100, 100, 100, 0}, second);
    ASSERT_GE(id, 1.0);
    PhysicsJointRecord* joint = PhysicsJoint_Find(int32_t(id));
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->kind, kJointDistance);
    EXPECT_EQ(joint->joint->GetBodyA(), BodyOf(second));
    EXPECT_EQ(joint->joint->GetBodyB(), BodyOf(first));
    EXPECT_EQ(Real("physics_joint_get_value", {id, 7}), 0.0);
    // A gear over a deleted joint.
    Call("physics_joint_delete", {id});
    EXPECT_EQ(PhysicsJoint_Find(int32_t(id)), nullptr);
    EXPECT_EQ(Raised("physics_joint_delete", {id}), "");
    // The instances are found and have bodies, so the deleted joint ids are the only thing left
    // that can be wrong. Deleting the same joint twice, by contrast, was silent.
    EXPECT_EQ(Raised("physics_joint_gear_create", {-1, double(bodies), id, id, 1}, second), "A joint does not exist");
    for (const char* name : {"physics_joint_enable_motor", "physics_joint_get_value", "physics_joint_set_value"})
        EXPECT_EQ(Raised(name, {id, 0, 0}), "A joint does not exist") << name;

    // No world: E1 for a missing body too, and for deleting.
    DropWorld();
    // Neither the caller nor the other instance has a body, yet the world is what gets named:
    // joint creation checks the world before the bodies, the opposite of the overlap test.
    EXPECT_EQ(Raised("physics_joint_revolute_create", args(-1, double(plain)), bare), kE1);
    EXPECT_EQ(Raised("physics_joint_delete", {1}), kE1);
}

TEST_F(PhysicsBuiltins, ARevoluteJointMadeByTheBuiltinsSwings) {
    const int32_t pivotObject = Obj(), bobObject = Obj();
    CInstance* pivot = Box(pivotObject, 100, 100, 2, 2);
    CInstance* bob = Ball(bobObject, 160, 100, 5);
    // The joint sits on the pivot at (100, 100) and the ball starts 60 pixels to its right at the
    // same height. The zeros leave limits and motor off, so gravity alone swings it.
    const double id = Real("physics_joint_revolute_create",
                           {-1, double(bobObject), 100, 100, 0, 0, 0, 0, 0, 0, 0}, pivot);
    ASSERT_GE(id, 1.0);
    Frames(30);
    const float dx = bob->m_x - 100.0f, dy = bob->m_y - 100.0f;
    EXPECT_GT(dy, 10.0f);                                  // fell and swung down
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 60.0f, 1.0f);  // held at its length
    // Neither call may raise an error on a live revolute joint; the swing has been measured by
    // now, so they cannot disturb it.
    Call("physics_joint_set_value", {id, 0, 0});
    EXPECT_EQ(Raised("physics_joint_enable_motor", {id, 1}), "");
}

// Lengths past 1e9 m are refused before Box2D sees them: its step would overflow on them.
TEST_F(PhysicsBuiltins, LengthsBeyondTheLibrarysRangeAreRefused) {
    const char* const kTooLong = "b2Abs(length) <= 1e9 (metres) ";  // the hook's "%ls %s", extra text empty
    const int32_t object = Obj(), other = Obj();
    CInstance* ball = Ball(object, 100, 100, 10);
    CInstance* second = Ball(other, 150, 100, 10);
    const double f = NewFixture();
    // The height is negative, so the test is on the size of the length and not on its value: -1e30
    // pixels are 1e29 metres. Defining the shape is allowed, and the refusal comes when it is
    // bound.
    Call("physics_fixture_set_box_shape", {f, 100, -1e30});
    EXPECT_EQ(Raised("physics_fixture_bind", {f, double(object)}), kTooLong);
    // The ball still has only the fixture it was made with, so the refused bind left nothing half
    // attached.
    EXPECT_EQ(BodyOf(ball)->GetFixtureList()->GetNext(), nullptr);
    Call("physics_fixture_set_box_shape", {f, 100, 1e9});  // 1e8 m: taken
    EXPECT_EQ(Raised("physics_fixture_bind", {f, double(object)}), "");
    // The third number is the joint's anchor, also far beyond the limit. The refused joint gives
    // the preset -1 and both bodies stay usable, which the frames below show by checking that the
    // second ball's position is still finite.
    const std::vector<double> far = {-1, double(other), -1e30, 0, 10, 10, 0};
    EXPECT_EQ(Raised("physics_joint_friction_create", far, ball), kTooLong);
    EXPECT_EQ(QuietReal("physics_joint_friction_create", far, ball), -1.0);
    Frames(30);
    EXPECT_TRUE(std::isfinite(second->m_y));
}

// Masses Box2D's float sums cannot hold are refused before its ResetMassData asserts on them: a
// mass too small for a float to keep (1 / mass is infinite and the centre NaN), sums past the
// float range (the centring takes infinity from infinity), and a polygon without area at any
// density but 0 (the library computes the mass of negative densities too, asserting the area).
TEST_F(PhysicsBuiltins, MassesTheLibrarysFloatSumsCannotHoldAreRefused) {
    // The texts end in a space because the error hook adds an empty extra text after it. Which of
    // the three appears tells the reason: sums that do not fit, a density that is negative or not
    // finite, or a polygon without area.
    const char* const kCentred = "m_I > 0.0f ";
    const char* const kNegative = "b2IsValid(density) && density >= 0.0f ";
    const char* const kFlat = "area > b2_epsilon ";
    const double kInf = std::numeric_limits<double>::infinity();
    // The bodies should stay where they are, so that a position that is not finite at the end can
    // come only from a bad mass.
    world->SetGravity(0, 0);
    const int32_t object = Obj(), other = Obj(), third = Obj();
    CInstance* ball = Ball(object, 100, 100, 10);  // radius 1 m, density 1
    // An empty text means that the density is accepted. The circle's area is about 3.14 square
    // metres, so 1e38 gives 3.1e38 kg, which a float could still hold but which lies too near its
    // limit, while 1e30 and 1e-30 are well inside.
    const struct {
        double density;
        const char* text;
    } rows[] = {
        {0, ""}, {-0.0, ""}, {1, ""}, {1e30, ""}, {1e-30, ""}, {-1, kNegative}, {kNaN, kNegative},
        {kInf, kNegative}, {-kInf, kNegative}, {-1e30, kNegative}, {-1e-30, kNegative},
        {1e-45, kCentred},  // 4e-45 kg: aborted
        {1e38, kCentred},   // 3e38 kg: within the margin below the float range
    };
    for (const auto& r : rows) {
        // Puts the density back to 1 before each row. A refused row must then still read 1,
        // whatever the row before it had stored.
        Call("physics_set_density", {0, 1}, ball);
        const float mass = BodyOf(ball)->GetMass();
        EXPECT_EQ(Raised("physics_set_density", {0, r.density}, ball), r.text) << r.density;
        // An accepted density reads back as the nearest float, so the expected value goes through
        // float as well; 1e30 as a double would not compare equal.
        EXPECT_EQ(Real("physics_get_density", {0}, ball), *r.text ? 1.0 : double(float(r.density))) << r.density;
        if (*r.text) {
            EXPECT_EQ(BodyOf(ball)->GetMass(), mass) << r.density;
        }
    }

    // A 100 m circle 100 m from the body's origin at density 1e32: 3e36 kg, an inertia about the
    // origin past the float range. Refused when bound and when set; a fixed rotation skips the
    // centring, letting the body turn again asks for it. All of these aborted.
    const double big = NewFixture();
    // 1000 pixels are 100 metres, an area of 31416 square metres. The offset adds the mass times
    // 100 squared to the inertia about the origin: 3e36 x 1e4 = 3e40, beyond the float limit of
    // 3.4e38, though the mass itself fits.
    Call("physics_fixture_set_circle_shape", {big, 1000});
    Call("physics_fixture_set_density", {big, 1e32});
    CInstance* far = Make(other, 300, 300, true);
    EXPECT_EQ(Raised("physics_fixture_bind_ext", {big, double(other), 1000, 0}), kCentred);
    // The instance had no body before, and the refused bind must not leave an empty one behind.
    EXPECT_EQ(far->m_pPhysicsObject, nullptr);
    Call("physics_fixture_set_density", {big, 1});
    // The same circle at density 1 is taken, so the refusal on the next line is due to the new
    // density alone. The old one has to be kept.
    EXPECT_EQ(Real("physics_fixture_bind_ext", {big, double(other), 1000, 0}), 0.0);
    EXPECT_EQ(Raised("physics_set_density", {0, 1e32}, far), kCentred);
    EXPECT_EQ(Real("physics_get_density", {0}, far), 1.0);
    CInstance* turning = Ball(third, 500, 500, 10);
    // Must come before the heavy circle is bound: with the rotation fixed the inertia is not
    // centred, so the bind is accepted and gives id 1, after the ball's own fixture. Turning the
    // rotation on again needs the centred inertia and is refused, with the flag left as it was.
    turning->m_pPhysicsObject->SetFixedRotation(true);
    Call("physics_fixture_set_density", {big, 1e32});
    EXPECT_EQ(Real("physics_fixture_bind_ext", {big, double(third), 1000, 0}), 1.0);
    EXPECT_EQ(RaisedMessage([&] { turning->m_pPhysicsObject->SetFixedRotation(false); }), kCentred);
    EXPECT_TRUE(BodyOf(turning)->IsFixedRotation());

    // A ball of density 1e-45 made by binding (aborted).
    const double tiny = NewFixture();
    Call("physics_fixture_set_circle_shape", {tiny, 10});
    Call("physics_fixture_set_density", {tiny, 1e-45});
    const int32_t specks = Obj();
    CInstance* speck = Make(specks, 700, 700, true);
    // Here the small mass comes in by binding and not by a later change. As with the heavy circle,
    // the instance must be left without a body.
    EXPECT_EQ(Raised("physics_fixture_bind", {tiny, double(specks)}), kCentred);
    EXPECT_EQ(speck->m_pPhysicsObject, nullptr);

    // A flat box: at density -1 refused on the dynamic ball; at density 0 taken, and a density
    // set later refused (both aborted when the body's mass was next computed).
    const double flat = NewFixture();
    // A half height of 0 makes a box with no area. At density 0 it adds no mass and is allowed as
    // the ball's fixture 1. Any other density needs the area, so it is refused both when binding
    // and when set afterwards.
    Call("physics_fixture_set_box_shape", {flat, 10, 0});
    Call("physics_fixture_set_density", {flat, -1});
    EXPECT_EQ(Raised("physics_fixture_bind", {flat, double(object)}), kFlat);
    Call("physics_fixture_set_density", {flat, 0});
    EXPECT_EQ(Real("physics_fixture_bind", {flat, double(object)}), 1.0);
    EXPECT_EQ(Raised("physics_set_density", {1, 1}, ball), kFlat);
    EXPECT_EQ(Real("physics_get_density", {1}, ball), 0.0);
    Frames(5);
    // Frames are run after all the refusals, since a wrong mass left behind would show up as a
    // position that is not a finite number.
    for (CInstance* inst : {ball, far, turning}) EXPECT_TRUE(std::isfinite(inst->m_x) && std::isfinite(inst->m_y));
}

// A hull whose area cancels inside the float cross products: three corners near the origin and
// one 1.6e6 m out, the points given at three world scales. Box2D's centroid sum came out below
// its epsilon and its polygon Set aborted; the area test now counts the products' rounding.
TEST_F(PhysicsBuiltins, APolygonWhoseAreaCancelsInTheLibrarysFloatsIsRefused) {
    const int32_t object = Obj();
    CInstance* inst = Make(object, 100, 100, true);
    const double f = NewFixture();
    Call("physics_fixture_set_polygon_shape", {f});
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {16.0, 0.0}, {16.0, 16.0}, {0.1, 16.0}})
        Raised("physics_fixture_add_point", {f, x, y});  // the fourth is concave: kept, with the error
    for (const double scale : {1.0, 100001.0}) {
        // Points are turned into metres when they are added, and a later change of scale does not
        // convert them again. At 100001 the 16 pixels become about 1.6e6 metres, while the corners
        // added before stay near the origin. An error from adding a point is swallowed here,
        // because the test is about the bind.
        Call("physics_world_create", {scale});
        Raised("physics_fixture_add_point", {f, 0.1, 16});
    }
    EXPECT_EQ(Raised("physics_fixture_bind", {f, double(object)}), "area > b2_epsilon ");
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
}

// The finding that started these checks: a density set from a collision event during the
// world's update, on a body whose sums pass the float range.
TEST_F(PhysicsBuiltins, AMassRefusedInACollisionEventLeavesTheBodyAsItWas) {
    const auto [ground, mover] = GroundAndBall();
    Box(ground, 200, 200, 2000, 2000);  // a static 400 m box under everything
    CInstance* body = Ball(mover, 200, 200, 10);
    const double big = NewFixture();
    // The circle is added to a moving ball that lies over the large static box, so there is
    // contact in the first frame. At density 1 it is accepted as fixture 1, the one the event will
    // change.
    Call("physics_fixture_set_circle_shape", {big, 1000});
    Call("physics_fixture_set_density", {big, 1});
    ASSERT_EQ(Real("physics_fixture_bind_ext", {big, double(mover), 1000, 0}), 1.0);
    const float mass = BodyOf(body)->GetMass();
    std::vector<std::string> raised;
    // Runs from within the collision event, in the middle of the world's step, for whichever
    // instance has the event; the comparison picks the ball. The texts are collected and checked
    // later, outside the step.
    s_action = [&](CInstance* self) {
        if (self == body) raised.push_back(Raised("physics_set_density", {1, 1e32}, self));
    };
    Frames(1);
    // The function holds references to local variables of this test, so it has to be cleared
    // before they go, and before the later frames raise the event again.
    s_action = nullptr;
    // Without this the loop below would pass over an empty list, and the test would succeed with
    // no collision at all.
    ASSERT_FALSE(raised.empty());
    for (const std::string& text : raised) EXPECT_EQ(text, "m_I > 0.0f ");
    EXPECT_EQ(BodyOf(body)->GetMass(), mass);
    Frames(5);
    EXPECT_TRUE(std::isfinite(body->m_x) && std::isfinite(body->m_y));
}

// ---- determinism ----

// A scene of bodies and joints made through the builtins alone in a fresh world, run for 600
// frames; the bits of every instance's place and angle and of its body's position, angle and
// velocities, as hex.
class PhysicsDeterminism : public PhysicsBuiltins {
protected:
    // Builds the scene, runs it and returns the bits as text. It can be called twice in one test:
    // it replaces the world, makes new objects and instances, and takes its own instances out of
    // the id map at the end.
    std::string RunScene() {
        DropWorld();
        m_room.speed = 60;
        Call("physics_world_create", {0.1});
        world = m_room.physicsWorld;
        Call("physics_world_gravity", {0, 10});
        const int32_t ground = Obj(), crate = Obj(), ball = Obj(), pivot = Obj(), link = Obj();
        // Gives the pairs of objects that have a collision event. Most are set in both directions
        // or with themselves, while the links have one towards crates and balls and get none back.
        for (const auto& [a, b] : {std::pair{crate, ground}, {ground, crate}, {ball, ground}, {crate, ball},
                                   {ball, crate}, {ball, ball}, {crate, crate}, {link, crate}, {link, ball}})
            Collide(a, b);
        // Instances from an earlier run stay in the list, so the scene starts at the present size
        // and not at 0.
        const size_t first = m_instances.size();
        Make(ground, 320, 460, true);
        // Three rows of eight, 17 pixels apart across and 19 down, with crates at even i and balls
        // at odd i. The ground comes first, so in the scene i has the index i + 1: crates are at
        // odd indices from 1 and balls at even ones from 2.
        for (int i = 0; i < 24; ++i) Make(i % 2 ? ball : crate, 200.0f + 17.0f * float(i % 8), 100.0f + 19.0f * float(i / 8), true);
        Make(pivot, 60, 60, true);
        for (int i = 0; i < 4; ++i) Make(link, 90.0f + 30.0f * float(i), 60, true);
        // Makes a definition, applies the given rows in their order, binds it to each instance of
        // the object and deletes it. The bodies keep their fixtures, so the definition is no
        // longer needed. The order of the rows matters for the polygon, whose points come after
        // the call that sets the shape.
        auto fixture = [&](std::initializer_list<std::pair<const char*, std::vector<double>>> rows, int32_t object) {
            const double f = Real("physics_fixture_create", {});
            for (const auto& [name, tail] : rows) {
                std::vector<double> args = {f};
                args.insert(args.end(), tail.begin(), tail.end());
                EXPECT_EQ(Raised(name, args), "") << name;
            }
            EXPECT_GE(Real("physics_fixture_bind", {f, double(object)}), 0.0);
            Call("physics_fixture_delete", {f});
        };
        fixture({{"physics_fixture_set_box_shape", {300, 10}}}, ground);
        fixture({{"physics_fixture_set_polygon_shape", {}},
                 {"physics_fixture_add_point", {-8, -8}},
                 {"physics_fixture_add_point", {8, -8}},
                 {"physics_fixture_add_point", {10, 6}},
                 {"physics_fixture_add_point", {-8, 8}},
                 {"physics_fixture_set_density", {1}},
                 {"physics_fixture_set_friction", {0.4}},
                 {"physics_fixture_set_restitution", {0.2}}},
                crate);
        fixture({{"physics_fixture_set_circle_shape", {8}},
                 {"physics_fixture_set_density", {2}},
                 {"physics_fixture_set_restitution", {0.6}},
                 {"physics_fixture_set_angular_damping", {0.3}}},
                ball);
        fixture({{"physics_fixture_set_box_shape", {3, 3}}}, pivot);
        fixture({{"physics_fixture_set_box_shape", {12, 3}}, {"physics_fixture_set_density", {0.5}}}, link);
        std::vector<CInstance*> scene;
        // Index 0 is the ground, 1 to 24 the crates and balls, 25 the pivot and 26 to 29 the
        // links, 30 in all. The fixed indices below and the size check in the test depend on this
        // order.
        for (size_t i = first; i < m_instances.size(); ++i) scene.push_back(m_instances[i].get());
        CInstance* hinge = scene[25];
        CInstance* links[4] = {scene[26], scene[27], scene[28], scene[29]};
        // A chain from the pivot: revolute joints, then a distance joint and a weld; a prismatic
        // slider with a motor between two crates, a wheel between two balls.
        auto joint = [&](const char* name, CInstance* a, CInstance* b, std::vector<double> tail) {
            // The two instance ids go in front of the joint's own numbers. Giving ids and not
            // objects picks exactly these two out of many instances of the same object.
            std::vector<double> args = {double(a->m_id), double(b->m_id)};
            args.insert(args.end(), tail.begin(), tail.end());
            const double id = Real(name, args, a);
            EXPECT_GE(id, 1.0) << name;
            return id;
        };
        // The joint builtins find an instance id through this map, so it must be filled before the
        // first joint is made.
        for (CInstance* inst : scene) InstanceIdMap.Add(inst->m_id, inst);
        // The anchor lies midway between the pivot at x 60 and the first link at x 90; the next
        // joint sits at 105 in the same way, between the links at 90 and 120.
        joint("physics_joint_revolute_create", hinge, links[0], {75, 60, 0, 0, 0, 0, 0, 0, 0});
        joint("physics_joint_revolute_create", links[0], links[1], {105, 60, -30, 30, 1, 0, 0, 0, 0});
        joint("physics_joint_distance_create", links[1], links[2], {130, 60, 140, 60, 0});
        joint("physics_joint_weld_create", links[2], links[3], {165, 60, 0, 0, 0, 0});
        // The slider joins the crates at x 200 and 234 and is anchored halfway, at 217. Its id is
        // kept because the motor is switched on separately below.
        const double slider = joint("physics_joint_prismatic_create", scene[1], scene[3],
                                    {217, 100, 1, 0, -20, 20, 1, 50, 5, 1, 0});
        joint("physics_joint_wheel_create", scene[2], scene[4], {234, 100, 0, 1, 1, 30, 2, 4, 0.7, 0});
        joint("physics_joint_rope_create", scene[6], scene[8], {285, 100, 217, 119, 40, 0});
        Call("physics_joint_enable_motor", {slider, 1});
        Call("physics_apply_impulse", {scene[5]->m_x, scene[5]->m_y, 3, -2}, scene[5]);
        Call("physics_apply_torque", {20}, scene[7]);
        Frames(600);
        std::string hex;
        char word[16];
        // Writes the float's bit pattern as eight hex digits. Printing a decimal number could hide
        // a difference in the last bit, and comparing floats would take 0 and -0 as equal.
        auto put = [&](float v) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            std::snprintf(word, sizeof word, "%08x", bits);
            hex += word;
        };
        // Nine values of eight digits make 72 characters for each instance, in a fixed order:
        // place and angle of the instance, then position, angle and velocities of its body. The
        // test cuts one value out by this layout, so the order cannot change without it.
        for (CInstance* inst : scene) {
            const b2Body* body = BodyOf(inst);
            put(inst->m_x);
            put(inst->m_y);
            put(inst->m_imageAngle);
            put(body->GetPosition().x);
            put(body->GetPosition().y);
            put(body->GetAngle());
            put(body->GetLinearVelocity().x);
            put(body->GetLinearVelocity().y);
            put(body->GetAngularVelocity());
            InstanceIdMap.Remove(inst->m_id);
        }
        return hex;
    }
};

TEST_F(PhysicsDeterminism, TwoWorldsAndTwoProcessesGiveTheSameBits) {
    // Run as a fresh process (its own heap addresses), this test only prints its bits.
    if (std::getenv("TARVEX_PHYSICS_SCENE_CHILD")) {
        // The fixed words in front let the parent find the bits among the other lines that the
        // test program prints.
        std::printf("scene bits %s\n", RunScene().c_str());
        return;
    }
    const std::string first = RunScene();
    // The second world's bodies, fixtures and joints land at other addresses.
    std::vector<std::vector<uint8_t>> shift;
    // A hundred blocks of 1000 to 4663 bytes are held until the test ends. They must stay alive
    // during the second run, because freed blocks could be handed out again and bring back the old
    // addresses. A result that depended on pointer order would then differ.
    for (int i = 0; i < 100; ++i) shift.emplace_back(size_t(1000 + 37 * i));
    const std::string second = RunScene();
    // 30 instances with 9 values of 8 digits. This has to hold before the text is cut at fixed
    // places below.
    ASSERT_EQ(first.size(), 30u * 9u * 8u);
    EXPECT_EQ(first, second);
    // The scene moved: the first crate (after the ground) fell from y 100 onto the ground.
    const uint32_t bits = uint32_t(std::stoul(first.substr(9 * 8 + 8, 8), nullptr, 16));
    // The text was cut at 9 x 8 + 8 = 80: past the 72 characters of the ground and the 8 of the
    // crate's x, which leads to its y. The check makes sure that the scene really ran, since two
    // scenes that stood still would be equal too.
    float crateY;
    std::memcpy(&crateY, &bits, 4);
    EXPECT_GT(crateY, 300.0f);
    char exe[4096] = {};
    // readlink does not end the text with a zero. The buffer is cleared beforehand and one byte is
    // held back, so the path is always terminated.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // The variable in front makes the child take the short branch at the top, without which it
    // would start children of its own. The filter restricts it to this one test, and the quotes
    // keep a path with spaces in one piece.
    const std::string command = std::string("TARVEX_PHYSICS_SCENE_CHILD=1 '") + exe +
                                "' --gtest_filter=PhysicsDeterminism.TwoWorldsAndTwoProcessesGiveTheSameBits";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    // The output was read to its end before this, so the child cannot be stuck on a full pipe
    // while its end is awaited. A result of 0 also means that the child's own checks passed.
    EXPECT_EQ(pclose(child), 0);
    const size_t at = output.find("scene bits ");
    ASSERT_NE(at, std::string::npos) << output;
    // Skips the 11 characters of the marker and takes as many as the first run gave, which leaves
    // out whatever the test program prints after them.
    EXPECT_EQ(output.substr(at + 11, first.size()), first);
}

}  // namespace

// ---- drawing and particles ----

namespace {

// What the drawing hooks saw: one letter per primitive ('L' line, 'T' triangle, 'E' ellipse,
// 'V' vertices asked of the batch).
std::string s_drawn;

// Replaces the drawing hooks with ones that record a letter, so the tests can check what would be
// drawn without a graphics device.
class PhysicsDrawBuiltins : public PhysicsBuiltins {
protected:
    void SetUp() override {
        PhysicsBuiltins::SetUp();
        // The record is a variable of the file and not of the fixture, because the hooks capture
        // nothing. It would keep the letters of the test before if it were not cleared here.
        s_drawn.clear();
        PhysicsDrawOps& ops = Physics_DrawOps();
        ops.setColour = [](uint32_t) {};
        ops.line = [](float, float, float, float) { s_drawn += 'L'; };
        ops.triangle = [](float, float, float, float, float, float, bool) { s_drawn += 'T'; };
        ops.ellipse = [](float, float, float, float, bool) { s_drawn += 'E'; };
        ops.allocVertices = [](int, D3DTexture*, int, int) -> void* {
            // Notes that vertices were asked for but hands out none, so a test sees the attempt
            // and nothing is drawn.
            s_drawn += 'V';
            return nullptr;
        };
    }
    void TearDown() override {
        // The hooks are global and have to go back to their defaults, or later tests would still
        // record into this file's string.
        Physics_ResetDrawOps();
        PhysicsBuiltins::TearDown();
    }
    ParticleSystem& Sys() { return world->m_particles->system; }
};

TEST_F(PhysicsDrawBuiltins, DebugDrawingOfTheWorldAndOfSelf) {
    const int32_t object = Obj();
    CInstance* crate = Box(object, 100, 100, 10, 10, 1);
    CInstance* bare = Make(object, 10, 10, true);
    EXPECT_EQ(Raised("physics_world_draw_debug", {1}), "");
    // A box has four corners, and a fan from the first corner fills it with two triangles. The
    // instance without a body adds nothing.
    EXPECT_EQ(s_drawn, "TT");  // the box's fan
    s_drawn.clear();
    // None of these three bits is kept: the renderer's flags read 0 afterwards, and the same box
    // that was filled a moment ago is not drawn.
    Call("physics_world_draw_debug", {16 | 32 | 64});
    EXPECT_EQ(s_drawn, "");
    EXPECT_EQ(world->m_debugRender->GetFlags(), 0u);
    EXPECT_EQ(Raised("physics_draw_debug", {}, crate), "");
    // Drawing from the instance gives an outline, one line for each side of the box, while the
    // world drawing above filled it.
    EXPECT_EQ(s_drawn, "LLLL");
    s_drawn.clear();
    EXPECT_EQ(Raised("physics_draw_debug", {}, bare), "");  // no body: nothing, no error
    EXPECT_EQ(s_drawn, "");
}

TEST_F(PhysicsDrawBuiltins, EveryParticleRowNeedsTheWorldAndNamesItself) {
    DropWorld();
    struct Case {
        // The name in the message is not always the builtin's own: both drawing calls use
        // physics_particles_draw(), and the five getters of the settings leave out the get. The
        // texts are therefore listed and not built from the name. The last field tells whether a
        // caught error leaves -1 or an undefined value.
        const char* name;
        const char* prefix;
        bool presetMinusOne;
    };
    const Case cases[] = {
        {"physics_particle_create", "physics_particle_create()", true},
        {"physics_particle_delete", "physics_particle_delete()", false},
        {"physics_particle_delete_region_circle", "physics_particle_delete_region_circle()", false},
        {"physics_particle_delete_region_box", "physics_particle_delete_region_box()", false},
        {"physics_particle_delete_region_poly", "physics_particle_delete_region_poly()", false},
        {"physics_particle_set_flags", "physics_particle_set_flags()", false},
        {"physics_particle_set_category_flags", "physics_particle_set_category_flags()", false},
        {"physics_particle_draw", "physics_particles_draw()", false},
        {"physics_particle_draw_ext", "physics_particles_draw()", false},
        {"physics_particle_count", "physics_particle_count()", true},
        {"physics_particle_get_data", "physics_particle_data()", true},
        {"physics_particle_get_data_particle", "physics_particle_get_data_particle()", true},
        {"physics_particle_group_begin", "physics_particle_group_begin()", false},
        {"physics_particle_group_circle", "physics_particle_group_circle()", false},
        {"physics_particle_group_box", "physics_particle_group_box()", false},
        {"physics_particle_group_polygon", "physics_particle_group_polygon()", false},
        {"physics_particle_group_add_point", "physics_particle_group_add_point()", false},
        {"physics_particle_group_end", "physics_particle_group_end()", true},
        {"physics_particle_group_join", "physics_particle_group_join()", false},
        {"physics_particle_group_delete", "physics_particle_group_delete()", false},
        {"physics_particle_group_count", "physics_particle_group_count()", true},
        {"physics_particle_group_get_data", "physics_particle_group_get_data()", true},
        {"physics_particle_group_get_mass", "physics_particle_group_get_mass()", true},
        {"physics_particle_group_get_inertia", "physics_particle_group_get_inertia()", true},
        {"physics_particle_group_get_centre_x", "physics_particle_group_get_centre_x()", true},
        {"physics_particle_group_get_centre_y", "physics_particle_group_get_centre_y()", true},
        {"physics_particle_group_get_vel_x", "physics_particle_group_get_vel_x()", true},
        {"physics_particle_group_get_vel_y", "physics_particle_group_get_vel_y()", true},
        {"physics_particle_group_get_ang_vel", "physics_particle_group_get_ang_vel()", true},
        {"physics_particle_group_get_x", "physics_particle_group_get_x()", true},
        {"physics_particle_group_get_y", "physics_particle_group_get_y()", true},
        {"physics_particle_group_get_angle", "physics_particle_group_get_angle()", true},
        {"physics_particle_set_group_flags", "physics_particle_set_group_flags()", false},
        {"physics_particle_get_group_flags", "physics_particle_get_group_flags()", true},
        {"physics_particle_get_max_count", "physics_particle_max_count()", true},
        {"physics_particle_get_radius", "physics_particle_radius()", true},
        {"physics_particle_get_density", "physics_particle_density()", true},
        {"physics_particle_get_damping", "physics_particle_damping()", true},
        {"physics_particle_get_gravity_scale", "physics_particle_gravity_scale()", true},
        {"physics_particle_set_max_count", "physics_particle_set_max_count()", false},
        {"physics_particle_set_radius", "physics_particle_set_radius()", false},
        {"physics_particle_set_density", "physics_particle_set_density()", false},
        {"physics_particle_set_damping", "physics_particle_set_damping()", false},
        {"physics_particle_set_gravity_scale", "physics_particle_set_gravity_scale()", false},
    };
    ASSERT_EQ(std::size(cases), 44u);
    // Twelve zeros suit the longest row, physics_particle_group_begin; the missing world is found
    // before any of them matters.
    const std::vector<double> args(12, 0.0);
    for (const Case& c : cases) {
        EXPECT_EQ(Raised(c.name, args), std::string(c.prefix) + " " + kE1) << c.name;
        // Begins after the message has been checked, because a suppressed error would not be
        // raised. It ends with each turn of the loop, so the next row can raise its error again.
        ErrorSuppressionScope quiet;
        RValue r = Call(c.name, args);
        if (c.presetMinusOne) EXPECT_EQ(r.val, -1.0) << c.name;
        else EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << c.name;
    }
}

TEST_F(PhysicsDrawBuiltins, ParticlesAndTheirDataThroughTheRows) {
    world->SetGravity(0, 0);
    // The order is flags, x, y, two speeds, colour, alpha and category. The result is the
    // particle's index, so the two calls give 0 and 1, and the tests below use these to pick one.
    EXPECT_EQ(Real("physics_particle_create", {4, 120, 80, 0, 0, 0x0000FF, 1, 7}), 0.0);
    EXPECT_EQ(Real("physics_particle_create", {0, 300, 80, 10, 0, 0x00FF00, 0.5, 8}), 1.0);
    EXPECT_EQ(Real("physics_particle_count", {}), 2.0);
    EXPECT_FLOAT_EQ(Sys().Positions()[0].x, 12.0f);  // pixels x 0.1
    // Speeds are scaled like positions: 10 pixels a second become 1 metre a second.
    EXPECT_FLOAT_EQ(Sys().Velocities()[1].x, 1.0f);

    // Data into a table buffer: the result stays -1; a handle without a buffer raises.
    const int32_t handle = CreateBuffer(64, kBufferKindFixed, 1);
    // The two bits ask for the position and the category: two floats and an integer, 12 bytes for
    // a particle. The second particle starts at byte 12 and its category is at 12 + 8 = 20.
    EXPECT_EQ(Real("physics_particle_get_data", {double(handle), 2 | 16}), -1.0);
    const uint8_t* d = GetBuffer(handle)->Data();
    float x;
    int32_t category;
    std::memcpy(&x, d + 12, 4);
    std::memcpy(&category, d + 20, 4);
    // The position is in pixels again, though the system holds 30 metres.
    EXPECT_FLOAT_EQ(x, 300.0f);
    EXPECT_EQ(category, 8);
    EXPECT_EQ(Real("physics_particle_get_data_particle", {0, double(handle), 1}), -1.0);
    uint32_t flags;
    std::memcpy(&flags, d, 4);
    // The data of the single particle starts at the beginning of the buffer, over what the call
    // before had written there. Bit 1 asks for the flags, which were given as 4.
    EXPECT_EQ(flags, 4u);
    for (const char* name : {"physics_particle_get_data", "physics_particle_get_data_particle",
                             "physics_particle_group_get_data"}) {
        // The handle comes first in one of the three and second in the others, after the particle
        // or group index. A missing handle must be placed accordingly, or another argument would
        // be tested.
        const std::vector<double> bad = std::strcmp(name, "physics_particle_get_data") == 0
                                            ? std::vector<double>{999, 2}
                                            : std::vector<double>{0, 999, 2};
        EXPECT_EQ(Raised(name, bad), "Illegal Buffer Index") << name;
        EXPECT_EQ(QuietReal(name, bad), -1.0) << name;
    }
    DeleteBuffer(handle);

    // Flags by index and by category (0: every particle).
    Call("physics_particle_set_flags", {1, 4294967295.0});
    // The number is larger than a signed 32-bit integer can hold, so this shows that all 32 bits
    // arrive and that it is not cut to the largest signed value.
    EXPECT_EQ(Sys().Flags()[1], 0xFFFFFFFFu);
    Call("physics_particle_set_category_flags", {7, 8});
    EXPECT_EQ(Sys().Flags()[0], 8u);
    Call("physics_particle_set_category_flags", {0, 0});
    // Particle 1 has category 8 and not 0. Its flags were all set and are cleared here, so
    // category 0 reached it without a match.
    EXPECT_EQ(Sys().Flags()[1], 0u);

    // Settings: the radius is written x scale and read / scale.
    Call("physics_particle_set_radius", {5});
    // Writing 5 pixels stores 0.5 metres, and reading gives 5 again. Density, damping and gravity
    // scale below are plain numbers and are not scaled.
    EXPECT_FLOAT_EQ(Sys().Radius(), 0.5f);
    EXPECT_FLOAT_EQ(Real("physics_particle_get_radius", {}), 5.0f);
    Call("physics_particle_set_density", {2});
    Call("physics_particle_set_damping", {0.5});
    Call("physics_particle_set_gravity_scale", {-1});
    Call("physics_particle_set_max_count", {100.9});
    EXPECT_EQ(Real("physics_particle_get_density", {}), 2.0);
    EXPECT_EQ(Real("physics_particle_get_damping", {}), 0.5);
    EXPECT_EQ(Real("physics_particle_get_gravity_scale", {}), -1.0);
    // The fraction of 100.9 is dropped, not rounded up.
    EXPECT_EQ(Real("physics_particle_get_max_count", {}), 100.0);

    // Deletes take effect at the next step.
    Call("physics_particle_delete_region_circle", {120, 80, 5});
    Call("physics_particle_delete", {1});
    // One deletion by region hits the first particle and one by index the second. The frame is
    // needed because a deletion only marks the particles, and the count would still be 2.
    Frames(1);
    EXPECT_EQ(Real("physics_particle_count", {}), 0.0);
    Call("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0});
    // The region is given by its centre and half sizes: 45 to 65 on both axes, which holds the
    // particle at 50. Read as a corner and a size it would start at 55 and miss it.
    Call("physics_particle_delete_region_box", {55, 55, 10, 10});
    Frames(1);
    EXPECT_EQ(Real("physics_particle_count", {}), 0.0);
}

TEST_F(PhysicsDrawBuiltins, DeletingInsideAPolygonFromAList) {
    world->SetGravity(0, 0);
    Call("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0});
    Call("physics_particle_create", {0, 150, 50, 0, 0, 0, 1, 0});
    const int32_t list = DsList_Create();
    // Refills one list for the several cases, so the handle stays the same and only its content
    // differs.
    auto fill = [&](std::vector<double> values) {
        DsList_Get(list)->Clear();
        for (double v : values) {
            RValue r = ArgReal(v);
            DsList_Get(list)->Add(&r);
        }
    };
    // Empty: nothing at all; missing: the data-structure error.
    fill({});
    EXPECT_EQ(Raised("physics_particle_delete_region_poly", {double(list)}), "");
    EXPECT_EQ(Raised("physics_particle_delete_region_poly", {double(list + 50)}),
              "Data structure with index does not exist.");
    // Five numbers are two points: the polygon check fails and is reported.
    fill({0, 0, 100, 0, 100});
    EXPECT_EQ(Raised("physics_particle_delete_region_poly", {double(list)}),
              "3 <= count && count <= b2_maxPolygonVertices ");
    Frames(1);
    // The frame has been run, so a deletion that was only marked would show here. The refused
    // polygon removed neither particle.
    EXPECT_EQ(Sys().Count(), 2);
    // A triangle around the first particle, an odd number left over.
    fill({0, 0, 120, 0, 0, 120, 7});
    // The seventh number has no partner and is left out. The triangle's long side runs where x + y
    // is 120, so the particle at (50, 50) is inside and the one at (150, 50) outside.
    EXPECT_EQ(Raised("physics_particle_delete_region_poly", {double(list)}), "");
    Frames(1);
    ASSERT_EQ(Sys().Count(), 1);
    // The one left is the second particle, at 150 pixels or 15 metres; the count alone would not
    // tell which of the two went.
    EXPECT_FLOAT_EQ(Sys().Positions()[0].x, 15.0f);
    DsList_DestroyHandle(list);
}

TEST_F(PhysicsDrawBuiltins, GroupsThroughTheRows) {
    world->SetGravity(0, 0);
    // Opens a group at (200, 100) with category 3. Nothing is created yet: the shape comes from
    // the calls that follow, and the particles appear when the group is ended.
    Call("physics_particle_group_begin", {0, 0, 200, 100, 0, 0, 0, 0, 0xFF0000, 1, 1, 3});
    // The circle reads only its radius.
    Call("physics_particle_group_circle", {20, 1000});
    EXPECT_FLOAT_EQ(world->m_particles->groupShape->m_radius, 2.0f);
    Call("physics_particle_group_box", {30, 0, 99});
    // A group under construction holds one shape, so the box takes the place of the circle set
    // just before.
    EXPECT_EQ(world->m_particles->groupShape->GetType(), b2Shape::e_polygon);
    const double first = Real("physics_particle_group_end", {});
    EXPECT_EQ(first, 0.0);
    const double count = Real("physics_particle_group_count", {first});
    EXPECT_GT(count, 0.0);
    EXPECT_FLOAT_EQ(Real("physics_particle_group_get_x", {first}), 200.0f);
    EXPECT_FLOAT_EQ(Real("physics_particle_group_get_y", {first}), 100.0f);
    EXPECT_GT(Real("physics_particle_group_get_mass", {first}), 0.0);
    EXPECT_NEAR(Real("physics_particle_group_get_centre_x", {first}), 200.0, 0.5);
    // These values are not compared. Calling them through Real still checks that each gives a
    // number for a live group.
    for (const char* name : {"physics_particle_group_get_inertia", "physics_particle_group_get_centre_y",
                             "physics_particle_group_get_vel_x", "physics_particle_group_get_vel_y",
                             "physics_particle_group_get_ang_vel", "physics_particle_group_get_angle"})
        Real(name, {first});
    Call("physics_particle_set_group_flags", {first, 1});
    EXPECT_EQ(Real("physics_particle_get_group_flags", {first}), 1.0);
    EXPECT_EQ(Real("physics_particle_get_group_flags", {5}), 0.0);  // an empty slot

    // A polygon from points, then joined into the first and deleted with it.
    Call("physics_particle_group_polygon", {0});
    // Four corners of a square of 40 pixels. A third number is passed because the builtin is
    // registered with three arguments.
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {40.0, 40.0}, {0.0, 40.0}})
        Call("physics_particle_group_add_point", {px, py, 99});
    const double second = Real("physics_particle_group_end", {});
    EXPECT_EQ(second, 1.0);
    // Both counts are read before the join, because joining empties the second group and its count
    // would be 0.
    const double both = count + Real("physics_particle_group_count", {second});
    Call("physics_particle_group_join", {first, second});
    EXPECT_EQ(Real("physics_particle_group_count", {first}), both);
    EXPECT_EQ(Real("physics_particle_group_count", {second}), 0.0);
    const int32_t handle = CreateBuffer(4096, kBufferKindFixed, 1);
    // Bit 16 asks for the category alone, so the first four bytes are that of the first particle.
    // It is the 3 given when the group was begun.
    EXPECT_EQ(Real("physics_particle_group_get_data", {first, double(handle), 16}), -1.0);
    int32_t category;
    std::memcpy(&category, GetBuffer(handle)->Data(), 4);
    EXPECT_EQ(category, 3);
    DeleteBuffer(handle);
    Call("physics_particle_group_delete", {first});
    Frames(1);
    // The particles that came from the second group are gone as well, so after the join they
    // belonged to the first. The frame is needed here too, as deletion waits for the step.
    EXPECT_EQ(Real("physics_particle_count", {}), 0.0);
}

TEST_F(PhysicsDrawBuiltins, DrawingParticlesNeedsASprite) {
    Call("physics_particle_create", {0, 50, 50, 0, 0, 0, 1, 0});
    // There is a particle to draw, so the empty record is due to the sprite. One number past the
    // existing sprites and a negative one are tried, and both calls end without an error and
    // before vertices are asked for.
    EXPECT_EQ(Raised("physics_particle_draw", {0, 0, 4321, 0}), "");
    EXPECT_EQ(Raised("physics_particle_draw_ext", {0, 0, -1, 0, 1, 1, 0, 0xFFFFFF, 1}), "");
    EXPECT_EQ(s_drawn, "");
}

}  // namespace
