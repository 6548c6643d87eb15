// The Steam builtins ("Shaders.." group, between the vertex formats and the push notifications).
// Their registration first makes the start attempt of the Steam client (services/Steam.h), so
// Steam starts while the builtins register, before the window exists. Every steam_* builtin
// answers its not-initialised value while Steam is not initialised: -1 for most, the 64-bit -1
// for handles, "" for texts, undefined for the handles of item updates and the stats resets, 0
// for steam_initialised and a few overlay and persona calls. The leaderboards and the user's
// statistics answer through services/steam_userstats.h, and answer as without Steam also when
// Steam refused the interfaces they call; so do the cloud files, screenshots, overlay, user and
// application builtins (services/steam_remotestorage.h, services/steam_friends.h), and the
// Workshop (services/steam_ugc.h) when Steam refused its UGC interface (the download: its
// remote-storage interface).
#include "builtins/Function_Steam.h"

#include <vector>

#include "builtins/BuiltinFamily.h"
#include "game/GameMain.h"
#include "platform/FileAreas.h"
#include "platform/Timing.h"
#include "runtime/RValue.h"
#include "services/Steam.h"
#include "services/steam_friends.h"
#include "services/steam_remotestorage.h"
#include "services/steam_ugc.h"
#include "services/steam_userstats.h"
#include "world/GameHeader.h"

namespace {

// Stores a 64-bit integer in the result. The old value is freed first, because writing over the
// payload of a string or an array would lose its reference. Handles and Steam ids go through here
// and not through SetReal, since a double holds whole numbers exactly only up to 2^53:
// 9007199254740993 would come back as 9007199254740992.
void SetInt64(RValue& result, int64_t value) {
    RValue_Free(&result);
    result.v64 = value;
    result.flags = 0;
    result.kind = VALUE_INT64;
}

// What a handler answers when its interface is out of reach. The two kinds of -1 are kept apart so
// that a builtin whose success value is a 64-bit handle also fails with a 64-bit integer, not with
// a real.
enum class Answer { MinusOne, Int64MinusOne, Empty, Undefined, Zero };

// Returns nothing, so a handler can leave in one statement with "return SetAnswer(...)" once its
// gate fails.
void SetAnswer(RValue& result, Answer answer) {
    switch (answer) {
        case Answer::MinusOne:
            SetReal(result, -1.0);
            break;
        case Answer::Int64MinusOne:
            SetInt64(result, -1);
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

// Reports the state the other handlers test, so it has no gate of its own. True does not promise
// that every interface was granted: a builtin can still give its answer without Steam when the one
// interface it needs is null.
BUILTIN(F_SteamInitialised) { SetFlag(result, Steam_IsInitialised()); }

// ---- Workshop items and queries ----
// Without Steam, or when Steam refused the UGC interface, these give their answers without Steam.

ISteamUGC* Ugc() { return Steam_IsInitialised() ? g_SteamContext.ugc : nullptr; }
// A ds_map or ds_list handle passed as an optional argument; -1 (none) when absent.
int32_t HandleArg(const RValue* args, int argc, int i) { return HasArg(argc, i) ? ParamI32(args, argc, i) : -1; }
// Reads back the handle that steam_ugc_start_item_update gave out as a 64-bit integer. Reading it
// as a 32-bit number or a real could change its bits and name another update.
UGCUpdateHandle_t UpdateArg(const RValue* args, int argc) { return UGCUpdateHandle_t(ParamI64(args, argc, 0)); }
// The same round trip for the handles of the four create-query builtins. Their -1 without Steam
// becomes a handle with all 64 bits set.
UGCQueryHandle_t QueryArg(const RValue* args, int argc) { return UGCQueryHandle_t(ParamI64(args, argc, 0)); }

// Here Ugc() serves only as the gate; the Steam_UGC_ function makes the request. Steam itself
// answers an item creation later, through a call result.
BUILTIN(F_SteamUgcCreateItem) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_CreateItem(AppId_t(ParamI32(args, argc, 0)), ParamI32(args, argc, 1)));
}

// First step of changing an item: the handle returned here goes to the set builtins and last to
// steam_ugc_submit_item_update. The published id is read in 64 bits, the app id in 32.
BUILTIN(F_SteamUgcStartItemUpdate) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::Undefined);
    SetInt64(result, int64_t(ugc->StartItemUpdate(AppId_t(ParamI32(args, argc, 0)),
                                                  PublishedFileId_t(ParamI64(args, argc, 1)))));
}

