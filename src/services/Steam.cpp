/*
 * Loads the Steam client library at run time, starts it, pumps its callbacks each frame and shuts
 * it down. Steam_Init drives the start: LoadSteamLib fills s_entries with the resolved functions,
 * then _steamInit calls through them, takes the interfaces into g_SteamContext and runs the
 * feature starts from g_SteamFeatures. Api turns a slot of s_entries into a typed function, and
 * FreeSteamLib nulls the slots and the context together, so a null entry means no usable library.
 * Callback objects register through the same table, and s_standing remembers the standing ones so
 * that Steam_Shutdown can withdraw them before the unload. Records delivered to those objects are
 * checked by Steam_RecordFits before they are read.
 */
#include "services/Steam.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "services/AsyncQueue.h"
#include "services/steam_friends.h"
#include "services/steam_remotestorage.h"
#include "services/steam_ugc.h"
#include "services/steam_userstats.h"

// Value-initialised, so each interface pointer is null until Steam_GetInterfaces takes it.
SteamContext g_SteamContext{};
// Its function pointers start null; this module tests each one before calling it and falls back to
// an id of 0, an empty directory or no pause.
SteamHost g_SteamHost;
// Cloud files have nothing to start; every other feature starts and stops.
SteamFeatures g_SteamFeatures{
    .userStatsInit = Steam_UserStats_Init,
    .screenshotsInit = Steam_Screenshots_Init,
    .friendsInit = Steam_Friends_Init,
    .ugcInit = Steam_UGC_Init,
    .userStatsShutdown = Steam_UserStats_Shutdown,
    .remoteStorageShutdown = Steam_RemoteStorage_Shutdown,
    .screenshotsShutdown = Steam_Screenshots_Shutdown,
    .friendsShutdown = Steam_Friends_Shutdown,
    .ugcShutdown = Steam_UGC_Shutdown,
    .userStatsStoreStep = Steam_UserStats_StoreStep,
};

