// The builtin variables' getters and setters, family by family, from tables of (variable, index,
// value written, value read, side effect) rows, over the default hosts or small fakes of the
// room, physics and game state installed as hosts.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "support/ArgumentFrame.h"
#include "vm/VariableTestSupport.h"
#include "vm/VM_Exec.h"
#include "vm/Variable_Accessors.h"
#include "vm/Variable_Hosts.h"

namespace {

constexpr int32_t kNo = kBuiltinNoIndex;

class BuiltinVariableTest : public VariableTest {
protected:
    void SetUp() override {
        VariableTest::SetUp();
        VariableHosts_SetDefaults();
        DefaultDepthChangeClear();
        WorkingDirectory_Reset();
    }
    void TearDown() override {
        DefaultDepthChangeClear();
        WorkingDirectory_Reset();
        VariableHosts_SetDefaults();
        VariableTest::TearDown();
    }

    static const BuiltinVariableRecord* Record(const char* name) {
        const BuiltinVariableRecord* r = BuiltinVariable_Get(FindBuiltinVariable(name));
        EXPECT_NE(r, nullptr) << name;
        return r;
    }
    // The value read ("false " first when the getter failed).
    static std::string Get(CInstance* self, const char* name, int32_t index = kNo) {
        RValue r = Unset();
        const bool ok = Record(name)->getter(self, index, &r);
        std::string text = (ok ? "" : "false ") + VarText(r);
        RValue_Free(&r);
        return text;
    }
    // "" when the write succeeded, the raised message, or "refused" for a quiet failure.
    static std::string Set(CInstance* self, const char* name, RValue value, int32_t index = kNo) {
        const BuiltinVariableRecord* r = Record(name);
        if (!r->canSet) return "read-only";
        bool ok = true;
        std::string message = RaisedMessage([&] { ok = r->setter(self, index, &value); });
        RValue_Free(&value);
        if (!message.empty()) return message;
        return ok ? "" : "refused";
    }

    // One row: write (unless the value is unset), then read back and probe the side effect.
    struct Row {
        const char* name;
        int32_t index;
        RValue value;
        const char* read;
        std::function<std::string()> probe = nullptr;
        const char* effect = "";
    };
    void RunRows(CInstance* self, std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            if (RValue_Kind(&row.value) != VALUE_UNSET) {
                EXPECT_EQ(Set(self, row.name, row.value, row.index), "") << row.name;
            }
            EXPECT_EQ(Get(self, row.name, row.index), row.read) << row.name << "[" << row.index << "]";
            if (row.probe) {
                EXPECT_EQ(row.probe(), row.effect) << row.name;
            }
        }
    }
};

std::string Num(double d) {
    RValue v = Real(d);
    return VarText(v);
}

// ---- the setter conversions ----

TEST(BuiltinSetterConversion, RoundsHalvesToEvenAndSaturatesToTheMinimum) {
    struct Case {
        double in;
        int32_t out;
    };
    const Case cases[] = {{0.5, 0},         {1.5, 2},          {2.5, 2},           {-0.5, 0},
                          {-1.5, -2},       {10.5, 10},        {11.5, 12},         {2147483647.0, 2147483647},
                          {2147483647.5, INT32_MIN}, {-2147483648.0, INT32_MIN}, {1e12, INT32_MIN}, {-1e12, INT32_MIN},
                          {std::nan(""), INT32_MIN}, {__builtin_inf(), INT32_MIN}};
    for (const Case& c : cases) EXPECT_EQ(SetterRound(c.in), c.out) << c.in;
}

TEST(BuiltinSetterConversion, TheThreeFlagRules) {
    struct Case {
        double in;
        bool half, nonZero, physics;
    };
    const Case cases[] = {
        {0.5, false, false, false}, {0.51, true, true, true}, {1.0, true, true, true},   {-1.0, false, true, false},
        {0.4, false, false, false}, {1.5, true, true, true},  {std::nan(""), false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetterFlag(c.in), c.half) << c.in;
        EXPECT_EQ(SetterFlagNonZero(c.in), c.nonZero) << c.in;
        EXPECT_EQ(SetterFlagPhysics(c.in), c.physics) << c.in;
    }
}

// ---- position, motion and path ----

TEST_F(BuiltinVariableTest, MotionValuesStayCoupled) {
    CInstance* inst = AddInstance(100001, 3);
    auto speeds = [inst] {
        return Num(inst->m_hspeed) + " " + Num(inst->m_vspeed) + " " + Num(inst->m_speed) + " " + Num(inst->m_direction);
    };
    RunRows(inst, {
                      {"direction", kNo, Real(-90), "number:270"},
                      {"direction", kNo, Real(720), "number:0"},
                      {"vspeed", kNo, Real(4), "number:4"},
                      {"hspeed", kNo, Real(3), "number:3", speeds, "number:3 number:4 number:5 number:306.87"},
                      {"hspeed", kNo, Real(0), "number:0"},
                      {"vspeed", kNo, Real(-2), "number:-2", speeds, "number:0 number:-2 number:2 number:90"},
                      {"speed", kNo, Real(0), "number:0"},
                      {"direction", kNo, Real(90), "number:90"},
                      {"speed", kNo, Real(2), "number:2", speeds, "number:0 number:-2 number:2 number:90"},
                      {"friction", kNo, Real(0.25), "number:0.25"},
                      {"gravity_direction", kNo, Real(180), "number:180"},
                  });
    EXPECT_EQ(std::signbit(inst->m_hspeed), false);  // snapped to a plain 0
}

