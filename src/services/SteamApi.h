// The Steam client library as this player sees it, in the library's own binary layout on Linux
// x86-64 (Itanium C++ ABI): the eleven flat entry points, the callback base every standing
// callback and one-shot result derives from, the client object "SteamClient017" and the
// interfaces of the versions it hands out, and the result records.
//
// The player never links the library: it loads "libsteam_api.so" at run time and takes the entry
// points by name (services/Steam.h). The objects the library hands out are called through their
// virtual tables, so every interface class below declares every virtual method from the first
// slot up to the last one the player calls, in the library's order. Methods the player never calls
// hold their slots under the name "Unused_<real name>", take no arguments and are private, so
// nothing can call them by mistake. None of these classes has a virtual destructor (it would take
// two slots). Overloads keep declaration order (GetStat(int32*) before GetStat(float*)). A Steam
// id travels by value as a 64-bit integer (one register, as the library's 8-byte id class does).
//
// Result records use the library's Linux packing: 4-byte packing, so 64-bit fields may sit on a
// 4-byte boundary and records end on a multiple of 4; the Steam id class is 1-aligned. The layout
// test (tests/unit/services/SteamLayoutTest.cpp) checks every called slot and every record field
// against the library's numbers, without trusting this header.
#pragma once

#include <cstdint>
#include <cstring>

// A flag of a record the client library filled: any byte but 0 is true. The byte comes from
// outside, and reading one other than 0 or 1 as a bool is undefined.
inline bool SteamFlag(const bool& flag) {
    unsigned char byte;
    std::memcpy(&byte, &flag, 1);
    return byte != 0;
}

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
using SteamAPICall_t = uint64_t;  // 0: the call was refused and no result will come
using AppId_t = uint32_t;
using PublishedFileId_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using ScreenshotHandle = uint32_t;
using SteamId_t = uint64_t;
// A Steam id inside a record: 8 bytes, 1-aligned, as the library's packed id class.
typedef uint64_t SteamIdField __attribute__((aligned(1)));

// ---- callbacks ----
// A registered callback or call result. The library keeps the pointer, reads the flags and the id
// at their offsets, asks GetCallbackSizeBytes how large a record the object takes, and calls the
// object's virtual runs from inside SteamAPI_RunCallbacks on the thread that calls it. Linux order
// of the table: the result-only run, the run with the failure flag and the call handle, the size.
class CCallbackBase {
public:
    static constexpr uint8_t kRegistered = 1;  // set by the library while it holds the object

    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;

    // A standing callback's result.
    virtual void Run(void* result) = 0;
    // A call result: `call` is the handle the result answers.
    virtual void Run(void* result, bool ioFailure, SteamAPICall_t call) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    uint8_t m_nCallbackFlags = 0;
    int32_t m_iCallback = 0;  // the record's callback id, set before the object is registered

protected:
    // The library knows only the three virtuals above; objects are deleted as their own class.
    CCallbackBase() = default;
    ~CCallbackBase() = default;
};

// ---- flat entry points (resolved by name, in this order) ----
class ISteamClient;
extern "C" {
using SteamAPI_Init_t = bool (*)();
using SteamAPI_InitSafe_t = bool (*)();
using SteamClient_t = ISteamClient* (*)();
using SteamAPI_RunCallbacks_t = void (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_RegisterCallback_t = void (*)(CCallbackBase* callback, int32_t callbackId);
using SteamAPI_UnregisterCallback_t = void (*)(CCallbackBase* callback);
using SteamAPI_RegisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);
using SteamAPI_UnregisterCallResult_t = void (*)(CCallbackBase* callback, SteamAPICall_t call);
}
using SteamWarningHook_t = void (*)(int32_t severity, const char* text);

// ---- result records (Linux packing) ----
// Steam's result codes: 1 is success; 8 is "invalid parameter" (some stats failed to validate).
inline constexpr int32_t kSteamResultOK = 1;
inline constexpr int32_t kSteamResultInvalidParam = 8;

#pragma pack(push, 4)