namespace {

// Used two ways: joined to a directory it is a full path, and on its own, having no slash, it
// makes dlopen search the system's library paths.
constexpr const char* kLibraryName = "libsteam_api.so";

// The eleven entry points, in the order they are resolved.
enum Entry {
    // The values index both kEntryNames and s_entries, so they must stay consecutive from 0.
    kInit,
    kInitSafe,
    kClient,
    kRunCallbacks,
    kShutdown,
    kGetUser,
    kGetPipe,
    kRegisterCallback,
    kUnregisterCallback,
    kRegisterCallResult,
    kUnregisterCallResult,
    // Not an entry point: it sizes both tables and ends the resolving loop.
    kEntryCount,
};
// Must follow the order of Entry. A name in the wrong place would still resolve, but Api would
// then cast that function to another one's type.
constexpr const char* kEntryNames[kEntryCount] = {
    "SteamAPI_Init",
    "SteamAPI_InitSafe",
    "SteamClient",
    "SteamAPI_RunCallbacks",
    "SteamAPI_Shutdown",
    "SteamAPI_GetHSteamUser",
    "SteamAPI_GetHSteamPipe",
    "SteamAPI_RegisterCallback",
    "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult",
    "SteamAPI_UnregisterCallResult",
};

// The dlopen handle, null while nothing is loaded; FreeSteamLib closes it.
void* s_library = nullptr;
void* s_entries[kEntryCount] = {};
bool s_functionMissing = false;
// Points only at string literals in this module, so the text stays readable after the library is
// unloaded.
const char* s_lastError = nullptr;
// Set by the first nonzero app id and kept until Steam_ResetState, so a start after a shutdown
// goes ahead even if the host then reports 0.
bool s_requested = false;
// Latches a failed attempt: later Steam_Init calls return early until Steam_ResetState clears it.
bool s_failed = false;
// True from the end of a good _steamInit until the shutdown or a reset; Steam_Update and
// Steam_Shutdown do their work only while it is set.
bool g_bSteamInitialised = false;
// Standing callbacks registered through the binding and not yet unregistered: the shutdown
// unregisters any that a feature's stop left, so the library never holds a freed holder.
std::vector<CCallbackBase*> s_standing;

// A resolved entry point as its function type; null while the library is not loaded.
template <class F>
F Api(Entry entry) {
    // The cast is unchecked: the caller must name the function type that belongs to the entry, and
    // must test for null unless the library is known to be loaded.
    return reinterpret_cast<F>(s_entries[entry]);
}

// The result carries no added slash, unlike GameDirectory's, so callers put one in themselves. It
// is empty when the host gives no path.
std::string ExecutableDirectory() {
    const char* exe = g_SteamHost.executablePath ? g_SteamHost.executablePath() : nullptr;
    if (!exe || !*exe) return std::string();
    char* dir = Path_GetDirectory(exe, false);
    std::string result = dir ? dir : "";
    // The directory has been copied into the string by now, so its buffer can be released.
    MemFree(dir);
    return result;
}

// The directory of the game's data file, ending with '/'; empty when unknown.
std::string GameDirectory() {
    const char* dir = g_SteamHost.gameDirectory ? g_SteamHost.gameDirectory() : nullptr;
    if (!dir || !*dir) return std::string();
    std::string result = dir;
    // Both "/game" and "/game/" come out as "/game/", so the library name can be appended
    // directly.
    if (result.back() != '/') result += '/';
    return result;
}

// Unloads the library and forgets everything that pointed into it.
void FreeSteamLib() {
    // Only forgets the list and unregisters nothing, which is why Steam_Shutdown empties it first,
    // while the entry points still work.
    s_standing.clear();
    if (s_library) dlclose(s_library);
    s_library = nullptr;
    // With the slots null, the register and unregister functions skip the library call instead of
    // jumping into unmapped code.
    for (void*& e : s_entries) e = nullptr;
    g_SteamContext = SteamContext{};
}

// Takes the interfaces in the order of kSteamInterfaceVersions, where the index into v must match
// the interface asked for. The first refusal ends the taking: if v[5] is refused, user to
// matchmakingServers stay set while userStats and everything up to video stay null. No result is
// returned, so users of an interface must test its pointer.
void Steam_GetInterfaces() {
    ISteamClient* client = Api<SteamClient_t>(kClient)();
    if (!client) return;
    const HSteamUser user = Api<SteamAPI_GetHSteamUser_t>(kGetUser)();
    const HSteamPipe pipe = Api<SteamAPI_GetHSteamPipe_t>(kGetPipe)();
    SteamContext& c = g_SteamContext;
    const char* const* v = kSteamInterfaceVersions;
    // Each step stops the taking when its interface is refused.
    if (!(c.user = client->GetISteamUser(user, pipe, v[0]))) return;
    if (!(c.friends = client->GetISteamFriends(user, pipe, v[1]))) return;
    if (!(c.utils = client->GetISteamUtils(pipe, v[2]))) return;
    if (!(c.matchmaking = client->GetISteamMatchmaking(user, pipe, v[3]))) return;
    if (!(c.matchmakingServers = client->GetISteamMatchmakingServers(user, pipe, v[4]))) return;
    if (!(c.userStats = client->GetISteamUserStats(user, pipe, v[5]))) return;
    if (!(c.apps = client->GetISteamApps(user, pipe, v[6]))) return;
    if (!(c.networking = client->GetISteamNetworking(user, pipe, v[7]))) return;
    if (!(c.remoteStorage = client->GetISteamRemoteStorage(user, pipe, v[8]))) return;
    if (!(c.screenshots = client->GetISteamScreenshots(user, pipe, v[9]))) return;
    if (!(c.http = client->GetISteamHTTP(user, pipe, v[10]))) return;
    if (!(c.unifiedMessages = client->GetISteamUnifiedMessages(user, pipe, v[11]))) return;
    if (!(c.controller = client->GetISteamController(user, pipe, v[12]))) return;
    if (!(c.ugc = client->GetISteamUGC(user, pipe, v[13]))) return;
    if (!(c.appList = client->GetISteamAppList(user, pipe, v[14]))) return;
    if (!(c.music = client->GetISteamMusic(user, pipe, v[15]))) return;
    if (!(c.musicRemote = client->GetISteamMusicRemote(user, pipe, v[16]))) return;
    if (!(c.htmlSurface = client->GetISteamHTMLSurface(user, pipe, v[17]))) return;
    if (!(c.inventory = client->GetISteamInventory(user, pipe, v[18]))) return;
    // Nothing is taken after this one, so a refusal needs no check.
    c.video = client->GetISteamVideo(user, pipe, v[19]);
}

// The line is printed before the feature starts, so if a start hangs or crashes the last line in
// the log names it. It is printed for a null entry too.
void RunFeature(const char* line, void (*feature)()) {
    g_DebugConsole->Output("%s", line);
    if (feature) feature();
}

// The same as RunFeature, but it writes to the release console.
void StopFeature(const char* line, void (*feature)()) {
    g_ReleaseConsole->Output("%s", line);
    if (feature) feature();
}

}  // namespace

