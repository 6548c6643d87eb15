// A Steam client library for the Steam results fuzz target: every record and every answer the
// player reads from the library comes from the fuzz input, byte for byte, within what the
// library's interface promises (a record has its Linux size, a string or array the player sizes
// is written within that size). It is loaded by the player as "libsteam_api.so", the same file
// the target links, so the target hands it the input through FuzzSteam_SetInput.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "services/SteamApi.h"

// Builds Steam library answers out of one shared input cursor, so the order in which the player
// calls in decides which bytes each answer gets. Plain getters draw their answer on the spot.
// Functions that return a call handle draw their record at once but queue it, and it reaches its
// object only when SteamAPI_RunCallbacks runs. The registration functions fill the tables that
// delivery looks objects up in. FuzzSteam_SetInput has to run before the player starts on an
// input, because it sets the cursor and empties the queue and those tables.
#define FUZZ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The cursor borrows the caller's buffer, which must stay alive until the next FuzzSteam_SetInput.
// Before the first one, null with nothing left makes Take hand out zeros only.
const uint8_t* s_in = nullptr;
size_t s_left = 0;

// The next `size` input bytes into `out`, zeros once the input ends.
void Take(void* out, size_t size) {
    // With 3 bytes left and a size of 8, n is 3: three bytes are copied, five are zeroed and
    // s_left drops to 0.
    const size_t n = size < s_left ? size : s_left;
    // The check keeps memcpy from being called with the null cursor, which is undefined even for
    // zero bytes.
    if (n) std::memcpy(out, s_in, n);
    // Zeroing the tail leaves no output byte uninitialised, so a memory checker reports only the
    // player's own mistakes and a short input still gives the same run each time.
    std::memset(static_cast<uint8_t*>(out) + n, 0, size - n);
    s_in += n;
    s_left -= n;
}

// T is overwritten byte by byte, so it must be trivially copyable. Flags are drawn as uint8_t and
// masked or compared, not drawn as bool, since a bool holding a byte other than 0 or 1 is
// undefined.
template <class T>
T Next() {
    T value;
    Take(&value, sizeof value);
    return value;
}

// A count no larger than `max`.
uint32_t Count(uint32_t max) { return Next<uint8_t>() % (max + 1); }

// A text written into a buffer of `size` bytes, terminated only when the input says so.
void Text(char* out, uint32_t size) {
    // An empty buffer draws nothing from the input; it also keeps size - 1 below from wrapping
    // around.
    if (!size) return;
    Take(out, size);
    // An odd flag byte puts a zero at an index from 0 to size - 1. Count draws a single byte, so
    // in a 1024-byte buffer that index is at most 255. With an even flag the text ends only where
    // the input itself held a zero, or had run out.
    if (Next<uint8_t>() & 1) out[Count(size - 1)] = 0;
}

// One object per call handle, not owned. The entry goes when its result is delivered or the object
// unregisters.
std::map<SteamAPICall_t, CCallbackBase*> s_callResults;
// A multimap, because several objects may listen for the same callback id.
std::multimap<int32_t, CCallbackBase*> s_callbacks;
// The length of bytes is the size of the record type, and delivery compares it with the size the
// target object declares.
struct Pending {
    SteamAPICall_t call;
    std::vector<uint8_t> bytes;
};
std::vector<Pending> s_pending;
// Starts at 1 because 0 means a refused call. It is not reset between inputs, so a handle left
// over from an earlier input cannot match a new call.
SteamAPICall_t s_nextCall = 1;
// One slot for each getter that returns text, so asking for one text leaves the pointers returned
// by the others valid.
std::vector<char> s_texts[8];

// A call result whose record is all input; refused (handle 0) when the input says so.
template <class T>
SteamAPICall_t Call() {
    // Exhausted input reads as 0, not 0xFF, so late calls are accepted and carry all-zero records.
    if (Next<uint8_t>() == 0xFF) return 0;
    Pending p{s_nextCall++, std::vector<uint8_t>(sizeof(T))};
    // The record is drawn now, not at delivery, so its bytes sit in the input right after the byte
    // that accepted the call.
    Take(p.bytes.data(), p.bytes.size());
    s_pending.push_back(std::move(p));
    return s_pending.back().call;
}

