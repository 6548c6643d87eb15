// The Steam builtins without Steam (the game's app id 0): every name is registered once with its
// argument count, in the "Shaders.." group's Steam family, and answers its not-initialised value:
// -1, the 64-bit -1 for handles, "" for texts, undefined, or 0, builtin by builtin. Nothing is
// logged and no file is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Function_Steam.h"
#include "builtins/RegistrationCheck.h"
#include "services/Steam.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/Code_Function.h"

namespace {

// Walks one table of builtins while Steam stays down. The single test registers them, checks the
// table against the registry in size, names and argument counts, then calls each row's builtin
// with that many filler numbers and lets the row's answer kind choose the check. The app id hook
// has to be set and the function table emptied before InitSteamFunctions, since that call both
// registers the builtins and tries to start Steam. The host hooks and the function table are
// global state, so the test ends by clearing both.
enum class A { MinusOne, Int64MinusOne, Empty, Undefined, Zero };

// One builtin's expectation. The count serves twice: as the argument count the registry must hold
// and as the number of arguments the call passes.
struct Row {
    const char* name;
    int32_t count;
    A answer;
};

TEST(SteamBuiltinsTest, WithoutSteamEachBuiltinAnswersItsNotInitialisedValue) {
    // The answer can't be told from a builtin's family, so a new row needs its own look at the
    // builtin. For example steam_activate_overlay gives -1 while the browser, user and store
    // overlays give 0, and steam_ugc_start_item_update gives undefined where the item setters give
    // -1.
    const Row rows[] = {
        {"steam_ugc_create_item", 2, A::MinusOne},
        {"steam_ugc_start_item_update", 2, A::Undefined},
        {"steam_ugc_set_item_title", 2, A::MinusOne},
        {"steam_ugc_set_item_description", 2, A::MinusOne},
        {"steam_ugc_set_item_visibility", 2, A::MinusOne},
        {"steam_ugc_set_item_tags", 2, A::MinusOne},
        {"steam_ugc_set_item_content", 2, A::MinusOne},
        {"steam_ugc_set_item_preview", 2, A::MinusOne},
        {"steam_ugc_submit_item_update", 2, A::MinusOne},
        {"steam_ugc_get_item_update_progress", 1, A::MinusOne},
        {"steam_ugc_subscribe_item", 1, A::MinusOne},
        {"steam_ugc_unsubscribe_item", 1, A::MinusOne},
        {"steam_ugc_num_subscribed_items", 0, A::MinusOne},
        {"steam_ugc_get_subscribed_items", 1, A::MinusOne},
        {"steam_ugc_get_item_install_info", 2, A::MinusOne},
        {"steam_ugc_get_item_update_info", 2, A::MinusOne},
        {"steam_ugc_download", 2, A::MinusOne},
        {"steam_ugc_create_query_user", 4, A::Int64MinusOne},
        {"steam_ugc_create_query_user_ex", 7, A::Int64MinusOne},
        {"steam_ugc_create_query_all", 3, A::Int64MinusOne},
        {"steam_ugc_create_query_all_ex", 5, A::Int64MinusOne},
        {"steam_ugc_query_set_cloud_filename_filter", 2, A::MinusOne},
        {"steam_ugc_query_set_match_any_tag", 2, A::MinusOne},
        {"steam_ugc_query_set_search_text", 2, A::MinusOne},
        {"steam_ugc_query_set_ranked_by_trend_days", 2, A::MinusOne},
        {"steam_ugc_query_add_required_tag", 2, A::MinusOne},
        {"steam_ugc_query_add_excluded_tag", 2, A::MinusOne},
        {"steam_ugc_query_set_return_long_description", 2, A::MinusOne},
        {"steam_ugc_query_set_return_total_only", 2, A::MinusOne},
        {"steam_ugc_query_set_allow_cached_response", 2, A::MinusOne},
        {"steam_ugc_send_query", 1, A::MinusOne},
        {"steam_ugc_request_item_details", 2, A::MinusOne},
        {"steam_create_leaderboard", 3, A::MinusOne},
        {"steam_upload_score", 2, A::MinusOne},
        {"steam_upload_score_ext", 3, A::MinusOne},
        {"steam_upload_score_buffer", 3, A::MinusOne},
        {"steam_upload_score_buffer_ext", 4, A::MinusOne},
        {"steam_download_scores", 3, A::MinusOne},
        {"steam_download_scores_around_user", 3, A::MinusOne},
        {"steam_download_friends_scores", 1, A::MinusOne},
        {"steam_set_achievement", 1, A::MinusOne},
        {"steam_get_achievement", 1, A::MinusOne},
        {"steam_clear_achievement", 1, A::MinusOne},
        {"steam_set_stat_int", 2, A::MinusOne},
        {"steam_set_stat_float", 2, A::MinusOne},
        {"steam_set_stat_avg_rate", 3, A::MinusOne},
        {"steam_get_stat_int", 1, A::MinusOne},
        {"steam_get_stat_float", 1, A::MinusOne},
        {"steam_get_stat_avg_rate", 1, A::MinusOne},
        {"steam_reset_all_stats", 0, A::Undefined},
        {"steam_reset_all_stats_achievements", 0, A::Undefined},
        {"steam_stats_ready", 0, A::MinusOne},
        {"steam_is_cloud_enabled_for_app", 0, A::MinusOne},
        {"steam_is_cloud_enabled_for_account", 0, A::MinusOne},
        {"steam_get_quota_total", 0, A::MinusOne},
        {"steam_get_quota_free", 0, A::MinusOne},
        {"steam_file_exists", 1, A::MinusOne},
        {"steam_file_persisted", 1, A::MinusOne},
        {"steam_file_size", 1, A::MinusOne},
        {"steam_file_delete", 1, A::MinusOne},
        {"steam_file_write", 3, A::MinusOne},
        {"steam_file_write_file", 2, A::MinusOne},
        {"steam_file_read", 1, A::Empty},
        {"steam_file_share", 1, A::MinusOne},
        {"steam_is_screenshot_requested", 0, A::MinusOne},
        {"steam_send_screenshot", 3, A::MinusOne},
        {"steam_initialised", 0, A::Zero},
        {"steam_activate_overlay", 1, A::MinusOne},
        {"steam_activate_overlay_browser", 1, A::Zero},
        {"steam_activate_overlay_user", 2, A::Zero},
        {"steam_activate_overlay_store", 1, A::Zero},
        {"steam_is_overlay_enabled", 0, A::MinusOne},
        {"steam_is_overlay_activated", 0, A::MinusOne},
        {"steam_get_persona_name", 0, A::Empty},
        {"steam_get_user_persona_name", 1, A::Zero},
        {"steam_is_user_logged_on", 0, A::MinusOne},
        {"steam_get_user_steam_id", 0, A::Int64MinusOne},
        {"steam_get_user_account_id", 0, A::MinusOne},
        {"steam_get_app_id", 0, A::MinusOne},
        {"steam_current_game_language", 1, A::Empty},
        {"steam_available_languages", 1, A::Empty},
    };
    // The console is set up ahead of the registration so that a line logged by InitSteamFunctions
    // itself would be seen.
    LineConsole console{&g_DebugConsole};
    // Entries left by an earlier test would upset the count below, which compares the size of the
    // whole table.
    CodeFunction_FreeTable();
    // InitSteamFunctions runs with this hook in place; with an id of 0 Steam is not started, as
    // the check after it confirms.
    g_SteamHost.appId = [] { return int32_t(0); };
    InitSteamFunctions();
    // Read before any builtin is called, so this covers the lines of the registration alone.
    EXPECT_TRUE(console.lines.empty()) << console.text;
    EXPECT_FALSE(Steam_IsInitialised());
    // Catches a builtin that is registered but has no row here. The check by name below could not
    // notice it, because it only looks for the names it is given.
    ASSERT_EQ(BuiltinFunctionCount(), int32_t(std::size(rows)));
    std::vector<std::pair<const char*, int32_t>> names;
    for (const Row& r : rows) names.emplace_back(r.name, r.count);
    ExpectRegisteredOnce(names);
    for (const Row& r : rows) {
        std::vector<RValue> args;
        // The number 1 fills every position, even where a text is due: steam_file_write gets 1, 1,
        // 1 and must still give -1 with no error.
        for (int i = 0; i < r.count; ++i) args.push_back(ArgReal(1));
        BuiltinOutcome out = CallBuiltin(r.name, std::move(args));
        EXPECT_EQ(out.error, "") << r.name;
        const uint32_t kind = RValue_Kind(&out.result);
        switch (r.answer) {
            case A::MinusOne:
                EXPECT_EQ(out.Real(), -1) << r.name;
                break;
            case A::Zero:
                EXPECT_EQ(out.Real(), 0) << r.name;
                break;
            // The kind is checked beside the value because a real -1 is a different answer from a
            // 64-bit -1, and v64 means something only for the 64-bit kind.
            case A::Int64MinusOne:
                EXPECT_EQ(kind, uint32_t(VALUE_INT64)) << r.name;
                EXPECT_EQ(out.result.v64, -1) << r.name;
                break;
            case A::Empty:
                EXPECT_EQ(TakeText(out), "") << r.name;
                break;
            case A::Undefined:
                EXPECT_EQ(kind, uint32_t(VALUE_UNDEFINED)) << r.name;
                break;
        }
        RValue_Free(&out.result);
    }
    // Back to the default hooks, or later tests in the same process would go on seeing an app id
    // of 0.
    g_SteamHost = SteamHost{};
    CodeFunction_FreeTable();
}

}  // namespace
