// The constants table and the builtin constants in their fixed registration order. The order is
// observable (a name registered twice is found with its latest value), so families are listed
// exactly as registered, including the repeated audio and asynchronous-event groups.
#include "vm/Code_Constant.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"

namespace {

// Two parallel arrays: entry i has its name in s_names[i], a copy this table owns, and its value
// in s_values[i]. Only indices below s_count are filled. After a failed growth a block may be one
// entry longer than the count, which does no harm because growth is always computed from s_count.
char** s_names = nullptr;
RValue* s_values = nullptr;
int32_t s_count = 0;

// Borrowed from the caller, not copied: the array and its names must stay alive until
// Code_Constant_Prepare has run.
const OptionConstant* s_options = nullptr;
int32_t s_optionCount = 0;

bool NoFlag() { return false; }
bool (*s_newerFormat)() = NoFlag;
bool (*s_steam)() = NoFlag;

// Answers "no such asset" for every name. ResolveConstantOrAsset takes 0 and above as a hit, so -1
// sends it on to the constants.
int32_t NoAsset(const char*) { return -1; }
int32_t (*s_assetFindByName)(const char*) = NoAsset;

// Adds each name with consecutive values from `first`.
void Seq(std::initializer_list<const char*> names, double first) {
    // The position in the list is the value, so inserting or reordering a name shifts every name
    // after it. With first = -1, the mouse button list gives mb_any -1, mb_none 0 and mb_left 1.
    for (const char* n : names) AddRealConstant(n, first++);
}

// Accepts a letter or underscore followed by letters, digits or underscores: "_a1" passes, while
// "9lives", "a b", an empty text and null do not.
bool IsIdentifier(const char* s) {
    if (!s || !*s) return false;
    // Plain range tests keep the answer independent of the locale and refuse bytes above 127, so
    // accented letters are not letters here.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(s[0])) return false;
    for (const char* p = s + 1; *p; ++p) {
        if (!letter(*p) && !(*p >= '0' && *p <= '9')) return false;
    }
    return true;
}

// A copy without the leading and trailing characters of code 32 or below.
char* TrimCopy(const char* text) {
    // Null is handled as an empty text; the empty copy that results is then refused by
    // IsIdentifier, with a message, instead of crashing here.
    if (!text) text = "";
    // The bytes are read as unsigned because a signed char above 127 would be negative, hence
    // below 32, and would be trimmed as if it were a blank. The leading loop also tests for the
    // terminator, which is itself below 32 and would otherwise be stepped over.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    while (*b && *b <= 32) ++b;
    // Measured from the first kept character, so a text of blanks alone gives 0 and the trailing
    // loop does not run. For "  ab " the length is 3 here and 2 after trimming.
    size_t n = std::strlen(reinterpret_cast<const char*>(b));
    while (n > 0 && b[n - 1] <= 32) --n;
    // One byte more than the text for the terminator. The caller owns the copy and releases it
    // with MemFree.
    auto* copy = static_cast<char*>(MemAlloc(n + 1, MEM_SITE, false));
    if (!copy) return nullptr;
    std::memcpy(copy, b, n);
    copy[n] = 0;
    return copy;
}

// Trims, checks and defines one game-supplied name with the value 0.
bool DefineNamedZero(const char* text) {
    // The check runs on the trimmed copy, so surrounding blanks in the game's data are tolerated
    // while inner ones are refused. A failed allocation returns false without a message.
    char* name = TrimCopy(text);
    if (!name) return false;
    bool ok = IsIdentifier(name);
    if (ok) {
        AddRealConstant(name, 0.0);
    } else {
        // A name too long for this array is cut in the message by snprintf, which still terminates
        // the text.
        char message[1100];
        std::snprintf(message, sizeof message, "Constant name %s  is not valid.", name);
        ShowMessageBox(message);
    }
    // Freed on both paths; AddConstant made its own copy of the name, so the table does not refer
    // to this one.
    MemFree(name);
    return ok;
}

// Folds A to Z only, so other bytes must match exactly. When one text is shorter, its terminator
// differs from the other's character and ends the loop, so neither pointer runs past its end.
bool EqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

}  // namespace