// A text the library keeps (returned by pointer), always terminated.
const char* KeptText(int slot) {
    std::vector<char>& t = s_texts[slot];
    // Count(200) + 1 gives 1 to 201 zeroed bytes and Take fills all but the last, which stays as
    // the terminator. A count of 0 gives the empty string. The assign may reallocate, so a
    // returned pointer holds only until the next call with the same slot.
    t.assign(Count(200) + 1, 0);
    Take(t.data(), t.size() - 1);
    return t.data();
}

// The id is drawn afresh on each request, so the player can be told two different ids in one run.
class User final : public ISteamUser {
    bool BLoggedOn() override { return true; }
    SteamId_t GetSteamID() override { return Next<uint64_t>(); }
};

class Friends final : public ISteamFriends {
    const char* GetPersonaName() override { return KeptText(0); }
    const char* GetFriendPersonaName(SteamId_t) override { return KeptText(1); }
    void ActivateGameOverlay(const char*) override {}
    void ActivateGameOverlayToUser(const char*, SteamId_t) override {}
    void ActivateGameOverlayToWebPage(const char*) override {}
    void ActivateGameOverlayToStore(AppId_t, int32_t) override {}
    bool RequestUserInformation(SteamId_t, bool) override { return Next<uint8_t>() & 1; }
};

class Utils final : public ISteamUtils {
    AppId_t GetAppID() override { return 250; }
    bool IsOverlayEnabled() override { return true; }
};

class UserStats final : public ISteamUserStats {
    bool RequestCurrentStats() override { return true; }
    // Take returns nothing, so the comma operator supplies the true. Four raw bytes are stored,
    // which for the float overload can be a NaN or an infinity.
    bool GetStat(const char*, int32_t* value) override { return Take(value, 4), true; }
    bool GetStat(const char*, float* value) override { return Take(value, 4), true; }
    bool SetStat(const char*, int32_t) override { return true; }
    bool SetStat(const char*, float) override { return true; }
    bool UpdateAvgRateStat(const char*, float, double) override { return true; }
    bool GetAchievement(const char*, bool* achieved) override {
        // The assignment binds tighter than the comma: the masked bit is stored first, then true
        // is returned.
        return *achieved = Next<uint8_t>() & 1, true;
    }
    bool SetAchievement(const char*) override { return true; }
    bool ClearAchievement(const char*) override { return true; }
    bool StoreStats() override { return true; }
    bool ResetAllStats(bool) override { return true; }
    SteamAPICall_t FindOrCreateLeaderboard(const char*, int32_t, int32_t) override {
        return Call<LeaderboardFindResult_t>();
    }
    SteamAPICall_t FindLeaderboard(const char*) override { return Call<LeaderboardFindResult_t>(); }
    const char* GetLeaderboardName(SteamLeaderboard_t) override { return KeptText(2); }
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t, int32_t, int32_t, int32_t) override {
        return Call<LeaderboardScoresDownloaded_t>();
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t, int32_t, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t detailsMax) override {
        // The entry's own detail count is Steam's, whatever the room the caller gave.
        Take(entry, sizeof *entry);
        // Each detail is a 4-byte integer, so room for 64 of them takes 256 input bytes. The array
        // is filled to the caller's limit even when the count inside the entry says something
        // else.
        if (details && detailsMax > 0) Take(details, size_t(detailsMax) * 4);
        // The outputs are already written when 0xFF reports failure, so the player may see changed
        // data along with false.
        return Next<uint8_t>() != 0xFF;
    }
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t, int32_t, int32_t, const int32_t*,
                                          int32_t) override {
        return Call<LeaderboardScoreUploaded_t>();
    }
};

class Apps final : public ISteamApps {
    const char* GetCurrentGameLanguage() override { return KeptText(3); }
    const char* GetAvailableGameLanguages() override { return KeptText(4); }
};

