// The platform family's registration and its online-service builtins: the other platforms' names
// on the shared stub, the Ondrel_ names beside the plain ones, the order of the groups, the
// achievement, cloud, analytics and phone-tile builtins, the achievement cache file, and the
// queue of script callbacks other threads ask for.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/PlatformFunctions.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "builtins/RegistrationCheck.h"
#include "game/IO_Hosts.h"
#include "platform/Files.h"
#include "platform/FileAreas.h"
#include "services/AsyncQueue.h"
#include "../services/FileAreasFixture.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "support/StdCapture.h"
#include "vm/Code_Function.h"
#include "vm/ProgramFile.h"

namespace {

// The other platforms' names with the counts they are registered with; -1 takes any number.
const std::vector<std::pair<const char*, int32_t>> kStubNames = {
    {"ps4_share_screenshot_enable", 0}, {"ps4_share_video_enable", 1}, {"ps4_touchpad_mouse_enable", 0},
    {"ps4_gamepad_reset_color", 1}, {"ps4_gamepad_reset_colour", 1}, {"ps5_share_features_enable", 0},
    {"ps5_share_features_disable", 0}, {"ps5_gamepad_reset_color", 1}, {"ps5_gamepad_reset_colour", 1},
    {"ps5_gamepad_set_vibration_mode", 1}, {"ps5_gamepad_set_trigger_effect_off", 1},
    {"ps5_gamepad_set_trigger_effect_feedback", 1}, {"ps5_gamepad_set_trigger_effect_weapon", 1},
    {"ps5_gamepad_set_trigger_effect_vibration", 1}, {"ps5_gamepad_get_trigger_effect_state", 1},
    {"ps5_set_high_frame_rate", 0}, {"psn_save_data_backup", 1}, {"psn_get_leaderboard_score_range", 1},
    {"psn_default_user_name", 0}, {"psn_name_for_pad", 1}, {"psn_account_id_for_pad", 1},
    {"psn_unlock_trophy", 1}, {"psn_get_trophy_unlock_state", 1}, {"psn_init_np_libs", 0},
    {"psn_exit_np_libs", 0}, {"psn_get_leaderboard_score", 1}, {"psn_post_leaderboard_score", 1},
    {"psn_post_leaderboard_score_comment", 1}, {"psn_check_np_availability", 0},
    {"psn_tick_error_dialog", 0}, {"psn_get_friends_scores", 1}, {"psn_name_for_user", 1},
    {"psn_default_user", 0}, {"psn_user_for_pad", 1}, {"psn_matchmaking_create_game_session", 1},
    {"psn_np_commerce_dialog_open", 1}, {"psn_np_commerce_dialog_tick", 0},
    {"psn_np_notify_plus_feature", 1}, {"psn_set_content_restriction", 1}, {"psn_load_modules", 1},
    {"psn_get_avatar_url", 1}, {"psn_get_tus_data", 1}, {"psn_set_tus_data", 1}, {"psn_get_tus_variable", 1},
    {"psn_set_tus_variable", 1}, {"psn_delete_tus_data", 1}, {"psn_content_restriction_add", 1},
    {"psn_mask_profanity", 1}, {"psn_tick", 0}, {"psn_init_trophy", 0}, {"psn_init_leaderboard", 0},
    {"psn_np_status", 0}, {"psn_show_error_dialog", 1}, {"psn_communication_restriction_status", 0},
    {"psn_post_uds_event", 1}, {"matchmaking_reset_create_params", 0}, {"matchmaking_add_create_param", 1},
    {"matchmaking_session_create", 1}, {"matchmaking_session_get_users", 1},
    {"matchmaking_session_get_owner", 1}, {"matchmaking_session_set_closed", 1},
    {"matchmaking_session_set_open", 1}, {"matchmaking_session_set_hidden", 1},
    {"matchmaking_reset_find_params", 0}, {"matchmaking_add_find_param", 1}, {"matchmaking_session_find", 1},
    {"matchmaking_session_join", 1}, {"matchmaking_session_leave", 1}, {"matchmaking_session_update", 1},
    {"matchmaking_start", 1}, {"matchmaking_stop", 1}, {"matchmaking_session_invite_start", 0},
    {"matchmaking_send_invites_no_ui", 0}, {"matchmaking_send_invites", 1}, {"matchmaking_tick_invites", 0},
    {"matchmaking_join_invite", 1}, {"xboxone_get_user_count", 0}, {"xboxone_get_user", 0},
    {"xboxone_get_activating_user", 0}, {"xboxone_user_is_active", 1}, {"xboxone_user_is_guest", 1},
    {"xboxone_user_is_signed_in", 1}, {"xboxone_user_is_remote", 1}, {"xboxone_gamedisplayname_for_user", 1},
    {"xboxone_appdisplayname_for_user", 1}, {"xboxone_user_id_for_user", 1},
    {"xboxone_agegroup_for_user", 1}, {"xboxone_gamerscore_for_user", 1}, {"xboxone_reputation_for_user", 1},
    {"xboxone_user_for_pad", 1}, {"xboxone_pad_count_for_user", 1}, {"xboxone_pad_for_user", 1},
    {"xboxone_sponsor_for_user", 1}, {"xboxone_show_account_picker", 1},
    {"xboxone_sprite_add_from_gamerpicture", 1}, {"xboxone_show_profile_card_for_user", 1},
    {"xboxone_verify_string_async", 1}, {"xboxone_generate_player_session_id", 1},
    {"xboxone_set_savedata_user", 1}, {"xboxone_get_savedata_user", 0}, {"xboxone_get_file_error", 0},
    {"xboxone_was_terminated", 0}, {"xboxone_is_suspending", 0}, {"xboxone_is_constrained", 0},
    {"xboxone_suspend", 0}, {"xboxone_show_help", 0}, {"xboxone_check_privilege", 1},
    {"xboxone_fire_event", -1}, {"xboxone_get_stats_for_user", -1}, {"xboxone_stats_setup", 1},
    {"xboxone_stats_set_stat_real", 1}, {"xboxone_stats_set_stat_int", 1},
    {"xboxone_stats_set_stat_string", 1}, {"xboxone_stats_delete_stat", 1}, {"xboxone_stats_get_stat", 1},
    {"xboxone_stats_get_stat_names", 1}, {"xboxone_stats_add_user", 1}, {"xboxone_stats_remove_user", 1},
    {"xboxone_stats_flush_user", 1}, {"xboxone_stats_get_leaderboard", 1},
    {"xboxone_stats_get_social_leaderboard", 1}, {"xboxone_achievements_set_progress", 1},
    {"xboxone_set_rich_presence", 1}, {"xboxone_matchmaking_create", 1}, {"xboxone_matchmaking_find", 1},
    {"xboxone_matchmaking_start", 0}, {"xboxone_matchmaking_stop", 0},
    {"xboxone_matchmaking_session_get_users", 1}, {"xboxone_matchmaking_session_leave", 1},
    {"xboxone_matchmaking_send_invites", 1}, {"xboxone_matchmaking_set_joinable_session", 1},
    {"xboxone_matchmaking_join_invite", 1}, {"xboxone_matchmaking_join_session", 0},
    {"xboxone_matchmaking_set_find_timeout", 1}, {"xboxone_chat_add_user_to_channel", 1},
    {"xboxone_chat_remove_user_from_channel", 1}, {"xboxone_chat_set_muted", 1},
    {"xboxone_chat_get_muted", 1}, {"xboxone_chat_add_user", 1}, {"xboxone_chat_remove_user", 1},
    {"xboxone_chat_set_communication_relationship", 1}, {"xboxone_set_service_configuration_id", 1},
    {"xboxone_read_player_leaderboard", 0}, {"xboxlive_get_user_count", 0}, {"xboxlive_get_user", 0},
    {"xboxlive_get_activating_user", 0}, {"xboxlive_user_is_active", 1}, {"xboxlive_user_is_guest", 1},
    {"xboxlive_user_is_signed_in", 1}, {"xboxlive_user_is_signing_in", 1}, {"xboxlive_user_is_remote", 1},
    {"xboxlive_gamedisplayname_for_user", 1}, {"xboxlive_appdisplayname_for_user", 1},
    {"xboxlive_gamertag_for_user", -1}, {"xboxlive_user_id_for_user", 1}, {"xboxlive_agegroup_for_user", 1},
    {"xboxlive_gamerscore_for_user", 1}, {"xboxlive_reputation_for_user", 1}, {"xboxlive_user_for_pad", 1},
    {"xboxlive_pad_count_for_user", 1}, {"xboxlive_pad_for_user", 1}, {"xboxlive_sponsor_for_user", 1},
    {"xboxlive_show_account_picker", 1}, {"xboxlive_sprite_add_from_gamerpicture", 1},
    {"xboxlive_show_profile_card_for_user", 1}, {"xboxlive_verify_string_async", 1},
    {"xboxlive_get_store_id", 0}, {"xboxlive_get_token_and_signature", -1},
    {"xboxlive_generate_player_session_id", 1}, {"xboxlive_read_player_leaderboard", 0},
    {"xboxlive_set_savedata_user", 1}, {"xboxlive_get_savedata_user", 0}, {"xboxlive_get_file_error", 0},
    {"xboxlive_fire_event", -1}, {"xboxlive_get_stats_for_user", -1}, {"xboxlive_stats_setup", 1},
    {"xboxlive_stats_set_stat_real", 1}, {"xboxlive_stats_set_stat_int", 1},
    {"xboxlive_stats_set_stat_string", 1}, {"xboxlive_stats_delete_stat", 1}, {"xboxlive_stats_get_stat", 1},
    {"xboxlive_stats_get_stat_names", 1}, {"xboxlive_stats_add_user", 1}, {"xboxlive_stats_remove_user", 1},
    {"xboxlive_stats_flush_user", 1}, {"xboxlive_stats_get_leaderboard", 1},
    {"xboxlive_stats_get_social_leaderboard", 1}, {"xboxlive_achievements_set_progress", 1},
    {"xboxlive_set_rich_presence", 1}, {"xboxlive_matchmaking_create", -1},
    {"xboxlive_matchmaking_find", -1}, {"xboxlive_matchmaking_start", 0}, {"xboxlive_matchmaking_stop", 0},
    {"xboxlive_matchmaking_session_get_users", 1}, {"xboxlive_matchmaking_session_leave", 1},
    {"xboxlive_matchmaking_send_invites", 1}, {"xboxlive_matchmaking_set_joinable_session", 1},
    {"xboxlive_matchmaking_join_invite", 1}, {"xboxlive_matchmaking_join_session", 0},
    {"xboxlive_matchmaking_set_find_timeout", 1}, {"xboxlive_chat_add_user_to_channel", 1},
    {"xboxlive_chat_remove_user_from_channel", 1}, {"xboxlive_chat_set_muted", 1},
    {"xboxlive_chat_get_muted", 1}, {"xboxlive_chat_add_user", 1}, {"xboxlive_chat_remove_user", 1},
    {"xboxlive_chat_set_communication_relationship", 1}, {"xboxlive_set_service_configuration_id", 1},
    {"uwp_was_terminated", 0}, {"uwp_is_suspending", 0}, {"uwp_is_constrained", 0}, {"uwp_suspend", 0},
    {"uwp_show_help", 0}, {"uwp_check_privilege", 1}, {"ms_iap_DownloadAndInstallPackages", 2},
    {"ms_iap_EnumeratePackages", 2}, {"ms_iap_MountPackage", 2}, {"ms_iap_QueryAssociatedProducts", 2},
    {"ms_iap_QueryConsumableBalanceRemaining", 2}, {"ms_iap_QueryProductForCurrentGame", 2},
    {"ms_iap_QueryProductForPackage", 2}, {"ms_iap_QueryProducts", 2},
    {"ms_iap_ReportConsumableFulfillment", 2}, {"ms_iap_ShowAssociatedProductsUI", 2},
    {"ms_iap_ShowProductPageUI", 2}, {"ms_iap_ShowPurchaseUI", 2}, {"ms_iap_ShowRateAndReviewUI", 2},
    {"ms_iap_ShowRedeemTokenUI", 2}, {"ms_iap_UnmountPackage", 2}, {"switch_get_operation_mode", 0},
    {"switch_get_performance_mode", 0}, {"switch_set_performance_config", 1},
    {"switch_set_cpu_boost_mode", 1}, {"switch_get_performance_config", 1},
    {"switch_language_get_desired_language", 0}, {"switch_set_local_network_mode", 1},
    {"switch_controller_vibration_permitted", 1}, {"switch_controller_show_strap_guide", 1},
    {"switch_controller_support_show", 0}, {"switch_controller_support_set_defaults", 0},
    {"switch_controller_support_set_all", 1}, {"switch_controller_support_set_identification_color", 1},
    {"switch_controller_support_set_identification_colour", 1},
    {"switch_controller_support_set_show_explain_text", 1},
    {"switch_controller_support_set_show_identification_colors", 1},
    {"switch_controller_support_set_show_identification_colours", 1},
    {"switch_controller_support_set_left_justify", 1},
    {"switch_controller_support_set_permit_joycon_dual", 1},
    {"switch_controller_support_set_singleplayer_only", 1},
    {"switch_controller_support_set_maintain_connections", 1},
    {"switch_controller_support_set_player_min", 1}, {"switch_controller_support_set_player_max", 1},
    {"switch_controller_support_set_explain_text", 1}, {"switch_controller_support_get_player_count", 0},
    {"switch_controller_support_get_selected_id", 0}, {"switch_controller_joycon_set_holdtype", 1},
    {"switch_controller_joycon_get_holdtype", 1}, {"switch_controller_joycon_left_connected", 1},
    {"switch_controller_joycon_right_connected", 1}, {"switch_controller_set_supported_styles", 1},
    {"switch_controller_get_supported_styles", 0}, {"switch_controller_set_handheld_activation_mode", 1},
    {"switch_controller_get_handheld_activation_mode", 0}, {"switch_controller_vibrate_hd", 1},
    {"switch_controller_acceleration", -1}, {"switch_controller_angular_velocity", -1},
    {"switch_controller_direction", -1}, {"switch_controller_angle", -1},
    {"switch_controller_is_at_rest", -1}, {"switch_controller_get_sixaxis_handle_count", 0},
    {"switch_controller_set_gyro_zero_drift_mode", 1}, {"switch_controller_get_gyro_zero_drift_mode", 1},
    {"switch_controller_is_sensor_fusion_enabled", 0}, {"switch_controller_enable_sensor_fusion", 1},
    {"switch_controller_set_sensor_fusion_params", 0}, {"switch_controller_get_sensor_fusion_params", 1},
    {"switch_controller_reset_sensor_fusion_params", 0}, {"switch_screenshot_disable", 0},
    {"switch_screenshot_enable", 0}, {"switch_screenshot_set_orientation", 1},
    {"switch_recording_enable", 0}, {"switch_recording_disable", 0}, {"switch_save_data_mount", 1},
    {"switch_save_data_commit", 0}, {"switch_save_data_unmount", 1}, {"switch_theme_set", 1},
    {"switch_add_ssl_certificate", 1}, {"switch_accounts_get_accounts", 0},
    {"switch_accounts_get_nickname", 1}, {"switch_accounts_get_handle", 1},
    {"switch_accounts_open_preselected_user", 0}, {"switch_accounts_open_user", 0},
    {"switch_accounts_close_user", 1}, {"switch_accounts_login_user", 1},
    {"switch_accounts_is_user_open", 1}, {"switch_accounts_is_user_online", 1},
    {"switch_accounts_select_account", -1}, {"switch_accounts_get_online_token", 1},
    {"switch_accounts_network_service_available", 0}, {"switch_irsensor_get_mode", 0},
    {"switch_irsensor_set_mode", 1}, {"switch_accounts_get_netid", 1},
    {"switch_irsensor_common_config_set_all", 1}, {"switch_irsensor_common_config_set_exposure_time", 1},
    {"switch_irsensor_common_config_set_light_target", 1}, {"switch_irsensor_common_config_set_gain", 1},
    {"switch_irsensor_common_config_is_negative_image_used", 1},
    {"switch_irsensor_cluster_config_set_defaults", 0},
    {"switch_irsensor_cluster_config_set_window_of_interest", 1},
    {"switch_irsensor_cluster_config_set_object_pixel_count_min", 1},
    {"switch_irsensor_cluster_config_set_object_pixel_count_max", 1},
    {"switch_irsensor_cluster_config_set_object_intensity_min", 1},
    {"switch_irsensor_cluster_config_set_external_light_filtering", 1},
    {"switch_irsensor_cluster_create_state_buffer", 1}, {"switch_irsensor_moment_config_set_defaults", 0},
    {"switch_irsensor_moment_config_set_window_of_interest", 1},
    {"switch_irsensor_moment_config_set_preprocess", 1},
    {"switch_irsensor_moment_config_set_preprocess_intensity_threshold", 1},
    {"switch_irsensor_moment_create_state_buffer", 1}, {"switch_irsensor_image_config_set_defaults", 0},
    {"switch_irsensor_image_config_set_format", 1}, {"switch_irsensor_image_config_set_orig_format", 1},
    {"switch_irsensor_image_config_set_trimming_format", 1},
    {"switch_irsensor_image_config_set_trimming_start", 1},
    {"switch_irsensor_image_config_set_external_light_filtering", 1},
    {"switch_irsensor_image_create_state_buffers", 1}, {"switch_irsensor_hand_config_set_mode", 1},
    {"switch_irsensor_hand_create_state_buffers", 1}, {"switch_bnvib_load", 1}, {"switch_bnvib_unload", 1},
    {"switch_bnvib_get_value", 1}, {"switch_bnvib_is_looping", 1}, {"switch_bnvib_get_loop_end_position", 1},
    {"switch_bnvib_get_loop_interval", 1}, {"switch_bnvib_get_loop_start_position", 1},
    {"switch_bnvib_get_length", 1}, {"switch_bnvib_get_sampling_rate", 1}, {"switch_matchmaking_start", 0},
    {"switch_matchmaking_stop", 0}, {"switch_matchmaking_session_create", 1},
    {"switch_matchmaking_session_leave", 1}, {"switch_matchmaking_session_find", 1},
    {"switch_matchmaking_session_join", 1}, {"switch_matchmaking_session_autojoin", 1},
    {"switch_gameserver_login_user", 1}, {"switch_gameserver_logout_user", 1},
    {"switch_controller_get_default joycon_assignment", 0},
    {"switch_controller_set_default_joycon_assignment", 1}, {"switch_controller_start_lr_assignment", 0},
    {"switch_controller_stop_lr_assignment", 0}, {"switch_leaderboard_get_scores", -1},
    {"switch_leaderboard_post_score", 1}, {"switch_leaderboard_post_common_data", -1},
    {"switch_error_show_os_code", 1}, {"switch_show_store", -1}, {"switch_show_store_product_details", -1},
    {"switch_show_store_aoc_list", -1}, {"switch_error_get_os_code_info", 1}, {"switch_error_begin", 0},
    {"switch_error_end", 0}, {"switch_error_set_application_code", 1},
    {"switch_error_set_dialog_message", 1}, {"switch_error_set_fullscreen_message", 1},
    {"switch_error_set_language_code", 1}, {"switch_query_store", 1}, {"switch_mount_aoc_content", 1},
    {"switch_free_communication_start", 0}, {"switch_free_communication_end", 0},
    {"switch_free_communication_available", 0}, {"switch_check_profanity", 1}, {"switch_mask_profanity", 1},
    {"gxc_start_movie_recording", 0}, {"gxc_stop_movie_recording", 0}, {"gxc_pause_movie_recording", 0},
    {"gxc_resume_movie_recording", 0}, {"video_open", 1}, {"video_close", 0}, {"video_draw", 0},
    {"video_set_volume", 1}
};

// Searches the ids upward and returns the first match, or -1. The id, unlike the handler, tells
// apart names that share one function and shows the order of registration.
int32_t IdOf(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return id;
    return -1;
}

// Reads in binary so that zero bytes and line ends survive. A file that can't be opened gives an
// empty string, so comparing with non-empty bytes also proves that the file exists.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A cache record as the file holds it.
std::vector<RValue> Texts(size_t n, const char* text) {
    std::vector<RValue> values;
    for (size_t i = 0; i < n; ++i) values.push_back(ArgText(text));
    return values;
}

// Builds the kind as four bytes, lowest first, then the name with a closing zero, then the value
// as four bytes, lowest first. Record(1, "first", 7) is 01 00 00 00, "first", 00, 07 00 00 00: 14
// bytes. The explicit zero is needed because appending a std::string adds none.
std::string Record(uint32_t kind, const std::string& name, uint32_t value) {
    std::string r;
    for (int i = 0; i < 4; ++i) r += char(kind >> (8 * i));
    r += name;
    r += '\0';
    for (int i = 0; i < 4; ++i) r += char(value >> (8 * i));
    return r;
}

// The save area is the fixture's data folder; the game's folder is the bundle area.
class PlatformBuiltinsTest : public FileAreasTest {
protected:
    // The base fixture must run first, since it provides saveRoot. The folder and the file areas
    // have to be ready before InitPlatformFunctions, because that call also loads the achievement
    // cache from the save area.
    void SetUp() override {
        FileAreasTest::SetUp();
        // The result is not looked at, so a folder that is already there is no error.
        mkdir(saveRoot.c_str(), 0777);
        FileAreas_Install();
        m_dir = saveRoot;
        // File names are joined to saveRoot without a separator, so the root has to end in one.
        m_cache = saveRoot + "playerachievementcache.dat";
        // The function table is global. Emptying it first keeps registrations from an earlier test
        // out of the ids and the once-only check.
        CodeFunction_FreeTable();
        InitPlatformFunctions();
    }
    // Table, cache entries, tick hook and file area are all global, so each is reset before the
    // base fixture's teardown, and the next test starts without them.
    void TearDown() override {
        CodeFunction_FreeTable();
        AchievementCache_Reset();
        PlatformFunctions_SetTickHook(nullptr);
        FileArea_Install(nullptr);
        FileAreasTest::TearDown();
    }
    std::string m_dir;
    // The cache file's path. Tests write it before a load, remove it to prove that a save makes it
    // again, and compare its bytes afterwards.
    std::string m_cache;
};

TEST_F(PlatformBuiltinsTest, EveryOtherPlatformNameIsOnTheStubWithItsCount) {
    // Guards the table itself: a row lost in an edit would otherwise go unnoticed, since the loops
    // below check just the rows that are left.
    ASSERT_EQ(kStubNames.size(), 379u);
    ExpectRegisteredOnce(kStubNames);
    // The one name with a space keeps it; its underscore spelling is not a builtin.
    EXPECT_GE(IdOf("switch_controller_get_default joycon_assignment"), 0);
    EXPECT_EQ(IdOf("switch_controller_get_default_joycon_assignment"), -1);
    const BuiltinHandler stub = FindBuiltinHandler("ps4_share_screenshot_enable");
    // Compares function pointers, so a name with a handler of its own fails here even if that
    // handler also answered -1.
    for (const auto& [name, count] : kStubNames) EXPECT_EQ(FindBuiltinHandler(name), stub) << name;
}

TEST_F(PlatformBuiltinsTest, TheStubAnswersMinusOneForAnyArgumentsAndPrintsNothing) {
    // Both consoles and the standard output are captured for the whole loop, so one stray line
    // from a single call fails the checks at the end.
    LineConsole debug(&g_DebugConsole), release(&g_ReleaseConsole);
    StdCapture out;
    // Fresh argument lists per call: a call releases its arguments.
    auto lists = [] {
        // The lists go from no arguments to twelve and mix numbers with text. They ignore the
        // registered counts on purpose: video_open is registered with one argument and is still
        // called with none, three and twelve, so the stub itself must not look at them.
        std::vector<std::vector<RValue>> all = {{}, {ArgReal(3)}, {ArgText("x"), ArgReal(1), ArgText("y")}};
        all.push_back(std::vector<RValue>(12, ArgReal(-7)));
        return all;
    };
    for (const char* name : {"xboxone_get_user_count", "psn_tick", "switch_controller_get_default joycon_assignment",
                             "xboxlive_fire_event", "video_open"}) {
        for (std::vector<RValue>& list : lists()) {
            // The size is taken before the list is moved into the call, because the failure
            // message needs it afterwards.
            const size_t given = list.size();
            BuiltinOutcome o = CallBuiltin(name, std::move(list));
            EXPECT_EQ(o.error, "") << name;
            // The outcome must be the number -1 and no error, whatever was passed.
            EXPECT_EQ(o.Real(), -1.0) << name << " with " << given;
        }
    }
    EXPECT_EQ(out.Stop(), "");
    EXPECT_EQ(debug.text + release.text, "");
}

// Each Ondrel_ name shares its plain name's handler.
TEST_F(PlatformBuiltinsTest, OndrelNamesShareThePlainNamesHandlers) {
    const std::pair<const char*, const char*> pairs[] = {
        {"virtual_key_add", "Ondrel_AddVirtualKey"}, {"achievement_login", "Ondrel_LoginAchievements"},
        {"achievement_logout", "Ondrel_LogoutAchievements"}, {"achievement_post", "Ondrel_PostAchievement"},
        {"achievement_post_score", "Ondrel_PostScore"}, {"achievement_available", "Ondrel_AchievementsAvailable"},
        {"url_open", "Ondrel_OpenURL"}, {"url_open_ext", "Ondrel_OpenURL_ext"}, {"get_timer", "Ondrel_GetTimer"},
        {"os_get_config", "Ondrel_GetConfig"}, {"achievement_login_status", "Ondrel_OF_IsOnline"},
        {"achievement_map_achievement", "Ondrel_OF_AddAchievement"},
        {"achievement_map_leaderboard", "Ondrel_OF_AddLeaderboard"}, {"openfeint_start", "Ondrel_OF_StartDashboard"},
        {"openfeint_send_challenge", "Ondrel_OF_SendChallenge"}, {"openfeint_send_invite", "Ondrel_OF_SendInvite"},
        {"openfeint_send_social", "Ondrel_OF_SendSocial"}, {"openfeint_set_url", "Ondrel_OF_SetURL"},
        {"openfeint_accept_challenge", "Ondrel_OF_AcceptChallenge"},
        {"openfeint_send_result", "Ondrel_OF_SendChallengeResult"}, {"device_mouse_x", "Ondrel_MouseX"},
        {"device_get_tilt_z", "Ondrel_GetTiltZ"}, {"device_is_keypad_open", "Ondrel_IsKeypadOpen"}};
    for (const auto& [plain, alias] : pairs) {
        // This check comes before the comparison because two unknown names would both give null
        // and look like a shared handler.
        EXPECT_NE(FindBuiltinHandler(plain), nullptr) << plain;
        EXPECT_EQ(FindBuiltinHandler(alias), FindBuiltinHandler(plain)) << alias;
    }
}

// The first name of each group, in the order the groups register; the runtime's builtins last.
TEST_F(PlatformBuiltinsTest, TheGroupsRegisterInTheirOrderAndTheRuntimeBuiltinsLast) {
    // Only the first name of a group is listed, so the test fixes the order between groups and
    // leaves the order inside a group free. A new group needs its first name here at the right
    // place.
    const char* firsts[] = {"virtual_key_add",       "achievement_login",  "cloud_file_save",
                            "url_open",              "clickable_add",      "shop_leave_rating",
                            "os_get_info",           "display_get_dpi_x",  "achievement_login_status",
                            "device_mouse_check_button", "os_is_paused",   "base64_encode",
                            "os_is_network_connected", "analytics_event",  "winphone_tile_title",
                            "application_surface_draw_enable", "ps4_share_screenshot_enable",
                            "gxc_start_movie_recording", "gxc_record_input_playback", "video_open",
                            "video_set_volume",      "$PRINT"};
    // Starting at -1 lets the first name have id 0. A name that isn't registered gives -1 from
    // IdOf, which is never greater than the previous id, so a missing name fails as well as a
    // misplaced one.
    int32_t previous = -1;
    for (const char* name : firsts) {
        const int32_t id = IdOf(name);
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
    // Rising ids alone would allow other builtins in between; this demands that the runtime's
    // first builtin follows the platform family directly.
    EXPECT_EQ(IdOf("video_set_volume") + 1, IdOf("$PRINT"));
}

TEST_F(PlatformBuiltinsTest, AchievementPostsCheckTheirArgumentsAndSendNothing) {
    // With no achievement service the answer is 0, and well-formed posts answer 0 too. The result
    // therefore can't tell a refused call from an accepted one; the cases below look at the error
    // text for that.
    EXPECT_EQ(CallForReal("achievement_available", {}), 0.0);
    EXPECT_EQ(CallForReal("achievement_post", {ArgText("a"), ArgReal(1.0)}), 0.0);
    EXPECT_EQ(CallForReal("achievement_post_score", {ArgText("board"), ArgReal(12)}), 0.0);
    EXPECT_EQ(CallForReal("achievement_increment", {ArgText("a"), ArgReal(0.5)}), 0.0);
    // A boolean built by hand. Its val is 1.0 like a real's, so the refusal below depends on the
    // kind alone: a boolean is not taken as a number here.
    RValue flag{};
    flag.val = 1.0;
    flag.kind = VALUE_BOOL;
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"achievement_post", {ArgReal(3), ArgReal(1.0)}, "Illegal argument type"},
        {"achievement_post", {ArgText("a"), flag}, "Illegal argument type"},
        {"achievement_post_score", {ArgText("a"), ArgText("1")}, "Illegal argument type"},
        {"achievement_post", {ArgText("a")}, "Illegal argument count"},
        {"achievement_increment", {ArgText("a"), ArgReal(1), ArgReal(2)}, "Illegal argument count"},
    };
    // The table covers a wrong first argument, a wrong second one, one argument too few and one
    // too many. The result must be 0 in each case even though an error was raised.
    for (const auto& c : cases) {
        BuiltinOutcome o = CallBuiltin(c.name, c.args);
        EXPECT_EQ(o.error, c.error) << c.name << " with " << c.args.size();
        EXPECT_EQ(o.Real(), 0.0) << c.name;
    }
    // The console is captured only from here on, for the one builtin of this test whose output is
    // checked. It writes a line and still answers 0.
    LineConsole release(&g_ReleaseConsole);
    EXPECT_EQ(CallForReal("achievement_event", {ArgText("unlocked")}), 0.0);
    EXPECT_EQ(release.text, "Calling F_Ondrel_AchievementEvent\n");
    // This one answers with an empty string instead of a number, so its result is taken as text.
    BuiltinOutcome accept = CallBuiltin("openfeint_accept_challenge", {});
    EXPECT_EQ(TakeText(accept), "");
}