// The flag says whether Steam took the title into the pending update. Players see no change until
// the update is submitted.
BUILTIN(F_SteamUgcSetItemTitle) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetItemTitle(UpdateArg(args, argc), ParamText(args, argc, 1)));
}

BUILTIN(F_SteamUgcSetItemDescription) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetItemDescription(UpdateArg(args, argc), ParamText(args, argc, 1)));
}

// The number goes to Steam as it comes; no range is checked here.
BUILTIN(F_SteamUgcSetItemVisibility) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetItemVisibility(UpdateArg(args, argc), ParamI32(args, argc, 1)));
}

// The string items of the array, in order; anything else in it is passed over. A second argument
// that is not an array sends nothing.
BUILTIN(F_SteamUgcSetItemTags) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    const UGCUpdateHandle_t update = UpdateArg(args, argc);
    const RValue* tags = Arg(args, argc, 1);
    // Holds pointers into the array's own strings, not copies, so the list may be used only while
    // the array and its strings are alive, that is, within this call.
    std::vector<const char*> strings;
    // The kind alone is not enough: an array value whose pointer is null also counts as no tags.
    if (RValue_Kind(tags) == VALUE_ARRAY && tags->pRefArray) {
        const RefDynamicArrayOfRValue* array = tags->pRefArray;
        // For ["coop", 5, "maps"] the list becomes "coop", "maps": the number leaves no gap or
        // empty tag behind.
        for (int32_t i = 0; i < array->m_length; ++i) {
            const RValue* item = &array->m_items[i];
            if (RValue_Kind(item) == VALUE_STRING && item->pRefString)
                strings.push_back(item->pRefString->Text());
        }
    }
    // The call is made even when the list is empty, so the script still gets a flag and the update
    // handle still reaches the service.
    SetFlag(result, Steam_UGC_SetItemTags(update, strings));
}

BUILTIN(F_SteamUgcSetItemContent) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, Steam_UGC_SetItemContent(UpdateArg(args, argc), ParamText(args, argc, 1)));
}

BUILTIN(F_SteamUgcSetItemPreview) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, Steam_UGC_SetItemPreview(UpdateArg(args, argc), ParamText(args, argc, 1)));
}

// Ends the sequence begun by steam_ugc_start_item_update: the values set on the handle go to Steam
// together with the text of the second argument. Set builtins called for this handle afterwards
// come too late for this submission.
BUILTIN(F_SteamUgcSubmitItemUpdate) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_SubmitItemUpdate(UpdateArg(args, argc), ParamText(args, argc, 1)));
}

// The second argument is optional, which is why the row in kRows lists only one. When the script
// leaves it out, HandleArg passes -1, so the progress is asked for without a structure to fill.
BUILTIN(F_SteamUgcGetItemUpdateProgress) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_GetItemUpdateProgress(UpdateArg(args, argc), HandleArg(args, argc, 1)));
}

// Published file ids are 64 bits wide, so the id is read with ParamI64 here and in the other
// builtins that take one.
BUILTIN(F_SteamUgcSubscribeItem) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_SubscribeItem(PublishedFileId_t(ParamI64(args, argc, 0))));
}

BUILTIN(F_SteamUgcUnsubscribeItem) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_UnsubscribeItem(PublishedFileId_t(ParamI64(args, argc, 0))));
}

// Steam counts in 32 bits, and a double holds each such number exactly.
BUILTIN(F_SteamUgcNumSubscribedItems) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, double(ugc->GetNumSubscribedItems()));
}

// The handle of the structure to fill is read directly and not through HandleArg, because here it
// is a required argument: without it there would be nowhere to put the ids.
BUILTIN(F_SteamUgcGetSubscribedItems) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_GetSubscribedItems(ParamI32(args, argc, 0)));
}

// Takes the item first and the structure to fill second. Both are required, unlike the optional
// handle of steam_ugc_get_item_update_progress.
BUILTIN(F_SteamUgcGetItemInstallInfo) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_GetItemInstallInfo(PublishedFileId_t(ParamI64(args, argc, 0)), ParamI32(args, argc, 1)));
}

BUILTIN(F_SteamUgcGetItemUpdateInfo) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_GetItemUpdateInfo(PublishedFileId_t(ParamI64(args, argc, 0)), ParamI32(args, argc, 1)));
}

// The first argument is the handle of a stored file (UGCHandle_t), not the published id of an
// item; the two are different numbers and cannot stand in for each other. The file comes through
// remote storage, hence the second test in the gate.
BUILTIN(F_SteamUgcDownload) {
    if (!Ugc() || !g_SteamContext.remoteStorage) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_Download(UGCHandle_t(ParamI64(args, argc, 0)), ParamText(args, argc, 1)));
}