// Appends without looking for an existing entry of that name: a duplicate is kept as a second
// entry, and the lookups, which search from the end, find the newer one. Null arguments and failed
// allocations leave the count as it was, and the caller gets no report of it.
void AddConstant(const char* name, const RValue* value) {
    if (!name || !value) return;
    size_t len = std::strlen(name);
    // The name is copied before either array is touched, so a failure here needs no undoing.
    auto* copy = static_cast<char*>(MemAlloc(len + 1, MEM_SITE, false));
    if (!copy) return;
    std::memcpy(copy, name, len + 1);
    // Every addition grows both arrays by exactly one entry.
    auto* names = static_cast<char**>(MemRealloc(s_names, uint64_t(s_count + 1) * sizeof(char*), MEM_SITE));
    // The result stays in a local until it is checked; assigning it straight to s_names would lose
    // the existing array when the growth fails.
    if (!names) {
        MemFree(copy);
        return;
    }
    // Stored at once, before the second growth is tried, because the old block may already have
    // been released. If the values then fail to grow, the extra name slot lies beyond s_count and
    // goes unread.
    s_names = names;
    auto* values = static_cast<RValue*>(MemRealloc(s_values, uint64_t(s_count + 1) * sizeof(RValue), MEM_SITE));
    if (!values) {
        MemFree(copy);
        return;
    }
    // The array may have moved, so pointers handed out earlier by FindConstant or Constants_Value
    // must not be used after an addition.
    s_values = values;
    RValue* slot = &s_values[s_count];
    // The slot becomes a well-formed undefined value first, so that the copy below does not depend
    // on what the newly gained memory happens to contain.
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_UNDEFINED;
    GCPushRoot(nullptr);  // the copy's barrier names no owning object
    RValue_Copy(slot, value);
    // Must balance the push above; there is no return between the two, so the root stack is level
    // on leaving.
    GCPopRoots(1);
    s_names[s_count] = copy;
    // Raised last, when both halves of the entry are in place, so that a counted entry always has
    // a name and a value.
    ++s_count;
}

void AddRealConstant(const char* name, double value) {
    // A local RValue starts with indeterminate fields, so number, flags and kind are all set
    // before it is copied.
    RValue v;
    v.val = value;
    v.flags = 0;
    v.kind = VALUE_REAL;
    AddConstant(name, &v);
}