TEST_F(PlatformBuiltinsTest, CloudSavesAnswerTheNextRequestIdWithoutTakingIt) {
    // The list head and the counter are noted before the calls. Together they show afterwards that
    // no request was queued and no id was used up.
    HTTP_REQ_CONTEXT* const head = g_pHttpHead;
    const int32_t next = g_HttpRequestCount.load();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the builtin opens the file.
    std::ofstream(m_dir + "save.txt") << "slot one";
    // All three calls expect the same number. If one of them took its id, the next would answer
    // next + 1 and fail.
    EXPECT_EQ(CallForReal("cloud_string_save", {ArgText("a"), ArgText("b")}), double(next));
    EXPECT_EQ(CallForReal("cloud_file_save", {ArgText("save.txt"), ArgText("slot")}), double(next));
    EXPECT_EQ(CallForReal("cloud_synchronise", {}), double(next));
    EXPECT_EQ(g_HttpRequestCount.load(), next);
    EXPECT_EQ(g_pHttpHead, head);  // no event follows

    LineConsole debug(&g_DebugConsole);
    // A file that can't be opened gives 0 and a line on the debug console, but no raised error,
    // unlike the wrong count and the wrong types below.
    EXPECT_EQ(CallForReal("cloud_file_save", {ArgText("missing.sav"), ArgText("d")}), 0.0);
    EXPECT_EQ(debug.text, "ERROR!!! :: Failed to open file: missing.sav\n");
    BuiltinOutcome one = CallBuiltin("cloud_string_save", {ArgText("a")});
    EXPECT_EQ(one.error, "Illegal argument count");
    BuiltinOutcome numbers = CallBuiltin("cloud_string_save", {ArgReal(1), ArgReal(2)});
    EXPECT_EQ(numbers.error, "Illegal argument type");
}