class RemoteStorage final : public ISteamRemoteStorage {
    bool FileWrite(const char*, const void*, int32_t) override { return true; }
    // Steam writes at most the room given; the count it answers is its own.
    int32_t FileRead(const char*, void* data, int32_t size) override {
        // The whole room is filled whatever count is returned next; that count may be negative or
        // larger than size.
        if (data && size > 0) Take(data, size_t(size));
        return Next<int32_t>();
    }
    bool FileForget(const char*) override { return true; }
    bool FileDelete(const char*) override { return true; }
    SteamAPICall_t FileShare(const char*) override { return Call<RemoteStorageFileShareResult_t>(); }
    bool SetSyncPlatforms(const char*, uint32_t) override { return true; }
    bool FileExists(const char*) override { return true; }
    bool FilePersisted(const char*) override { return true; }
    int32_t GetFileSize(const char*) override {
        // Mostly small sizes, now and then anything.
        const int32_t size = Next<int32_t>();
        // The remainder keeps the sign, so the small sizes run from -4095 to 4095: -5000 becomes
        // -904. Only a selector byte of 0xA5 lets the full 32-bit value through.
        return Next<uint8_t>() == 0xA5 ? size : size % 4096;
    }
    bool GetQuota(int32_t* total, int32_t* available) override {
        // The two figures are drawn independently, so the available space can exceed the total or
        // be negative.
        Take(total, 4);
        Take(available, 4);
        return true;
    }
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return true; }
    // No file is written at the given location; the player gets only the queued record.
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t, const char*, uint32_t) override {
        return Call<RemoteStorageDownloadUGCResult_t>();
    }
};

class Screenshots final : public ISteamScreenshots {
    ScreenshotHandle AddScreenshotToLibrary(const char*, const char*, int32_t, int32_t) override { return 1; }
    void HookScreenshots(bool) override {}
};

class UGC final : public ISteamUGC {
    // Every query gets handle 1, so queries are not told apart and their results depend only on
    // the input position.
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t, int32_t, int32_t, int32_t, AppId_t, AppId_t,
                                               uint32_t) override {
        return 1;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t, int32_t, AppId_t, AppId_t, uint32_t) override {
        return 1;
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t) override { return Call<SteamUGCQueryCompleted_t>(); }
    bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t, SteamUGCDetails_t* details) override {
        // The record is raw input, so its numbers can be out of range and its text fields may have
        // no terminator.
        Take(details, sizeof *details);
        return Next<uint8_t>() != 0xFF;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t) override { return true; }
    bool AddRequiredTag(UGCQueryHandle_t, const char*) override { return true; }
    bool AddExcludedTag(UGCQueryHandle_t, const char*) override { return true; }
    bool SetReturnLongDescription(UGCQueryHandle_t, bool) override { return true; }
    bool SetReturnTotalOnly(UGCQueryHandle_t, bool) override { return true; }
    bool SetAllowCachedResponse(UGCQueryHandle_t, uint32_t) override { return true; }
    bool SetCloudFileNameFilter(UGCQueryHandle_t, const char*) override { return true; }
    bool SetMatchAnyTag(UGCQueryHandle_t, bool) override { return true; }
    bool SetSearchText(UGCQueryHandle_t, const char*) override { return true; }
    bool SetRankedByTrendDays(UGCQueryHandle_t, uint32_t) override { return true; }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t, uint32_t) override {
        return Call<SteamUGCRequestUGCDetailsResult_t>();
    }
    SteamAPICall_t CreateItem(AppId_t, int32_t) override { return Call<CreateItemResult_t>(); }
    UGCUpdateHandle_t StartItemUpdate(AppId_t, PublishedFileId_t) override { return 1; }
    bool SetItemTitle(UGCUpdateHandle_t, const char*) override { return true; }
    bool SetItemDescription(UGCUpdateHandle_t, const char*) override { return true; }
    bool SetItemVisibility(UGCUpdateHandle_t, int32_t) override { return true; }
    bool SetItemTags(UGCUpdateHandle_t, const SteamParamStringArray_t*) override { return true; }
    bool SetItemContent(UGCUpdateHandle_t, const char*) override { return true; }
    bool SetItemPreview(UGCUpdateHandle_t, const char*) override { return true; }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t, const char*) override {
        return Call<SubmitItemUpdateResult_t>();
    }
    // Processed, total and status are unrelated draws: processed can exceed total, total can be 0,
    // and the status need not be a known value.
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t, uint64_t* processed, uint64_t* total) override {
        Take(processed, 8);
        Take(total, 8);
        return Next<int32_t>();
    }
    SteamAPICall_t SubscribeItem(PublishedFileId_t) override {
        return Call<RemoteStorageSubscribePublishedFileResult_t>();
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t) override {
        return Call<RemoteStorageUnsubscribePublishedFileResult_t>();
    }
    // Steam may answer a different count the second time it is asked.
    uint32_t GetNumSubscribedItems() override { return Count(8); }
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override {
        const uint32_t count = Count(8);
        // Writing stops at the caller's room. With a count of 6 and a max of 4, four ids are
        // written, and the answer is then 6 on an odd flag byte or 4 on an even one.
        const uint32_t written = count < max ? count : max;
        if (items && written) Take(items, written * sizeof *items);
        return (Next<uint8_t>() & 1) ? count : written;
    }
    uint32_t GetItemState(PublishedFileId_t) override { return Next<uint32_t>(); }
    // The size, folder and stamp are written before the result is drawn, so a false answer still
    // leaves them changed. The folder may lack a terminator.
    bool GetItemInstallInfo(PublishedFileId_t, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* stamp) override {
        Take(size, 8);
        Text(folder, folderSize);
        Take(stamp, 4);
        return Next<uint8_t>() & 1;
    }
    bool GetItemDownloadInfo(PublishedFileId_t, uint64_t* downloaded, uint64_t* total) override {
        Take(downloaded, 8);
        Take(total, 8);
        return Next<uint8_t>() & 1;
    }
};

