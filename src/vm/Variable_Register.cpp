// The registration of every builtin variable in its fixed id order, with the accessors that can
// already be served: plain reads of the instance's own fields and flags (positions, motion, image
// state, alarms, path and timeline state with their defaults while the instance has none). All
// other accessors, and every setter, are the pending ones until their engine state exists; the
// order and the presence of a setter are final either way, since ids and canSet depend on them.
#include <cstring>

#include "runtime/Instance.h"
#include "vm/Variable_BuiltIn.h"

namespace {

// ---- instance field reads (numbers come back as reals whatever their stored width) ----

inline bool NoInstance(CInstance* self, RValue* result) {
    if (self) return false;
    RValue_SetUndefined(result);
    return true;
}

template <float CInstance::*Field>
bool GetFloatField(CInstance* self, int32_t, RValue* result) {
    if (NoInstance(self, result)) return true;
    RValue_SetReal(result, double(self->*Field));
    return true;
}

template <int32_t CInstance::*Field>
bool GetIntField(CInstance* self, int32_t, RValue* result) {
    if (NoInstance(self, result)) return true;
    RValue_SetReal(result, double(self->*Field));
    return true;
}

template <uint32_t Flag>
bool GetFlag(CInstance* self, int32_t, RValue* result) {
    if (NoInstance(self, result)) return true;
    RValue_SetReal(result, (self->m_instFlags & Flag) ? 1.0 : 0.0);
    return true;
}

// Path and timeline state: the defaults while the instance has none.
template <typename T, T PathTimelineState::*Field, int Default>
bool GetPathField(CInstance* self, int32_t, RValue* result) {
    if (NoInstance(self, result)) return true;
    const PathTimelineState* state = self->m_pPathTimeline;
    RValue_SetReal(result, state ? double(state->*Field) : double(Default));
    return true;
}

bool GetId(CInstance* self, int32_t, RValue* result) {
    if (NoInstance(self, result)) return true;
    const bool plainObject = self->m_className && std::strcmp(self->m_className, "Object") == 0;
    RValue_SetReal(result, plainObject ? -1.0 : double(self->m_id));
    return true;
}

bool GetImageBlend(CInstance* self, int32_t, RValue* result) {
    if (NoInstance(self, result)) return true;
    RValue_SetReal(result, double(self->m_imageBlend));  // a colour word reads unsigned
    return true;
}

// Alarms 0 to 11; any other index (a missing or negative one included) reads alarm 0.
bool GetAlarm(CInstance* self, int32_t arrayIndex, RValue* result) {
    if (NoInstance(self, result)) return true;
    const uint32_t index = uint32_t(arrayIndex) > 11u ? 0u : uint32_t(arrayIndex);
    RValue_SetReal(result, double(self->m_alarms[index]));
    return true;
}

constexpr BuiltinGetter kPendingGet = PendingBuiltinGetter;
constexpr BuiltinSetter kPendingSet = PendingBuiltinSetter;
constexpr BuiltinSetter kReadOnly = nullptr;

struct Row {
    const char* name;
    BuiltinGetter getter;
    BuiltinSetter setter;
};

using PTS = PathTimelineState;

const Row kInstanceRows[] = {
    {"x", GetFloatField<&CInstance::m_x>, kPendingSet},
    {"y", GetFloatField<&CInstance::m_y>, kPendingSet},
    {"xprevious", GetFloatField<&CInstance::m_xPrevious>, kPendingSet},
    {"yprevious", GetFloatField<&CInstance::m_yPrevious>, kPendingSet},
    {"xstart", GetFloatField<&CInstance::m_xStart>, kPendingSet},
    {"ystart", GetFloatField<&CInstance::m_yStart>, kPendingSet},
    {"hspeed", GetFloatField<&CInstance::m_hspeed>, kPendingSet},
    {"vspeed", GetFloatField<&CInstance::m_vspeed>, kPendingSet},
    {"direction", GetFloatField<&CInstance::m_direction>, kPendingSet},
    {"speed", GetFloatField<&CInstance::m_speed>, kPendingSet},
    {"friction", GetFloatField<&CInstance::m_friction>, kPendingSet},
    {"gravity", GetFloatField<&CInstance::m_gravity>, kPendingSet},
    {"gravity_direction", GetFloatField<&CInstance::m_gravityDirection>, kPendingSet},
    {"in_collision_tree", GetFlag<INSTFLAG_IN_COLLISION_INDEX>, kReadOnly},
    {"object_index", GetIntField<&CInstance::m_objectIndex>, kReadOnly},
    {"id", GetId, kReadOnly},
    {"alarm", GetAlarm, kPendingSet},
    {"solid", GetFlag<INSTFLAG_SOLID>, kPendingSet},
    {"visible", GetFlag<INSTFLAG_VISIBLE>, kPendingSet},
    {"persistent", GetFlag<INSTFLAG_PERSISTENT>, kPendingSet},
    {"depth", GetFloatField<&CInstance::m_depth>, kPendingSet},
    {"bbox_left", kPendingGet, kReadOnly},
    {"bbox_right", kPendingGet, kReadOnly},
    {"bbox_top", kPendingGet, kReadOnly},
    {"bbox_bottom", kPendingGet, kReadOnly},
    {"sprite_index", GetIntField<&CInstance::m_spriteIndex>, kPendingSet},
    {"image_index", kPendingGet, kPendingSet},
    {"image_single", kPendingGet, kPendingSet},
    {"image_number", kPendingGet, kReadOnly},
    {"sprite_width", kPendingGet, kReadOnly},
    {"sprite_height", kPendingGet, kReadOnly},
    {"sprite_xoffset", kPendingGet, kReadOnly},
    {"sprite_yoffset", kPendingGet, kReadOnly},
    {"image_xscale", GetFloatField<&CInstance::m_imageXScale>, kPendingSet},
    {"image_yscale", GetFloatField<&CInstance::m_imageYScale>, kPendingSet},
    {"image_angle", GetFloatField<&CInstance::m_imageAngle>, kPendingSet},
    {"image_alpha", GetFloatField<&CInstance::m_imageAlpha>, kPendingSet},
    {"image_blend", GetImageBlend, kPendingSet},
    {"image_speed", GetFloatField<&CInstance::m_imageSpeed>, kPendingSet},
    {"mask_index", GetIntField<&CInstance::m_maskIndex>, kPendingSet},
    {"path_index", GetPathField<int32_t, &PTS::pathIndex, -1>, kReadOnly},
    {"path_position", GetPathField<float, &PTS::pathPosition, 0>, kPendingSet},
    {"path_positionprevious", GetPathField<float, &PTS::pathPositionPrevious, 0>, kPendingSet},
    {"path_speed", GetPathField<float, &PTS::pathSpeed, 0>, kPendingSet},
    {"path_scale", GetPathField<float, &PTS::pathScale, 0>, kPendingSet},
    {"path_orientation", GetPathField<float, &PTS::pathOrientation, 0>, kPendingSet},
    {"path_endaction", GetPathField<int32_t, &PTS::pathEndAction, 0>, kPendingSet},
    {"timeline_index", GetPathField<int32_t, &PTS::timelineIndex, -1>, kPendingSet},
    {"timeline_position", GetPathField<float, &PTS::timelinePosition, -1>, kPendingSet},
    {"timeline_speed", GetPathField<float, &PTS::timelineSpeed, -1>, kPendingSet},
    {"timeline_running", GetFlag<INSTFLAG_TIMELINE_RUNNING>, kPendingSet},
    {"timeline_loop", GetFlag<INSTFLAG_TIMELINE_LOOPS>, kPendingSet},
    {"async_load", kPendingGet, kReadOnly},
    {"event_data", kPendingGet, kReadOnly},
    {"iap_data", kPendingGet, kReadOnly},
    {"phy_rotation", kPendingGet, kPendingSet},
    {"phy_position_x", kPendingGet, kPendingSet},
    {"phy_position_y", kPendingGet, kPendingSet},
    {"phy_angular_velocity", kPendingGet, kPendingSet},
    {"phy_linear_velocity_x", kPendingGet, kPendingSet},
    {"phy_linear_velocity_y", kPendingGet, kPendingSet},
    {"phy_speed_x", kPendingGet, kPendingSet},
    {"phy_speed_y", kPendingGet, kPendingSet},
    {"phy_angular_damping", kPendingGet, kPendingSet},
    {"phy_linear_damping", kPendingGet, kPendingSet},
    {"phy_bullet", kPendingGet, kPendingSet},
    {"phy_fixed_rotation", kPendingGet, kPendingSet},
    {"phy_active", kPendingGet, kPendingSet},
    {"phy_mass", kPendingGet, kReadOnly},
    {"phy_inertia", kPendingGet, kReadOnly},
    {"phy_com_x", kPendingGet, kReadOnly},
    {"phy_com_y", kPendingGet, kReadOnly},
    {"phy_speed", kPendingGet, kReadOnly},
    {"phy_dynamic", kPendingGet, kReadOnly},
    {"phy_kinematic", kPendingGet, kReadOnly},
    {"phy_sleeping", kPendingGet, kReadOnly},
    {"phy_position_xprevious", kPendingGet, kReadOnly},
    {"phy_position_yprevious", kPendingGet, kReadOnly},
    {"phy_collision_points", kPendingGet, kReadOnly},
    {"phy_collision_x", kPendingGet, kReadOnly},
    {"phy_collision_y", kPendingGet, kReadOnly},
    {"phy_col_normal_x", kPendingGet, kReadOnly},
    {"phy_col_normal_y", kPendingGet, kReadOnly},
    {"display_aa", kPendingGet, kReadOnly},
    {"delta_time", kPendingGet, kReadOnly},
    {"webgl_enabled", kPendingGet, kReadOnly},
    {"layer", kPendingGet, kPendingSet},
    {"in_sequence", GetFlag<INSTFLAG_CREATED_BY_SEQUENCE>, kReadOnly},
    {"sequence_instance", kPendingGet, kReadOnly},
};
static_assert(sizeof(kInstanceRows) / sizeof(kInstanceRows[0]) == 89, "ids 0 to 88 are the instance variables");

// Global variables from id 89; the platform registration adds the last six.
const Row kGlobalRows[] = {
    {"argument_relative", kPendingGet, kReadOnly},
    {"argument", kPendingGet, kPendingSet},
    {"argument0", kPendingGet, kPendingSet},
    {"argument1", kPendingGet, kPendingSet},
    {"argument2", kPendingGet, kPendingSet},
    {"argument3", kPendingGet, kPendingSet},
    {"argument4", kPendingGet, kPendingSet},
    {"argument5", kPendingGet, kPendingSet},
    {"argument6", kPendingGet, kPendingSet},
    {"argument7", kPendingGet, kPendingSet},
    {"argument8", kPendingGet, kPendingSet},
    {"argument9", kPendingGet, kPendingSet},
    {"argument10", kPendingGet, kPendingSet},
    {"argument11", kPendingGet, kPendingSet},
    {"argument12", kPendingGet, kPendingSet},
    {"argument13", kPendingGet, kPendingSet},
    {"argument14", kPendingGet, kPendingSet},
    {"argument15", kPendingGet, kPendingSet},
    {"argument_count", kPendingGet, kReadOnly},
    {"debug_mode", kPendingGet, kReadOnly},
    {"pointer_invalid", kPendingGet, kReadOnly},
    {"pointer_null", kPendingGet, kReadOnly},
    {"undefined", kPendingGet, kReadOnly},
    {"NaN", kPendingGet, kReadOnly},
    {"infinity", kPendingGet, kReadOnly},
    {"room", kPendingGet, kPendingSet},
    {"room_first", kPendingGet, kReadOnly},
    {"room_last", kPendingGet, kReadOnly},
    {"transition_kind", kPendingGet, kPendingSet},
    {"transition_steps", kPendingGet, kPendingSet},
    {"score", kPendingGet, kPendingSet},
    {"lives", kPendingGet, kPendingSet},
    {"health", kPendingGet, kPendingSet},
    {"game_id", kPendingGet, kReadOnly},
    {"game_display_name", kPendingGet, kReadOnly},
    {"game_project_name", kPendingGet, kReadOnly},
    {"game_save_id", kPendingGet, kReadOnly},
    {"working_directory", kPendingGet, kReadOnly},
    {"temp_directory", kPendingGet, kReadOnly},
    {"program_directory", kPendingGet, kReadOnly},
    {"instance_count", kPendingGet, kReadOnly},
    {"instance_id", kPendingGet, kReadOnly},
    {"room_width", kPendingGet, kPendingSet},
    {"room_height", kPendingGet, kPendingSet},
    {"room_caption", kPendingGet, kPendingSet},
    {"room_speed", kPendingGet, kPendingSet},
    {"room_persistent", kPendingGet, kPendingSet},
    {"background_color", kPendingGet, kPendingSet},
    {"background_showcolor", kPendingGet, kPendingSet},
    {"background_colour", kPendingGet, kPendingSet},
    {"background_showcolour", kPendingGet, kPendingSet},
    {"background_visible", kPendingGet, kPendingSet},
    {"background_foreground", kPendingGet, kPendingSet},
    {"background_index", kPendingGet, kPendingSet},
    {"background_x", kPendingGet, kPendingSet},
    {"background_y", kPendingGet, kPendingSet},
    {"background_width", kPendingGet, kReadOnly},
    {"background_height", kPendingGet, kReadOnly},
    {"background_htiled", kPendingGet, kPendingSet},
    {"background_vtiled", kPendingGet, kPendingSet},
    {"background_xscale", kPendingGet, kPendingSet},
    {"background_yscale", kPendingGet, kPendingSet},
    {"background_hspeed", kPendingGet, kPendingSet},
    {"background_vspeed", kPendingGet, kPendingSet},
    {"background_blend", kPendingGet, kPendingSet},
    {"background_alpha", kPendingGet, kPendingSet},
    {"view_enabled", kPendingGet, kPendingSet},
    {"view_current", kPendingGet, kReadOnly},
    {"view_visible", kPendingGet, kPendingSet},
    {"view_xview", kPendingGet, kPendingSet},
    {"view_yview", kPendingGet, kPendingSet},
    {"view_wview", kPendingGet, kPendingSet},
    {"view_hview", kPendingGet, kPendingSet},
    {"view_xport", kPendingGet, kPendingSet},
    {"view_yport", kPendingGet, kPendingSet},
    {"view_wport", kPendingGet, kPendingSet},
    {"view_hport", kPendingGet, kPendingSet},
    {"view_angle", kPendingGet, kPendingSet},
    {"view_hborder", kPendingGet, kPendingSet},
    {"view_vborder", kPendingGet, kPendingSet},
    {"view_hspeed", kPendingGet, kPendingSet},
    {"view_vspeed", kPendingGet, kPendingSet},
    {"view_object", kPendingGet, kPendingSet},
    {"view_surface_id", kPendingGet, kPendingSet},
    {"view_camera", kPendingGet, kPendingSet},
    {"mouse_x", kPendingGet, kReadOnly},
    {"mouse_y", kPendingGet, kReadOnly},
    {"mouse_button", kPendingGet, kPendingSet},
    {"mouse_lastbutton", kPendingGet, kPendingSet},
    {"keyboard_key", kPendingGet, kPendingSet},
    {"keyboard_lastkey", kPendingGet, kPendingSet},
    {"keyboard_lastchar", kPendingGet, kPendingSet},
    {"keyboard_string", kPendingGet, kPendingSet},
    {"cursor_sprite", kPendingGet, kPendingSet},
    {"show_score", kPendingGet, kPendingSet},
    {"show_lives", kPendingGet, kPendingSet},
    {"show_health", kPendingGet, kPendingSet},
    {"caption_score", kPendingGet, kPendingSet},
    {"caption_lives", kPendingGet, kPendingSet},
    {"caption_health", kPendingGet, kPendingSet},
    {"fps", kPendingGet, kReadOnly},
    {"fps_real", kPendingGet, kReadOnly},
    {"current_time", kPendingGet, kReadOnly},
    {"current_year", kPendingGet, kReadOnly},
    {"current_month", kPendingGet, kReadOnly},
    {"current_day", kPendingGet, kReadOnly},
    {"current_weekday", kPendingGet, kReadOnly},
    {"current_hour", kPendingGet, kReadOnly},
    {"current_minute", kPendingGet, kReadOnly},
    {"current_second", kPendingGet, kReadOnly},
    {"event_type", kPendingGet, kReadOnly},
    {"event_number", kPendingGet, kReadOnly},
    {"event_object", kPendingGet, kReadOnly},
    {"event_action", kPendingGet, kReadOnly},
    {"error_occurred", kPendingGet, kPendingSet},
    {"error_last", kPendingGet, kPendingSet},
    {"application_surface", kPendingGet, kReadOnly},
    {"font_texture_page_size", kPendingGet, kPendingSet},
};
static_assert(sizeof(kGlobalRows) / sizeof(kGlobalRows[0]) == 118, "ids 89 to 206 before the platform six");

void RegisterRows(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) AddBuiltinVariable(rows[i].name, rows[i].getter, rows[i].setter);
}

}  // namespace

void RegisterInstanceBuiltinVariables() { RegisterRows(kInstanceRows, sizeof(kInstanceRows) / sizeof(kInstanceRows[0])); }

void RegisterGlobalBuiltinVariables() {
    BuiltinInstanceVariableCount = BuiltinVariableCount;
    RegisterRows(kGlobalRows, sizeof(kGlobalRows) / sizeof(kGlobalRows[0]));
    RegisterOsVariables();
}