// Only two arguments that are both not strings are refused: one string of the two is enough, in
// either place (the other one is taken as its text).
TEST_F(PlatformBuiltinsTest, CloudSavesRefuseOnlyTwoArgumentsThatAreNoStrings) {
    // The file is named "5" because the cases pass the first argument as the text "5" or the
    // number 5. Both must lead to this file; without it the cloud_file_save cases would answer 0
    // for a missing file and hide the argument check.
    std::ofstream(m_dir + "5") << "slot five";
    // Must be read before the table is built, since the accepted rows use it as their expected
    // result.
    const double next = double(g_HttpRequestCount.load());
    const struct {
        const char* name;
        bool firstText, secondText;
        double result;
        const char* error;
    } cases[] = {
        {"cloud_string_save", true, true, next, ""},
        {"cloud_string_save", true, false, next, ""},
        {"cloud_string_save", false, true, next, ""},
        {"cloud_string_save", false, false, 0, "Illegal argument type"},
        {"cloud_file_save", true, false, next, ""},
        {"cloud_file_save", false, true, next, ""},
        {"cloud_file_save", false, false, 0, "Illegal argument type"},
    };
    // For cloud_string_save all four combinations of text and number are tried. For
    // cloud_file_save the two mixed ones and the refused one are enough, because the earlier test
    // passes two texts.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.firstText ? " text" : " number")
                                        << (c.secondText ? " text" : " number"));
        // The list is built anew for each case, with the flags choosing text or number for each
        // place.
        BuiltinOutcome o = CallBuiltin(
            c.name, {c.firstText ? ArgText("5") : ArgReal(5), c.secondText ? ArgText("slot") : ArgReal(6)});
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.Real(), c.result);
    }
    // Neither the accepted nor the refused calls moved the counter, so the single value of next
    // was right for every row.
    EXPECT_EQ(g_HttpRequestCount.load(), int32_t(next));
}