// The account id of the logged-on user: the low 32 bits of its Steam id.
uint32_t AccountId() {
    // Steam can be initialised and still have refused the user interface; the account id is then 0
    // and the caller's query is made with that.
    ISteamUser* u = g_SteamContext.user;
    // The high half of a Steam id holds universe, account type and instance, the low half the
    // account. For example 76561197960265729 is 0x0110000100000001, which gives account 1.
    return u ? uint32_t(u->GetSteamID() & 0xFFFFFFFFu) : 0;
}

// The script's order differs from Steam's: arguments 0 to 2 follow the account id, and argument 3,
// the page, goes last. The creator app is left at 0 and the consumer app is the running one.
BUILTIN(F_SteamUgcCreateQueryUser) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::Int64MinusOne);
    SetInt64(result, int64_t(ugc->CreateQueryUserUGCRequest(
                         AccountId(), ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), 0,
                         Steam_RunningAppId(), uint32_t(ParamI32(args, argc, 3)))));
}

// The long form keeps the four arguments of the short one in front and appends account, creator
// app and consumer app. Script arguments 0 to 6 therefore reach Steam in the order 4, 0, 1, 2, 5,
// 6, 3. Keep this mapping when touching the call: the arguments are all integers, so the compiler
// would accept a swap.
BUILTIN(F_SteamUgcCreateQueryUserEx) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::Int64MinusOne);
    SetInt64(result,
             int64_t(ugc->CreateQueryUserUGCRequest(
                 uint32_t(ParamI32(args, argc, 4)), ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2),
                 AppId_t(ParamI32(args, argc, 5)), AppId_t(ParamI32(args, argc, 6)), uint32_t(ParamI32(args, argc, 3)))));
}

// Not tied to a user, so there is no account id and one argument fewer: script argument 2 is the
// page and goes last, after creator app 0 and the running app.
BUILTIN(F_SteamUgcCreateQueryAll) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::Int64MinusOne);
    SetInt64(result,
             int64_t(ugc->CreateQueryAllUGCRequest(ParamI32(args, argc, 0), ParamI32(args, argc, 1), 0,
                                                   Steam_RunningAppId(), uint32_t(ParamI32(args, argc, 2)))));
}

// Script arguments 0 to 4 reach Steam in the order 0, 1, 3, 4, 2, since the page stays third for
// the script as in the short form.
BUILTIN(F_SteamUgcCreateQueryAllEx) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::Int64MinusOne);
    SetInt64(result, int64_t(ugc->CreateQueryAllUGCRequest(
                         ParamI32(args, argc, 0), ParamI32(args, argc, 1), AppId_t(ParamI32(args, argc, 3)),
                         AppId_t(ParamI32(args, argc, 4)), uint32_t(ParamI32(args, argc, 2)))));
}

// The query setters work on a handle from one of the create builtins and must run before
// steam_ugc_send_query; a setting made after sending does not alter that request. False means that
// Steam did not take the setting, -1 that it was never asked.
BUILTIN(F_SteamUgcQuerySetCloudFilenameFilter) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetCloudFileNameFilter(QueryArg(args, argc), ParamText(args, argc, 1)));
}

// Any integer other than 0, negative ones included, turns the option on. It decides whether an
// item needs just one of the required tags or all of them.
BUILTIN(F_SteamUgcQuerySetMatchAnyTag) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetMatchAnyTag(QueryArg(args, argc), ParamI32(args, argc, 1) != 0));
}

BUILTIN(F_SteamUgcQuerySetSearchText) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetSearchText(QueryArg(args, argc), ParamText(args, argc, 1)));
}

BUILTIN(F_SteamUgcQuerySetRankedByTrendDays) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetRankedByTrendDays(QueryArg(args, argc), uint32_t(ParamI32(args, argc, 1))));
}

// Adds one tag per call; a script that wants several calls it once for each. How they combine is
// set by steam_ugc_query_set_match_any_tag.
BUILTIN(F_SteamUgcQueryAddRequiredTag) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->AddRequiredTag(QueryArg(args, argc), ParamText(args, argc, 1)));
}

// Works against the required tags: an item that carries an excluded tag is left out of the
// results.
BUILTIN(F_SteamUgcQueryAddExcludedTag) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->AddExcludedTag(QueryArg(args, argc), ParamText(args, argc, 1)));
}

BUILTIN(F_SteamUgcQuerySetReturnLongDescription) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetReturnLongDescription(QueryArg(args, argc), ParamI32(args, argc, 1) != 0));
}