void RegisterBuiltinConstants() {
    // Both flags are read once at the start, so their sources must be installed before this call.
    // Calling the function again would append the whole set a second time rather than replace it.
    const bool newer = s_newerFormat();
    const bool steam = s_steam();

    AddRealConstant("self", -1);
    AddRealConstant("other", -2);
    AddRealConstant("all", -3);
    AddRealConstant("noone", -4);
    AddRealConstant("global", -5);
    AddRealConstant("local", -7);
    AddRealConstant("true", 1);
    AddRealConstant("false", 0);
    // The single-precision pi is widened, giving about 3.14159274 instead of the double's
    // 3.14159265. Scripts can see the difference, so a more exact literal would change results.
    AddRealConstant("pi", double(3.1415927f));
    Seq({"pr_pointlist", "pr_linelist", "pr_linestrip", "pr_trianglelist", "pr_trianglestrip", "pr_trianglefan"}, 1);

    // Colours hold red in the lowest byte, then green, then blue. c_orange is 4235519 = 64 * 65536
    // + 160 * 256 + 255, that is red 255, green 160, blue 64; reading it as RRGGBB would swap red
    // and blue.
    AddRealConstant("c_aqua", 16776960);
    AddRealConstant("c_black", 0);
    AddRealConstant("c_blue", 16711680);
    AddRealConstant("c_dkgray", 4210752);
    AddRealConstant("c_fuchsia", 16711935);
    AddRealConstant("c_gray", 8421504);
    AddRealConstant("c_green", 32768);
    AddRealConstant("c_lime", 65280);
    AddRealConstant("c_ltgray", 12632256);
    AddRealConstant("c_maroon", 128);
    AddRealConstant("c_navy", 8388608);
    AddRealConstant("c_olive", 32896);
    AddRealConstant("c_purple", 8388736);
    AddRealConstant("c_red", 255);
    AddRealConstant("c_silver", 12632256);
    AddRealConstant("c_teal", 8421376);
    AddRealConstant("c_white", 16777215);
    AddRealConstant("c_yellow", 65535);
    AddRealConstant("c_orange", 4235519);

    Seq({"bm_normal", "bm_add", "bm_max", "bm_subtract"}, 0);
    // A second numbering that overlaps the four modes above: bm_add and bm_zero are both 1. The
    // number alone does not tell which set was meant.
    AddRealConstant("bm_zero", 1);
    AddRealConstant("bm_one", 2);
    // Both spellings are separate entries with one value, so a change to one has to be made to the
    // other.
    AddRealConstant("bm_src_color", 3);
    AddRealConstant("bm_src_colour", 3);
    AddRealConstant("bm_inv_src_color", 4);
    AddRealConstant("bm_inv_src_colour", 4);
    AddRealConstant("bm_src_alpha", 5);
    AddRealConstant("bm_inv_src_alpha", 6);
    AddRealConstant("bm_dest_alpha", 7);
    AddRealConstant("bm_inv_dest_alpha", 8);
    AddRealConstant("bm_dest_color", 9);
    AddRealConstant("bm_dest_colour", 9);
    AddRealConstant("bm_inv_dest_colour", 10);
    AddRealConstant("bm_src_alpha_sat", 11);

    // In other formats these names stay out of the table altogether, so looking one up fails
    // instead of giving 0.
    if (newer) {
        Seq({"tf_point", "tf_linear", "tf_anisotropic"}, 0);
        Seq({"mip_off", "mip_on", "mip_markedonly"}, 0);
    }

    // Kept as a lambda because the group is registered at two points of the sequence, and one list
    // guarantees that both passes give the same values.
    auto audio = [] {
        Seq({"audio_falloff_none", "audio_falloff_inverse_distance", "audio_falloff_inverse_distance_clamped",
             "audio_falloff_linear_distance", "audio_falloff_linear_distance_clamped",
             "audio_falloff_exponent_distance", "audio_falloff_exponent_distance_clamped"},
            0);
        Seq({"audio_old_system", "audio_new_system"}, 0);
        Seq({"audio_mono", "audio_stereo", "audio_3d"}, 0);
    };
    audio();

    Seq({"fa_left", "fa_center", "fa_right"}, 0);
    Seq({"fa_top", "fa_middle", "fa_bottom"}, 0);
    // Starting at -1 puts mb_none at 0 and the real buttons at 1 to 3.
    Seq({"mb_any", "mb_none", "mb_left", "mb_right", "mb_middle"}, -1);

    AddRealConstant("vk_nokey", 0);
    AddRealConstant("vk_anykey", 1);
    // From here on the values are Windows virtual-key codes, which are not consecutive in this
    // order and so are mostly given one by one. vk_enter and vk_return name the same key.
    AddRealConstant("vk_enter", 13);
    AddRealConstant("vk_return", 13);
    AddRealConstant("vk_shift", 16);
    AddRealConstant("vk_control", 17);
    AddRealConstant("vk_alt", 18);
    AddRealConstant("vk_escape", 27);
    AddRealConstant("vk_space", 32);
    AddRealConstant("vk_backspace", 8);
    AddRealConstant("vk_tab", 9);
    AddRealConstant("vk_pause", 19);
    AddRealConstant("vk_printscreen", 44);
    AddRealConstant("vk_left", 37);
    AddRealConstant("vk_right", 39);
    AddRealConstant("vk_up", 38);
    AddRealConstant("vk_down", 40);
    AddRealConstant("vk_home", 36);
    AddRealConstant("vk_end", 35);
    AddRealConstant("vk_delete", 46);
    AddRealConstant("vk_insert", 45);
    AddRealConstant("vk_pageup", 33);
    AddRealConstant("vk_pagedown", 34);
    // The function keys are consecutive: vk_f1 is 112 and vk_f12 is 123.
    Seq({"vk_f1", "vk_f2", "vk_f3", "vk_f4", "vk_f5", "vk_f6", "vk_f7", "vk_f8", "vk_f9", "vk_f10", "vk_f11", "vk_f12"},
        112);
    Seq({"vk_numpad0", "vk_numpad1", "vk_numpad2", "vk_numpad3", "vk_numpad4", "vk_numpad5", "vk_numpad6",
         "vk_numpad7", "vk_numpad8", "vk_numpad9"},
        96);
    AddRealConstant("vk_divide", 111);
    AddRealConstant("vk_multiply", 106);
    AddRealConstant("vk_subtract", 109);
    AddRealConstant("vk_add", 107);
    AddRealConstant("vk_decimal", 110);
    // Left and right codes alternate (160 left shift, 161 right shift, 162 left control), so this
    // order cannot be turned into one Seq call.
    AddRealConstant("vk_lshift", 160);
    AddRealConstant("vk_lcontrol", 162);
    AddRealConstant("vk_lalt", 164);
    AddRealConstant("vk_rshift", 161);
    AddRealConstant("vk_rcontrol", 163);
    AddRealConstant("vk_ralt", 165);

    // Thirty consecutive values, from gp_face1 = 32769 to gp_axis_orientation_w = 32798;
    // gp_axislh, the seventeenth, is 32785. They lie well above the vk_ codes, so the two ranges
    // do not meet.
    Seq({"gp_face1", "gp_face2", "gp_face3", "gp_face4", "gp_shoulderl", "gp_shoulderr", "gp_shoulderlb",
         "gp_shoulderrb", "gp_select", "gp_start", "gp_stickl", "gp_stickr", "gp_padu", "gp_padd", "gp_padl",
         "gp_padr", "gp_axislh", "gp_axislv", "gp_axisrh", "gp_axisrv", "gp_axis_acceleration_x",
         "gp_axis_acceleration_y", "gp_axis_acceleration_z", "gp_axis_angular_velocity_x",
         "gp_axis_angular_velocity_y", "gp_axis_angular_velocity_z", "gp_axis_orientation_x",
         "gp_axis_orientation_y", "gp_axis_orientation_z", "gp_axis_orientation_w"},
        32769);

    // Event kinds, listed out of numeric order. The families further down number the events within
    // a kind and start again at 0, so ev_left_button, ev_outside and ev_step_normal are all 0 and
    // need their kind beside them.
    AddRealConstant("ev_create", 0);
    AddRealConstant("ev_destroy", 1);
    AddRealConstant("ev_clean_up", 12);
    AddRealConstant("ev_step", 3);
    AddRealConstant("ev_alarm", 2);
    AddRealConstant("ev_keyboard", 5);
    AddRealConstant("ev_mouse", 6);
    AddRealConstant("ev_collision", 4);
    AddRealConstant("ev_other", 7);
    AddRealConstant("ev_draw", 8);
    AddRealConstant("ev_keypress", 9);
    AddRealConstant("ev_keyrelease", 10);
    AddRealConstant("ev_trigger", 11);
    if (newer) {
        // A second spelling of ev_clean_up with the same value, known only to the newer format.
        AddRealConstant("ev_cleanup", 12);
        AddRealConstant("ev_gesture", 13);
        AddRealConstant("ev_pre_create", 14);
    }

    Seq({"ev_left_button", "ev_right_button", "ev_middle_button", "ev_no_button", "ev_left_press", "ev_right_press",
         "ev_middle_press", "ev_left_release", "ev_right_release", "ev_middle_release", "ev_mouse_enter",
         "ev_mouse_leave", "ev_global_press", "ev_global_release"},
        0);
    // The gaps between these runs matter: the first joystick has directions 16 to 19 and buttons
    // 21 to 28, the second 31 to 34 and 36 to 43. Each run therefore states its own start, and
    // they must not be joined.
    Seq({"ev_joystick1_left", "ev_joystick1_right", "ev_joystick1_up", "ev_joystick1_down"}, 16);
    Seq({"ev_joystick1_button1", "ev_joystick1_button2", "ev_joystick1_button3", "ev_joystick1_button4",
         "ev_joystick1_button5", "ev_joystick1_button6", "ev_joystick1_button7", "ev_joystick1_button8"},
        21);
    Seq({"ev_joystick2_left", "ev_joystick2_right", "ev_joystick2_up", "ev_joystick2_down"}, 31);
    Seq({"ev_joystick2_button1", "ev_joystick2_button2", "ev_joystick2_button3", "ev_joystick2_button4",
         "ev_joystick2_button5", "ev_joystick2_button6", "ev_joystick2_button7", "ev_joystick2_button8"},
        36);
    Seq({"ev_global_left_button", "ev_global_right_button", "ev_global_middle_button", "ev_global_left_press",
         "ev_global_right_press", "ev_global_middle_press", "ev_global_left_release", "ev_global_right_release",
         "ev_global_middle_release"},
        50);
    Seq({"ev_mouse_wheel_up", "ev_mouse_wheel_down"}, 60);

    Seq({"ev_outside", "ev_boundary", "ev_game_start", "ev_game_end", "ev_room_start", "ev_room_end",
         "ev_no_more_lives", "ev_animation_end", "ev_end_of_path", "ev_no_more_health"},
        0);
    // User event n has the number 10 + n, so ev_user15 is 25.
    Seq({"ev_user0", "ev_user1", "ev_user2", "ev_user3", "ev_user4", "ev_user5", "ev_user6", "ev_user7", "ev_user8",
         "ev_user9", "ev_user10", "ev_user11", "ev_user12", "ev_user13", "ev_user14", "ev_user15"},
        10);
    AddRealConstant("ev_close_button", 30);
    Seq({"ev_outside_view0", "ev_outside_view1", "ev_outside_view2", "ev_outside_view3", "ev_outside_view4",
         "ev_outside_view5", "ev_outside_view6", "ev_outside_view7"},
        40);
    // Eight views fill 50 to 57, directly followed by the animation events at 58 and 59 and the
    // asynchronous ones from 60. A ninth view would collide with them.
    Seq({"ev_boundary_view0", "ev_boundary_view1", "ev_boundary_view2", "ev_boundary_view3", "ev_boundary_view4",
         "ev_boundary_view5", "ev_boundary_view6", "ev_boundary_view7"},
        50);
    Seq({"ev_animation_update", "ev_animation_event"}, 58);
    Seq({"ev_web_image_load", "ev_web_sound_load", "ev_web_async", "ev_dialog_async"}, 60);
    // Numbered 66 to 76; the list starting with ev_iap further down covers 66 to 75 again under
    // partly different names, so a change of order here has to be repeated there.
    Seq({"ev_web_iap", "ev_web_cloud", "ev_web_networking", "ev_web_steam", "ev_social", "ev_push_notification",
         "ev_async_save_load", "ev_audio_recording", "ev_audio_playback", "ev_system_event", "ev_broadcast_message"},
        66);
    Seq({"ev_step_normal", "ev_step_begin", "ev_step_end"}, 0);
    if (newer) {
        Seq({"ev_gesture_tap", "ev_gesture_double_tap", "ev_gesture_drag_start", "ev_gesture_dragging",
             "ev_gesture_drag_end", "ev_gesture_flick", "ev_gesture_pinch_start", "ev_gesture_pinch_in",
             "ev_gesture_pinch_out", "ev_gesture_pinch_end", "ev_gesture_rotate_start", "ev_gesture_rotating",
             "ev_gesture_rotate_end"},
            0);
        // Each global gesture is its plain counterpart plus 64: ev_gesture_flick is 5 and
        // ev_global_gesture_flick is 69. Both lists must keep the same order.
        Seq({"ev_global_gesture_tap", "ev_global_gesture_double_tap", "ev_global_gesture_drag_start",
             "ev_global_gesture_dragging", "ev_global_gesture_drag_end", "ev_global_gesture_flick",
             "ev_global_gesture_pinch_start", "ev_global_gesture_pinch_in", "ev_global_gesture_pinch_out",
             "ev_global_gesture_pinch_end", "ev_global_gesture_rotate_start", "ev_global_gesture_rotating",
             "ev_global_gesture_rotate_end"},
            64);
    }
    AddRealConstant("ev_async", 62);
    AddRealConstant("ev_dialog", 63);
    AddRealConstant("ev_gui", 64);
    // Names such as ev_social occur in both lists. The later entry is the one found, and its value
    // agrees with the earlier one: ev_social is 70 either way.
    Seq({"ev_iap", "ev_cloud", "ev_networking", "ev_steam", "ev_social", "ev_push_notification", "ev_save_load",
         "ev_audio_recording", "ev_audio_playback", "ev_system_event"},
        66);

    Seq({"ty_real", "ty_string"}, 0);
    // When the steam flag is set these two names are not registered, and a lookup of them fails.
    if (!steam) Seq({"dll_cdecl", "dll_stdcall"}, 0);

    // Single bits meant to be combined, so each is a power of two: read-only plus hidden is 3.
    AddRealConstant("fa_readonly", 1);
    AddRealConstant("fa_hidden", 2);
    AddRealConstant("fa_sysfile", 4);
    AddRealConstant("fa_volumeid", 8);
    AddRealConstant("fa_directory", 16);
    AddRealConstant("fa_archive", 32);

    AddRealConstant("cr_default", 0);
    AddRealConstant("cr_none", -1);
    AddRealConstant("cr_arrow", -2);
    AddRealConstant("cr_cross", -3);
    AddRealConstant("cr_beam", -4);
    // The sequence jumps from -4 to -6, so the cursors are written out instead of counted.
    AddRealConstant("cr_size_nesw", -6);
    AddRealConstant("cr_size_ns", -7);
    AddRealConstant("cr_size_nwse", -8);
    AddRealConstant("cr_size_we", -9);
    AddRealConstant("cr_uparrow", -10);
    AddRealConstant("cr_hourglass", -11);
    AddRealConstant("cr_drag", -12);
    AddRealConstant("cr_nodrop", -13);
    AddRealConstant("cr_hsplit", -14);
    AddRealConstant("cr_vsplit", -15);
    AddRealConstant("cr_multidrag", -16);
    AddRealConstant("cr_sqlwait", -17);
    AddRealConstant("cr_no", -18);
    AddRealConstant("cr_appstart", -19);
    AddRealConstant("cr_help", -20);
    AddRealConstant("cr_handpoint", -21);
    AddRealConstant("cr_size_all", -22);

    Seq({"pt_shape_pixel", "pt_shape_disk", "pt_shape_square", "pt_shape_line", "pt_shape_star", "pt_shape_circle",
         "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark", "pt_shape_explosion",
         "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"},
        0);
    Seq({"ps_distr_linear", "ps_distr_gaussian", "ps_distr_invgaussian"}, 0);
    Seq({"ps_shape_rectangle", "ps_shape_ellipse", "ps_shape_diamond", "ps_shape_line"}, 0);
    Seq({"ps_force_constant", "ps_force_linear", "ps_force_quadratic"}, 0);
    Seq({"ps_deflect_vertical", "ps_deflect_horizontal"}, 0);
    Seq({"ps_change_all", "ps_change_shape", "ps_change_motion"}, 0);
    Seq({"ef_explosion", "ef_ring", "ef_ellipse", "ef_firework", "ef_smoke", "ef_smokeup", "ef_star", "ef_spark",
         "ef_flare", "ef_cloud", "ef_rain", "ef_snow"},
        0);
    Seq({"display_landscape", "display_portrait", "display_landscape_flipped", "display_portrait_flipped"}, 0);

    AddRealConstant("os_unknown", -1);
    AddRealConstant("os_win32", 0);
    AddRealConstant("os_windows", 0);
    AddRealConstant("os_macosx", 1);
    // The value 2 stays reserved when the name is left out: the next list starts at 3 regardless,
    // so os_ios keeps its number in both formats.
    if (!newer) AddRealConstant("os_psp", 2);
    Seq({"os_ios", "os_android", "os_symbian", "os_linux", "os_winphone", "os_tizen", "os_win8native", "os_wiiu",
         "os_3ds", "os_psvita", "os_bb10", "os_ps4", "os_xboxone", "os_ps3", "os_xbox360", "os_uwp"},
        3);
    // The list above ends with os_uwp at 18. The free 19 belongs to os_amazon, which
    // RegisterOsConstants adds.
    Seq({"os_tvos", "os_switch", "os_ps5", "os_xboxseriesxs", "os_operagx"}, 20);

    AddRealConstant("phy_joint_anchor_1_x", 0);
    AddRealConstant("phy_joint_anchor_1_y", 1);
    AddRealConstant("phy_joint_anchor_2_x", 2);
    AddRealConstant("phy_joint_anchor_2_y", 3);
    AddRealConstant("phy_joint_reaction_force_x", 4);
    AddRealConstant("phy_joint_reaction_force_y", 5);
    AddRealConstant("phy_joint_reaction_torque", 6);
    // Angle is 8 and motor speed 7, the reverse of their order here, which is why these two are
    // not part of a Seq list.
    AddRealConstant("phy_joint_angle", 8);
    AddRealConstant("phy_joint_motor_speed", 7);
    Seq({"phy_joint_motor_torque", "phy_joint_max_motor_torque", "phy_joint_translation", "phy_joint_speed",
         "phy_joint_motor_force", "phy_joint_max_motor_force", "phy_joint_length_1", "phy_joint_length_2",
         "phy_joint_damping_ratio", "phy_joint_frequency"},
        9);
    // Powers of two, to be added together: shapes and joints are 3.
    AddRealConstant("phy_debug_render_shapes", 1);
    AddRealConstant("phy_debug_render_joints", 2);
    AddRealConstant("phy_debug_render_coms", 4);
    AddRealConstant("phy_debug_render_aabb", 8);
    AddRealConstant("phy_debug_render_obb", 16);
    AddRealConstant("phy_debug_render_core_shapes", 32);
    AddRealConstant("phy_debug_render_collision_pairs", 64);
    audio();  // registered a second time, same values

    Seq({"matrix_view", "matrix_projection", "matrix_world"}, 0);
    Seq({"ov_friends", "ov_community", "ov_players", "ov_settings", "ov_gamegroup", "ov_achievements"}, 0);
    Seq({"lb_sort_none", "lb_sort_ascending", "lb_sort_descending"}, 0);
    Seq({"lb_disp_none", "lb_disp_numeric", "lb_disp_time_sec", "lb_disp_time_ms"}, 0);
    AddRealConstant("ugc_result_success", 1);
    Seq({"ugc_filetype_community", "ugc_filetype_microtrans"}, 0);
    Seq({"ugc_visibility_public", "ugc_visibility_friends_only", "ugc_visibility_private"}, 0);
    // As the position gives the value, these long lists may be extended at the end but not sorted
    // or filled in between.
    Seq({"ugc_query_RankedByVote", "ugc_query_RankedByPublicationDate",
         "ugc_query_AcceptedForGameRankedByAcceptanceDate", "ugc_query_RankedByTrend",
         "ugc_query_FavoritedByFriendsRankedByPublicationDate", "ugc_query_CreatedByFriendsRankedByPublicationDate",
         "ugc_query_RankedByNumTimesReported", "ugc_query_CreatedByFollowedUsersRankedByPublicationDate",
         "ugc_query_NotYetRated", "ugc_query_RankedByTotalVotesAsc", "ugc_query_RankedByVotesUp",
         "ugc_query_RankedByTextSearch"},
        0);
    Seq({"ugc_sortorder_CreationOrderDesc", "ugc_sortorder_CreationOrderAsc", "ugc_sortorder_TitleAsc",
         "ugc_sortorder_LastUpdatedDesc", "ugc_sortorder_SubscriptionDateDesc", "ugc_sortorder_VoteScoreDesc",
         "ugc_sortorder_ForModeration"},
        0);
    Seq({"ugc_list_Published", "ugc_list_VotedOn", "ugc_list_VotedUp", "ugc_list_VotedDown",
         "ugc_list_WillVoteLater", "ugc_list_Favorited", "ugc_list_Subscribed", "ugc_list_UsedOrPlayed",
         "ugc_list_Followed"},
        0);
    Seq({"ugc_match_Items", "ugc_match_Items_Mtx", "ugc_match_Items_ReadyToUse", "ugc_match_Collections",
         "ugc_match_Artwork", "ugc_match_Videos", "ugc_match_Screenshots", "ugc_match_AllGuides",
         "ugc_match_WebGuides", "ugc_match_IntegratedGuides", "ugc_match_UsableInGame",
         "ugc_match_ControllerBindings"},
        0);
    Seq({"timezone_local", "timezone_utc"}, 0);
    // Must agree with the kBufferKind constants of Buffer_Basic.h, 0 for fixed to 4 for vbuffer,
    // since a script passes these numbers as the kind.
    Seq({"buffer_fixed", "buffer_grow", "buffer_wrap", "buffer_fast", "buffer_vbuffer"}, 0);
    // Follows BufferDataType from BUFFER_U8 = 1 to BUFFER_TEXT = 13. A type added to that enum
    // needs its name at the same place here.
    Seq({"buffer_u8", "buffer_s8", "buffer_u16", "buffer_s16", "buffer_u32", "buffer_s32", "buffer_f16",
         "buffer_f32", "buffer_f64", "buffer_bool", "buffer_string", "buffer_u64", "buffer_text"},
        1);
    // The bases that IBuffer::Seek distinguishes: 0, 1 and 2.
    Seq({"buffer_seek_start", "buffer_seek_relative", "buffer_seek_end"}, 0);

    // Runs last, so for the os_ names listed in both functions the entries added there are the
    // ones lookups find.
    RegisterOsConstants();
}