// What a platform's cloud service would report: the cloud event with the block split at the
// offset, the parts a status allows, the others 0.
TEST_F(PlatformBuiltinsTest, ACloudResultBecomesTheCloudEventsMap) {
    // The block "descsaved" has 9 bytes and is split at offset 4 into "desc" and "saved". Status 0
    // fills the description and the result, status 1 the description alone, and -2 puts the second
    // part under errorString and leaves the description 0.
    const struct {
        int32_t status;
        const char* description;
        const char* result;
        const char* error;
    } cases[] = {{0, "desc", "saved", "0"}, {1, "desc", "0", "0"}, {-2, "0", "0", "saved"}};
    for (const auto& c : cases) {
        LineConsole release(&g_ReleaseConsole);
        Cloud_ResultCallback(7, c.status, "descsaved", 9, 4);
        EXPECT_EQ(release.text, "CloudFuncAsync. nDownloadBufferSize: 9. nDownloadOffset: 4. Buffer: descsaved.\n");
        // The list is singly linked from its head and may already hold other requests, so it is
        // walked to the end to find the one just posted.
        std::vector<HTTP_REQ_CONTEXT*> records;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) records.push_back(r);
        // back() on an empty vector is undefined, so the test stops here if nothing was posted.
        ASSERT_FALSE(records.empty());
        HTTP_REQ_CONTEXT* posted = records.back();  // the event goes to the tail
        const auto* e = static_cast<const AsyncEventRecord*>(posted->m_pUserData);
        EXPECT_EQ(e->subtype, 67);
        // The record carries a handle, not the map itself; it must still resolve at this point,
        // before the cleanup below.
        CDS_Map* map = DsMap_Get(e->map);
        ASSERT_NE(map, nullptr);
        auto text = [&](const char* key) {
            RValue k{};
            RValue_SetString(&k, key);
            CDS_Map::Entry* entry = map->Find(&k);
            RValue_Free(&k);
            if (!entry) return std::string("<none>");
            ValueText t;
            ValueToString(t, &entry->value);
            return std::string(t.CStr());
        };
        EXPECT_EQ(text("id"), "7");
        EXPECT_EQ(text("status"), std::to_string(c.status));
        EXPECT_EQ(text("description"), c.description) << c.status;
        EXPECT_EQ(text("resultString"), c.result) << c.status;
        EXPECT_EQ(text("errorString"), c.error) << c.status;
        // The cleanup takes the record as its argument, so it has to run before the record leaves
        // the list. Both come after the checks, because the map is read through this record.
        if (posted->m_pCleanup) posted->m_pCleanup(posted);
        AsyncRequest_Remove(posted);
    }
}