User s_user;
Friends s_friends;
Utils s_utils;
UserStats s_userStats;
Apps s_apps;
RemoteStorage s_remoteStorage;
Screenshots s_screenshots;
UGC s_ugc;
// A non-null address shared by the interfaces handed out as void*. There is no object behind it,
// so it can be tested for null but not called through.
char s_opaque[16];

// User, pipe and version string are ignored, and the same static objects come back each time, so
// interface pointers stay valid for the whole process.
class Client final : public ISteamClient {
    ISteamUser* GetISteamUser(HSteamUser, HSteamPipe, const char*) override { return &s_user; }
    ISteamFriends* GetISteamFriends(HSteamUser, HSteamPipe, const char*) override { return &s_friends; }
    ISteamUtils* GetISteamUtils(HSteamPipe, const char*) override { return &s_utils; }
    void* GetISteamMatchmaking(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamMatchmakingServers(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    ISteamUserStats* GetISteamUserStats(HSteamUser, HSteamPipe, const char*) override { return &s_userStats; }
    ISteamApps* GetISteamApps(HSteamUser, HSteamPipe, const char*) override { return &s_apps; }
    void* GetISteamNetworking(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser, HSteamPipe, const char*) override {
        return &s_remoteStorage;
    }
    ISteamScreenshots* GetISteamScreenshots(HSteamUser, HSteamPipe, const char*) override {
        return &s_screenshots;
    }
    void SetWarningMessageHook(SteamWarningHook_t) override {}
    void* GetISteamHTTP(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamUnifiedMessages(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamController(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    ISteamUGC* GetISteamUGC(HSteamUser, HSteamPipe, const char*) override { return &s_ugc; }
    void* GetISteamAppList(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamMusic(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamMusicRemote(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamHTMLSurface(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamInventory(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
    void* GetISteamVideo(HSteamUser, HSteamPipe, const char*) override { return s_opaque; }
};

Client s_client;

// A standing callback's record, all input, to every object registered for the id.
template <class T>
void Raise() {
    std::vector<uint8_t> bytes(sizeof(T));
    // The record is drawn even when nobody listens for the id, so the input position after it does
    // not depend on what is registered.
    Take(bytes.data(), bytes.size());
    auto range = s_callbacks.equal_range(T::k_iCallback);
    // The targets are copied out first because Run may register or unregister callbacks, which
    // would change s_callbacks under the iterator.
    std::vector<CCallbackBase*> targets;
    for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
    // An object that declares another record size is skipped, since it would read past the end of
    // bytes. The others share one buffer in turn.
    for (CCallbackBase* c : targets)
        if (size_t(c->GetCallbackSizeBytes()) == bytes.size()) c->Run(bytes.data());
}

}  // namespace

// Registrations are dropped here without touching the objects, whose registered flags stay as they
// were. The player must therefore register again after this call to receive anything.
FUZZ_EXPORT void FuzzSteam_SetInput(const uint8_t* data, size_t size) {
    s_in = data;
    s_left = size;
    s_pending.clear();
    s_callResults.clear();
    s_callbacks.clear();
}

// Start-up succeeds without drawing input, so the first input byte is left for the calls that
// follow.
FUZZ_EXPORT bool SteamAPI_Init() { return true; }
FUZZ_EXPORT bool SteamAPI_InitSafe() { return true; }
FUZZ_EXPORT ISteamClient* SteamClient() { return &s_client; }
FUZZ_EXPORT void SteamAPI_Shutdown() {}
FUZZ_EXPORT HSteamUser SteamAPI_GetHSteamUser() { return 1; }
FUZZ_EXPORT HSteamPipe SteamAPI_GetHSteamPipe() { return 2; }

// Standing records the input picks, then every due call result (with the failure flag the input
// gives), each to the object registered for its handle.
FUZZ_EXPORT void SteamAPI_RunCallbacks() {
    // One byte gives 0 to 3 standing records; exhausted input gives none.
    for (uint32_t n = Count(3); n > 0; --n) {
        switch (Next<uint8_t>() % 8) {
            case 0:
                Raise<RemoteStoragePublishedFileSubscribed_t>();
                break;
            case 1:
                Raise<RemoteStoragePublishedFileUnsubscribed_t>();
                break;
            case 2:
                Raise<ItemInstalled_t>();
                break;
            case 3:
                Raise<GameOverlayActivated_t>();
                break;
            case 4:
                Raise<ScreenshotRequested_t>();
                break;
            case 5:
                Raise<UserStatsReceived_t>();
                break;
            case 6:
                Raise<UserStatsStored_t>();
                break;
            default:
                Raise<UserAchievementStored_t>();
                break;
        }
    }
    std::vector<Pending> due;
    // Swapping the queue out lets Run start new calls: they land in the emptied s_pending and wait
    // for the next SteamAPI_RunCallbacks, and the vector being walked is not reallocated.
    due.swap(s_pending);
    for (Pending& p : due) {
        auto it = s_callResults.find(p.call);
        // A result nobody registered for is dropped, not kept for a later round.
        if (it == s_callResults.end()) continue;
        CCallbackBase* target = it->second;
        // The entry and the flag are cleared before Run, so a handler can register the same object
        // for a follow-up call without that new registration being wiped afterwards.
        s_callResults.erase(it);
        target->m_nCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
        // On a size mismatch the object is already unregistered but is not run, and no failure
        // byte is drawn.
        if (size_t(target->GetCallbackSizeBytes()) != p.bytes.size()) continue;
        // A byte of 0xFE sets the failure flag, and the record is passed along all the same. It is
        // freed when this function returns, so a handler must copy what it wants to keep.
        target->Run(p.bytes.data(), Next<uint8_t>() == 0xFE, p.call);
    }
}

FUZZ_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t id) {
    callback->m_nCallbackFlags |= CCallbackBase::kRegistered;
    callback->m_iCallback = id;
    // Registering the same object twice for one id makes two entries, and each record then reaches
    // it twice.
    s_callbacks.emplace(id, callback);
}

FUZZ_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
    callback->m_nCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
    // No id is passed in, so the whole table is searched and every entry for the object goes.
    // Taking the iterator that erase returns keeps the walk valid.
    for (auto it = s_callbacks.begin(); it != s_callbacks.end();)
        it = it->second == callback ? s_callbacks.erase(it) : std::next(it);
}

FUZZ_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    callback->m_nCallbackFlags |= CCallbackBase::kRegistered;
    // A second registration for the same handle replaces the first object.
    s_callResults[call] = callback;
}

FUZZ_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    auto it = s_callResults.find(call);
    // The entry is removed only if it still belongs to this object, so a late unregister cannot
    // take away another object's registration. After delivery there is no entry left, and only the
    // flag is cleared.
    if (it != s_callResults.end() && it->second == callback) s_callResults.erase(it);
    callback->m_nCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
}