struct GameOverlayActivated_t {
    static constexpr int32_t k_iCallback = 331;
    uint8_t active;
};
struct UserStatsReceived_t {
    static constexpr int32_t k_iCallback = 1101;
    uint64_t gameId;
    int32_t result;
    SteamIdField user;
};
struct UserStatsStored_t {
    static constexpr int32_t k_iCallback = 1102;
    uint64_t gameId;
    int32_t result;
};
struct UserAchievementStored_t {
    static constexpr int32_t k_iCallback = 1103;
    uint64_t gameId;
    bool groupAchievement;
    char achievementName[128];
    uint32_t curProgress;
    uint32_t maxProgress;
};
struct LeaderboardFindResult_t {
    static constexpr int32_t k_iCallback = 1104;
    SteamLeaderboard_t leaderboard;
    uint8_t found;
};
struct LeaderboardScoresDownloaded_t {
    static constexpr int32_t k_iCallback = 1105;
    SteamLeaderboard_t leaderboard;
    SteamLeaderboardEntries_t entries;
    int32_t entryCount;
};
struct LeaderboardScoreUploaded_t {
    static constexpr int32_t k_iCallback = 1106;
    uint8_t success;
    SteamLeaderboard_t leaderboard;
    int32_t score;
    uint8_t scoreChanged;
    int32_t globalRankNew;
    int32_t globalRankPrevious;
};
struct RemoteStorageFileShareResult_t {
    static constexpr int32_t k_iCallback = 1307;
    int32_t result;
    UGCHandle_t file;
    char fileName[260];
};
struct RemoteStoragePublishFileResult_t {
    static constexpr int32_t k_iCallback = 1309;
    int32_t result;
    PublishedFileId_t publishedFileId;
    bool legalAgreementRequired;
};
struct RemoteStorageSubscribePublishedFileResult_t {
    static constexpr int32_t k_iCallback = 1313;
    int32_t result;
    PublishedFileId_t publishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
    static constexpr int32_t k_iCallback = 1315;
    int32_t result;
    PublishedFileId_t publishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
    static constexpr int32_t k_iCallback = 1317;
    int32_t result;
    UGCHandle_t file;
    AppId_t appId;
    int32_t sizeInBytes;
    char fileName[260];
    uint64_t owner;
};
struct RemoteStoragePublishedFileSubscribed_t {
    static constexpr int32_t k_iCallback = 1321;
    PublishedFileId_t publishedFileId;
    AppId_t appId;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
    static constexpr int32_t k_iCallback = 1322;
    PublishedFileId_t publishedFileId;
    AppId_t appId;
};
struct ScreenshotRequested_t {
    static constexpr int32_t k_iCallback = 2302;
};
struct SteamUGCDetails_t {
    PublishedFileId_t publishedFileId;
    int32_t result;
    int32_t fileType;
    AppId_t creatorAppId;
    AppId_t consumerAppId;
    char title[129];
    char description[8000];
    uint64_t owner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    bool banned;
    bool acceptedForUse;
    bool tagsTruncated;
    char tags[1025];
    UGCHandle_t file;
    UGCHandle_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};
struct SteamUGCQueryCompleted_t {
    static constexpr int32_t k_iCallback = 3401;
    UGCQueryHandle_t handle;
    int32_t result;
    uint32_t numResultsReturned;
    uint32_t totalMatchingResults;
    bool cachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
    static constexpr int32_t k_iCallback = 3402;
    SteamUGCDetails_t details;
    bool cachedData;
};
struct CreateItemResult_t {
    static constexpr int32_t k_iCallback = 3403;
    int32_t result;
    PublishedFileId_t publishedFileId;
    bool legalAgreementRequired;
};
struct SubmitItemUpdateResult_t {
    static constexpr int32_t k_iCallback = 3404;
    int32_t result;
    bool legalAgreementRequired;
};
struct ItemInstalled_t {
    static constexpr int32_t k_iCallback = 3405;
    AppId_t appId;
    PublishedFileId_t publishedFileId;
};

