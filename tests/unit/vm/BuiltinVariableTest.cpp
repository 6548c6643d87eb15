// The builtin variables the machine serves (instance motion and state, arguments and constants),
// from tables of (variable, index, value written, value read, side effect) rows, over the default
// instance-behaviour host; and the hand-over of the families served above the machine.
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

// Stands for "no index given" in the rows and in direct reads and writes. Code must not treat it
// as 0 everywhere: an alarm write without an index lands in slot 0, while a read of argument
// without one raises an error.
constexpr int32_t kNo = kBuiltinNoIndex;

// The behaviour host and the depth-change list are global, and tests here replace host hooks or
// queue instances, so the fixture resets both before and after each test to keep one test's hooks
// out of the next.
class BuiltinVariableTest : public BuiltinVariableRows {
protected:
    void SetUp() override {
        BuiltinVariableRows::SetUp();
        VariableBehaviourHost_SetDefaults();
        DefaultDepthChangeClear();
    }
    // Besides undoing the setup, this forgets families handed over during the test. A remembered
    // family would be bound again at the next registration, and names expected to be pending would
    // then be served.
    void TearDown() override {
        DefaultDepthChangeClear();
        VariableBehaviourHost_SetDefaults();
        Variables_ForgetFamilies();
        BuiltinVariableRows::TearDown();
    }
};

// ---- the setter conversions ----

TEST(BuiltinSetterConversion, RoundsHalvesToEvenAndSaturatesToTheMinimum) {
    struct Case {
        double in;
        int32_t out;
    };
    // A half goes to the even neighbour, so 1.5 and 2.5 both give 2. Whatever does not fit, NaN
    // and infinity included, gives INT32_MIN whatever its sign: 1e12 does not become INT32_MAX.
    // 2147483647.5 lies in the last half step, rounds up to 2147483648 and so falls out of range.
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
    // The half rule wants more than 0.5, so 0.5 itself, -1 and NaN are false. The non-zero rule
    // matches rounding first and then comparing with 0: 0.5 rounds to 0 and is false, while -1 and
    // NaN (which rounds to INT32_MIN) are true. In these rows the physics rule agrees with the
    // half rule.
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
    // Reads the fields directly, so a row shows what a write to one variable did to the other
    // three.
    auto speeds = [inst] {
        return RealText(inst->m_hspeed) + " " + RealText(inst->m_vspeed) + " " + RealText(inst->m_speed) + " " +
               RealText(inst->m_direction);
    };
    // The rows share one instance and build on each other, so their order matters. Directions wrap
    // into 0 to 360: -90 reads 270. The y axis points down, so hspeed 3 with vspeed 4 gives speed
    // 5 and direction 306.87, and vspeed -2 alone points up, at 90. Writing speed 2 at 90 then
    // splits back into hspeed 0 and vspeed -2.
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
    // The horizontal part of a 90 degree motion comes from a cosine that floating point leaves
    // slightly off 0. A negative zero would still compare equal to 0, hence the look at the sign
    // bit.
    EXPECT_EQ(std::signbit(inst->m_hspeed), false);  // snapped to a plain 0
}

TEST_F(BuiltinVariableTest, PositionMovesThroughTheBehaviour) {
    CInstance* inst = AddInstance(100001, 3);
    // Cleared by hand so that the first row can tell a write that changes nothing from one that
    // marks the box dirty.
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    auto dirty = [inst] { return std::string((inst->m_instFlags & INSTFLAG_BBOX_DIRTY) ? "dirty" : "clean"); };
    // Moving x to 12.5 only marks the bounding box; reading bbox_left then recomputes it and
    // clears the mark. The later bbox_bottom of 7 shows that the write to y was picked up as well.
    // Rows with Unset() read without writing.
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
    // Reading must not allocate the state; the rows below depend on starting without it.
    ASSERT_EQ(inst->m_pPathTimeline, nullptr);
    // The write to path_speed creates the state, which is why timeline_speed now reads the state's
    // own 1 instead of -1. Positions are clamped to 0 to 1, so 1.5 reads 1 and -1 reads 0. The end
    // action rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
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
    // Set returns the refusal as text, and an empty string when the write is accepted.
    EXPECT_EQ(Set(inst, "path_index", Real(1)), "read-only");
}

// ---- identity, image and state ----