// Opens the library and resolves every entry point; true only if all were found. On a missing
// function it returns with the library still open and the table partly filled, so the caller must
// call FreeSteamLib, as Steam_Init does.
bool LoadSteamLib() {
    s_functionMissing = false;
    // Games ship the library beside the executable, where the dynamic loader does not look by
    // itself; then beside the game's data file; then wherever the loader's own search finds it.
    std::vector<std::string> places;
    if (std::string dir = ExecutableDirectory(); !dir.empty()) places.push_back(dir + "/" + kLibraryName);
    if (std::string dir = GameDirectory(); !dir.empty()) {
        std::string path = dir + kLibraryName;
        // If the executable and the data file share a directory, both give the same path and it is
        // tried once.
        if (places.empty() || places[0] != path) places.push_back(path);
    }
    // A library that is there but does not load says more than the search that missed it.
    std::string failure;
    for (const std::string& place : places) {
        // RTLD_NOW makes an unresolved dependency fail here rather than at a later call, and
        // RTLD_LOCAL keeps the library's symbols out of the lookups of other libraries.
        s_library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (s_library) break;
        const char* e = dlerror();
        // Keeps the first error of a file that exists. A place without the file leaves the text
        // empty, so the error of the bare-name search below can fill it.
        if (failure.empty() && access(place.c_str(), F_OK) == 0) failure = e ? e : "";
    }
    if (!s_library) {
        s_library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!s_library && failure.empty()) {
            const char* e = dlerror();
            failure = e ? e : "";
        }
    }
    if (!s_library) {
        g_DebugConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", 0);
        g_DebugConsole->Output("%s\n", failure.c_str());
        s_lastError = "Error loading steam_api.dll";
        return false;
    }
    // A missing function does not end the loop, so one attempt logs each name that is absent.
    for (int i = 0; i < kEntryCount; ++i) {
        // Clears any older error, so the text read after a failed dlsym belongs to this name.
        dlerror();
        s_entries[i] = dlsym(s_library, kEntryNames[i]);
        if (!s_entries[i]) {
            const char* e = dlerror();
            g_DebugConsole->Output("ERROR: Failed to find function %s error %d\n", kEntryNames[i], 0);
            g_DebugConsole->Output("%s\n", e ? e : "");
            s_functionMissing = true;
        }
    }
    if (s_functionMissing) {
        s_lastError = "Failed to find steam api functions";
        return false;
    }
    return true;
}