// Filled by GetDownloadedLeaderboardEntry, one per call.
struct LeaderboardEntry_t {
    SteamIdField user;
    int32_t globalRank;
    int32_t score;
    int32_t detailCount;
    UGCHandle_t ugc;
};
// Passed by pointer to SetItemTags.
struct SteamParamStringArray_t {
    const char** strings;
    int32_t count;
};

#pragma pack(pop)

// ---- interfaces (the library owns every object) ----
// A slot the player never calls, under its method's own name.
#define TARVEX_STEAM_UNUSED(name)   \
private:                            \
    virtual void Unused_##name() {} \
                                    \
public:

// "SteamUser018"
class ISteamUser {
public:
    TARVEX_STEAM_UNUSED(GetHSteamUser)   // 0
    virtual bool BLoggedOn() = 0;        // 1
    virtual SteamId_t GetSteamID() = 0;  // 2

protected:
    ~ISteamUser() = default;
};

// "SteamFriends015"
class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;  // 0
    TARVEX_STEAM_UNUSED(SetPersonaName)
    TARVEX_STEAM_UNUSED(GetPersonaState)
    TARVEX_STEAM_UNUSED(GetFriendCount)
    TARVEX_STEAM_UNUSED(GetFriendByIndex)
    TARVEX_STEAM_UNUSED(GetFriendRelationship)
    TARVEX_STEAM_UNUSED(GetFriendPersonaState)
    virtual const char* GetFriendPersonaName(SteamId_t user) = 0;  // 7
    TARVEX_STEAM_UNUSED(GetFriendGamePlayed)
    TARVEX_STEAM_UNUSED(GetFriendPersonaNameHistory)
    TARVEX_STEAM_UNUSED(GetFriendSteamLevel)
    TARVEX_STEAM_UNUSED(GetPlayerNickname)
    TARVEX_STEAM_UNUSED(GetFriendsGroupCount)
    TARVEX_STEAM_UNUSED(GetFriendsGroupIDByIndex)
    TARVEX_STEAM_UNUSED(GetFriendsGroupName)
    TARVEX_STEAM_UNUSED(GetFriendsGroupMembersCount)
    TARVEX_STEAM_UNUSED(GetFriendsGroupMembersList)
    TARVEX_STEAM_UNUSED(HasFriend)
    TARVEX_STEAM_UNUSED(GetClanCount)
    TARVEX_STEAM_UNUSED(GetClanByIndex)
    TARVEX_STEAM_UNUSED(GetClanName)
    TARVEX_STEAM_UNUSED(GetClanTag)
    TARVEX_STEAM_UNUSED(GetClanActivityCounts)
    TARVEX_STEAM_UNUSED(DownloadClanActivityCounts)
    TARVEX_STEAM_UNUSED(GetFriendCountFromSource)
    TARVEX_STEAM_UNUSED(GetFriendFromSourceByIndex)
    TARVEX_STEAM_UNUSED(IsUserInSource)
    TARVEX_STEAM_UNUSED(SetInGameVoiceSpeaking)
    virtual void ActivateGameOverlay(const char* dialog) = 0;                        // 28
    virtual void ActivateGameOverlayToUser(const char* dialog, SteamId_t user) = 0;  // 29
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;                  // 30
    virtual void ActivateGameOverlayToStore(AppId_t app, int32_t flag) = 0;          // 31
    TARVEX_STEAM_UNUSED(SetPlayedWith)
    TARVEX_STEAM_UNUSED(ActivateGameOverlayInviteDialog)
    TARVEX_STEAM_UNUSED(GetSmallFriendAvatar)
    TARVEX_STEAM_UNUSED(GetMediumFriendAvatar)
    TARVEX_STEAM_UNUSED(GetLargeFriendAvatar)
    // 37. True while Steam is fetching the information (a callback will follow); false when known.
    virtual bool RequestUserInformation(SteamId_t user, bool nameOnly) = 0;

protected:
    ~ISteamFriends() = default;
};

