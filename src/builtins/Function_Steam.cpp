// The Steam builtins ("Shaders.." group, between the vertex formats and the push notifications).
// Their registration first makes the start attempt of the Steam client (services/Steam.h), so
// Steam starts while the builtins register, before the window exists. Every steam_* builtin
// answers its not-initialised value while Steam is not initialised: -1 for most, the 64-bit -1
// for handles, "" for texts, undefined for the handles of item updates and the stats resets, 0
// for steam_initialised and a few overlay and persona calls. The leaderboards and the user's
// statistics answer through services/steam_userstats.h, and answer as without Steam also when
// Steam refused the interfaces they call. The features still to come (the Workshop, cloud files,
// screenshots, the overlay and user information) answer as without Steam, also while the client
// runs.
#include "builtins/Function_Steam.h"

#include "builtins/BuiltinFamily.h"
#include "game/GameMain.h"
#include "platform/Timing.h"
#include "runtime/RValue.h"
#include "services/Steam.h"
#include "services/steam_userstats.h"
#include "world/GameHeader.h"

namespace {

enum class Answer { MinusOne, Int64MinusOne, Empty, Undefined, Zero };

void SetAnswer(RValue& result, Answer answer) {
    switch (answer) {
        case Answer::MinusOne:
            SetReal(result, -1.0);
            break;
        case Answer::Int64MinusOne:
            RValue_Free(&result);
            result.v64 = -1;
            result.flags = 0;
            result.kind = VALUE_INT64;
            break;
        case Answer::Empty:
            SetText(result, "");
            break;
        case Answer::Undefined:
            SetUndefined(result);
            break;
        case Answer::Zero:
            SetReal(result, 0.0);
            break;
    }
}

// A builtin whose feature is not built yet: its answer without Steam.
template <Answer kAnswer>
void SteamWithoutFeature(RValue& result, CInstance*, CInstance*, int, RValue*) {
    SetAnswer(result, kAnswer);
}

constexpr auto kMinusOne = SteamWithoutFeature<Answer::MinusOne>;
constexpr auto kHandle = SteamWithoutFeature<Answer::Int64MinusOne>;
constexpr auto kText = SteamWithoutFeature<Answer::Empty>;
constexpr auto kNothing = SteamWithoutFeature<Answer::Undefined>;
constexpr auto kZero = SteamWithoutFeature<Answer::Zero>;

BUILTIN(F_SteamInitialised) { SetFlag(result, Steam_IsInitialised()); }

// ---- leaderboards and user statistics ----
// Without Steam, or when Steam refused the interfaces they call, these answer -1.

bool LeaderboardsReady() { return Steam_IsInitialised() && g_SteamContext.user && g_SteamContext.userStats; }
bool StatsReachable() { return Steam_IsInitialised() && g_SteamContext.userStats; }

BUILTIN(F_SteamCreateLeaderboard) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_CreateLeaderboard(Text(args, argc, 0), I32(args, argc, 1), I32(args, argc, 2)));
}

BUILTIN(F_SteamUploadScore) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(Text(args, argc, 0), I32(args, argc, 1), -1, false));
}

BUILTIN(F_SteamUploadScoreExt) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(Text(args, argc, 0), I32(args, argc, 1), -1, Flag(args, argc, 2)));
}

BUILTIN(F_SteamUploadScoreBuffer) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(Text(args, argc, 0), I32(args, argc, 1), I32(args, argc, 2), false));
}

BUILTIN(F_SteamUploadScoreBufferExt) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(Text(args, argc, 0), I32(args, argc, 1), I32(args, argc, 2),
                                      Flag(args, argc, 3)));
}

BUILTIN(F_SteamDownloadScores) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_DownloadScores(Text(args, argc, 0), 0, I32(args, argc, 1), I32(args, argc, 2)));
}

BUILTIN(F_SteamDownloadScoresAroundUser) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_DownloadScores(Text(args, argc, 0), 1, I32(args, argc, 1), I32(args, argc, 2)));
}

BUILTIN(F_SteamDownloadFriendsScores) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_DownloadScores(Text(args, argc, 0), 2, 0, 0));
}

BUILTIN(F_SteamSetAchievement) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_SetAchievement(Text(args, argc, 0)));
}

BUILTIN(F_SteamGetAchievement) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_GetAchievement(Text(args, argc, 0)));
}

BUILTIN(F_SteamClearAchievement) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_ClearAchievement(Text(args, argc, 0)));
}

BUILTIN(F_SteamSetStatInt) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_SetStatInt(Text(args, argc, 0), I32(args, argc, 1)));
}

BUILTIN(F_SteamSetStatFloat) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_SetStatFloat(Text(args, argc, 0), float(Real(args, argc, 1))));
}

BUILTIN(F_SteamSetStatAvgRate) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result,
            Steam_SetStatAvgRate(Text(args, argc, 0), float(Real(args, argc, 1)), Real(args, argc, 2)));
}

BUILTIN(F_SteamGetStatInt) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetReal(result, Steam_GetStatInt(Text(args, argc, 0)));
}

BUILTIN(F_SteamGetStatFloat) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetReal(result, double(Steam_GetStatFloat(Text(args, argc, 0))));
}

// The result stays undefined, with or without Steam.
BUILTIN(F_SteamResetAllStats) {
    if (StatsReachable()) Steam_ResetAllStats(false);
}

BUILTIN(F_SteamResetAllStatsAchievements) {
    if (StatsReachable()) Steam_ResetAllStats(true);
}

BUILTIN(F_SteamStatsReady) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_UserStats_Ready());
}

