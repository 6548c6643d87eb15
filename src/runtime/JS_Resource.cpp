// Asset names as properties of "resource", and the split of builtin variables into the global
// ones (properties of "qv") and the per-instance ones (accessor properties of every instance).
#include <cstring>

#include "runtime/JS_GlobalFunctions.h"
#include "runtime/JS_Object.h"
#include "runtime/RuntimeServices.h"

// Publishes engine tables to scripts in two separate steps. One walks this table of per-kind
// callbacks once and turns each named, existing asset into a numeric property; the other walks the
// engine's builtin variable table and gives an instance an accessor for each name that the global
// list below doesn't claim. The table starts zeroed, so its callbacks must be filled in before the
// resource object is built: a kind still empty then adds nothing.
JSResourceKind g_JSResourceKinds[JS_RESOURCE_KIND_COUNT] = {};

namespace {
// Names listed here are kept off instances. The order isn't strictly alphabetical
// ("tarvex_version" stands before "health", "view_camera" after "view_surface_id"), so a lookup
// can't rely on sorting.
const char* const kGlobalBuiltinVariableNames[] = {
    "application_surface",
    "argument",
    "argument0",
    "argument1",
    "argument10",
    "argument11",
    "argument12",
    "argument13",
    "argument14",
    "argument15",
    "argument2",
    "argument3",
    "argument4",
    "argument5",
    "argument6",
    "argument7",
    "argument8",
    "argument9",
    "argument_count",
    "argument_relative",
    "async_load",
    "background_alpha",
    "background_blend",
    "background_color",
    "background_colour",
    "background_foreground",
    "background_height",
    "background_hspeed",
    "background_htiled",
    "background_index",
    "background_showcolor",
    "background_showcolour",
    "background_visible",
    "background_vspeed",
    "background_vtiled",
    "background_width",
    "background_x",
    "background_xscale",
    "background_y",
    "background_yscale",
    "browser_height",
    "browser_width",
    "caption_health",
    "caption_lives",
    "caption_score",
    "current_day",
    "current_hour",
    "current_minute",
    "current_month",
    "current_second",
    "current_time",
    "current_weekday",
    "current_year",
    "cursor_sprite",
    "debug_mode",
    "delta_time",
    "display_aa",
    "error_last",
    "error_occurred",
    "event_action",
    "event_number",
    "event_object",
    "event_type",
    "fps",
    "fps_real",
    "game_display_name",
    "game_id",
    "game_project_name",
    "game_save_id",
    "tarvex_version",
    "health",
    "iap_data",
    "instance_count",
    "instance_id",
    "keyboard_key",
    "keyboard_lastchar",
    "keyboard_lastkey",
    "keyboard_string",
    "lives",
    "mouse_button",
    "mouse_lastbutton",
    "mouse_x",
    "mouse_y",
    "os_browser",
    "os_device",
    "os_type",
    "os_version",
    "pointer_invalid",
    "pointer_null",
    "program_directory",
    "room",
    "room_caption",
    "room_first",
    "room_height",
    "room_last",
    "room_persistent",
    "room_speed",
    "room_width",
    "score",
    "secure_mode",
    "show_health",
    "show_lives",
    "show_score",
    "temp_directory",
    "transition_color",
    "transition_kind",
    "transition_steps",
    "undefined",
    "view_angle",
    "view_current",
    "view_enabled",
    "view_hborder",
    "view_hport",
    "view_hspeed",
    "view_hview",
    "view_object",
    "view_surface_id",
    "view_camera",
    "view_vborder",
    "view_visible",
    "view_vspeed",
    "view_wport",
    "view_wview",
    "view_xport",
    "view_xview",
    "view_yport",
    "view_yview",
};
}  // namespace

// Compares the whole name, case included, against each entry in turn; null counts as not global.
bool JS_IsGlobalBuiltinVariableName(const char* name) {
    if (!name) return false;
    for (const char* global : kGlobalBuiltinVariableNames) {
        if (std::strcmp(global, name) == 0) return true;
    }
    return false;
}

// A property's value is the asset's index within its kind, so numbers restart at 0 for each kind.
void JS_CreateResourceObject() {
    KQObjectBase* resource = JS_NewPlainObjectRaw();
    for (const JSResourceKind& kind : g_JSResourceKinds) {
        // All three callbacks are needed, as the loop below calls them without further checks.
        if (!kind.count || !kind.exists || !kind.name) continue;
        for (int32_t i = 0, n = kind.count(); i < n; ++i) {
            // A gap is skipped without renumbering: with a count of 3 and index 1 absent, the
            // properties hold 0 and 2.
            if (!kind.exists(i)) continue;
            if (const char* name = kind.name(i); name && *name)
                resource->AddReal(name, double(i), kJSEnumerable);
        }
    }
    JS_GlobalObject()->AddObject("resource", resource, kJSEnumerable);
}

// Does nothing for a null instance or before the engine has supplied its variable table.
void JS_AddInstanceVariableAccessors(KQObjectBase* instance) {
    if (!instance || !g_JSEngineTables.builtinVariableAt) return;
    const char* name = nullptr;
    JSCppBuiltinGetter getter = nullptr;
    JSCppBuiltinSetter setter = nullptr;
    // Extensibility is tested before each fetch, so a non-extensible instance gets no accessors;
    // otherwise the walk runs until the table reports no entry at i.
    for (int32_t i = 0;
         instance->IsExtensible() && g_JSEngineTables.builtinVariableAt(i, &name, &getter, &setter); ++i) {
        // A null name skips just that entry, since the end is signalled by the return value.
        // "mouse_x" is skipped too, being in the global list.
        if (!name || JS_IsGlobalBuiltinVariableName(name)) continue;
        instance->AddObject(name, JS_NewBuiltinVariableAccessor(getter, setter), kJSEnumerable);
    }
}