// "SteamUtils007"
class ISteamUtils {
public:
    TARVEX_STEAM_UNUSED(GetSecondsSinceAppActive)
    TARVEX_STEAM_UNUSED(GetSecondsSinceComputerActive)
    TARVEX_STEAM_UNUSED(GetConnectedUniverse)
    TARVEX_STEAM_UNUSED(GetServerRealTime)
    TARVEX_STEAM_UNUSED(GetIPCountry)
    TARVEX_STEAM_UNUSED(GetImageSize)
    TARVEX_STEAM_UNUSED(GetImageRGBA)
    TARVEX_STEAM_UNUSED(GetCSERIPPort)
    TARVEX_STEAM_UNUSED(GetCurrentBatteryPower)
    virtual AppId_t GetAppID() = 0;  // 9
    TARVEX_STEAM_UNUSED(SetOverlayNotificationPosition)
    TARVEX_STEAM_UNUSED(IsAPICallCompleted)
    TARVEX_STEAM_UNUSED(GetAPICallFailureReason)
    TARVEX_STEAM_UNUSED(GetAPICallResult)
    TARVEX_STEAM_UNUSED(RunFrame)
    TARVEX_STEAM_UNUSED(GetIPCCallCount)
    TARVEX_STEAM_UNUSED(SetWarningMessageHook)
    virtual bool IsOverlayEnabled() = 0;  // 17

protected:
    ~ISteamUtils() = default;
};

// "STEAMUSERSTATS_INTERFACE_VERSION011"
class ISteamUserStats {
public:
    virtual bool RequestCurrentStats() = 0;                      // 0
    virtual bool GetStat(const char* name, int32_t* value) = 0;  // 1
    virtual bool GetStat(const char* name, float* value) = 0;    // 2
    virtual bool SetStat(const char* name, int32_t value) = 0;   // 3
    virtual bool SetStat(const char* name, float value) = 0;     // 4
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;  // 6
    virtual bool SetAchievement(const char* name) = 0;                  // 7
    virtual bool ClearAchievement(const char* name) = 0;                // 8
    TARVEX_STEAM_UNUSED(GetAchievementAndUnlockTime)
    virtual bool StoreStats() = 0;  // 10
    TARVEX_STEAM_UNUSED(GetAchievementIcon)
    TARVEX_STEAM_UNUSED(GetAchievementDisplayAttribute)
    TARVEX_STEAM_UNUSED(IndicateAchievementProgress)
    TARVEX_STEAM_UNUSED(GetNumAchievements)
    TARVEX_STEAM_UNUSED(GetAchievementName)
    TARVEX_STEAM_UNUSED(RequestUserStats)
    TARVEX_STEAM_UNUSED(GetUserStatInt32)
    TARVEX_STEAM_UNUSED(GetUserStatFloat)
    TARVEX_STEAM_UNUSED(GetUserAchievement)
    TARVEX_STEAM_UNUSED(GetUserAchievementAndUnlockTime)
    virtual bool ResetAllStats(bool achievementsToo) = 0;  // 21
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod,
                                                   int32_t displayType) = 0;     // 22
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;                // 23
    virtual const char* GetLeaderboardName(SteamLeaderboard_t leaderboard) = 0;  // 24
    TARVEX_STEAM_UNUSED(GetLeaderboardEntryCount)
    TARVEX_STEAM_UNUSED(GetLeaderboardSortMethod)
    TARVEX_STEAM_UNUSED(GetLeaderboardDisplayType)
    // 28. request: 0 the global table, 1 the global table around the user, 2 the user's friends.
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t leaderboard, int32_t request,
                                                      int32_t rangeStart, int32_t rangeEnd) = 0;
    TARVEX_STEAM_UNUSED(DownloadLeaderboardEntriesForUsers)
    // 30
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                               LeaderboardEntry_t* entry, int32_t* details,
                                               int32_t detailsMax) = 0;
    // 31
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t leaderboard, int32_t method,
                                                  int32_t score, const int32_t* details,
                                                  int32_t detailCount) = 0;

protected:
    ~ISteamUserStats() = default;
};

// "STEAMAPPS_INTERFACE_VERSION007"
class ISteamApps {
public:
    TARVEX_STEAM_UNUSED(BIsSubscribed)
    TARVEX_STEAM_UNUSED(BIsLowViolence)
    TARVEX_STEAM_UNUSED(BIsCybercafe)
    TARVEX_STEAM_UNUSED(BIsVACBanned)
    virtual const char* GetCurrentGameLanguage() = 0;     // 4
    virtual const char* GetAvailableGameLanguages() = 0;  // 5

protected:
    ~ISteamApps() = default;
};