TEST_F(PlatformBuiltinsTest, AnalyticsPairsMustBeStringAndNumber) {
    // A name and three arguments: one pair, the last argument ignored.
    BuiltinOutcome good = CallBuiltin("analytics_event_ext", {ArgText("e"), ArgText("k"), ArgReal(1), ArgText("x")});
    EXPECT_EQ(good.error, "");
    // The builtin gives no value back: success shows as undefined with an empty error.
    EXPECT_EQ(RValue_Kind(&good.result), uint32_t(VALUE_UNDEFINED));
    // The pair has a string in both places, so its second half is refused.
    BuiltinOutcome bad = CallBuiltin("analytics_event_ext", {ArgText("e"), ArgText("k"), ArgText("v")});
    EXPECT_EQ(bad.error, "malformed analytics parameter must be string, number pair");
    // The pairs here are (1, "k") and ("a", 2). The second is well formed, but one bad pair is
    // enough to refuse the whole call.
    BuiltinOutcome swapped = CallBuiltin("analytics_event_ext", {ArgText("e"), ArgReal(1), ArgText("k"), ArgText("a"), ArgReal(2)});
    EXPECT_EQ(swapped.error, "malformed analytics parameter must be string, number pair");
}

TEST_F(PlatformBuiltinsTest, PhoneTilesWriteTheirTexts) {
    // The line these builtins write when their arguments are right; a case expecting it has passed
    // the argument check.
    const std::string unsupported = "Windows Phone functionality not supported on this platform\n";
    const struct {
        const char* name;
        std::vector<RValue> args;
        std::string text;
        const char* error;
    } cases[] = {
        {"winphone_tile_title", {ArgReal(5)}, "incorrect arguments to winphone_tile_title( title )\n", ""},
        {"winphone_tile_title", {ArgText("t")}, unsupported, ""},
        {"winphone_tile_back_content_wide", {ArgText("a"), ArgText("b")},
         "incorrect arguments to winphone_tile_back_content_wide( content )\n", ""},
        {"winphone_tile_front_image", {ArgReal(1)}, "incorrect arguments to winphone_tile_front_image( filename )\n", ""},
        {"winphone_tile_cycle_images", Texts(9, "f"), unsupported, ""},
        {"winphone_tile_cycle_images", Texts(10, "f"),
         "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n",
         "Illegal argument count"},
        {"winphone_tile_count", {ArgReal(1)}, unsupported, ""},
    };
    // Console text and raised error are checked separately because they don't go together: a wrong
    // title prints its usage line and raises nothing, while ten images do both. Nine images are
    // the most that are accepted, so the two cycle rows sit on either side of the limit.
    for (const auto& c : cases) {
        // Made anew for each case, so the text compared is from this call alone.
        LineConsole debug(&g_DebugConsole);
        BuiltinOutcome o = CallBuiltin(c.name, c.args);
        EXPECT_EQ(debug.text, c.text) << c.name;
        EXPECT_EQ(o.error, c.error) << c.name;
    }
}