TEST_F(BuiltinVariableTest, PositionMovesThroughTheBehaviour) {
    CInstance* inst = AddInstance(100001, 3);
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    auto dirty = [inst] { return std::string((inst->m_instFlags & INSTFLAG_BBOX_DIRTY) ? "dirty" : "clean"); };
    RunRows(inst, {
                      {"x", kNo, Real(0), "number:0", dirty, "clean"},  // same value: nothing changes
                      {"x", kNo, Real(12.5), "number:12.50", dirty, "dirty"},
                      {"bbox_left", kNo, Unset(), "number:12", dirty, "clean"},  // recomputed first
                      {"y", kNo, Real(7), "number:7"},
                      {"bbox_bottom", kNo, Unset(), "number:7"},
                      {"xprevious", kNo, Real(1), "number:1"},
                      {"ystart", kNo, Real(-3), "number:-3"},
                  });
}

TEST_F(BuiltinVariableTest, PathStateIsMadeOnFirstWriteAndClamps) {
    CInstance* inst = AddInstance(100001, 3);
    RunRows(inst, {
                      {"path_index", kNo, Unset(), "number:-1"},
                      {"path_scale", kNo, Unset(), "number:0"},
                      {"timeline_speed", kNo, Unset(), "number:-1"},
                  });
    ASSERT_EQ(inst->m_pPathTimeline, nullptr);
    RunRows(inst, {
                      {"path_speed", kNo, Real(3), "number:3"},
                      {"path_index", kNo, Unset(), "number:-1"},
                      {"timeline_speed", kNo, Unset(), "number:1"},
                      {"path_position", kNo, Real(1.5), "number:1"},
                      {"path_position", kNo, Real(-1), "number:0"},
                      {"path_positionprevious", kNo, Real(2), "number:1"},
                      {"path_endaction", kNo, Real(2.5), "number:2"},
                      {"path_endaction", kNo, Real(3.5), "number:4"},
                      {"path_orientation", kNo, Real(45), "number:45"},
                  });
    EXPECT_EQ(Set(inst, "path_index", Real(1)), "read-only");
}

// ---- identity, image and state ----

TEST_F(BuiltinVariableTest, AlarmsFlagsAndTimelines) {
    CInstance* inst = AddInstance(100001, 3);
    auto alarm0 = [inst] { return std::to_string(inst->m_alarms[0]); };
    RunRows(inst, {
                      {"alarm", 12, Real(5), "number:5", alarm0, "5"},
                      {"alarm", -1, Real(6), "number:6", alarm0, "6"},
                      {"alarm", kNo, Real(2.9), "number:2", alarm0, "2"},
                      {"alarm", 3, Real(-2.9), "number:-2", alarm0, "2"},
                      {"visible", kNo, Real(0), "number:0"},
                      {"visible", kNo, Real(-1), "number:1"},
                      {"persistent", kNo, Real(0.4), "number:0"},
                      {"persistent", kNo, Real(0.6), "number:1"},
                      {"timeline_running", kNo, Real(0.5), "number:0"},
                      {"timeline_running", kNo, Real(0.51), "number:1"},
                      {"timeline_loop", kNo, Real(1.5), "number:1"},
                      {"timeline_index", kNo, Real(2.5), "number:2"},
                      {"timeline_position", kNo, Real(4.25), "number:4.25"},
                  });
    EXPECT_EQ(Get(inst, "id"), "number:100001");
    EXPECT_EQ(Get(inst, "object_index"), "number:3");
}

TEST_F(BuiltinVariableTest, SolidJoinsAndLeavesTheCollisionIndex) {
    static int s_marks = 0, s_removes = 0;
    static bool s_keepAll = false;
    s_marks = s_removes = 0;
    g_VariableBehaviourHost.collisionMarkDirty = [](CInstance*) { ++s_marks; };
    g_VariableBehaviourHost.collisionRemove = [](CInstance*) { ++s_removes; };
    g_VariableBehaviourHost.collisionKeepsAll = [] { return s_keepAll; };
    CInstance* inst = AddInstance(100001, 3);
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    EXPECT_EQ(Set(inst, "solid", Real(1)), "");
    EXPECT_EQ(inst->m_instFlags & (INSTFLAG_SOLID | INSTFLAG_BBOX_DIRTY), uint32_t(INSTFLAG_SOLID | INSTFLAG_BBOX_DIRTY));
    EXPECT_EQ(s_marks, 1);
    EXPECT_EQ(Set(inst, "solid", Real(0)), "");
    EXPECT_EQ(Get(inst, "solid"), "number:0");
    EXPECT_EQ(s_removes, 1);
    s_keepAll = true;
    EXPECT_EQ(Set(inst, "solid", Real(0)), "");
    EXPECT_EQ(s_removes, 1);  // the index keeps every instance
    s_keepAll = false;
}

TEST_F(BuiltinVariableTest, DepthQueuesOncePerChange) {
    CInstance* inst = AddInstance(100001, 3);
    RunRows(inst, {
                      {"depth", kNo, Real(0), "number:0", [] { return std::to_string(DefaultDepthChangeCount()); }, "0"},
                      {"depth", kNo, Real(10), "number:10", [] { return std::to_string(DefaultDepthChangeCount()); }, "1"},
                      {"depth", kNo, Real(-5), "number:-5", [] { return std::to_string(DefaultDepthChangeCount()); }, "1"},
                  });
    EXPECT_EQ(DefaultDepthChangeAt(0), inst);
    // The list grows past its first 32 entries.
    for (int i = 0; i < 40; ++i) {
        CInstance* other = AddInstance(100100 + i, 3);
        Set(other, "depth", Real(i + 1));
    }
    EXPECT_EQ(DefaultDepthChangeCount(), 41);
}