// "STEAMREMOTESTORAGE_INTERFACE_VERSION013"
class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;  // 0
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;      // 1
    TARVEX_STEAM_UNUSED(FileWriteAsync)
    TARVEX_STEAM_UNUSED(FileReadAsync)
    TARVEX_STEAM_UNUSED(FileReadAsyncComplete)
    virtual bool FileForget(const char* name) = 0;                            // 5
    virtual bool FileDelete(const char* name) = 0;                            // 6
    virtual SteamAPICall_t FileShare(const char* name) = 0;                   // 7
    virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;  // 8
    TARVEX_STEAM_UNUSED(FileWriteStreamOpen)
    TARVEX_STEAM_UNUSED(FileWriteStreamWriteChunk)
    TARVEX_STEAM_UNUSED(FileWriteStreamClose)
    TARVEX_STEAM_UNUSED(FileWriteStreamCancel)
    virtual bool FileExists(const char* name) = 0;      // 13
    virtual bool FilePersisted(const char* name) = 0;   // 14
    virtual int32_t GetFileSize(const char* name) = 0;  // 15
    TARVEX_STEAM_UNUSED(GetFileTimestamp)
    TARVEX_STEAM_UNUSED(GetSyncPlatforms)
    TARVEX_STEAM_UNUSED(GetFileCount)
    TARVEX_STEAM_UNUSED(GetFileNameAndSize)
    virtual bool GetQuota(int32_t* total, int32_t* available) = 0;  // 20
    virtual bool IsCloudEnabledForAccount() = 0;                    // 21
    virtual bool IsCloudEnabledForApp() = 0;                        // 22
    TARVEX_STEAM_UNUSED(SetCloudEnabledForApp)
    TARVEX_STEAM_UNUSED(UGCDownload)
    TARVEX_STEAM_UNUSED(GetUGCDownloadProgress)
    TARVEX_STEAM_UNUSED(GetUGCDetails)
    TARVEX_STEAM_UNUSED(UGCRead)
    TARVEX_STEAM_UNUSED(GetCachedUGCCount)
    TARVEX_STEAM_UNUSED(GetCachedUGCHandle)
    TARVEX_STEAM_UNUSED(PublishWorkshopFile)
    TARVEX_STEAM_UNUSED(CreatePublishedFileUpdateRequest)
    TARVEX_STEAM_UNUSED(UpdatePublishedFileFile)
    TARVEX_STEAM_UNUSED(UpdatePublishedFilePreviewFile)
    TARVEX_STEAM_UNUSED(UpdatePublishedFileTitle)
    TARVEX_STEAM_UNUSED(UpdatePublishedFileDescription)
    TARVEX_STEAM_UNUSED(UpdatePublishedFileVisibility)
    TARVEX_STEAM_UNUSED(UpdatePublishedFileTags)
    TARVEX_STEAM_UNUSED(CommitPublishedFileUpdate)
    TARVEX_STEAM_UNUSED(GetPublishedFileDetails)
    TARVEX_STEAM_UNUSED(DeletePublishedFile)
    TARVEX_STEAM_UNUSED(EnumerateUserPublishedFiles)
    TARVEX_STEAM_UNUSED(SubscribePublishedFile)
    TARVEX_STEAM_UNUSED(EnumerateUserSubscribedFiles)
    TARVEX_STEAM_UNUSED(UnsubscribePublishedFile)
    TARVEX_STEAM_UNUSED(UpdatePublishedFileSetChangeDescription)
    TARVEX_STEAM_UNUSED(GetPublishedItemVoteDetails)
    TARVEX_STEAM_UNUSED(UpdateUserPublishedItemVote)
    TARVEX_STEAM_UNUSED(GetUserPublishedItemVoteDetails)
    TARVEX_STEAM_UNUSED(EnumerateUserSharedWorkshopFiles)
    TARVEX_STEAM_UNUSED(PublishVideo)
    TARVEX_STEAM_UNUSED(SetUserPublishedFileAction)
    TARVEX_STEAM_UNUSED(EnumeratePublishedFilesByUserAction)
    TARVEX_STEAM_UNUSED(EnumeratePublishedWorkshopFiles)
    // 54
    virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location,
                                                 uint32_t priority) = 0;

