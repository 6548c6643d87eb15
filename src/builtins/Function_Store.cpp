// The store and notification builtins of other platforms: in-app purchases, the Windows store
// tiles, app bar, sharing, settings charm and search, and local push notifications. None of these
// services exists here; the names are registered so that games written for those platforms load
// and run, each family answering from one shared handler without reading its arguments.
// Prefixes held here: iap_*, win8_*, uwp_* and push_*.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "platform/Console.h"
#include "runtime/RValue.h"
#include "vm/Code_Function.h"

namespace {

// The purchase builtins moved to an extension long ago; the help article the message once pointed
// to is not ours to name, so the text ends after "details.".
BUILTIN(F_Iap) {
    g_ReleaseConsole->Output("IAP routine has been deprecated. Please see Helpdesk for more details.\n");
}

BUILTIN(F_Win8) {
    g_DebugConsole->Output("Windows8 functionality not supported\n");
    SetReal(result, 0.0);
}

BUILTIN(F_Uwp) {
    g_DebugConsole->Output("Windows UWP functionality not supported\n");
    SetReal(result, 0.0);
}

BUILTIN(F_PushLocalNotification) {
    g_DebugConsole->Output("Push notification functionality not supported on this platform\n");
    SetReal(result, 0.0);
}

BUILTIN(F_PushOther) { SetReal(result, -1.0); }

const BuiltinRow kIapRows[] = {
    {"iap_activate", F_Iap, 1},
    {"iap_status", F_Iap, 0},
    {"iap_acquire", F_Iap, 2},
    {"iap_consume", F_Iap, 1},
    {"iap_enumerate_products", F_Iap, 1},
    {"iap_restore_all", F_Iap, 0},
    {"iap_product_details", F_Iap, 2},
    {"iap_purchase_details", F_Iap, 2},
};

const BuiltinRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", F_Win8, 4},
    {"win8_livetile_tile_clear", F_Win8, 0},
    {"win8_livetile_badge_notification", F_Win8, 1},
    {"win8_livetile_badge_clear", F_Win8, 0},
    {"win8_livetile_queue_enable", F_Win8, 1},
    {"win8_appbar_enable", F_Win8, 1},
    {"win8_appbar_add_element", F_Win8, 6},
    {"win8_appbar_remove_element", F_Win8, 1},
    {"win8_share_image", F_Win8, 3},
    {"win8_share_screenshot", F_Win8, 2},
    {"win8_share_file", F_Win8, 3},
    {"win8_share_url", F_Win8, 3},
    {"win8_share_text", F_Win8, 3},
    {"win8_settingscharm_add_entry", F_Win8, 2},
    {"win8_settingscharm_add_html_entry", F_Win8, 3},
    {"win8_settingscharm_add_xaml_entry", F_Win8, 4},
    {"win8_settingscharm_set_xaml_property", F_Win8, 4},
    {"win8_settingscharm_get_xaml_property", F_Win8, 3},
    {"win8_settingscharm_remove_entry", F_Win8, 1},
    {"win8_search_enable", F_Win8, 1},
    {"win8_search_disable", F_Win8, 0},
    {"win8_search_add_suggestions", F_Win8, 1},
    {"win8_device_touchscreen_available", F_Win8, 0},
    {"win8_secondarytile_pin", F_Win8, 8},
    {"win8_secondarytile_delete", F_Win8, 1},
    {"win8_secondarytile_badge_notification", F_Win8, 2},
    {"win8_livetile_notification_begin", F_Win8, 1},
    {"win8_livetile_notification_secondary_begin", F_Win8, 2},
    {"win8_livetile_notification_expiry", F_Win8, 1},
    {"win8_livetile_notification_tag", F_Win8, 1},
    {"win8_livetile_notification_text_add", F_Win8, 1},
    {"win8_livetile_notification_image_add", F_Win8, 1},
    {"win8_livetile_notification_end", F_Win8, 0},
};

const BuiltinRow kUwpRows[] = {
    {"uwp_livetile_tile_clear", F_Uwp, 0},
    {"uwp_livetile_badge_notification", F_Uwp, 1},
    {"uwp_livetile_badge_clear", F_Uwp, 0},
    {"uwp_livetile_queue_enable", F_Uwp, 1},
    {"uwp_secondarytile_pin", F_Uwp, 8},
    {"uwp_secondarytile_delete", F_Uwp, 1},
    {"uwp_secondarytile_badge_notification", F_Uwp, 2},
    {"uwp_secondarytile_tile_clear", F_Uwp, 1},
    {"uwp_secondarytile_badge_clear", F_Uwp, 1},
    {"uwp_livetile_notification_begin", F_Uwp, 1},
    {"uwp_livetile_notification_secondary_begin", F_Uwp, 2},
    {"uwp_livetile_notification_expiry", F_Uwp, 1},
    {"uwp_livetile_notification_tag", F_Uwp, 1},
    {"uwp_livetile_notification_text_add", F_Uwp, 1},
    {"uwp_livetile_notification_image_add", F_Uwp, 1},
    {"uwp_livetile_notification_end", F_Uwp, 0},
    {"uwp_livetile_notification_template_add", F_Uwp, 1},
    {"uwp_appbar_enable", F_Uwp, 1},
    {"uwp_appbar_add_element", F_Uwp, 7},
    {"uwp_appbar_remove_element", F_Uwp, 1},
    {"uwp_device_touchscreen_available", F_Uwp, 0},
};

// push_local_notification has a handler of its own; the rest of the push family answers -1.
const BuiltinRow kPushRows[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_PushOther, 1},
    {"push_get_next_local_notification", F_PushOther, 1},
    {"push_cancel_local_notification", F_PushOther, 1},
    {"push_get_application_badge_number", F_PushOther, 0},
    {"push_set_application_badge_number", F_PushOther, 1},
};

}  // namespace

void Builtins_RegisterIap() { RegisterRows(kIapRows); }

void Builtins_RegisterWinStore() {
    RegisterRows(kWin8Rows);
    RegisterRows(kUwpRows);
}

void Builtins_RegisterPush() {
    g_TraceConsole->Output("Builtins_RegisterPush...\n");
    RegisterRows(kPushRows);
}