TEST_F(BuiltinVariableTest, ImageStateAndTheIdentityFlag) {
    CInstance* inst = AddInstance(100001, 3);
    auto identity = [inst] { return std::string((inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM) ? "identity" : "-"); };
    RunRows(inst, {
                      {"image_single", kNo, Unset(), "number:-1"},
                      {"image_single", kNo, Real(3), "number:3", [inst] { return Num(inst->m_imageSpeed); }, "number:0"},
                      {"image_single", kNo, Real(-1), "number:-1", [inst] { return Num(inst->m_imageSpeed); }, "number:1"},
                      {"image_index", kNo, Real(7.5), "number:7.50"},
                      {"image_alpha", kNo, Real(0.5), "number:0.50", identity, "-"},
                      {"image_alpha", kNo, Real(1), "number:1", identity, "identity"},
                      {"image_blend", kNo, Real(255), "number:255", identity, "-"},
                      {"image_blend", kNo, Real(0xFFFFFF), "number:16777215", identity, "identity"},
                      {"image_xscale", kNo, Real(2), "number:2", identity, "-"},
                      {"image_xscale", kNo, Real(1), "number:1", identity, "identity"},
                      {"image_angle", kNo, Real(30), "number:30", identity, "-"},
                      {"mask_index", kNo, Real(4.5), "number:4"},
                      {"sprite_index", kNo, Real(6), "number:6"},
                      {"image_number", kNo, Unset(), "number:0"},
                      {"sprite_width", kNo, Unset(), "number:0"},  // no such sprite
                  });
    g_VariableBehaviourHost.spriteSize = [](int32_t, int32_t* w, int32_t* h, int32_t* xo, int32_t* yo) {
        *w = 32, *h = 16, *xo = 8, *yo = 4;
        return true;
    };
    inst->m_imageXScale = 2.0f;
    inst->m_imageYScale = -0.5f;
    EXPECT_EQ(Get(inst, "sprite_width"), "number:64");
    EXPECT_EQ(Get(inst, "sprite_height"), "number:-8");
    EXPECT_EQ(Get(inst, "sprite_xoffset"), "number:16");
    EXPECT_EQ(Get(inst, "sprite_yoffset"), "number:-2");
}

TEST_F(BuiltinVariableTest, LayerWithoutARoomLeavesTheInstanceOnNoLayer) {
    CInstance* inst = AddInstance(100001, 3);
    EXPECT_EQ(Get(inst, "layer"), "number:-1");  // placed by depth
    inst->m_instFlags |= INSTFLAG_ON_LAYER;
    EXPECT_EQ(Set(inst, "layer", Real(7.9)), "");
    EXPECT_EQ(inst->m_layerId, 7);
    EXPECT_EQ(Get(inst, "layer"), "number:-1");
    EXPECT_EQ(Get(inst, "sequence_instance"), "undefined:undefined");
}

// ---- physics ----

struct FakeBody {
    PhysicsBodyReading reading;
    bool exists = false;
    bool world = false;
    float scale = 0.1f;
    std::string calls;
};
FakeBody* g_body = nullptr;

class PhysicsVariableTest : public BuiltinVariableTest {
protected:
    void SetUp() override {
        BuiltinVariableTest::SetUp();
        g_body = &m_body;
        auto& p = g_VariablePhysicsHost;
        p.readBody = [](CInstance*, PhysicsBodyReading* out) {
            if (g_body->exists) *out = g_body->reading;
            return g_body->exists;
        };
        p.worldScale = [](float* scale) {
            *scale = g_body->scale;
            return g_body->world;
        };
        p.setPosition = [](CInstance*, float x, float y) {
            g_body->reading.x = x, g_body->reading.y = y;
            g_body->calls += "pos ";
        };
        p.setLinearVelocity = [](CInstance*, float x, float y) {
            g_body->reading.vx = x, g_body->reading.vy = y;
            g_body->calls += "vel ";
        };
        p.setRotation = [](CInstance*, float d) { g_body->calls += "rot" + std::to_string(int(d)) + " "; };
        p.setActive = [](CInstance*, bool on) { g_body->reading.active = on; };
        p.collisionPointCount = [](CInstance*) { return 2; };
        p.collisionPoint = [](int32_t i, float* x, float* y) { *x = 1.0f + float(i), *y = 2.0f; };
        p.collisionNormal = [](int32_t, float* x, float* y) { *x = 0.0f, *y = -1.0f; };
        g_VariableRoomHost.hasRoom = [] { return g_hasRoom; };
        g_VariableGameHost.newerFormat = [] { return true; };
        g_VariableGameHost.clockFPS = [] { return 60.0; };
        g_hasRoom = true;
    }
    void TearDown() override {
        g_body = nullptr;
        BuiltinVariableTest::TearDown();
    }
    static inline bool g_hasRoom = true;
    FakeBody m_body;
};