protected:
    ~ISteamRemoteStorage() = default;
};

// "STEAMSCREENSHOTS_INTERFACE_VERSION002"
class ISteamScreenshots {
public:
    TARVEX_STEAM_UNUSED(WriteScreenshot)
    // 1
    virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                                    int32_t height) = 0;
    TARVEX_STEAM_UNUSED(TriggerScreenshot)
    virtual void HookScreenshots(bool hook) = 0;  // 3

protected:
    ~ISteamScreenshots() = default;
};

// "STEAMUGC_INTERFACE_VERSION007"
class ISteamUGC {
public:
    // 0
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t accountId, int32_t listType,
                                                       int32_t matchingType, int32_t sortOrder,
                                                       AppId_t creatorApp, AppId_t consumerApp,
                                                       uint32_t page) = 0;
    // 1
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType,
                                                      AppId_t creatorApp, AppId_t consumerApp,
                                                      uint32_t page) = 0;
    TARVEX_STEAM_UNUSED(CreateQueryUGCDetailsRequest)
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;  // 3
    // 4
    virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    TARVEX_STEAM_UNUSED(GetQueryUGCPreviewURL)
    TARVEX_STEAM_UNUSED(GetQueryUGCMetadata)
    TARVEX_STEAM_UNUSED(GetQueryUGCChildren)
    TARVEX_STEAM_UNUSED(GetQueryUGCStatistic)
    TARVEX_STEAM_UNUSED(GetQueryUGCNumAdditionalPreviews)
    TARVEX_STEAM_UNUSED(GetQueryUGCAdditionalPreview)
    TARVEX_STEAM_UNUSED(GetQueryUGCNumKeyValueTags)
    TARVEX_STEAM_UNUSED(GetQueryUGCKeyValueTag)
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;           // 13
    virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;  // 14
    virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;  // 15
    TARVEX_STEAM_UNUSED(SetReturnKeyValueTags)
    virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool on) = 0;  // 17
    TARVEX_STEAM_UNUSED(SetReturnMetadata)
    TARVEX_STEAM_UNUSED(SetReturnChildren)
    TARVEX_STEAM_UNUSED(SetReturnAdditionalPreviews)
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool on) = 0;  // 21
    TARVEX_STEAM_UNUSED(SetLanguage)
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;  // 23
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* fileName) = 0;    // 24
    virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool on) = 0;                         // 25
    virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;                 // 26
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;             // 27
    TARVEX_STEAM_UNUSED(AddRequiredKeyValueTag)
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;  // 29
    virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;                  // 30
    virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) = 0;    // 31
    virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;                    // 32
    virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;        // 33
    TARVEX_STEAM_UNUSED(SetItemUpdateLanguage)
    TARVEX_STEAM_UNUSED(SetItemMetadata)
    virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;             // 36
    virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;  // 37
    virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;                // 38
    virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;                  // 39
    TARVEX_STEAM_UNUSED(RemoveItemKeyValueTags)
    TARVEX_STEAM_UNUSED(AddItemKeyValueTag)
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;  // 42
    // 43
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
    TARVEX_STEAM_UNUSED(SetUserItemVote)
    TARVEX_STEAM_UNUSED(GetUserItemVote)
    TARVEX_STEAM_UNUSED(AddItemToFavorites)
    TARVEX_STEAM_UNUSED(RemoveItemFromFavorites)
    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;                 // 48
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;               // 49
    virtual uint32_t GetNumSubscribedItems() = 0;                                     // 50
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) = 0;  // 51
    virtual uint32_t GetItemState(PublishedFileId_t item) = 0;                        // 52
    // 53
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder,
                                    uint32_t folderSize, uint32_t* timeStamp) = 0;
    // 54
    virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;