TEST_F(BuiltinVariableTest, AlarmsFlagsAndTimelines) {
    CInstance* inst = AddInstance(100001, 3);
    // Looks at slot 0 itself, which reveals where a write with an unusual index ended up.
    auto alarm0 = [inst] { return std::to_string(inst->m_alarms[0]); };
    // Alarm indexes 12, -1 and none all land in slot 0, while index 3 leaves slot 0 at 2. Alarm
    // values are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. The flags differ in their
    // rule: visible takes -1 as true, while timeline_running needs more than 0.5.
    // timeline_position keeps its fraction.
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
    // The hooks below are lambdas without captures, so what they count must be static. Statics
    // outlive the test, hence the reset of the counters before use.
    static int s_marks = 0, s_removes = 0;
    static bool s_keepAll = false;
    s_marks = s_removes = 0;
    g_VariableBehaviourHost.collisionMarkDirty = [](CInstance*) { ++s_marks; };
    g_VariableBehaviourHost.collisionRemove = [](CInstance*) { ++s_removes; };
    // Asks the flag at each call, so the test can switch the answer later without installing
    // another hook.
    g_VariableBehaviourHost.collisionKeepsAll = [] { return s_keepAll; };
    CInstance* inst = AddInstance(100001, 3);
    // Starts from a clean box, so the dirty bit checked below can only come from the write to
    // solid.
    inst->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    EXPECT_EQ(Set(inst, "solid", Real(1)), "");
    // Becoming solid sets both bits at once and tells the collision index once through the mark
    // hook.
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
    // Writing the depth the instance already has queues nothing. The change to 10 queues it, and
    // the change to -5 finds it already queued, so the count stays 1 while the value read is the
    // latest.
    RunRows(inst, {
                      {"depth", kNo, Real(0), "number:0", [] { return std::to_string(DefaultDepthChangeCount()); }, "0"},
                      {"depth", kNo, Real(10), "number:10", [] { return std::to_string(DefaultDepthChangeCount()); }, "1"},
                      {"depth", kNo, Real(-5), "number:-5", [] { return std::to_string(DefaultDepthChangeCount()); }, "1"},
                  });
    EXPECT_EQ(DefaultDepthChangeAt(0), inst);
    // The list grows past its first 32 entries.
    for (int i = 0; i < 40; ++i) {
        // Each depth is i + 1 and never 0, because a write of the starting depth would not be
        // queued.
        CInstance* other = AddInstance(100100 + i, 3);
        Set(other, "depth", Real(i + 1));
    }
    // The first instance plus the 40 others, each queued once.
    EXPECT_EQ(DefaultDepthChangeCount(), 41);
}