const char* const kPhysicsNames[] = {
    "phy_rotation",         "phy_position_x",       "phy_position_y",     "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",       "phy_speed_y",
    "phy_angular_damping",  "phy_linear_damping",   "phy_bullet",         "phy_fixed_rotation",
    "phy_active",           "phy_mass",             "phy_inertia",        "phy_com_x",
    "phy_com_y",            "phy_speed",            "phy_dynamic",        "phy_kinematic",
    "phy_sleeping",         "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points",
    "phy_collision_x",      "phy_collision_y",      "phy_col_normal_x",   "phy_col_normal_y",
};

TEST_F(PhysicsVariableTest, WithoutABodyGettersAreUndefinedAndSettersRaise) {
    m_body.world = false;  // and no body
    CInstance* inst = AddInstance(100001, 3);
    g_hasRoom = false;  // the collision arrays need a room and a world
    for (const char* name : kPhysicsNames) {
        EXPECT_EQ(Get(inst, name, 0), "undefined:undefined") << name;
        if (!Record(name)->canSet) continue;
        const bool positional = std::strstr(name, "position") || std::strstr(name, "velocity_") ||
                                std::strstr(name, "speed_");
        // Positional setters without a room change nothing and succeed.
        EXPECT_EQ(Set(inst, name, Real(1)),
                  positional ? "" : "Can not set the physics property for object \"obj_player\", as physics have not "
                                    "been enabled for this object.")
            << name;
    }
    g_hasRoom = true;
    m_body.world = true;
    for (const char* name : kPhysicsNames) {
        if (!Record(name)->canSet) continue;
        EXPECT_EQ(Set(inst, name, Real(1)),
                  "Can not set the physics property for object \"obj_player\", as physics have not been enabled for "
                  "this object.")
            << name;
    }
    EXPECT_EQ(m_body.calls, "");
}

TEST_F(PhysicsVariableTest, RoomWithoutWorldRefusesPositionalSetters) {
    m_body.exists = true;
    CInstance* inst = AddInstance(100001, 3);
    EXPECT_EQ(Set(inst, "phy_position_x", Real(5)),
              "Can not set any physics properties as physics has not been in this room.");
    EXPECT_EQ(Set(inst, "phy_rotation", Real(90)), "");  // needs only the body
    EXPECT_EQ(m_body.calls, "rot90 ");
    EXPECT_EQ(Get(inst, "phy_position_x"), "undefined:undefined");
    EXPECT_EQ(Get(inst, "phy_mass"), "number:0");
}

TEST_F(PhysicsVariableTest, UnitsConvertThroughTheScaleAndStepRate) {
    m_body.exists = m_body.world = true;
    m_body.reading.x = 3.0f;
    m_body.reading.angle = 3.1415927f / 2.0f;
    m_body.reading.mass = 2.0f;
    m_body.reading.localCentreX = 1.0f;
    m_body.reading.localCentreY = 2.0f;
    m_body.reading.inertiaAboutCentre = 0.5f;
    m_body.reading.type = 2;
    CInstance* inst = AddInstance(100001, 3);
    auto body = [this] { return Num(m_body.reading.x) + " " + Num(m_body.reading.vx); };
    RunRows(inst, {
                      {"phy_position_x", kNo, Unset(), "number:30"},
                      {"phy_rotation", kNo, Unset(), "number:90"},
                      {"phy_inertia", kNo, Unset(), "number:10.50"},
                      {"phy_dynamic", kNo, Unset(), "number:1"},
                      {"phy_sleeping", kNo, Unset(), "number:1"},
                      {"phy_position_x", kNo, Real(50), "number:50", body, "number:5 number:0"},
                      {"phy_speed_x", kNo, Real(4), "number:4", body, "number:5 number:24"},
                      {"phy_speed", kNo, Unset(), "number:4"},
                      {"phy_linear_velocity_x", kNo, Unset(), "number:240"},
                      {"phy_active", kNo, Real(0.5), "number:0"},
                      {"phy_active", kNo, Real(0.51), "number:1"},
                      {"phy_collision_points", kNo, Unset(), "number:2"},
                      {"phy_collision_x", 1, Unset(), "number:20"},
                      {"phy_col_normal_y", 0, Unset(), "number:-1"},
                      {"phy_collision_y", 2, Unset(), "unset"},  // beyond the contact's points
                  });
    EXPECT_EQ(RaisedMessage([&] { Get(inst, "phy_collision_x", -1); }), "Invalid index passed to phy_collision_x -1");
    EXPECT_EQ(RaisedMessage([&] { Get(inst, "phy_col_normal_y", kNo); }),
              "Invalid index passed to phy_col_normal_y -2147483648");
}

TEST_F(PhysicsVariableTest, OlderFormatStepRateIsTheRoomSpeedAndNeverZero) {
    static int32_t s_speed = 0;
    g_VariableGameHost.newerFormat = [] { return false; };
    g_VariableRoomHost.field = [](int32_t field, int32_t) -> void* { return field == ROOMF_SPEED ? &s_speed : nullptr; };
    m_body.exists = m_body.world = true;
    m_body.reading.vx = 3.0f;
    CInstance* inst = AddInstance(100001, 3);
    s_speed = 0;
    EXPECT_EQ(Get(inst, "phy_speed_x"), "number:30");  // divided by 1, not by 0
    s_speed = 10;
    EXPECT_EQ(Get(inst, "phy_speed_x"), "number:3");
}

// ---- arguments and constants ----