// With this on, Steam reports how many items match but not the items, which suits a script that
// only shows a count.
BUILTIN(F_SteamUgcQuerySetReturnTotalOnly) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetReturnTotalOnly(QueryArg(args, argc), ParamI32(args, argc, 1) != 0));
}

// The second argument is no on/off flag like those of the two options above, but the greatest age
// in seconds at which Steam may answer from its cache.
BUILTIN(F_SteamUgcQuerySetAllowCachedResponse) {
    ISteamUGC* ugc = Ugc();
    if (!ugc) return SetAnswer(result, Answer::MinusOne);
    SetFlag(result, ugc->SetAllowCachedResponse(QueryArg(args, argc), uint32_t(ParamI32(args, argc, 1))));
}

// Closes the setting-up of a query: create, set, then send. What goes back is the number from the
// service, not the results.
BUILTIN(F_SteamUgcSendQuery) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_SendQuery(QueryArg(args, argc)));
}

// Asks for one item by its published id, so no query handle has to be created or sent.
BUILTIN(F_SteamUgcRequestItemDetails) {
    if (!Ugc()) return SetAnswer(result, Answer::MinusOne);
    SetReal(result, Steam_UGC_RequestItemDetails(PublishedFileId_t(ParamI64(args, argc, 0)),
                                                 uint32_t(ParamI32(args, argc, 1))));
}

// ---- leaderboards and user statistics ----
// Without Steam, or when Steam refused the interfaces they call, these answer -1.

bool LeaderboardsReady() { return Steam_IsInitialised() && g_SteamContext.user && g_SteamContext.userStats; }
// Weaker than LeaderboardsReady: the user interface is not needed. If Steam refused only that one,
// achievements and statistics still work while the leaderboard builtins answer -1.
bool StatsReachable() { return Steam_IsInitialised() && g_SteamContext.userStats; }

// The two numbers after the name are passed on without a range check.
BUILTIN(F_SteamCreateLeaderboard) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_CreateLeaderboard(ParamText(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2)));
}

// The four upload builtins share Steam_UploadScore and differ only in its last two arguments. This
// one sends no buffer, written as -1, and leaves the flag false.
BUILTIN(F_SteamUploadScore) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(ParamText(args, argc, 0), ParamI32(args, argc, 1), -1, false));
}

// Still no buffer, but the script chooses the flag with its third argument.
BUILTIN(F_SteamUploadScoreExt) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(ParamText(args, argc, 0), ParamI32(args, argc, 1), -1, ParamFlag(args, argc, 2)));
}

// The third argument is the buffer here, not the flag as in steam_upload_score_ext: ("board", 10,
// 3) becomes ("board", 10, 3, false).
BUILTIN(F_SteamUploadScoreBuffer) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(ParamText(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), false));
}

// Both choices are open to the script, with the buffer before the flag.
BUILTIN(F_SteamUploadScoreBufferExt) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_UploadScore(ParamText(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2),
                                      ParamFlag(args, argc, 3)));
}

// The three download builtins differ in the second argument of Steam_DownloadScores: 0 for the
// whole board, 1 for the entries around the user, 2 for friends. Here the last two arguments are
// ranks counted from the top.
BUILTIN(F_SteamDownloadScores) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_DownloadScores(ParamText(args, argc, 0), 0, ParamI32(args, argc, 1), ParamI32(args, argc, 2)));
}

// The range is relative to the user's own entry: -4 and 5 ask for up to ten entries, four above,
// the user's own and five below.
BUILTIN(F_SteamDownloadScoresAroundUser) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_DownloadScores(ParamText(args, argc, 0), 1, ParamI32(args, argc, 1), ParamI32(args, argc, 2)));
}

// Steam returns the friends' entries without regard to a range, so both ends are passed as 0 and
// the script gives only the name.
BUILTIN(F_SteamDownloadFriendsScores) {
    if (!LeaderboardsReady()) return SetReal(result, -1.0);
    SetReal(result, Steam_DownloadScores(ParamText(args, argc, 0), 2, 0, 0));
}

BUILTIN(F_SteamSetAchievement) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_SetAchievement(ParamText(args, argc, 0)));
}

// Three answers are possible: true, false, and -1 when the statistics cannot be reached. A script
// that compares with false alone does not catch the last one.
BUILTIN(F_SteamGetAchievement) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_GetAchievement(ParamText(args, argc, 0)));
}

BUILTIN(F_SteamClearAchievement) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_ClearAchievement(ParamText(args, argc, 0)));
}

BUILTIN(F_SteamSetStatInt) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_SetStatInt(ParamText(args, argc, 0), ParamI32(args, argc, 1)));
}