void RegisterOsConstants() {
    // Reads the flag itself, so the function does not depend on RegisterBuiltinConstants having
    // run before it.
    const bool newer = s_newerFormat();
    AddRealConstant("os_unknown", -1);
    AddRealConstant("os_win32", 0);
    AddRealConstant("os_windows", 0);
    AddRealConstant("os_macosx", 1);
    if (!newer) AddRealConstant("os_psp", 2);
    // Repeats the platform list with one more name at the end, os_amazon = 19. The shared part
    // must stay in step with the first list, because these later entries win.
    Seq({"os_ios", "os_android", "os_symbian", "os_linux", "os_winphone", "os_tizen", "os_win8native", "os_wiiu",
         "os_3ds", "os_psvita", "os_bb10", "os_ps4", "os_xboxone", "os_ps3", "os_xbox360", "os_uwp", "os_amazon"},
        3);
    // Each value is 65536 plus the number of the plain platform: os_android is 4 and
    // os_llvm_android 65540. The psp name is needed here in every format, as it holds the place
    // that keeps the later ones aligned.
    Seq({"os_llvm_win32", "os_llvm_macosx", "os_llvm_psp", "os_llvm_ios", "os_llvm_android", "os_llvm_symbian",
         "os_llvm_linux", "os_llvm_winphone"},
        65536);
    Seq({"device_ios_unknown", "device_ios_iphone", "device_ios_iphone_retina", "device_ios_ipad",
         "device_ios_ipad_retina", "device_ios_iphone5"},
        -1);
    AddRealConstant("device_emulator", 256);
    AddRealConstant("device_tablet", 2);
    // Starts at -1, so that browser_unknown is 0 and the actual browsers begin at 1.
    Seq({"browser_not_a_browser", "browser_unknown", "browser_ie", "browser_firefox", "browser_chrome",
         "browser_safari", "browser_safari_mobile", "browser_opera", "browser_android_default",
         "browser_windows_store", "browser_tizen", "browser_ie_mobile"},
        -1);
    Seq({"of_challenge_win", "of_challenge_lose", "of_challenge_tie"}, 0);
    Seq({"leaderboard_type_number", "leaderboard_type_time_mins_secs"}, 0);
    Seq({"achievement_our_info", "achievement_friends_info", "achievement_leaderboard_info",
         "achievement_achievement_info", "achievement_pic_loaded", "achievement_challenge_completed",
         "achievement_challenge_completed_by_remote", "achievement_challenge_received",
         "achievement_challenge_list_received", "achievement_challenge_launched"},
        1002);
    // The list above ends at 1011; this value stands apart and cannot be appended to it.
    AddRealConstant("achievement_stat_event", 1015);
    Seq({"achievement_filter_all_players", "achievement_filter_friends_only", "achievement_filter_favorites_only",
         "achievement_filter_friends_alt"},
        0);
    Seq({"achievement_type_achievement_challenge", "achievement_type_achievement_score"}, 0);
    // With asset_unknown at -1, objects are 0, sprites 1 and so on up to asset_animationcurve at
    // 12.
    Seq({"asset_unknown", "asset_object", "asset_sprite", "asset_sound", "asset_room", "asset_background",
         "asset_path", "asset_script", "asset_font", "asset_timeline", "asset_tiles", "asset_shader",
         "asset_sequence", "asset_animationcurve"},
        -1);
    Seq({"ds_type_map", "ds_type_list", "ds_type_stack", "ds_type_queue", "ds_type_grid", "ds_type_priority"}, 1);
    if (newer) {
        Seq({"kbv_type_default", "kbv_type_ascii", "kbv_type_url", "kbv_type_email", "kbv_type_numbers",
             "kbv_type_phone", "kbv_type_phone_name"},
            0);
        Seq({"kbv_returnkey_default", "kbv_returnkey_go", "kbv_returnkey_google", "kbv_returnkey_join",
             "kbv_returnkey_next", "kbv_returnkey_route", "kbv_returnkey_search", "kbv_returnkey_send",
             "kbv_returnkey_yahoo", "kbv_returnkey_done", "kbv_returnkey_continue", "kbv_returnkey_emergency"},
            0);
        Seq({"kbv_autocapitalize_none", "kbv_autocapitalize_words", "kbv_autocapitalize_sentences",
             "kbv_autocapitalize_characters"},
            0);
    }
}