TEST_F(BuiltinVariableTest, ArgumentsOfAScriptCalledWithTwo) {
    RunningArguments running{Real(10), Str("second")};
    RValue* args = running.Args();
    RunRows(nullptr, {
                         {"argument_count", kNo, Unset(), "number:2"},
                         {"argument1", kNo, Unset(), "string:second"},
                         {"argument2", kNo, Unset(), "undefined:undefined"},
                         {"argument", 0, Unset(), "number:10"},
                         {"argument_relative", kNo, Unset(), "number:0"},
                     });
    const char* illegal = "illegal access of argument, argument is not provided to script";
    for (int32_t index : {2, -1, kNo}) EXPECT_EQ(RaisedMessage([&] { Get(nullptr, "argument", index); }), illegal);
    // Writes: an index above 15 (or none) writes argument 0; beyond the area is refused.
    EXPECT_EQ(Set(nullptr, "argument", Real(7), 20), "");
    EXPECT_EQ(Get(nullptr, "argument0"), "number:7");
    EXPECT_EQ(Set(nullptr, "argument", Real(8), 5), illegal);
    EXPECT_EQ(Set(nullptr, "argument3", Real(8)), illegal);
    EXPECT_EQ(Set(nullptr, "argument1", Real(9)), "");
    EXPECT_EQ(VarText(args[1]), "number:9");
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
}

TEST_F(BuiltinVariableTest, PaddedArgumentsReadUndefinedWithoutError) {
    RunningArguments running{Real(1), Value(VALUE_UNDEFINED), Value(VALUE_UNDEFINED)};  // declared three, passed one
    EXPECT_EQ(Get(nullptr, "argument_count"), "number:3");
    EXPECT_EQ(Get(nullptr, "argument", 2), "undefined:undefined");
    EXPECT_EQ(Set(nullptr, "argument2", Real(4)), "");
    EXPECT_EQ(Get(nullptr, "argument", 2), "number:4");
}

TEST_F(BuiltinVariableTest, ValueConstants) {
    RValue r = Unset();
    Record("NaN")->getter(nullptr, kNo, &r);
    uint64_t bits;
    std::memcpy(&bits, &r.val, sizeof(bits));
    EXPECT_EQ(bits, 0xFFF8000000000000ull);
    EXPECT_NE(r.val, r.val);
    Record("infinity")->getter(nullptr, kNo, &r);
    EXPECT_GT(r.val, 1.7976931348623157e308);
    for (const char* name : {"pointer_null", "pointer_invalid"}) {
        Record(name)->getter(nullptr, kNo, &r);
        EXPECT_STREQ(KindName(&r), "ptr") << name;
    }
    EXPECT_EQ(r.v64, -1);
    EXPECT_EQ(Get(nullptr, "undefined"), "undefined:undefined");
    EXPECT_EQ(Get(nullptr, "debug_mode"), "number:1");
    g_VariableGameHost.debugDisabled = [] { return true; };
    EXPECT_EQ(Get(nullptr, "debug_mode"), "number:0");
}

// ---- game state ----

TEST_F(BuiltinVariableTest, LivesAndHealthRunTheirEventsOnTheWayDown) {
    static std::string s_events;
    s_events.clear();
    g_VariableGameHost.performEventAll = [](int32_t type, int32_t subtype) {
        s_events += std::to_string(type) + ":" + std::to_string(subtype) + " ";
    };
    auto events = [] { return s_events; };
    RunRows(nullptr, {
                         {"lives", kNo, Real(1), "number:1", events, ""},
                         {"lives", kNo, Real(0), "number:0", events, "7:6 "},
                         {"lives", kNo, Real(-1), "number:-1", events, "7:6 "},
                         {"lives", kNo, Real(1), "number:1", events, "7:6 "},
                         {"lives", kNo, Real(0.4), "number:0", events, "7:6 7:6 "},
                         {"health", kNo, Unset(), "number:100"},
                         {"health", kNo, Real(0.5), "number:0.50", events, "7:6 7:6 "},
                         {"health", kNo, Real(0), "number:0", events, "7:6 7:6 7:9 "},
                         {"score", kNo, Real(2.5), "number:2"},
                         {"show_score", kNo, Real(0), "number:0",
                          [] { return std::to_string(*g_VariableGameHost.state.showScoreSetByScript); }, "1"},
                         {"show_lives", kNo, Real(0.51), "number:1"},
                     });
}

TEST_F(BuiltinVariableTest, CaptionsAndTheLastError) {
    RunRows(nullptr, {
                         {"caption_health", kNo, Unset(), "string:Health: "},
                         {"caption_score", kNo, Unset(), "string:"},  // never assigned
                         {"caption_score", kNo, Str("Score: "), "string:Score: "},
                         {"caption_lives", kNo, Real(3), "string:3"},  // a number keeps its text
                         {"error_last", kNo, Unset(), "string:"},
                         {"error_last", kNo, Str("boom"), "string:boom"},
                         {"error_last", kNo, Real(1.5), "string:1.50"},
                         {"error_occurred", kNo, Unset(), "number:0"},
                         {"error_occurred", kNo, Real(0.5), "number:1"},
                         {"error_occurred", kNo, Real(0), "number:0"},
                     });
    if (ErrorLastString) RefString_Release(ErrorLastString);
    ErrorLastString = nullptr;
}

