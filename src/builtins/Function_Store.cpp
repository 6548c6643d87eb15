// The store and notification builtins of other platforms: in-app purchases, the Windows store
// tiles, app bar, sharing, settings charm and search, and local push notifications. None of these
// services exists here; the names are registered so that games written for those platforms load
// and run, each family answering from one shared handler without reading its arguments.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "builtins/Builtins.h"
#include "platform/Console.h"
#include "runtime/RValue.h"
#include "vm/Code_Function.h"

namespace {

struct Stub {
    const char* name;
    int32_t argumentCount;
};

const Stub kIap[] = {
    {"iap_activate", 1},
    {"iap_status", 0},
    {"iap_acquire", 2},
    {"iap_consume", 1},
    {"iap_enumerate_products", 1},
    {"iap_restore_all", 0},
    {"iap_product_details", 2},
    {"iap_purchase_details", 2},
};

const Stub kWin8[] = {
    {"win8_livetile_tile_notification", 4},
    {"win8_livetile_tile_clear", 0},
    {"win8_livetile_badge_notification", 1},
    {"win8_livetile_badge_clear", 0},
    {"win8_livetile_queue_enable", 1},
    {"win8_appbar_enable", 1},
    {"win8_appbar_add_element", 6},
    {"win8_appbar_remove_element", 1},
    {"win8_share_image", 3},
    {"win8_share_screenshot", 2},
    {"win8_share_file", 3},
    {"win8_share_url", 3},
    {"win8_share_text", 3},
    {"win8_settingscharm_add_entry", 2},
    {"win8_settingscharm_add_html_entry", 3},
    {"win8_settingscharm_add_xaml_entry", 4},
    {"win8_settingscharm_set_xaml_property", 4},
    {"win8_settingscharm_get_xaml_property", 3},
    {"win8_settingscharm_remove_entry", 1},
    {"win8_search_enable", 1},
    {"win8_search_disable", 0},
    {"win8_search_add_suggestions", 1},
    {"win8_device_touchscreen_available", 0},
    {"win8_secondarytile_pin", 8},
    {"win8_secondarytile_delete", 1},
    {"win8_secondarytile_badge_notification", 2},
    {"win8_livetile_notification_begin", 1},
    {"win8_livetile_notification_secondary_begin", 2},
    {"win8_livetile_notification_expiry", 1},
    {"win8_livetile_notification_tag", 1},
    {"win8_livetile_notification_text_add", 1},
    {"win8_livetile_notification_image_add", 1},
    {"win8_livetile_notification_end", 0},
};

const Stub kUwp[] = {
    {"uwp_livetile_tile_clear", 0},
    {"uwp_livetile_badge_notification", 1},
    {"uwp_livetile_badge_clear", 0},
    {"uwp_livetile_queue_enable", 1},
    {"uwp_secondarytile_pin", 8},
    {"uwp_secondarytile_delete", 1},
    {"uwp_secondarytile_badge_notification", 2},
    {"uwp_secondarytile_tile_clear", 1},
    {"uwp_secondarytile_badge_clear", 1},
    {"uwp_livetile_notification_begin", 1},
    {"uwp_livetile_notification_secondary_begin", 2},
    {"uwp_livetile_notification_expiry", 1},
    {"uwp_livetile_notification_tag", 1},
    {"uwp_livetile_notification_text_add", 1},
    {"uwp_livetile_notification_image_add", 1},
    {"uwp_livetile_notification_end", 0},
    {"uwp_livetile_notification_template_add", 1},
    {"uwp_appbar_enable", 1},
    {"uwp_appbar_add_element", 7},
    {"uwp_appbar_remove_element", 1},
    {"uwp_device_touchscreen_available", 0},
};

// push_local_notification has a handler of its own; the rest of the push family answers -1.
const Stub kPush[] = {
    {"push_get_first_local_notification", 1},
    {"push_get_next_local_notification", 1},
    {"push_cancel_local_notification", 1},
    {"push_get_application_badge_number", 0},
    {"push_set_application_badge_number", 1},
};

void RegisterAll(const Stub* stubs, size_t count, BuiltinHandler handler) {
    for (size_t i = 0; i < count; ++i) RegisterBuiltin(stubs[i].name, handler, stubs[i].argumentCount, 0);
}

// The purchase builtins moved to an extension long ago; the help article the message once pointed
// to is not ours to name, so the text ends after "details.".
void F_Iap(RValue&, CInstance*, CInstance*, int, RValue*) {
    g_ReleaseConsole->Output("IAP routine has been deprecated. Please see Helpdesk for more details.\n");
}

void F_Win8(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_DebugConsole->Output("Windows8 functionality not supported\n");
    RValue_SetReal(&result, 0.0);
}

void F_Uwp(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_DebugConsole->Output("Windows UWP functionality not supported\n");
    RValue_SetReal(&result, 0.0);
}

void F_PushLocalNotification(RValue& result, CInstance*, CInstance*, int, RValue*) {
    g_DebugConsole->Output("Push notification functionality not supported on this platform\n");
    RValue_SetReal(&result, 0.0);
}

void F_PushOther(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, -1.0); }

}  // namespace

void InitIapFunctions() { RegisterAll(kIap, std::size(kIap), F_Iap); }

void InitWinStoreFunctions() {
    RegisterAll(kWin8, std::size(kWin8), F_Win8);
    RegisterAll(kUwp, std::size(kUwp), F_Uwp);
}

void InitPushFunctions() {
    g_TraceConsole->Output("InitPushFunctions...\n");
    RegisterBuiltin("push_local_notification", F_PushLocalNotification, 4, 0);
    RegisterAll(kPush, std::size(kPush), F_PushOther);
}