// Steam keeps such statistics as 32-bit floats, so the script's real is narrowed: 0.1 is stored as
// about 0.10000000149.
BUILTIN(F_SteamSetStatFloat) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_SetStatFloat(ParamText(args, argc, 0), float(ParamReal(args, argc, 1))));
}

// Only the amount is narrowed to float. The session length stays a double, as Steam's average-rate
// call takes it.
BUILTIN(F_SteamSetStatAvgRate) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result,
            Steam_SetStatAvgRate(ParamText(args, argc, 0), float(ParamReal(args, argc, 1)), ParamReal(args, argc, 2)));
}

// A statistic whose value is -1 looks the same as the answer without Steam; steam_stats_ready can
// tell the two apart.
BUILTIN(F_SteamGetStatInt) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetReal(result, Steam_GetStatInt(ParamText(args, argc, 0)));
}

// Also serves steam_get_stat_avg_rate in kRows, because Steam hands out an averaged statistic as a
// plain float.
BUILTIN(F_SteamGetStatFloat) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetReal(result, double(Steam_GetStatFloat(ParamText(args, argc, 0))));
}

// The result stays undefined, with or without Steam.
BUILTIN(F_SteamResetAllStats) {
    // The flag says whether achievements go too; false resets the statistics alone. The result is
    // not written on either path, so the script cannot see whether the reset was made.
    if (StatsReachable()) Steam_ResetAllStats(false);
}

// The same call with the flag set, which takes the achievements away along with the statistics.
BUILTIN(F_SteamResetAllStatsAchievements) {
    if (StatsReachable()) Steam_ResetAllStats(true);
}

BUILTIN(F_SteamStatsReady) {
    if (!StatsReachable()) return SetReal(result, -1.0);
    SetFlag(result, Steam_UserStats_Ready());
}

// ---- cloud files and screenshots ----

ISteamRemoteStorage* Storage() { return Steam_IsInitialised() ? g_SteamContext.remoteStorage : nullptr; }

// The switch for this game only. The one for the whole account is separate, and files reach the
// cloud only when both are on.
BUILTIN(F_SteamIsCloudEnabledForApp) {
    ISteamRemoteStorage* s = Storage();
    if (!s) return SetReal(result, -1.0);
    SetFlag(result, s->IsCloudEnabledForApp());
}

BUILTIN(F_SteamIsCloudEnabledForAccount) {
    ISteamRemoteStorage* s = Storage();
    if (!s) return SetReal(result, -1.0);
    SetFlag(result, s->IsCloudEnabledForAccount());
}

// Steam reports the total and the free bytes in one call, so both quota builtins come here and
// pick one. The numbers start at 0, so a call that fills in nothing yields 0 and not a stray
// value.
void Quota(RValue& result, bool total) {
    ISteamRemoteStorage* s = Storage();
    if (!s) return SetReal(result, -1.0);
    int32_t all = 0, available = 0;
    s->GetQuota(&all, &available);
    SetReal(result, double(total ? all : available));
}

BUILTIN(F_SteamGetQuotaTotal) { Quota(result, true); }
BUILTIN(F_SteamGetQuotaFree) { Quota(result, false); }

BUILTIN(F_SteamFileExists) {
    ISteamRemoteStorage* s = Storage();
    if (!s) return SetReal(result, -1.0);
    SetFlag(result, s->FileExists(ParamText(args, argc, 0)));
}

// Asks for more than steam_file_exists: a file can exist in the local store and not yet have been
// uploaded.
BUILTIN(F_SteamFilePersisted) {
    ISteamRemoteStorage* s = Storage();
    if (!s) return SetReal(result, -1.0);
    SetFlag(result, s->FilePersisted(ParamText(args, argc, 0)));
}

// The answer is a number of bytes, so it goes through SetReal and not SetFlag as in the
// neighbouring file builtins.
BUILTIN(F_SteamFileSize) {
    ISteamRemoteStorage* s = Storage();
    if (!s) return SetReal(result, -1.0);
    SetReal(result, s->GetFileSize(ParamText(args, argc, 0)));
}

BUILTIN(F_SteamFileDelete) {
    ISteamRemoteStorage* s = Storage();
    if (!s) return SetReal(result, -1.0);
    SetFlag(result, s->FileDelete(ParamText(args, argc, 0)));
}

// The length is the script's third argument and is not measured from the text here.
BUILTIN(F_SteamFileWrite) {
    if (!Storage()) return SetReal(result, -1.0);
    SetFlag(result, Steam_FileWrite(ParamText(args, argc, 0), ParamText(args, argc, 1), ParamI32(args, argc, 2)));
}