protected:
    ~ISteamUGC() = default;
};

// The client object "SteamClient017": one getter per interface kind, each given the version string
// it must serve (null: refused). The utilities take the pipe alone. Interfaces the player only
// takes are opaque.
class ISteamClient {
public:
    TARVEX_STEAM_UNUSED(CreateSteamPipe)
    TARVEX_STEAM_UNUSED(BReleaseSteamPipe)
    TARVEX_STEAM_UNUSED(ConnectToGlobalUser)
    TARVEX_STEAM_UNUSED(CreateLocalUser)
    TARVEX_STEAM_UNUSED(ReleaseUser)
    virtual ISteamUser* GetISteamUser(HSteamUser user, HSteamPipe pipe, const char* version) = 0;  // 5
    TARVEX_STEAM_UNUSED(GetISteamGameServer)
    TARVEX_STEAM_UNUSED(SetLocalIPBinding)
    virtual ISteamFriends* GetISteamFriends(HSteamUser user, HSteamPipe pipe, const char* version) = 0;  // 8
    virtual ISteamUtils* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;                       // 9
    virtual void* GetISteamMatchmaking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;       // 10
    virtual void* GetISteamMatchmakingServers(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    TARVEX_STEAM_UNUSED(GetISteamGenericInterface)
    // 13
    virtual ISteamUserStats* GetISteamUserStats(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    TARVEX_STEAM_UNUSED(GetISteamGameServerStats)
    virtual ISteamApps* GetISteamApps(HSteamUser user, HSteamPipe pipe, const char* version) = 0;  // 15
    virtual void* GetISteamNetworking(HSteamUser user, HSteamPipe pipe, const char* version) = 0;  // 16
    // 17
    virtual ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser user, HSteamPipe pipe,
                                                        const char* version) = 0;
    // 18
    virtual ISteamScreenshots* GetISteamScreenshots(HSteamUser user, HSteamPipe pipe,
                                                    const char* version) = 0;
    TARVEX_STEAM_UNUSED(RunFrame)
    TARVEX_STEAM_UNUSED(GetIPCCallCount)
    virtual void SetWarningMessageHook(SteamWarningHook_t hook) = 0;  // 21
    TARVEX_STEAM_UNUSED(BShutdownIfAllPipesClosed)
    virtual void* GetISteamHTTP(HSteamUser user, HSteamPipe pipe, const char* version) = 0;             // 23
    virtual void* GetISteamUnifiedMessages(HSteamUser user, HSteamPipe pipe, const char* version) = 0;  // 24
    virtual void* GetISteamController(HSteamUser user, HSteamPipe pipe, const char* version) = 0;       // 25
    virtual ISteamUGC* GetISteamUGC(HSteamUser user, HSteamPipe pipe, const char* version) = 0;         // 26
    virtual void* GetISteamAppList(HSteamUser user, HSteamPipe pipe, const char* version) = 0;          // 27
    virtual void* GetISteamMusic(HSteamUser user, HSteamPipe pipe, const char* version) = 0;            // 28
    virtual void* GetISteamMusicRemote(HSteamUser user, HSteamPipe pipe, const char* version) = 0;      // 29
    virtual void* GetISteamHTMLSurface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;      // 30
    TARVEX_STEAM_UNUSED(Set_SteamAPI_CPostAPIResultInProcess)
    TARVEX_STEAM_UNUSED(Remove_SteamAPI_CPostAPIResultInProcess)
    TARVEX_STEAM_UNUSED(Set_SteamAPI_CCheckCallbackRegisteredInProcess)
    virtual void* GetISteamInventory(HSteamUser user, HSteamPipe pipe, const char* version) = 0;  // 34
    virtual void* GetISteamVideo(HSteamUser user, HSteamPipe pipe, const char* version) = 0;      // 35

protected:
    ~ISteamClient() = default;
};

#undef TARVEX_STEAM_UNUSED

// The version strings, in the order the interfaces are taken.
inline constexpr const char* kSteamInterfaceVersions[20] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};