// ---- the achievement cache file ----

TEST_F(PlatformBuiltinsTest, TheCacheIsReadAtStartAndWrittenBackByteForByte) {
    // The two records differ in kind, name length and value. The second has a space in its name
    // and zero bytes inside its value, so it comes back unchanged only if the name ends at its
    // zero byte and the value is read as exactly four bytes.
    const std::string bytes = Record(1, "first", 7) + Record(2, "score board", 0x3F800000u);
    std::ofstream(m_cache, std::ios::binary) << bytes;
    // Sets the file's time far into the past. A later write would move it to the present, so the
    // time shows whether the file was touched even if its bytes stayed the same.
    const struct utimbuf old = {1000, 1000};
    ASSERT_EQ(utime(m_cache.c_str(), &old), 0);
    // SetUp has already initialised the platform functions, before this file existed. The table is
    // emptied and the initialisation repeated so that the start-up load sees the file.
    CodeFunction_FreeTable();
    InitPlatformFunctions();
    EXPECT_EQ(AchievementCache_Count(), 2);
    PlatformFunctions_Tick();  // no service: the sender leaves the cache alone
    struct stat after {};
    ASSERT_EQ(stat(m_cache.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, 1000);  // loading wrote nothing
    // The file is removed so that the bytes compared below can come only from the shutdown's save,
    // not from what the test wrote itself.
    std::remove(m_cache.c_str());
    PlatformFunctions_Shutdown();
    EXPECT_EQ(FileBytes(m_cache), bytes);
}

TEST_F(PlatformBuiltinsTest, ARecordCutShortIsDroppedAndAnEmptyListWritesNoFile) {
    // The second record is 4 + 4 + 1 + 4 = 13 bytes long. A cut at 3 ends inside the kind, at 6
    // inside the name, and at 12 one byte before the end of the value, so each field is cut once.
    for (size_t cut : {size_t(3), size_t(6), size_t(12)}) {
        SCOPED_TRACE(cut);
        const std::string whole = Record(1, "kept", 1);
        const std::string partial = Record(2, "lost", 2).substr(0, cut);
        std::ofstream(m_cache, std::ios::binary) << whole + partial;
        // Clears the entry loaded in the previous round, so the count below belongs to this file
        // alone.
        AchievementCache_Reset();
        AchievementCache_Load();
        EXPECT_EQ(AchievementCache_Count(), 1);
        AchievementCache_Save();
        // The save replaces the file's contents: the leftover bytes of the partial record are gone
        // and the whole record is unchanged.
        EXPECT_EQ(FileBytes(m_cache), whole);
    }
    // The loop leaves a file behind. It has to go, or the last check would find that one and not
    // one written by the shutdown.
    std::remove(m_cache.c_str());
    AchievementCache_Reset();
    // Loading with no file in place must leave the list empty and raise nothing.
    AchievementCache_Load();
    PlatformFunctions_Shutdown();
    EXPECT_FALSE(access(m_cache.c_str(), F_OK) == 0);
}

TEST_F(PlatformBuiltinsTest, TheCacheHoldsAtMost2049Entries) {
    std::string bytes, kept;
    // Writes one record more than fits. The numbers 0 to 2048 make the 2049 that are kept, and
    // number 2049 is the one left out.
    for (int i = 0; i < 2050; ++i) {
        const std::string r = Record(1, "a" + std::to_string(i), uint32_t(i));
        bytes += r;
        if (i < 2049) kept += r;
    }
    std::ofstream(m_cache, std::ios::binary) << bytes;
    AchievementCache_Reset();
    AchievementCache_Load();
    EXPECT_EQ(AchievementCache_Count(), 2049);
    // A full list refuses a new entry and returns false; it doesn't push an older one out, which
    // the byte comparison below confirms.
    EXPECT_FALSE(AchievementCache_Add(3, "more", 0));
    PlatformFunctions_Shutdown();
    // Each record has its own name and value, so this also shows that the first 2049 are kept, in
    // their order in the file.
    EXPECT_EQ(FileBytes(m_cache), kept);
}

// ---- script callbacks ----

std::vector<std::string> s_calls;
// Records one call as one line, with the arguments turned to text and joined by commas: "a" and
// 3.0 give "a,3". The number of lines is thus the number of calls, and the order of the arguments
// can be read from the line.
BUILTIN(F_RecordCall) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        ValueText text;
        ValueToString(text, &args[i]);
        line += std::string(i ? "," : "") + text.CStr();
    }
    s_calls.push_back(line);
}
// Raises from inside the script's call, so the error has to travel out through the callback before
// the last test can see it.
BUILTIN(F_Fail) { RaiseRuntimeError("callback failed"); }