TEST_F(BuiltinVariableTest, ClockEventAndDataMaps) {
    g_VariableGameHost.currentEvent = [](int32_t* t, int32_t* n, int32_t* o, int32_t* a) { *t = 3, *n = 1, *o = 4, *a = 2; };
    RunRows(nullptr, {
                         {"event_type", kNo, Unset(), "number:3"},
                         {"event_number", kNo, Unset(), "number:1"},
                         {"event_object", kNo, Unset(), "number:4"},
                         {"event_action", kNo, Unset(), "number:2"},
                         {"async_load", kNo, Unset(), "number:-1"},
                         {"event_data", kNo, Unset(), "number:-1"},
                         {"iap_data", kNo, Unset(), "number:-1"},
                     });
    RValue r = Unset();
    Record("current_month")->getter(nullptr, kNo, &r);
    EXPECT_GE(r.val, 1.0);
    EXPECT_LE(r.val, 12.0);
    Record("current_weekday")->getter(nullptr, kNo, &r);
    EXPECT_LE(r.val, 6.0);
    Record("current_year")->getter(nullptr, kNo, &r);
    EXPECT_GE(r.val, 2024.0);
}

// ---- input, display and environment ----

TEST_F(BuiltinVariableTest, InputStateKeepsItsRanges) {
    std::string longText(2000, 'k');
    RunRows(nullptr, {
                         {"mouse_button", kNo, Real(0), "number:0"},
                         {"mouse_button", kNo, Real(2), "number:2"},
                         {"mouse_button", kNo, Real(6), "number:2"},
                         {"mouse_lastbutton", kNo, Real(5), "number:5"},
                         {"keyboard_key", kNo, Real(65), "number:65"},
                         {"keyboard_key", kNo, Real(300), "number:65"},
                         {"keyboard_key", kNo, Real(-1), "number:65"},
                         {"keyboard_lastkey", kNo, Real(300), "number:300"},
                         {"keyboard_lastchar", kNo, Str("xyz"), "string:x"},
                         {"keyboard_lastchar", kNo, Real(66), "string:x"},
                         {"keyboard_string", kNo, Str("h\xC3\xA9llo"), "string:h\xC3\xA9llo"},
                         {"keyboard_string", kNo, Real(5), "string:"},
                         {"cursor_sprite", kNo, Unset(), "number:-1"},
                         {"cursor_sprite", kNo, Real(3.5), "number:4"},
                     });
    EXPECT_EQ(Set(nullptr, "keyboard_string", Str(longText.c_str())), "");
    EXPECT_EQ(Get(nullptr, "keyboard_string"), "string:" + longText.substr(0, 1024));
}

TEST_F(BuiltinVariableTest, DisplayAndPlatformFacts) {
    RunRows(nullptr, {
                         {"application_surface", kNo, Unset(), "number:-17899859"},
                         {"font_texture_page_size", kNo, Unset(), "int64:1024"},
                         {"font_texture_page_size", kNo, Real(2048.7), "int64:2048"},
                         {"webgl_enabled", kNo, Unset(), "number:1"},
                         {"display_aa", kNo, Unset(), "number:0"},
                         {"os_type", kNo, Unset(), "number:6"},
                         {"os_device", kNo, Unset(), "number:-1"},
                         {"os_browser", kNo, Unset(), "number:-1"},
                         {"game_display_name", kNo, Unset(), "string:Made with Tarvex: Pandim"},
                     });
    RValue r = Unset();
    Record("os_version")->getter(nullptr, kNo, &r);
    EXPECT_GT(r.val, 65536.0);  // a Linux release of 1.0 or later
}

TEST_F(BuiltinVariableTest, DirectoriesEndInASeparator) {
    SetWorkingDirectory("/games/demo\\data.win");
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:/games/");  // a slash wins over a later backslash
    SetWorkingDirectory("/elsewhere/game.win");
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:/games/");  // fixed once
    WorkingDirectory_Reset();
    SetWorkingDirectory("C:\\games\\x.win");
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:C:\\games\\");
    WorkingDirectory_Reset();
    SetWorkingDirectory("/game.win");  // only a first-character separator
    EXPECT_EQ(Get(nullptr, "working_directory"), "string:");
    const std::string temp = Get(nullptr, "temp_directory");
    EXPECT_EQ(temp.back(), '\\') << temp;
    const std::string program = Get(nullptr, "program_directory");
    EXPECT_EQ(program.back(), '\\') << program;
    RValue v = Unset();
    SetResultDirectoryString(&v, "/tmp/");
    EXPECT_EQ(VarText(v), "string:/tmp/");
    SetResultDirectoryString(&v, "");
    EXPECT_EQ(VarText(v), "string:");
    RValue_Free(&v);
}

// ---- rooms, backgrounds and views ----

struct FakeRoom {
    int32_t width = 640, height = 480, speed = 30;
    bool persistent = false, showColour = true, viewsEnabled = false;
    uint32_t colour = 0xC0C0C0;
    struct Bg {
        bool visible = false, foreground = false;
        int32_t index = -1;
        float x = 0, y = 0;
        bool htiled = true, vtiled = true;
        float xscale = 1, yscale = 1, hspeed = 0, vspeed = 0;
        int32_t blend = 0xFFFFFF;
        float alpha = 1;
    } bg[8];
    struct View {
        bool visible = false;
        float x = 0, y = 0, w = 640, h = 480;
        int32_t px = 0, py = 0, pw = 640, ph = 480;
        float angle = 0;
        int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1, surface = -1, camera = -1;
    } views[8];
    std::string caption;
    bool hasCaption = false;
    int invalidations = 0;
    CInstance* head = nullptr;
    int32_t count = 0;
};
FakeRoom* g_room = nullptr;
int g_invalidations = 0;

