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
    const std::pair<const char*, int32_t> cases[] = {
        {"x", 0},          {"sequence_instance", 88},        {"argument_relative", 89}, {"argument", 90},
        {"argument0", 91}, {"argument15", 106},              {"room", 114},             {"application_surface", 205},
        {"os_type", 207},  {"font_texture_page_size", 206}, {"browser_height", 212},   {"X", -1},
        {"", -1},          {"argument16", -1},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(FindBuiltinVariable(name), id) << name;
    EXPECT_EQ(FindBuiltinVariable(nullptr), -1);
    EXPECT_EQ(BuiltinInstanceVariableCount, 89);
    EXPECT_EQ(BuiltinVariableCount, 213);
    EXPECT_EQ(BuiltinVariable_Count(), 213);
    // Every record finds itself: no two of the 213 names share a hash.
    for (int32_t id = 0; id < 213; ++id) EXPECT_EQ(FindBuiltinVariable(BuiltinVariableName(id)), id);
}

TEST_F(VariableRegistryTest, AHashTwinOfANameFindsThatName) {
    // Texts found offline whose 31-bit stored hash equals that of "x".
    for (const char* twin : {"q5inc6hd", "q6aoe5k", "qkx7hepc", "qyk6_vgc"}) EXPECT_EQ(FindBuiltinVariable(twin), 0) << twin;
}

TEST_F(VariableRegistryTest, ReadOnlyRecordsAreExactlyThoseWithoutSetter) {
    const std::set<std::string> readOnly = {
        "in_collision_tree", "object_index", "id", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom",
        "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "path_index",
        "async_load", "event_data", "iap_data", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed",
        "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious",
        "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
        "display_aa", "delta_time", "webgl_enabled", "in_sequence", "sequence_instance",
        "argument_relative", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN",
        "infinity", "room_first", "room_last", "game_id", "game_display_name", "game_project_name", "game_save_id",
        "working_directory", "temp_directory", "program_directory", "instance_count", "instance_id",
        "background_width", "background_height", "view_current", "mouse_x", "mouse_y", "fps", "fps_real",
        "current_time", "current_year", "current_month", "current_day", "current_weekday", "current_hour",
        "current_minute", "current_second", "event_type", "event_number", "event_object", "event_action",
        "application_surface", "os_type", "os_device", "os_version", "os_browser", "browser_width", "browser_height",
    };
    int32_t readOnlyCount = 0;
    for (int32_t id = 0; id < BuiltinVariableCount; ++id) {
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->getter, nullptr) << record->name;
        const bool listed = readOnly.count(record->name) != 0;
        EXPECT_EQ(record->canSet, !listed) << record->name;
        EXPECT_EQ(record->canSet, record->setter != nullptr) << record->name;
        readOnlyCount += listed;
    }
    EXPECT_EQ(readOnlyCount, int32_t(readOnly.size()));  // every listed name is registered
}

TEST_F(VariableRegistryTest, IdsOutsideTheTableHaveTheUnknownName) {
    EXPECT_STREQ(BuiltinVariableName(0), "x");
    EXPECT_STREQ(BuiltinVariableName(212), "browser_height");
    for (int32_t id : {213, -1, 499, 100000}) EXPECT_STREQ(BuiltinVariableName(id), "<unknown built-in variable>");
    EXPECT_EQ(BuiltinVariable_Get(213), nullptr);
    EXPECT_EQ(BuiltinVariable_Get(-1), nullptr);
}

TEST_F(VariableRegistryTest, The501stRegistrationIsRefusedWithOneMessage) {
    static std::vector<std::string> names;  // keys of the name map: they must outlive it
    for (int32_t i = BuiltinVariableCount; i < 500; ++i) names.push_back("filler_" + std::to_string(i));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(AddBuiltinVariable(names[i].c_str(), PendingBuiltinGetter, nullptr), int32_t(213 + i));
    ASSERT_EQ(BuiltinVariableCount, 500);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddBuiltinVariable("one_too_many", PendingBuiltinGetter, PendingBuiltinSetter), -1);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "INTERNAL ERROR: Adding too many variables\n");
    EXPECT_EQ(BuiltinVariableCount, 500);
    EXPECT_EQ(FindBuiltinVariable("one_too_many"), -1);
    EXPECT_EQ(FindBuiltinVariable("filler_499"), 499);
}

TEST_F(VariableRegistryTest, TheNumberingResolvesBuiltinNamesToTheirIds) {
    EXPECT_EQ(FindOrAddInstanceVariable("x"), 0);
    EXPECT_EQ(FindOrAddInstanceVariable("room"), 114);
    EXPECT_EQ(FindOrAddInstanceVariable("argument3"), 94);
    EXPECT_GE(FindOrAddInstanceVariable("my_own"), kFirstUserVariableId);
    EXPECT_STREQ(CodeVariable_NameOf(114), "room");
    EXPECT_STREQ(CodeVariable_NameOf(300), "<unknown built-in variable>");
}

TEST_F(VariableRegistryTest, FreeEmptiesTheTableAndInitRegistersAgain) {
    FreeBuiltinVariables();
    EXPECT_EQ(BuiltinVariableCount, 0);
    EXPECT_STREQ(BuiltinVariableName(0), "<unknown built-in variable>");
    EXPECT_EQ(GlobalDeclaredTable.count, 0);
    EXPECT_EQ(GlobalDeclaredTable.entries, nullptr);
    InitBuiltinVariables();
    EXPECT_EQ(BuiltinVariableCount, 213);
    EXPECT_EQ(FindBuiltinVariable("browser_height"), 212);
}

TEST_F(VariableRegistryTest, InstanceFieldReadsComeBackAsReals) {
    CInstance* inst = AddInstance(100001, 3);
    inst->m_x = 12.5f;
    inst->m_gravityDirection = 90.0f;
    inst->m_imageBlend = 0xFFFFFFFFu;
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
        EXPECT_TRUE(GetVariableValue(inst, FindBuiltinVariable(c.name), c.index, &r, false, false)) << c.name;
        EXPECT_EQ(VarText(r), c.text) << c.name << "[" << c.index << "]";
    }
    inst->m_pPathTimeline = new PathTimelineState();
    RValue r = Unset();
    GetVariableValue(inst, FindBuiltinVariable("timeline_speed"), kBuiltinNoIndex, &r, false, false);
    EXPECT_EQ(VarText(r), "number:1");
}

TEST_F(VariableRegistryTest, EveryRegisteredVariableHasItsOwnAccessors) {
    for (int32_t id = 0; id < BuiltinVariableCount; ++id)
        EXPECT_FALSE(BuiltinVariable_IsPending(id)) << BuiltinVariableName(id);
    CInstance* inst = AddInstance(100001, 3);
    RValue v = Real(40);
    EXPECT_TRUE(SetVariableValue(inst, FindBuiltinVariable("x"), kBuiltinNoIndex, &v));
    EXPECT_EQ(inst->m_x, 40.0f);
    EXPECT_EQ(inst->FindProperty(0), nullptr);  // no ordinary cell
}

}  // namespace