const BuiltinRow kRows[] = {
    // Workshop items
    {"steam_ugc_create_item", kMinusOne, 2},
    {"steam_ugc_start_item_update", kNothing, 2},
    {"steam_ugc_set_item_title", kMinusOne, 2},
    {"steam_ugc_set_item_description", kMinusOne, 2},
    {"steam_ugc_set_item_visibility", kMinusOne, 2},
    {"steam_ugc_set_item_tags", kMinusOne, 2},
    {"steam_ugc_set_item_content", kMinusOne, 2},
    {"steam_ugc_set_item_preview", kMinusOne, 2},
    {"steam_ugc_submit_item_update", kMinusOne, 2},
    {"steam_ugc_get_item_update_progress", kMinusOne, 1},
    {"steam_ugc_subscribe_item", kMinusOne, 1},
    {"steam_ugc_unsubscribe_item", kMinusOne, 1},
    {"steam_ugc_num_subscribed_items", kMinusOne, 0},
    {"steam_ugc_get_subscribed_items", kMinusOne, 1},
    {"steam_ugc_get_item_install_info", kMinusOne, 2},
    {"steam_ugc_get_item_update_info", kMinusOne, 2},
    {"steam_ugc_download", kMinusOne, 2},
    // Workshop queries
    {"steam_ugc_create_query_user", kHandle, 4},
    {"steam_ugc_create_query_user_ex", kHandle, 7},
    {"steam_ugc_create_query_all", kHandle, 3},
    {"steam_ugc_create_query_all_ex", kHandle, 5},
    {"steam_ugc_query_set_cloud_filename_filter", kMinusOne, 2},
    {"steam_ugc_query_set_match_any_tag", kMinusOne, 2},
    {"steam_ugc_query_set_search_text", kMinusOne, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", kMinusOne, 2},
    {"steam_ugc_query_add_required_tag", kMinusOne, 2},
    {"steam_ugc_query_add_excluded_tag", kMinusOne, 2},
    {"steam_ugc_query_set_return_long_description", kMinusOne, 2},
    {"steam_ugc_query_set_return_total_only", kMinusOne, 2},
    {"steam_ugc_query_set_allow_cached_response", kMinusOne, 2},
    {"steam_ugc_send_query", kMinusOne, 1},
    {"steam_ugc_request_item_details", kMinusOne, 2},
    // Leaderboards
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore, 2},
    {"steam_upload_score_ext", F_SteamUploadScoreExt, 3},
    {"steam_upload_score_buffer", F_SteamUploadScoreBuffer, 3},
    {"steam_upload_score_buffer_ext", F_SteamUploadScoreBufferExt, 4},
    {"steam_download_scores", F_SteamDownloadScores, 3},
    {"steam_download_scores_around_user", F_SteamDownloadScoresAroundUser, 3},
    {"steam_download_friends_scores", F_SteamDownloadFriendsScores, 1},
    // User statistics and achievements
    {"steam_set_achievement", F_SteamSetAchievement, 1},
    {"steam_get_achievement", F_SteamGetAchievement, 1},
    {"steam_clear_achievement", F_SteamClearAchievement, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamGetStatInt, 1},
    {"steam_get_stat_float", F_SteamGetStatFloat, 1},
    {"steam_get_stat_avg_rate", F_SteamGetStatFloat, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStatsAchievements, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    // Cloud files and screenshots
    {"steam_is_cloud_enabled_for_app", kMinusOne, 0},
    {"steam_is_cloud_enabled_for_account", kMinusOne, 0},
    {"steam_get_quota_total", kMinusOne, 0},
    {"steam_get_quota_free", kMinusOne, 0},
    {"steam_file_exists", kMinusOne, 1},
    {"steam_file_persisted", kMinusOne, 1},
    {"steam_file_size", kMinusOne, 1},
    {"steam_file_delete", kMinusOne, 1},
    {"steam_file_write", kMinusOne, 3},
    {"steam_file_write_file", kMinusOne, 2},
    {"steam_file_read", kText, 1},
    {"steam_file_share", kMinusOne, 1},
    {"steam_is_screenshot_requested", kMinusOne, 0},
    {"steam_send_screenshot", kMinusOne, 3},
    // Overlay, user and application information
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_activate_overlay", kMinusOne, 1},
    {"steam_activate_overlay_browser", kZero, 1},
    {"steam_activate_overlay_user", kZero, 2},
    {"steam_activate_overlay_store", kZero, 1},
    {"steam_is_overlay_enabled", kMinusOne, 0},
    {"steam_is_overlay_activated", kMinusOne, 0},
    {"steam_get_persona_name", kText, 0},
    {"steam_get_user_persona_name", kZero, 1},
    {"steam_is_user_logged_on", kMinusOne, 0},
    {"steam_get_user_steam_id", kHandle, 0},
    {"steam_get_user_account_id", kMinusOne, 0},
    {"steam_get_app_id", kMinusOne, 0},
    {"steam_current_game_language", kText, 1},
    {"steam_available_languages", kText, 1},
};
static_assert(sizeof kRows / sizeof kRows[0] == 81);

int32_t HeaderAppId() { return static_cast<int32_t>(g_GeneralHeader.steamAppId); }
const char* ExecutablePath() { return GetExecutablePath().c_str(); }
void SleepForShutdown(int64_t microseconds) { SleepMicroseconds(microseconds, false); }

}  // namespace

void InitSteamFunctions() {
    // Tests install a host of their own before the builtins register; the runner's is the default.
    if (!g_SteamHost.appId) g_SteamHost.appId = HeaderAppId;
    if (!g_SteamHost.executablePath) g_SteamHost.executablePath = ExecutablePath;
    if (!g_SteamHost.sleepMicroseconds) g_SteamHost.sleepMicroseconds = SleepForShutdown;
    Steam_Init();
    RegisterRows(kRows);
}