// Calls entry points without testing them, so LoadSteamLib must have returned true. Only a failed
// SteamAPI_InitSafe makes it return false; refused interfaces do not, and show up as null pointers
// in g_SteamContext.
bool _steamInit() {
    g_DebugConsole->Output("Steam - SteamAPI_InitSafe\n");
    if (!Api<SteamAPI_InitSafe_t>(kInitSafe)()) {
        g_DebugConsole->Output("SteamAPI_InitSafe() failed\n");
        s_lastError = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    // Steam_GetInterfaces may stop early, so clearing first makes sure that whatever it does not
    // reach is null.
    g_SteamContext = SteamContext{};
    Steam_GetInterfaces();
    g_DebugConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (ISteamClient* client = Api<SteamClient_t>(kClient)())
        client->SetWarningMessageHook(Steam_WarningHook);
    // The features run while the flag is still clear, as each feature's start expects.
    RunFeature("Steam - Steam_UserStats_Init()\n", g_SteamFeatures.userStatsInit);
    RunFeature("Steam - Steam_RemoteStorage_Init()\n", g_SteamFeatures.remoteStorageInit);
    RunFeature("Steam - Steam_Screenshots_Init()\n", g_SteamFeatures.screenshotsInit);
    RunFeature("Steam - Steam_Friends_Init()\n", g_SteamFeatures.friendsInit);
    RunFeature("Steam - Steam_UGC_Init()\n", g_SteamFeatures.ugcInit);
    // From here Steam_Update delivers callbacks and Steam_Shutdown has something to stop.
    g_bSteamInitialised = true;
    g_DebugConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

// Makes the start attempt unless one has already succeeded or failed. An app id of 0 with no
// earlier request returns without marking a failure, so a later call may still try.
void Steam_Init() {
    if (g_bSteamInitialised || s_failed) {
        g_DebugConsole->Output("Steam already initialised\n");
        return;
    }
    const int32_t appId = g_SteamHost.appId ? g_SteamHost.appId() : 0;
    if (appId != 0) {
        char path[1024];
        std::snprintf(path, sizeof path, "%s/steam_appid.txt", ExecutableDirectory().c_str());
        g_DebugConsole->Output("steamfile:%s\n", path);
        s_requested = true;
        // A positive id such as 480 is written as the bare text "480"; a negative one such as -480
        // writes no file and only logs 480. The file must be in place before SteamAPI_InitSafe,
        // because Steam reads the app id from it. Failing to open it is logged but does not stop
        // the attempt.
        if (appId > 0) {
            if (FILE* f = OpenFileUtf8(path, "wb")) {
                std::fprintf(f, "%d", appId);
                std::fclose(f);
            } else {
                g_DebugConsole->Output("Failed to open %s\n", path);
            }
        } else {
            // The magnitude of INT32_MIN does not fit an int: print it through 64 bits.
            g_DebugConsole->Output("Steam being initialised with appId %lld\n",
                                   -static_cast<long long>(appId));
        }
    }
    if (!s_requested) return;
    g_DebugConsole->Output("Steam_Init\n");
    if (!LoadSteamLib()) {
        g_DebugConsole->Output("Failed LoadSteamLib() call: %s\n", s_lastError ? s_lastError : "");
    } else {
        const bool ok = _steamInit();
        g_DebugConsole->Output("Steam_Init\n");
        if (ok) {
            g_DebugConsole->Output("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    }
    // Reached when either the load or the start failed.
    s_failed = true;
    if (s_lastError)
        g_DebugConsole->Output("SteamInit failed: %s\n", s_lastError);
    else
        g_DebugConsole->Output("SteamInit failed with no msg\n");
    FreeSteamLib();
}

bool Steam_IsInitialised() { return g_bSteamInitialised; }

// SteamAPI_RunCallbacks calls the Run methods of the registered callback objects from inside this
// call, so handlers execute here. The store step comes after them and sees what they changed.
void Steam_Update() {
    if (!g_bSteamInitialised) return;
    Api<SteamAPI_RunCallbacks_t>(kRunCallbacks)();
    if (g_SteamFeatures.userStatsStoreStep) g_SteamFeatures.userStatsStoreStep();
}

// The order matters: features stop while the library is loaded and the flag is still set,
// remaining standing callbacks are unregistered, then Steam itself shuts down, and only then is
// the library unloaded. The loop over s_standing ends because each Steam_UnregisterCallback
// removes an entry from it.
void Steam_Shutdown() {
    if (!g_bSteamInitialised) {
        g_ReleaseConsole->Output("Not shutting down steam as it is not initialised\n");
        return;
    }
    StopFeature("Steam_Shutdown1\n", g_SteamFeatures.userStatsShutdown);
    StopFeature("Steam_Shutdown2\n", g_SteamFeatures.remoteStorageShutdown);
    StopFeature("Steam_Shutdown3\n", g_SteamFeatures.screenshotsShutdown);
    StopFeature("Steam_Shutdown4\n", g_SteamFeatures.friendsShutdown);
    StopFeature("Steam_Shutdown5\n", g_SteamFeatures.ugcShutdown);
    while (!s_standing.empty()) Steam_UnregisterCallback(s_standing.back());
    g_ReleaseConsole->Output("Steam_Shutdown6\n");
    Api<SteamAPI_Shutdown_t>(kShutdown)();
    g_ReleaseConsole->Output("Steam_Shutdown7\n");
    g_bSteamInitialised = false;
    g_ReleaseConsole->Output("Steam_Shutdown8\n");
    // Must follow SteamAPI_Shutdown, since it clears the entry that call was made through.
    FreeSteamLib();
    g_ReleaseConsole->Output("Steam_Shutdown9\n");
    if (g_SteamHost.sleepMicroseconds) g_SteamHost.sleepMicroseconds(1000000);
}

// The text is passed as an argument and not as the format, so a percent sign in it prints as it
// is.
void Steam_WarningHook(int32_t, const char* text) { g_DebugConsole->Output("%s", text ? text : ""); }

const char* Steam_LastError() { return s_lastError; }

void Steam_ResetState() {
    if (g_bSteamInitialised) {
        // The stops run before FreeSteamLib so that callbacks they unregister still reach the
        // library.
        for (void (*stop)() : {g_SteamFeatures.userStatsShutdown, g_SteamFeatures.remoteStorageShutdown,
                               g_SteamFeatures.screenshotsShutdown, g_SteamFeatures.friendsShutdown,
                               g_SteamFeatures.ugcShutdown})
            if (stop) stop();
    }
    FreeSteamLib();
    s_functionMissing = false;
    s_lastError = nullptr;
    s_requested = false;
    // With this and the initialised flag both clear, the next Steam_Init is free to attempt a
    // start again.
    s_failed = false;
    g_bSteamInitialised = false;
}

// Without a loaded library the object is neither registered nor listed. A listed object must stay
// alive until it is unregistered, because both the library and s_standing hold its bare pointer.
void Steam_RegisterCallback(CCallbackBase* callback, int32_t callbackId) {
    auto registerCallback = Api<SteamAPI_RegisterCallback_t>(kRegisterCallback);
    if (!registerCallback) return;
    registerCallback(callback, callbackId);
    s_standing.push_back(callback);
}

// Takes the object off the list, then tells the library if it is loaded. An object that is not
// listed is still passed on.
void Steam_UnregisterCallback(CCallbackBase* callback) {
    for (size_t i = 0; i < s_standing.size(); ++i) {
        if (s_standing[i] == callback) {
            s_standing.erase(s_standing.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    if (auto unregister = Api<SteamAPI_UnregisterCallback_t>(kUnregisterCallback)) unregister(callback);
    // Cleared even when no library is loaded, so a CCallback destroyed later does not unregister a
    // second time. The other flag bits are kept.
    callback->m_nCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
}

// One-shot results are not entered in s_standing; the CCallResult that holds the handle withdraws
// it through Cancel or Set.
void Steam_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    if (auto registerResult = Api<SteamAPI_RegisterCallResult_t>(kRegisterCallResult))
        registerResult(callback, call);
}

void Steam_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    if (auto unregister = Api<SteamAPI_UnregisterCallResult_t>(kUnregisterCallResult))
        unregister(callback, call);
}

// Returns the value before the increment: a counter at 7 gives 7 and moves on to 8. The atomic
// step keeps two callers from getting the same id.
int32_t Steam_TakeRequestId() { return g_HttpRequestCount.fetch_add(1); }

AppId_t Steam_RunningAppId() { return g_SteamContext.utils ? g_SteamContext.utils->GetAppID() : 0; }

// Without the utilities interface the running id is 0, so only app 0 matches then.
bool Steam_IsThisApp(AppId_t app) { return app == Steam_RunningAppId(); }

// Compares all 64 bits, so for app 480 the game id 480 matches but 4294967776 (2^32 + 480) does
// not, although its low half is 480.
bool Steam_IsThisGame(uint64_t gameId) { return gameId == uint64_t(Steam_RunningAppId()); }

void Steam_PostEvent(int32_t map) { PostAsyncEvent(map, kSteamEventSubtype); }

// Sizes come from the record types themselves and follow any change to them. A handler for a new
// record type needs a case here; without one the size is 0 and Steam_RecordFits drops all its
// records.
int32_t Steam_RecordSize(int32_t callbackId) {
    switch (callbackId) {
        case GameOverlayActivated_t::k_iCallback:
            return int32_t(sizeof(GameOverlayActivated_t));
        case UserStatsReceived_t::k_iCallback:
            return int32_t(sizeof(UserStatsReceived_t));
        case UserStatsStored_t::k_iCallback:
            return int32_t(sizeof(UserStatsStored_t));
        case UserAchievementStored_t::k_iCallback:
            return int32_t(sizeof(UserAchievementStored_t));
        case LeaderboardFindResult_t::k_iCallback:
            return int32_t(sizeof(LeaderboardFindResult_t));
        case LeaderboardScoresDownloaded_t::k_iCallback:
            return int32_t(sizeof(LeaderboardScoresDownloaded_t));
        case LeaderboardScoreUploaded_t::k_iCallback:
            return int32_t(sizeof(LeaderboardScoreUploaded_t));
        case RemoteStorageFileShareResult_t::k_iCallback:
            return int32_t(sizeof(RemoteStorageFileShareResult_t));
        case RemoteStoragePublishFileResult_t::k_iCallback:
            return int32_t(sizeof(RemoteStoragePublishFileResult_t));
        case RemoteStorageSubscribePublishedFileResult_t::k_iCallback:
            return int32_t(sizeof(RemoteStorageSubscribePublishedFileResult_t));
        case RemoteStorageUnsubscribePublishedFileResult_t::k_iCallback:
            return int32_t(sizeof(RemoteStorageUnsubscribePublishedFileResult_t));
        case RemoteStorageDownloadUGCResult_t::k_iCallback:
            return int32_t(sizeof(RemoteStorageDownloadUGCResult_t));
        case RemoteStoragePublishedFileSubscribed_t::k_iCallback:
            return int32_t(sizeof(RemoteStoragePublishedFileSubscribed_t));
        case RemoteStoragePublishedFileUnsubscribed_t::k_iCallback:
            return int32_t(sizeof(RemoteStoragePublishedFileUnsubscribed_t));
        case ScreenshotRequested_t::k_iCallback:
            return int32_t(sizeof(ScreenshotRequested_t));
        case SteamUGCQueryCompleted_t::k_iCallback:
            return int32_t(sizeof(SteamUGCQueryCompleted_t));
        case SteamUGCRequestUGCDetailsResult_t::k_iCallback:
            return int32_t(sizeof(SteamUGCRequestUGCDetailsResult_t));
        case CreateItemResult_t::k_iCallback:
            return int32_t(sizeof(CreateItemResult_t));
        case SubmitItemUpdateResult_t::k_iCallback:
            return int32_t(sizeof(SubmitItemUpdateResult_t));
        case ItemInstalled_t::k_iCallback:
            return int32_t(sizeof(ItemInstalled_t));
        default:
            return 0;
    }
}

// The ids must be equal, the id must be known to Steam_RecordSize, and the sizes must agree. An
// unknown id is rejected even when both ids match, because its size is 0. On false, CCallback
// skips its handler, while CCallResult hands its own an empty record with the failure flag set.
bool Steam_RecordFits(int32_t deliveredId, int32_t expectedId, size_t expectedSize) {
    const int32_t size = Steam_RecordSize(deliveredId);
    if (deliveredId == expectedId && size > 0 && size_t(size) == expectedSize) return true;
    g_DebugConsole->Output(
        "Steam - dropped a record of callback %d (%d bytes) for a handler of callback %d "
        "(%d bytes)\n",
        deliveredId, size, expectedId, int32_t(expectedSize));
    return false;
}