BUILTIN(F_SteamFileWriteFile) {
    if (!Storage()) return SetReal(result, -1.0);
    SetFlag(result, Steam_FileWriteFile(ParamText(args, argc, 0), ParamText(args, argc, 1)));
}

// Fails with an empty text so that the result is a text on both paths; an empty file reads the
// same as no Steam. SetText gets a bare pointer with no length, so contents holding a zero byte
// end there. The returned string is a temporary that lives until the end of this statement.
BUILTIN(F_SteamFileRead) {
    if (!Storage()) return SetText(result, "");
    SetText(result, Steam_FileRead(ParamText(args, argc, 0)).c_str());
}

BUILTIN(F_SteamFileShare) {
    if (!Storage()) return SetReal(result, -1.0);
    SetFlag(result, Steam_FileShare(ParamText(args, argc, 0)));
}

// Needs no interface pointer, only an initialised Steam, because the request is a state kept by
// the service.
BUILTIN(F_SteamIsScreenshotRequested) {
    if (!Steam_IsInitialised()) return SetReal(result, -1.0);
    SetFlag(result, Steam_IsScreenshotRequested());
}

BUILTIN(F_SteamSendScreenshot) {
    // Sending does need the screenshots interface, unlike asking whether a screenshot was
    // requested.
    if (!Steam_IsInitialised() || !g_SteamContext.screenshots) return SetReal(result, -1.0);
    SetReal(result,
            double(Steam_SendScreenshot(ParamText(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2))));
}

// ---- overlay, user and application information ----

ISteamFriends* Friends() { return Steam_IsInitialised() ? g_SteamContext.friends : nullptr; }
// These accessors give null both without Steam and when Steam refused the interface, so one null
// test in a handler covers both cases.
ISteamUser* User() { return Steam_IsInitialised() ? g_SteamContext.user : nullptr; }
ISteamUtils* Utils() { return Steam_IsInitialised() ? g_SteamContext.utils : nullptr; }
ISteamApps* Apps() { return Steam_IsInitialised() ? g_SteamContext.apps : nullptr; }

BUILTIN(F_SteamActivateOverlay) {
    // Read before the gate, so the argument is converted even when Steam is absent. Which overlay
    // page the index means is settled in Steam_ActivateOverlay.
    const int32_t index = ParamI32(args, argc, 0);
    if (!Steam_IsInitialised()) return SetReal(result, -1.0);
    SetFlag(result, Steam_ActivateOverlay(index));
}

BUILTIN(F_SteamActivateOverlayBrowser) {
    ISteamFriends* f = Friends();
    if (!f) return SetReal(result, 0.0);
    // Steam's call returns nothing, so the 1 below says that the request was made, not that the
    // overlay opened. The same holds for the user and store forms.
    f->ActivateGameOverlayToWebPage(ParamText(args, argc, 0));
    SetReal(result, 1.0);
}

BUILTIN(F_SteamActivateOverlayUser) {
    ISteamFriends* f = Friends();
    if (!f) return SetReal(result, 0.0);
    // The text names the dialog and passes unchecked; the user is a full 64-bit Steam id, not an
    // account id.
    f->ActivateGameOverlayToUser(ParamText(args, argc, 0), SteamId_t(ParamI64(args, argc, 1)));
    SetReal(result, 1.0);
}

BUILTIN(F_SteamActivateOverlayStore) {
    ISteamFriends* f = Friends();
    if (!f) return SetReal(result, 0.0);
    // The last 0 asks for the store page alone, without putting the game into the cart.
    f->ActivateGameOverlayToStore(AppId_t(ParamI32(args, argc, 0)), 0);
    SetReal(result, 1.0);
}

// Enabled means that the overlay can be shown at all; steam_is_overlay_activated tells whether it
// is open now.
BUILTIN(F_SteamIsOverlayEnabled) {
    ISteamUtils* u = Utils();
    if (!u) return SetReal(result, -1.0);
    SetFlag(result, u->IsOverlayEnabled());
}

BUILTIN(F_SteamIsOverlayActivated) {
    if (!Steam_IsInitialised()) return SetReal(result, -1.0);
    SetFlag(result, Steam_IsOverlayActivated());
}

// Two different failures: an empty text without Steam, "Unknown" when Steam runs but refused the
// friends interface.
BUILTIN(F_SteamGetPersonaName) {
    if (!Steam_IsInitialised()) return SetText(result, "");
    ISteamFriends* f = Friends();
    SetText(result, f ? f->GetPersonaName() : "Unknown");
}