class ScriptCallbackTest : public BothLoopsTest {};

TEST_F(ScriptCallbackTest, ACallbackQueuedFromAnotherThreadRunsInTheNextStageWithItsArguments) {
    ScriptCallbacks_RunQueued();  // nothing queued yet: returns at once
    // Registered before the script is loaded, because the script's code calls it by this name.
    RegisterBuiltin("record_call", F_RecordCall, -1, 0);
    // The script pushes its last argument first, so argument0 is on top when record_call runs and
    // becomes the first argument there. That is why "a" comes before 3 in the recorded line. The
    // popz drops the call's result.
    ASSERT_TRUE(LoadMain("push.v argument.argument1\npush.v argument.argument0\ncall.i record_call 2\npopz.v\n", 2));
    // The list is shared by the tests of this file, so each test that counts calls clears it
    // first.
    s_calls.clear();
    std::thread producer([] {
        // Zeroed, so both values are in a defined state before the setters write to them.
        RValue values[2] = {};
        RValue_SetString(&values[0], "a");
        RValue_SetReal(&values[1], 3.0);
        // The script is named by 100000 here and by 0 in the tests below; both must reach the
        // loaded script.
        PlatformFunctions_QueueCallback(100000, 2, values);
        // The string is released right after queueing, long before the callback runs, so the queue
        // has to keep the text alive on its own. The second value is a plain number and holds
        // nothing to free.
        RValue_Free(&values[0]);
    });
    // Joined before the checks: the callback is then surely queued, and s_calls is read with no
    // other thread running.
    producer.join();
    // Still empty, so queueing alone doesn't run the script, neither on the asking thread nor
    // here.
    EXPECT_TRUE(s_calls.empty());
    ScriptCallbacks_RunQueued();
    // Stops the test if the call is missing, because the next line reads the first element.
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0], "a,3");
    ScriptCallbacks_RunQueued();  // each callback runs once
    EXPECT_EQ(s_calls.size(), 1u);
}