TEST_F(BuiltinVariableTest, ImageStateAndTheIdentityFlag) {
    CInstance* inst = AddInstance(100001, 3);
    auto identity = [inst] { return std::string((inst->m_instFlags & INSTFLAG_IDENTITY_TRANSFORM) ? "identity" : "-"); };
    // Writing image_single 3 stops the animation by setting the image speed to 0, and -1 sets it
    // back to 1. The identity flag is worked out anew after each transform write: alpha 0.5 clears
    // it and alpha 1 brings it back, as blend 0xFFFFFF and x scale 1 do. mask_index rounds 4.5 to
    // the even 4.
    RunRows(inst, {
                      {"image_single", kNo, Unset(), "number:-1"},
                      {"image_single", kNo, Real(3), "number:3", [inst] { return RealText(inst->m_imageSpeed); }, "number:0"},
                      {"image_single", kNo, Real(-1), "number:-1", [inst] { return RealText(inst->m_imageSpeed); }, "number:1"},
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
    // Returning true reports that the sprite exists. The row above had no sprite and read a width
    // of 0.
    g_VariableBehaviourHost.spriteSize = [](int32_t, int32_t* w, int32_t* h, int32_t* xo, int32_t* yo) {
        *w = 32, *h = 16, *xo = 8, *yo = 4;
        return true;
    };
    // Sizes and offsets are the sprite's own times the scale, with the sign kept: width 32 * 2 =
    // 64, height 16 * -0.5 = -8, x offset 8 * 2 = 16, y offset 4 * -0.5 = -2.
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
    // Sets the flag by hand, so the write below starts from an instance that claims to be on a
    // layer.
    inst->m_instFlags |= INSTFLAG_ON_LAYER;
    EXPECT_EQ(Set(inst, "layer", Real(7.9)), "");
    // The id is stored, cut from 7.9 to 7, yet reading the variable still gives -1.
    EXPECT_EQ(inst->m_layerId, 7);
    EXPECT_EQ(Get(inst, "layer"), "number:-1");
    EXPECT_EQ(Get(inst, "sequence_instance"), "undefined:undefined");
}

// ---- arguments and constants ----

TEST_F(BuiltinVariableTest, ArgumentsOfAScriptCalledWithTwo) {
    RunningArguments running{Real(10), Str("second")};
    RValue* args = running.Args();
    // A numbered name beyond the passed count, here argument2, reads undefined quietly. The
    // indexed form raises an error for the same position, as the loop below checks.
    RunRows(nullptr, {
                         {"argument_count", kNo, Unset(), "number:2"},
                         {"argument1", kNo, Unset(), "string:second"},
                         {"argument2", kNo, Unset(), "undefined:undefined"},
                         {"argument", 0, Unset(), "number:10"},
                     });
    const char* illegal = "illegal access of argument, argument is not provided to script";
    for (int32_t index : {2, -1, kNo}) EXPECT_EQ(RaisedMessage([&] { Get(nullptr, "argument", index); }), illegal);
    // Writes: an index above 15 (or none) writes argument 0; beyond the area is refused.
    EXPECT_EQ(Set(nullptr, "argument", Real(7), 20), "");
    // The write with index 20 went to slot 0.
    EXPECT_EQ(Get(nullptr, "argument0"), "number:7");
    // Index 5 is within 15, so it is not redirected to slot 0; it lies past the two arguments and
    // is refused, as is argument3.
    EXPECT_EQ(Set(nullptr, "argument", Real(8), 5), illegal);
    EXPECT_EQ(Set(nullptr, "argument3", Real(8)), illegal);
    EXPECT_EQ(Set(nullptr, "argument1", Real(9)), "");
    // Reads the argument area itself, which proves that the write replaced the script's real
    // argument.
    EXPECT_EQ(VarText(args[1]), "number:9");
    RValue_Free(&args[0]);
    RValue_Free(&args[1]);
}

TEST_F(BuiltinVariableTest, PaddedArgumentsReadUndefinedWithoutError) {
    // Padding counts as provided: the count is 3, and slot 2 can be read and written by index,
    // where the two-argument script above got an error.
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
    // Copies the bits out because NaN compares unequal to everything, itself included. The pattern
    // is a quiet NaN with the sign bit set.
    std::memcpy(&bits, &r.val, sizeof(bits));
    EXPECT_EQ(bits, 0xFFF8000000000000ull);
    EXPECT_NE(r.val, r.val);
    Record("infinity")->getter(nullptr, kNo, &r);
    // The bound is the largest finite double, so only positive infinity passes.
    EXPECT_GT(r.val, 1.7976931348623157e308);
    for (const char* name : {"pointer_null", "pointer_invalid"}) {
        Record(name)->getter(nullptr, kNo, &r);
        EXPECT_STREQ(KindName(&r), "ptr") << name;
    }
    // The loop leaves its last value in r, so this checks pointer_invalid; the order of the two
    // names matters.
    EXPECT_EQ(r.v64, -1);
    EXPECT_EQ(Get(nullptr, "undefined"), "undefined:undefined");
}

// ---- the families served above the machine ----

// Without them their names keep their ids and wait; one call hands a family over, and its rows
// serve the records already registered and every registration after.
bool GetSeven(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, 7.0);
    return true;
}
// Accepts the write and drops it, enough to show that a family's setter is called without an
// error.
bool SetNothing(CInstance*, int32_t, const RValue*) { return true; }
// A null setter makes the name read-only once the family is handed over.
const BuiltinAccessorRow kSmallFamily[] = {
    {"room_width", GetSeven, nullptr},
    {"score", GetSeven, SetNothing},
    {"not_a_builtin", GetSeven, nullptr},  // serves nothing
};

TEST_F(BuiltinVariableTest, AFamilyHandedOverServesItsNamesWithoutMovingAnId) {
    // Taken before the hand-over, so the later checks can show that ids come from registration and
    // not from who serves the name.
    const int32_t width = FindBuiltinVariable("room_width"), score = FindBuiltinVariable("score");
    EXPECT_EQ(width, 131);
    EXPECT_EQ(score, 119);
    EXPECT_TRUE(BuiltinVariable_IsPending(width));
    EXPECT_TRUE(Record("score")->canSet);  // a pending record takes any write
    EXPECT_EQ(Get(nullptr, "room_width"), "undefined:undefined");

    Variables_RegisterFamily(kSmallFamily, 3);
    EXPECT_EQ(Get(nullptr, "room_width"), "number:7");
    // While pending, a name accepts writes; the family's row with no setter ends that for
    // room_width.
    EXPECT_EQ(Set(nullptr, "room_width", Real(1)), "read-only");
    EXPECT_EQ(Set(nullptr, "score", Real(1)), "");
    EXPECT_FALSE(BuiltinVariable_IsPending(score));
    // A row with an unknown name adds no variable, so the total below is unaffected.
    EXPECT_EQ(FindBuiltinVariable("not_a_builtin"), -1);
    EXPECT_EQ(BuiltinVariable_Count(), 213);

    // Registered again from scratch (a new start-up pass), in the same order.
    FreeBuiltinVariables();
    // Registration alone binds the remembered family again; ids stay the same because the order
    // does.
    InitBuiltinVariables();
    Variables_RegisterFamily(kSmallFamily, 3);  // a second hand-over counts once
    EXPECT_EQ(FindBuiltinVariable("room_width"), width);
    EXPECT_EQ(Get(nullptr, "room_width"), "number:7");
    // room_height is in no row of the family, so it keeps waiting.
    EXPECT_TRUE(BuiltinVariable_IsPending(FindBuiltinVariable("room_height")));
    // Must come before the registration, which would otherwise bind the remembered rows again and
    // make room_width read 7.
    Variables_ForgetFamilies();
    InitBuiltinVariables();
    EXPECT_EQ(Get(nullptr, "room_width"), "undefined:undefined");
}

}  // namespace