// Stops at the first name that is refused; the ones before it stay defined. Without option
// constants it succeeds at once. The names get the value 0, and since they are appended, one that
// equals an existing constant hides it from then on.
bool Code_Constant_Prepare() {
    for (int32_t i = 0; i < s_optionCount; ++i) {
        if (!DefineNamedZero(s_options[i].name)) return false;
    }
    return true;
}

bool DefineExtensionConstant(const char* text) { return DefineNamedZero(text); }

bool ResolveConstantOrAsset(const char* name, RValue* out) {
    // Set before anything can fail, so a caller that ignores the result still holds the real -1.
    // It also lets the asset branch below store just the number.
    RValue_SetReal(out, -1.0);
    if (!name) return false;
    int32_t asset = s_assetFindByName(name);
    // Assets go first and hide constants of the same name. Index 0 is a valid asset, hence the
    // test for 0 and above.
    if (asset >= 0) {
        out->val = double(asset);
        return true;
    }
    // Searching from the newest entry lets later registrations win: if "c_red" is defined through
    // DefineExtensionConstant after the builtins, the result is 0, not 255. The comparison is
    // exact, so "C_RED" is not found here.
    for (int32_t i = s_count - 1; i >= 0; --i) {
        if (std::strcmp(s_names[i], name) == 0) {
            RValue_Copy(out, &s_values[i]);
            return true;
        }
    }
    return false;
}