// Answers with a number, not with the name, unlike steam_get_persona_name. Its failure value is 0,
// not -1.
BUILTIN(F_SteamGetUserPersonaName) {
    const SteamId_t user = SteamId_t(ParamI64(args, argc, 0));
    if (!Friends()) return SetReal(result, 0.0);
    SetReal(result, Steam_GetUserPersonaName(user));
}

// False means that Steam runs without a connection to its servers; -1 means that there is no user
// interface to ask.
BUILTIN(F_SteamIsUserLoggedOn) {
    ISteamUser* u = User();
    if (!u) return SetReal(result, -1.0);
    SetFlag(result, u->BLoggedOn());
}

BUILTIN(F_SteamGetUserSteamId) {
    ISteamUser* u = User();
    RValue_Free(&result);
    // The id has to stay an integer: as a real, 76561197960265729 would round to 76561197960265728
    // and name another account. The -1 is a 64-bit integer as well, so the kind is the same on
    // both paths.
    result.v64 = u ? int64_t(u->GetSteamID()) : -1;
    result.flags = 0;
    result.kind = VALUE_INT64;
}

BUILTIN(F_SteamGetUserAccountId) {
    ISteamUser* u = User();
    if (!u) return SetReal(result, -1.0);
    // Takes the low half as AccountId does, but a missing user interface gave -1 above instead of
    // 0. Going through uint32_t keeps large accounts positive: 3000000000 stays 3000000000.
    SetReal(result, double(uint32_t(u->GetSteamID() & 0xFFFFFFFFu)));
}

BUILTIN(F_SteamGetAppId) {
    ISteamUtils* u = Utils();
    if (!u) return SetReal(result, -1.0);
    // The id comes from the running Steam client, not from the game's header.
    SetReal(result, double(u->GetAppID()));
}

// The row lists one argument, but it is not read. The fallback is an empty text, so the script
// gets a text in either case.
BUILTIN(F_SteamCurrentGameLanguage) {
    ISteamApps* a = Apps();
    SetText(result, a ? a->GetCurrentGameLanguage() : "");
}

// Steam gives the languages as one text separated by commas; splitting it is left to the script.
BUILTIN(F_SteamAvailableLanguages) {
    ISteamApps* a = Apps();
    SetText(result, a ? a->GetAvailableGameLanguages() : "");
}

