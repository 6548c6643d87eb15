// The builtin-variable registry: the fixed id order, the read-only records, the hash-only lookup,
// the 500-record limit, the names for messages, the lookup handed to the variable numbering, and
// the instance reads already served.
#include <cmath>
#include <set>
#include <string>

#include "vm/VariableTestSupport.h"

namespace {

using VariableRegistryTest = VariableTest;

TEST_F(VariableRegistryTest, NamesTakeTheirFixedIds) {
    // The ids follow registration order: argument0 to argument15 fill 91 to 106, so argumentN is
    // 91 + N. Lookup is case-sensitive, hence -1 for "X".
    const std::pair<const char*, int32_t> cases[] = {
        {"x", 0},          {"sequence_instance", 88},        {"argument_relative", 89}, {"argument", 90},
        {"argument0", 91}, {"argument15", 106},              {"room", 114},             {"application_surface", 205},
        {"os_type", 207},  {"font_texture_page_size", 206}, {"browser_height", 212},   {"X", -1},
        {"", -1},          {"argument16", -1},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(FindBuiltinVariable(name), id) << name;
    EXPECT_EQ(FindBuiltinVariable(nullptr), -1);
    // Ids 0 to 88 are the instance variables, ending with sequence_instance; the others follow up
    // to 212.
    EXPECT_EQ(BuiltinInstanceVariableCount, 89);
    EXPECT_EQ(BuiltinVariableCount, 213);
    EXPECT_EQ(BuiltinVariable_Count(), 213);
    // Every record finds itself: no two of the 213 names share a hash.
    for (int32_t id = 0; id < 213; ++id) EXPECT_EQ(FindBuiltinVariable(BuiltinVariableName(id)), id);
}

// The lookup compares stored hashes and not the text, so a different name with the same hash
// resolves to id 0.
TEST_F(VariableRegistryTest, AHashTwinOfANameFindsThatName) {
    // Texts found offline whose 31-bit stored hash equals that of "x".
    for (const char* twin : {"q5inc6hd", "q6aoe5k", "qkx7hepc", "qyk6_vgc"}) EXPECT_EQ(FindBuiltinVariable(twin), 0) << twin;
}

TEST_F(VariableRegistryTest, IdsOutsideTheTableHaveTheUnknownName) {
    EXPECT_STREQ(BuiltinVariableName(0), "x");
    EXPECT_STREQ(BuiltinVariableName(212), "browser_height");
    // 499 lies within the table's capacity but beyond the registered count, so the count is the
    // bound that matters.
    for (int32_t id : {213, -1, 499, 100000}) EXPECT_STREQ(BuiltinVariableName(id), "<unknown built-in variable>");
    EXPECT_EQ(BuiltinVariable_Get(213), nullptr);
    EXPECT_EQ(BuiltinVariable_Get(-1), nullptr);
}

TEST_F(VariableRegistryTest, The501stRegistrationIsRefusedWithOneMessage) {
    static std::vector<std::string> names;  // keys of the name map: they must outlive it
    // Ids 213 to 499 are still free, so 287 fillers bring the table to exactly 500.
    for (int32_t i = BuiltinVariableCount; i < 500; ++i) names.push_back("filler_" + std::to_string(i));
    // Registration waits until the vector is complete: growing it moves the strings, and pointers
    // taken earlier from c_str() could dangle.
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(AddBuiltinVariable(names[i].c_str(), PendingBuiltinGetter, nullptr), int32_t(213 + i));
    ASSERT_EQ(BuiltinVariableCount, 500);
    // Capture begins only now, so the text compared below is the output of the one refused call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddBuiltinVariable("one_too_many", PendingBuiltinGetter, PendingBuiltinSetter), -1);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "INTERNAL ERROR: Adding too many variables\n");
    EXPECT_EQ(BuiltinVariableCount, 500);
    // The refused name must not stay behind in the name map, where it would lead to an id without
    // a record.
    EXPECT_EQ(FindBuiltinVariable("one_too_many"), -1);
    EXPECT_EQ(FindBuiltinVariable("filler_499"), 499);
}

TEST_F(VariableRegistryTest, TheNumberingResolvesBuiltinNamesToTheirIds) {
    // Finding or adding a builtin name gives its fixed id and no new number: argument3 is 91 + 3 =
    // 94.
    EXPECT_EQ(FindOrAddInstanceVariable("x"), 0);
    EXPECT_EQ(FindOrAddInstanceVariable("room"), 114);
    EXPECT_EQ(FindOrAddInstanceVariable("argument3"), 94);
    EXPECT_GE(FindOrAddInstanceVariable("my_own"), kFirstUserVariableId);
    EXPECT_STREQ(CodeVariable_NameOf(114), "room");
    // 300 is past the builtins but below the first user id, so it gets the builtin fallback name.
    EXPECT_STREQ(CodeVariable_NameOf(300), "<unknown built-in variable>");
}

TEST_F(VariableRegistryTest, FreeEmptiesTheTableAndInitRegistersAgain) {
    FreeBuiltinVariables();
    EXPECT_EQ(BuiltinVariableCount, 0);
    EXPECT_STREQ(BuiltinVariableName(0), "<unknown built-in variable>");
    // Freeing also releases the table of declared globals, both its count and its storage.
    EXPECT_EQ(GlobalDeclaredTable.count, 0);
    EXPECT_EQ(GlobalDeclaredTable.entries, nullptr);
    InitBuiltinVariables();
    // Registering again from an empty table gives the same ids, as the last name shows.
    EXPECT_EQ(BuiltinVariableCount, 213);
    EXPECT_EQ(FindBuiltinVariable("browser_height"), 212);
}

TEST_F(VariableRegistryTest, InstanceFieldReadsComeBackAsReals) {
    CInstance* inst = AddInstance(100001, 3);
    inst->m_x = 12.5f;
    inst->m_gravityDirection = 90.0f;
    // All bits set tells the two readings apart: a signed conversion would give -1 instead of
    // 4294967295.
    inst->m_imageBlend = 0xFFFFFFFFu;
    // Alarm 0 differs from alarm 11, so the cases show which slot an index outside the range falls
    // back to.
    inst->m_alarms[0] = 7;
    inst->m_alarms[11] = 4;
    inst->m_instFlags |= INSTFLAG_SOLID;
    struct Case {
        const char* name;
        int32_t index;
        const char* text;
    };
    const Case cases[] = {
        {"x", kBuiltinNoIndex, "number:12.50"},
        {"gravity_direction", kBuiltinNoIndex, "number:90"},
        {"object_index", kBuiltinNoIndex, "number:3"},
        {"id", kBuiltinNoIndex, "number:100001"},
        {"image_blend", kBuiltinNoIndex, "number:4294967295"},  // unsigned
        {"solid", kBuiltinNoIndex, "number:1"},
        {"visible", kBuiltinNoIndex, "number:1"},
        {"persistent", kBuiltinNoIndex, "number:0"},
        {"alarm", 11, "number:4"},
        {"alarm", 12, "number:7"},  // outside 0..11: alarm 0
        {"alarm", -1, "number:7"},
        {"alarm", kBuiltinNoIndex, "number:7"},
        // Without path and timeline state: the defaults.
        {"path_index", kBuiltinNoIndex, "number:-1"},
        {"path_scale", kBuiltinNoIndex, "number:0"},
        {"timeline_index", kBuiltinNoIndex, "number:-1"},
        {"timeline_position", kBuiltinNoIndex, "number:-1"},
        {"timeline_speed", kBuiltinNoIndex, "number:-1"},
        {"bbox_left", kBuiltinNoIndex, "number:0"},
        {"phy_mass", kBuiltinNoIndex, "undefined:undefined"},  // no physics body
    };
    for (const Case& c : cases) {
        RValue r = Unset();
        // Each read succeeds, even where the value is a default or undefined, so callers cannot
        // tell a missing state from the return value.
        EXPECT_TRUE(GetVariableValue(inst, FindBuiltinVariable(c.name), c.index, &r, false, false)) << c.name;
        EXPECT_EQ(VarText(r), c.text) << c.name << "[" << c.index << "]";
    }
    // With the state attached, the speed comes from its initial value 1 and no longer from the
    // default -1.
    inst->m_pPathTimeline = new PathTimelineState();
    RValue r = Unset();
    GetVariableValue(inst, FindBuiltinVariable("timeline_speed"), kBuiltinNoIndex, &r, false, false);
    EXPECT_EQ(VarText(r), "number:1");
}

TEST_F(VariableRegistryTest, TheMachinesOwnFamiliesServeTheirNames) {
    // These names have working accessors already, so none of them may count as pending.
    for (const char* name : {"x", "speed", "alarm", "layer", "argument", "argument15", "argument_count", "NaN"})
        EXPECT_FALSE(BuiltinVariable_IsPending(FindBuiltinVariable(name))) << name;
    // The rest wait on the families above the machine.
    for (const char* name : {"phy_mass", "room", "score", "mouse_x", "os_type"})
        EXPECT_TRUE(BuiltinVariable_IsPending(FindBuiltinVariable(name))) << name;
    CInstance* inst = AddInstance(100001, 3);
    RValue v = Real(40);
    // The write goes through the builtin's setter into the instance field, so no cell appears
    // under id 0 in the property map.
    EXPECT_TRUE(SetVariableValue(inst, FindBuiltinVariable("x"), kBuiltinNoIndex, &v));
    EXPECT_EQ(inst->m_x, 40.0f);
    EXPECT_EQ(inst->FindProperty(0), nullptr);  // no ordinary cell
}

}  // namespace