// Differs from ResolveConstantOrAsset in ignoring letter case and assets: "C_RED" finds c_red. The
// result points into the table itself, so writing through it changes the constant, and the next
// addition or FreeConstants may leave it dangling.
RValue* FindConstant(const char* name) {
    if (!name) return nullptr;
    for (int32_t i = s_count - 1; i >= 0; --i) {
        if (EqualsNoCase(s_names[i], name)) return &s_values[i];
    }
    return nullptr;
}

void FreeConstants() {
    for (int32_t i = 0; i < s_count; ++i) {
        MemFree(s_names[i]);
        // Values are reset one by one before their array goes, because AddConstant accepts any
        // RValue, not just numbers.
        RValue_SetUndefined(&s_values[i]);
    }
    MemFree(s_names);
    MemFree(s_values);
    // With null arrays and a count of 0, additions start afresh. The option list and the installed
    // callbacks are kept.
    s_names = nullptr;
    s_values = nullptr;
    s_count = 0;
}

int32_t Constants_Count() { return s_count; }
// Indices run in registration order, and a name registered twice appears twice, so the lower index
// may show an entry that lookups no longer reach.
const char* Constants_Name(int32_t index) { return index >= 0 && index < s_count ? s_names[index] : nullptr; }
const RValue* Constants_Value(int32_t index) { return index >= 0 && index < s_count ? &s_values[index] : nullptr; }

void Constants_SetOptionConstants(const OptionConstant* entries, int32_t count) {
    s_options = entries;
    // A null array or a negative count becomes 0 entries, so Code_Constant_Prepare does not touch
    // the pointer in that case.
    s_optionCount = entries && count > 0 ? count : 0;
}

void Constants_SetFlagSources(bool (*newerFormat)(), bool (*steam)()) {
    // Passing null restores the default answer of false. Changing a source after registration does
    // not add or remove constants already in the table.
    s_newerFormat = newerFormat ? newerFormat : NoFlag;
    s_steam = steam ? steam : NoFlag;
}

void Constants_SetAssetLookup(int32_t (*assetFindByName)(const char* name)) {
    // Null goes back to the lookup that finds nothing. The callback is consulted at each resolve,
    // so a new one takes effect with the next name.
    s_assetFindByName = assetFindByName ? assetFindByName : NoAsset;
}