// Each row gives the script name, the handler and the number of arguments. Two names may share a
// handler, as the float and average-rate getters do, and a handler may read an optional argument
// beyond the number listed.
const BuiltinRow kRows[] = {
    // Workshop items
    {"steam_ugc_create_item", F_SteamUgcCreateItem, 2},
    {"steam_ugc_start_item_update", F_SteamUgcStartItemUpdate, 2},
    {"steam_ugc_set_item_title", F_SteamUgcSetItemTitle, 2},
    {"steam_ugc_set_item_description", F_SteamUgcSetItemDescription, 2},
    {"steam_ugc_set_item_visibility", F_SteamUgcSetItemVisibility, 2},
    {"steam_ugc_set_item_tags", F_SteamUgcSetItemTags, 2},
    {"steam_ugc_set_item_content", F_SteamUgcSetItemContent, 2},
    {"steam_ugc_set_item_preview", F_SteamUgcSetItemPreview, 2},
    {"steam_ugc_submit_item_update", F_SteamUgcSubmitItemUpdate, 2},
    {"steam_ugc_get_item_update_progress", F_SteamUgcGetItemUpdateProgress, 1},
    {"steam_ugc_subscribe_item", F_SteamUgcSubscribeItem, 1},
    {"steam_ugc_unsubscribe_item", F_SteamUgcUnsubscribeItem, 1},
    {"steam_ugc_num_subscribed_items", F_SteamUgcNumSubscribedItems, 0},
    {"steam_ugc_get_subscribed_items", F_SteamUgcGetSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", F_SteamUgcGetItemInstallInfo, 2},
    {"steam_ugc_get_item_update_info", F_SteamUgcGetItemUpdateInfo, 2},
    {"steam_ugc_download", F_SteamUgcDownload, 2},
    // Workshop queries
    {"steam_ugc_create_query_user", F_SteamUgcCreateQueryUser, 4},
    {"steam_ugc_create_query_user_ex", F_SteamUgcCreateQueryUserEx, 7},
    {"steam_ugc_create_query_all", F_SteamUgcCreateQueryAll, 3},
    {"steam_ugc_create_query_all_ex", F_SteamUgcCreateQueryAllEx, 5},
    {"steam_ugc_query_set_cloud_filename_filter", F_SteamUgcQuerySetCloudFilenameFilter, 2},
    {"steam_ugc_query_set_match_any_tag", F_SteamUgcQuerySetMatchAnyTag, 2},
    {"steam_ugc_query_set_search_text", F_SteamUgcQuerySetSearchText, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_SteamUgcQuerySetRankedByTrendDays, 2},
    {"steam_ugc_query_add_required_tag", F_SteamUgcQueryAddRequiredTag, 2},
    {"steam_ugc_query_add_excluded_tag", F_SteamUgcQueryAddExcludedTag, 2},
    {"steam_ugc_query_set_return_long_description", F_SteamUgcQuerySetReturnLongDescription, 2},
    {"steam_ugc_query_set_return_total_only", F_SteamUgcQuerySetReturnTotalOnly, 2},
    {"steam_ugc_query_set_allow_cached_response", F_SteamUgcQuerySetAllowCachedResponse, 2},
    {"steam_ugc_send_query", F_SteamUgcSendQuery, 1},
    {"steam_ugc_request_item_details", F_SteamUgcRequestItemDetails, 2},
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
    {"steam_is_cloud_enabled_for_app", F_SteamIsCloudEnabledForApp, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamIsCloudEnabledForAccount, 0},
    {"steam_get_quota_total", F_SteamGetQuotaTotal, 0},
    {"steam_get_quota_free", F_SteamGetQuotaFree, 0},
    {"steam_file_exists", F_SteamFileExists, 1},
    {"steam_file_persisted", F_SteamFilePersisted, 1},
    {"steam_file_size", F_SteamFileSize, 1},
    {"steam_file_delete", F_SteamFileDelete, 1},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_share", F_SteamFileShare, 1},
    {"steam_is_screenshot_requested", F_SteamIsScreenshotRequested, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    // Overlay, user and application information
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_activate_overlay_browser", F_SteamActivateOverlayBrowser, 1},
    {"steam_activate_overlay_user", F_SteamActivateOverlayUser, 2},
    {"steam_activate_overlay_store", F_SteamActivateOverlayStore, 1},
    {"steam_is_overlay_enabled", F_SteamIsOverlayEnabled, 0},
    {"steam_is_overlay_activated", F_SteamIsOverlayActivated, 0},
    {"steam_get_persona_name", F_SteamGetPersonaName, 0},
    {"steam_get_user_persona_name", F_SteamGetUserPersonaName, 1},
    {"steam_is_user_logged_on", F_SteamIsUserLoggedOn, 0},
    {"steam_get_user_steam_id", F_SteamGetUserSteamId, 0},
    {"steam_get_user_account_id", F_SteamGetUserAccountId, 0},
    {"steam_get_app_id", F_SteamGetAppId, 0},
    {"steam_current_game_language", F_SteamCurrentGameLanguage, 1},
    {"steam_available_languages", F_SteamAvailableLanguages, 1},
};
// Stops the build when a row is lost or added without changing the number: 17 items, 15 queries, 8
// leaderboards, 12 statistics, 14 files and screenshots and 15 for overlay, user and application
// make 81.
static_assert(sizeof kRows / sizeof kRows[0] == 81);

// This and the next two functions fit the runner's own calls to the plain function pointers of
// g_SteamHost.
int32_t HeaderAppId() { return static_cast<int32_t>(g_GeneralHeader.steamAppId); }
// The pointer stays good only as long as the string that GetExecutablePath refers to.
const char* ExecutablePath() { return GetExecutablePath().c_str(); }
void SleepForShutdown(int64_t microseconds) { SleepMicroseconds(microseconds, false); }

}  // namespace

// The order matters: the host functions are filled in, then Steam starts with them in place, then
// the rows are registered. Registration does not depend on whether Steam started, so a game that
// names steam_* builtins finds them either way, and each handler tests the state when it is
// called.
void InitSteamFunctions() {
    // Tests install a host of their own before the builtins register; the runner's is the default.
    if (!g_SteamHost.appId) g_SteamHost.appId = HeaderAppId;
    // Each pointer is tested by itself, so a host that supplies only some of the functions keeps
    // those and gets the runner's for the rest.
    if (!g_SteamHost.executablePath) g_SteamHost.executablePath = ExecutablePath;
    if (!g_SteamHost.gameDirectory) g_SteamHost.gameDirectory = FileAreas_GameDirectory;
    if (!g_SteamHost.sleepMicroseconds) g_SteamHost.sleepMicroseconds = SleepForShutdown;
    Steam_Init();
    RegisterRows(kRows);
}