void* FakeField(int32_t f, int32_t s) {
    if (!g_room) return nullptr;
    FakeRoom& r = *g_room;
    FakeRoom::Bg& b = r.bg[s];
    FakeRoom::View& v = r.views[s];
    switch (f) {
        case ROOMF_WIDTH: return &r.width;
        case ROOMF_HEIGHT: return &r.height;
        case ROOMF_SPEED: return &r.speed;
        case ROOMF_PERSISTENT: return &r.persistent;
        case ROOMF_COLOUR: return &r.colour;
        case ROOMF_SHOW_COLOUR: return &r.showColour;
        case ROOMF_VIEWS_ENABLED: return &r.viewsEnabled;
        case ROOMF_BG_VISIBLE: return &b.visible;
        case ROOMF_BG_FOREGROUND: return &b.foreground;
        case ROOMF_BG_INDEX: return &b.index;
        case ROOMF_BG_X: return &b.x;
        case ROOMF_BG_Y: return &b.y;
        case ROOMF_BG_HTILED: return &b.htiled;
        case ROOMF_BG_VTILED: return &b.vtiled;
        case ROOMF_BG_XSCALE: return &b.xscale;
        case ROOMF_BG_YSCALE: return &b.yscale;
        case ROOMF_BG_HSPEED: return &b.hspeed;
        case ROOMF_BG_VSPEED: return &b.vspeed;
        case ROOMF_BG_BLEND: return &b.blend;
        case ROOMF_BG_ALPHA: return &b.alpha;
        case ROOMF_VIEW_VISIBLE: return &v.visible;
        case ROOMF_VIEW_X: return &v.x;
        case ROOMF_VIEW_Y: return &v.y;
        case ROOMF_VIEW_W: return &v.w;
        case ROOMF_VIEW_H: return &v.h;
        case ROOMF_VIEW_PORT_X: return &v.px;
        case ROOMF_VIEW_PORT_Y: return &v.py;
        case ROOMF_VIEW_PORT_W: return &v.pw;
        case ROOMF_VIEW_PORT_H: return &v.ph;
        case ROOMF_VIEW_ANGLE: return &v.angle;
        case ROOMF_VIEW_HBORDER: return &v.hborder;
        case ROOMF_VIEW_VBORDER: return &v.vborder;
        case ROOMF_VIEW_HSPEED: return &v.hspeed;
        case ROOMF_VIEW_VSPEED: return &v.vspeed;
        case ROOMF_VIEW_OBJECT: return &v.object;
        case ROOMF_VIEW_SURFACE: return &v.surface;
        case ROOMF_VIEW_CAMERA: return &v.camera;
        default: return nullptr;
    }
}

class RoomVariableTest : public BuiltinVariableTest {
protected:
    void SetUp() override {
        BuiltinVariableTest::SetUp();
        g_room = nullptr;
        g_invalidations = 0;
        auto& h = g_VariableRoomHost;
        h.hasRoom = [] { return g_room != nullptr; };
        h.field = FakeField;
        h.caption = []() -> const char* { return g_room && g_room->hasCaption ? g_room->caption.c_str() : nullptr; };
        h.setCaption = [](const char* text) {
            g_room->hasCaption = text != nullptr;
            g_room->caption = text ? text : "";
        };
        h.activeHead = [] { return g_room ? g_room->head : nullptr; };
        h.activeCount = [] { return g_room ? g_room->count : -1; };
        h.backgroundSize = [](int32_t index, int32_t* w, int32_t* hh) {
            if (index != 2) return false;
            *w = 256, *hh = 128;
            return true;
        };
        h.invalidateViewBounds = [] { ++g_invalidations; };
    }
    void TearDown() override {
        g_room = nullptr;
        BuiltinVariableTest::TearDown();
    }
    FakeRoom m_room;
};

TEST_F(RoomVariableTest, WithoutARoomReadsHaveTheirValuesAndWritesChangeNothing) {
    auto invalidations = [] { return std::to_string(g_invalidations); };
    RunRows(nullptr, {
                         {"room_width", kNo, Real(100), "number:-1"},
                         {"room_caption", kNo, Str("x"), "string:"},
                         {"room_persistent", kNo, Unset(), "number:-1"},
                         {"room_speed", kNo, Real(20), "number:-1"},
                         {"instance_count", kNo, Unset(), "number:-1"},
                         {"instance_id", 0, Unset(), "number:-4"},
                         {"background_x", 0, Real(5), "number:-1"},
                         {"background_width", 0, Unset(), "number:0"},
                         {"view_xview", 3, Real(5), "number:-1", invalidations, "1"},
                         {"view_wport", 0, Real(5), "number:-1", invalidations, "2"},
                         {"view_hborder", 0, Real(5), "number:-1", invalidations, "2"},
                         {"view_camera", 0, Real(5), "number:0"},
                         {"view_surface_id", 0, Real(5), "number:-1"},
                         {"room_first", kNo, Unset(), "number:-1"},  // an empty room order
                         {"room_last", kNo, Unset(), "number:-1"},
                     });
    EXPECT_EQ(Set(nullptr, "room_speed", Real(0.4)), "Trying to set the room speed to a value <= 0.");
}

