// The registration of every builtin variable in its fixed id order. The order and the presence
// of a setter are fixed (ids and canSet depend on them); the accessors come from the family
// tables of Variable_Accessors.h (the machine's own and those handed over), looked up by name. A
// name no family serves gets the pending accessors, which the player's tests rule out.
#include <cstring>

#include "platform/MessageBox.h"
#include "vm/Variable_Accessors.h"

namespace {

// Searched before the families handed over, so for a name present in both, the row found here wins
// the lookup.
const BuiltinAccessorTable* const kOwnFamilies[] = {&kInstanceAccessors, &kArgumentAccessors};

// The families handed over, in the order they came.
constexpr size_t kFamilyLimit = 16;
// Only the row pointer and the count are stored, not the rows, so a family's array must outlive
// its registration. Entries from s_familyCount on are stale or empty and must not be read.
BuiltinAccessorTable s_families[kFamilyLimit];
size_t s_familyCount = 0;

// A linear, case-sensitive search that returns the first match as a pointer into the family's own
// array. The cost is acceptable for registration, but this is not meant for each variable access.
const BuiltinAccessorRow* FindIn(const BuiltinAccessorTable& family, const char* name) {
    for (size_t i = 0; i < family.count; ++i)
        if (std::strcmp(family.rows[i].name, name) == 0) return &family.rows[i];
    return nullptr;
}

// The record's accessors from the row (the setter's real form only where it can be set).
void Apply(int32_t id, const BuiltinAccessorRow& row) {
    // The id indexes the record array without a check, so callers must have made sure that it
    // names an existing record.
    BuiltinVariableRecord& record = g_BuiltinVariableRecords[id];
    record.getter = row.getter;
    record.setter = row.setter;
    // Writability follows from the row alone: a null setter makes the record read-only, and the
    // real-valued setter is then cleared too, so that the two forms cannot disagree.
    record.canSet = row.setter != nullptr;
    record.getReal = row.getReal;
    record.setReal = row.setter ? row.setReal : nullptr;
}

// Instance variables, ids 0 to 88.
const char* const kInstanceNames[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
    "friction", "gravity", "gravity_direction", "in_collision_tree", "object_index", "id", "alarm", "solid",
    "visible", "persistent", "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index",
    "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
    "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend",
    "image_speed", "mask_index", "path_index", "path_position", "path_positionprevious", "path_speed",
    "path_scale", "path_orientation", "path_endaction", "timeline_index", "timeline_position",
    "timeline_speed", "timeline_running", "timeline_loop", "async_load", "event_data", "iap_data",
    "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping",
    "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y",
    "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
    "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y",
    "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled", "layer",
    "in_sequence", "sequence_instance",
};
// An id is a position in this list, so a missing or extra name would shift every later id. The
// assert catches a changed count but not two swapped names.
static_assert(sizeof(kInstanceNames) / sizeof(kInstanceNames[0]) == 89, "ids 0 to 88 are the instance variables");

// Global variables from id 89; the platform variables end the table.
const char* const kGlobalNames[] = {
    "argument_relative", "argument", "argument0", "argument1", "argument2", "argument3", "argument4",
    "argument5", "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument_count", "debug_mode", "pointer_invalid",
    "pointer_null", "undefined", "NaN", "infinity", "room", "room_first", "room_last", "transition_kind",
    "transition_steps", "score", "lives", "health", "game_id", "game_display_name", "game_project_name",
    "game_save_id", "working_directory", "temp_directory", "program_directory", "instance_count",
    "instance_id", "room_width", "room_height", "room_caption", "room_speed", "room_persistent",
    "background_color", "background_showcolor", "background_colour", "background_showcolour",
    "background_visible", "background_foreground", "background_index", "background_x", "background_y",
    "background_width", "background_height", "background_htiled", "background_vtiled", "background_xscale",
    "background_yscale", "background_hspeed", "background_vspeed", "background_blend", "background_alpha",
    "view_enabled", "view_current", "view_visible", "view_xview", "view_yview", "view_wview", "view_hview",
    "view_xport", "view_yport", "view_wport", "view_hport", "view_angle", "view_hborder", "view_vborder",
    "view_hspeed", "view_vspeed", "view_object", "view_surface_id", "view_camera", "mouse_x", "mouse_y",
    "mouse_button", "mouse_lastbutton", "keyboard_key", "keyboard_lastkey", "keyboard_lastchar",
    "keyboard_string", "cursor_sprite", "show_score", "show_lives", "show_health", "caption_score",
    "caption_lives", "caption_health", "fps", "fps_real", "current_time", "current_year", "current_month",
    "current_day", "current_weekday", "current_hour", "current_minute", "current_second", "event_type",
    "event_number", "event_object", "event_action", "error_occurred", "error_last", "application_surface",
    "font_texture_page_size",
};
// 89 instance names plus these 118 make 207, which is the id the first platform variable must get.
static_assert(sizeof(kGlobalNames) / sizeof(kGlobalNames[0]) == 118, "ids 89 to 206 before the platform six");

// The platform variables, ids 207 to 212.
const char* const kPlatformNames[] = {"os_type", "os_device", "os_version", "os_browser", "browser_width",
                                      "browser_height"};

}  // namespace

