// The user-statistics side of the Steam client: the user's stats and achievements, and the
// leaderboards. Steam must deliver the stored stats first; until then every stats operation
// refuses. Changes are stored by the per-frame step, never by scripts. Leaderboards are known to
// Steam by handles that are looked up by name on first use: uploads and downloads that arrive
// before their board is found wait in a queue and are sent once it is; downloads answer through
// a request of the asynchronous queue whose event carries the entries as JSON text.
// Main thread only, but for the request records, which are touched under "HttpMutex".
// Invariants: the slot table and the queue exist from Steam_UserStats_Init to
// Steam_UserStats_Shutdown, which also deletes the one-shot handlers still waiting; a slot's name
// is unique in the table; a queued record owns its details.
#pragma once

#include <cstdint>
#include <string>

#include "services/SteamApi.h"

class HTTP_REQ_CONTEXT;

// ---- feature start, frame step and stop (handed to the binding) ----
void Steam_UserStats_Init();
void Steam_UserStats_StoreStep();
void Steam_UserStats_Shutdown();

// ---- statistics and achievements ----
// Whether the user's stats have arrived (steam_stats_ready).
bool Steam_UserStats_Ready();
// Whether a change waits for the next store.
bool Steam_UserStats_Changed();
// Each answers false (and changes nothing) before the stats arrived or without the interface.
bool Steam_SetAchievement(const char* name);
bool Steam_GetAchievement(const char* name);
bool Steam_ClearAchievement(const char* name);
bool Steam_SetStatInt(const char* name, int32_t value);
bool Steam_SetStatFloat(const char* name, float value);
bool Steam_SetStatAvgRate(const char* name, float count, double length);
// The value, or 0 when Steam does not give it.
int32_t Steam_GetStatInt(const char* name);
float Steam_GetStatFloat(const char* name);
void Steam_ResetAllStats(bool achievementsToo);

// ---- leaderboards ----
inline constexpr int32_t kLeaderboardNameBytes = 128;
inline constexpr int32_t kLeaderboardMaxEntries = 100;
inline constexpr int32_t kLeaderboardMaxDetails = 64;
inline constexpr int32_t kLeaderboardDownloadBytes = 29344;
inline constexpr int32_t kLeaderboardDetailBytes = 256;

// The found handle through `handle`: true when the board is known; otherwise a lookup is under
// way (started now when the name is new) and the answer is false.
bool Steam_FindLeaderboard(const char* name, SteamLeaderboard_t* handle);
bool Steam_FindOrCreateLeaderboard(const char* name, SteamLeaderboard_t* handle, int32_t sortMethod,
                                   int32_t displayType);
// steam_create_leaderboard: 1 when logged on, else 0.
int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
// The post id, or -1 when not logged on. `buffer` below 0: no details.
int32_t Steam_UploadScore(const char* name, int32_t score, int32_t buffer, bool force);
// The request id, or -1 when not logged on. `kind`: 0 global, 1 around the user, 2 friends.
int32_t Steam_DownloadScores(const char* name, int32_t kind, int32_t rangeStart, int32_t rangeEnd);
// The process step of a download's request: its event map through `mapOut`, subtype 69.
int32_t Steam_LeaderboardDownload_Process(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut);

// The text of the entries, exactly as the "leaderboard_download" event carries it.
struct LeaderboardTextEntry {
    std::string name;
    int32_t score;
    int32_t rank;
    const int32_t* details;
    int32_t detailCount;
};
std::string Steam_LeaderboardEntriesText(const LeaderboardTextEntry* entries, int32_t count);