// A game's shutdown frees every container, the callbacks' queue too: what was queued goes with it,
// and the next callback gets a queue of its own again.
TEST_F(ScriptCallbackTest, AQueueFreedWithTheGameIsMadeAgain) {
    RegisterBuiltin("record_call", F_RecordCall, -1, 0);
    ASSERT_TRUE(LoadMain("push.v argument.argument0\ncall.i record_call 1\npopz.v\n", 1));
    s_calls.clear();
    RValue one{};
    RValue_SetReal(&one, 1.0);
    PlatformFunctions_QueueCallback(0, 1, &one);
    // The callback with 1 is still waiting at this point and goes with its queue.
    Ds_FreeAll();
    // Running with the old queue gone must neither fail nor call the script.
    ScriptCallbacks_RunQueued();
    EXPECT_TRUE(s_calls.empty());
    RValue two{};
    RValue_SetReal(&two, 2.0);
    PlatformFunctions_QueueCallback(0, 1, &two);
    ScriptCallbacks_RunQueued();
    // Exactly one line, "2": the new queue works, and the lost callback with 1 didn't come back
    // with it.
    EXPECT_EQ(s_calls, std::vector<std::string>{"2"});
}

TEST_F(ScriptCallbackTest, AnUncaughtErrorOfACallbackIsRaisedAgain) {
    RegisterBuiltin("fail_now", F_Fail, 0, 0);
    ASSERT_TRUE(LoadMain("call.i fail_now 0\npopz.v\n", 0));
    // With a count of 0 there are no values to read, so a null pointer is a valid argument list.
    PlatformFunctions_QueueCallback(0, 0, nullptr);
    // Queueing raises nothing; the error comes out of the call that runs the queue, with its
    // message unchanged, so the caller of that stage is the one that has to handle it.
    EXPECT_EQ(RaisedMessage([] { ScriptCallbacks_RunQueued(); }), "callback failed");
}

}  // namespace