void Variables_RegisterFamily(const BuiltinAccessorRow* rows, size_t count) {
    // A null array is ignored, because the duplicate test and the loop below work on the row
    // pointer.
    if (!rows) return;
    // Handing over the same array twice is harmless: it is recognised by its address, and the
    // count is not compared. A copy of the rows at another address counts as a new family.
    for (size_t i = 0; i < s_familyCount; ++i)
        if (s_families[i].rows == rows) return;
    if (s_familyCount == kFamilyLimit) {
        // The seventeenth family is refused as a whole: after the message none of its rows are
        // stored or applied.
        ShowMessageBox("INTERNAL ERROR: Adding too many variable families");
        return;
    }
    s_families[s_familyCount++] = {rows, count};
    // Records registered before the family came take its accessors now (none before the first
    // registration, which may not have its name map yet at static initialisation).
    if (BuiltinVariableCount == 0) return;
    // Names that have no record yet are passed over. They find this family through
    // FindBuiltinAccessors when they are registered later.
    for (size_t i = 0; i < count; ++i) {
        const int32_t id = FindBuiltinVariable(rows[i].name);
        const BuiltinVariableRecord* record = BuiltinVariable_Get(id);
        // The id is not taken on trust: the record must exist and carry exactly this name,
        // otherwise Apply could overwrite the accessors of another variable.
        if (record && record->name && std::strcmp(record->name, rows[i].name) == 0) Apply(id, rows[i]);
    }
}

// Only the count is reset. Records that already took their accessors from a family keep them, and
// the next family handed over overwrites the first slot.
void Variables_ForgetFamilies() { s_familyCount = 0; }

// Own families come first, then the others in the order they came, and the first match wins. Null
// means that no family serves the name.
const BuiltinAccessorRow* FindBuiltinAccessors(const char* name) {
    if (!name) return nullptr;
    for (const BuiltinAccessorTable* family : kOwnFamilies)
        if (const BuiltinAccessorRow* row = FindIn(*family, name)) return row;
    for (size_t i = 0; i < s_familyCount; ++i)
        if (const BuiltinAccessorRow* row = FindIn(s_families[i], name)) return row;
    return nullptr;
}

void RegisterBuiltinVariableByName(const char* name) {
    const BuiltinAccessorRow* row = FindBuiltinAccessors(name);
    // A name without a row is still added, with the pending accessors, because leaving it out
    // would move the ids of all names after it.
    const int32_t id = AddBuiltinVariable(name, row ? row->getter : PendingBuiltinGetter,
                                          row ? row->setter : PendingBuiltinSetter);
    // AddBuiltinVariable receives only the getter and the setter; Apply fills in the real-valued
    // forms and canSet. A negative id has no record to fill.
    if (row && id >= 0) Apply(id, *row);
}

// Has to run on an empty table and before the global registration, since ids are handed out by
// order of arrival.
void RegisterInstanceBuiltinVariables() {
    for (const char* name : kInstanceNames) RegisterBuiltinVariableByName(name);
}

void RegisterGlobalBuiltinVariables() {
    // Marks the border between instance and global variables, so it must be taken after the last
    // instance name and before the first global one. With the full list it is 89.
    BuiltinInstanceVariableCount = BuiltinVariableCount;
    for (const char* name : kGlobalNames) RegisterBuiltinVariableByName(name);
    // Comes last so that the six platform names land on ids 207 to 212.
    RegisterOsVariables();
}

void RegisterOsVariables() {
    for (const char* name : kPlatformNames) RegisterBuiltinVariableByName(name);
}