TEST_F(RoomVariableTest, RoomFieldsSlotsAndViews) {
    g_room = &m_room;
    auto bounds = [] { return std::to_string(g_invalidations); };
    RunRows(nullptr, {
                         {"room_width", kNo, Real(800.5), "number:800"},
                         {"room_persistent", kNo, Real(0.5), "number:0"},
                         {"room_persistent", kNo, Real(0.51), "number:1"},
                         {"room_caption", kNo, Unset(), "string:"},
                         {"room_caption", kNo, Str("Level 1"), "string:Level 1"},
                         {"room_caption", kNo, Real(3), "string:"},  // any other kind removes it
                         {"background_colour", kNo, Real(0xFF8800), "number:16746496"},
                         {"background_color", kNo, Unset(), "number:16746496"},
                         {"background_showcolour", kNo, Real(0), "number:0"},
                         {"background_showcolor", kNo, Unset(), "number:0"},
                         {"background_visible", 3, Real(1), "number:1"},
                         {"background_visible", 8, Unset(), "number:0"},  // slot 0
                         {"background_visible", -1, Real(1), "number:1",
                          [this] { return std::to_string(m_room.bg[0].visible); }, "1"},
                         {"background_x", 2, Real(12.25), "number:12.25"},
                         {"background_index", 2, Real(2), "number:2"},
                         {"background_width", 2, Unset(), "number:256"},
                         {"background_height", 2, Unset(), "number:128"},
                         {"background_width", 1, Unset(), "number:0"},
                         {"background_blend", 1, Real(-1), "number:-1"},  // read signed
                         {"view_xview", 3, Real(40), "number:40", bounds, "1"},
                         {"view_xview", 8, Unset(), "number:0"},
                         {"view_xview", kNo, Unset(), "number:0"},
                         {"view_xport", 1, Real(10.5), "number:10", bounds, "2"},
                         {"view_xport", 1, Real(11.5), "number:12", bounds, "3"},
                         {"view_hborder", 1, Real(7), "number:7", bounds, "3"},
                         {"view_visible", 2, Real(0.5), "number:0"},
                         {"view_visible", 2, Real(0.51), "number:1"},
                         {"view_camera", 4, Real(9), "number:9"},
                         {"view_surface_id", 4, Real(3), "number:3"},
                         {"view_enabled", kNo, Real(1), "number:1"},
                         {"transition_steps", kNo, Real(9), "number:0"},
                     });
}

TEST_F(RoomVariableTest, RoomSpeedByFormat) {
    g_room = &m_room;
    static double s_rate = 0;
    static bool s_newer = false;
    g_VariableGameHost.newerFormat = [] { return s_newer; };
    g_VariableGameHost.clockSetRate = [](double rate) { s_rate = rate; };
    g_VariableGameHost.clockFPS = [] { return s_rate; };
    s_newer = false;
    EXPECT_EQ(Set(nullptr, "room_speed", Real(0.4)), "Trying to set the room speed to a value <= 0.");
    EXPECT_EQ(m_room.speed, 30);
    EXPECT_EQ(Set(nullptr, "room_speed", Real(0.6)), "");
    EXPECT_EQ(Get(nullptr, "room_speed"), "number:0");  // passes as 1, stored truncated
    s_newer = true;
    EXPECT_EQ(Set(nullptr, "room_speed", Real(59.5)), "");
    EXPECT_EQ(s_rate, 59.5);
    EXPECT_EQ(Get(nullptr, "room_speed"), "number:59.50");
}

TEST_F(RoomVariableTest, InstancesOfTheActiveList) {
    g_room = &m_room;
    CInstance* a = AddInstance(100001, 3);
    CInstance* b = AddInstance(100002, 3, INSTFLAG_DESTROYED);
    a->m_pNextActive = b;
    m_room.head = a;
    m_room.count = 2;
    RunRows(nullptr, {
                         {"instance_count", kNo, Unset(), "number:2"},
                         {"instance_id", 0, Unset(), "number:100001"},
                         {"instance_id", 1, Unset(), "number:100002"},  // being destroyed still counts
                         {"instance_id", 2, Unset(), "number:-4"},
                         {"instance_id", -1, Unset(), "number:-4"},
                     });
    a->m_pNextActive = nullptr;
}

TEST_F(RoomVariableTest, RoomChangeAndTransitions) {
    g_VariableGameHost.roomExists = [](int32_t index) { return index >= 0 && index < 3; };
    g_VariableGameHost.currentRoomIndex = [] { return 0; };
    int32_t* request = g_VariableGameHost.state.roomChangeRequest;
    EXPECT_EQ(Set(nullptr, "room", Real(2)), "");
    EXPECT_EQ(*request, 2);
    EXPECT_EQ(Get(nullptr, "room"), "number:0");  // changes after the step
    EXPECT_EQ(Set(nullptr, "room", Real(7)), "Unexisting room number: 7");
    {
        ErrorSuppressionScope quiet;
        Set(nullptr, "room", Real(9));
        EXPECT_EQ(*request, -400);
    }
    *request = -100;
    EXPECT_EQ(Set(nullptr, "room", Real(1)), "");
    EXPECT_EQ(*request, -100);  // the game is ending
    *request = -1;
    EXPECT_EQ(Set(nullptr, "transition_kind", Real(5)), "");
    EXPECT_EQ(Get(nullptr, "transition_kind"), "number:0");
}

}  // namespace
