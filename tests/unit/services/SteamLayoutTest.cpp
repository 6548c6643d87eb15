// The Steam binding's mirror of the client library against the library's own binary layout on
// Linux x86-64. The expected numbers are the library's ("SteamClient017" and the interface
// versions it hands out, records under the library's 4-byte Linux packing), written out here as
// literals, never taken from the header: every virtual slot the player calls is read from the
// compiled class, every record's size, id and field offsets from the compiled record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "services/SteamApi.h"

namespace {

// Under the Itanium ABI a pointer to a virtual member function holds 1 + the slot's byte offset
// in the table (8 bytes a slot) in its first word, and 0 in its adjustment word.
template <class F>
long SlotOf(F member) {
    // SlotOf reads the pointer as two raw longs, so its size has to be exactly that: 16 bytes
    // where long is 8. Where member pointers have another shape the build stops here, before the
    // copy below could read past the object or leave a word unset.
    static_assert(sizeof(F) == 2 * sizeof(long));
    long words[2];
    // The language offers no way to ask a member pointer for its table position, so its bytes are
    // copied out. Copying, unlike reading it through a cast long pointer, breaks no aliasing rule.
    std::memcpy(words, &member, sizeof words);
    // For a non-virtual function the first word is the function's address, which is even, so the
    // low bit tells the two kinds apart. A nonzero second word means the function belongs to a
    // base that does not start where the class starts, so its slot would count in another table.
    // The expected slots are all 0 or more, so -1 can match none of them and the row fails.
    if (!(words[0] & 1) || words[1] != 0) return -1;  // not a virtual function of the class itself
    // Slot 0 is stored as 1, which keeps it distinct from a null pointer, and gives (1 - 1) / 8 =
    // 0. ISteamClient::GetISteamUser is expected in slot 5, at byte 40, so its word is 41 and (41
    // - 1) / 8 = 5.
    return (words[0] - 1) / 8;
}

// Turns a plain function type such as bool(uint64_t, bool) into the matching pointer to a member
// of C. SLOT_AS casts to it because the address of an overloaded name has no type until a target
// picks one. The pick needs the exact return and parameter types, so a float in place of an
// int32_t is an error and not a conversion.
template <class C, class F>
using MemberOf = F C::*;

// One row of kSlots: what the compiler made of the header's class beside the library's number. The
// macros fill the members by position, so their order here must stay the order in the SLOT and
// SLOT_AS initialisers.
struct SlotCase {
    // Built by the macros from string literals, so the pointer stays valid for the whole run.
    // SLOT_AS appends the signature; without it the two rows for CCallbackBase::Run, or those for
    // GetStat, would read the same in a failure.
    const char* method;
    // The result of SlotOf, or -1 when the method is not virtual in the class itself. It is signed
    // to make room for that value.
    long slot;
    // Counted from 0 at the first function entry, which is where an object's table pointer points.
    // The ABI's own entries, the offset to top and the type information, lie before that point and
    // are not counted.
    long expected;
};

// clang-format off
#define SLOT(Class, method, expected) {#Class "::" #method, SlotOf(&Class::method), expected}
// An overloaded method, or one whose parameter types matter to the calling convention (floats,
// doubles, one-byte bools, 32-bit pointers): the expected signature is spelled out, so a
// different declaration does not compile.
#define SLOT_AS(Class, method, Signature, expected) \
    {#Class "::" #method " as " #Signature, SlotOf(static_cast<MemberOf<Class, Signature>>(&Class::method)), expected}
// clang-format on

const SlotCase kSlots[] = {
    // CCallbackBase, Linux order
    SLOT_AS(CCallbackBase, Run, void(void*), 0),
    SLOT_AS(CCallbackBase, Run, void(void*, bool, SteamAPICall_t), 1),
    SLOT(CCallbackBase, GetCallbackSizeBytes, 2),
    // "SteamClient017"
    SLOT(ISteamClient, GetISteamUser, 5),
    SLOT(ISteamClient, GetISteamFriends, 8),
    SLOT_AS(ISteamClient, GetISteamUtils, ISteamUtils*(HSteamPipe, const char*), 9),
    SLOT(ISteamClient, GetISteamMatchmaking, 10),
    SLOT(ISteamClient, GetISteamMatchmakingServers, 11),
    SLOT(ISteamClient, GetISteamUserStats, 13),
    SLOT(ISteamClient, GetISteamApps, 15),
    SLOT(ISteamClient, GetISteamNetworking, 16),
    SLOT(ISteamClient, GetISteamRemoteStorage, 17),
    SLOT(ISteamClient, GetISteamScreenshots, 18),
    SLOT(ISteamClient, SetWarningMessageHook, 21),
    SLOT(ISteamClient, GetISteamHTTP, 23),
    SLOT(ISteamClient, GetISteamUnifiedMessages, 24),
    SLOT(ISteamClient, GetISteamController, 25),
    SLOT(ISteamClient, GetISteamUGC, 26),
    SLOT(ISteamClient, GetISteamAppList, 27),
    SLOT(ISteamClient, GetISteamMusic, 28),
    SLOT(ISteamClient, GetISteamMusicRemote, 29),
    SLOT(ISteamClient, GetISteamHTMLSurface, 30),
    SLOT(ISteamClient, GetISteamInventory, 34),
    SLOT(ISteamClient, GetISteamVideo, 35),
    // "SteamUser018"
    SLOT(ISteamUser, BLoggedOn, 1),
    SLOT_AS(ISteamUser, GetSteamID, uint64_t(), 2),
    // "SteamFriends015"
    SLOT(ISteamFriends, GetPersonaName, 0),
    SLOT_AS(ISteamFriends, GetFriendPersonaName, const char*(uint64_t), 7),
    SLOT(ISteamFriends, ActivateGameOverlay, 28),
    SLOT_AS(ISteamFriends, ActivateGameOverlayToUser, void(const char*, uint64_t), 29),
    SLOT(ISteamFriends, ActivateGameOverlayToWebPage, 30),
    SLOT_AS(ISteamFriends, ActivateGameOverlayToStore, void(uint32_t, int32_t), 31),
    SLOT_AS(ISteamFriends, RequestUserInformation, bool(uint64_t, bool), 37),
    // "SteamUtils007"
    SLOT(ISteamUtils, GetAppID, 9),
    SLOT(ISteamUtils, IsOverlayEnabled, 17),
    // "STEAMUSERSTATS_INTERFACE_VERSION011"
    SLOT(ISteamUserStats, RequestCurrentStats, 0),
    SLOT_AS(ISteamUserStats, GetStat, bool(const char*, int32_t*), 1),
    SLOT_AS(ISteamUserStats, GetStat, bool(const char*, float*), 2),
    SLOT_AS(ISteamUserStats, SetStat, bool(const char*, int32_t), 3),
    SLOT_AS(ISteamUserStats, SetStat, bool(const char*, float), 4),
    SLOT_AS(ISteamUserStats, UpdateAvgRateStat, bool(const char*, float, double), 5),
    SLOT_AS(ISteamUserStats, GetAchievement, bool(const char*, bool*), 6),
    SLOT(ISteamUserStats, SetAchievement, 7),
    SLOT(ISteamUserStats, ClearAchievement, 8),
    SLOT(ISteamUserStats, StoreStats, 10),
    SLOT_AS(ISteamUserStats, ResetAllStats, bool(bool), 21),
    SLOT_AS(ISteamUserStats, FindOrCreateLeaderboard, uint64_t(const char*, int32_t, int32_t), 22),
    SLOT(ISteamUserStats, FindLeaderboard, 23),
    SLOT(ISteamUserStats, GetLeaderboardName, 24),
    SLOT_AS(ISteamUserStats, DownloadLeaderboardEntries, uint64_t(uint64_t, int32_t, int32_t, int32_t), 28),
    SLOT_AS(ISteamUserStats, GetDownloadedLeaderboardEntry,
            bool(uint64_t, int32_t, LeaderboardEntry_t*, int32_t*, int32_t), 30),
    SLOT_AS(ISteamUserStats, UploadLeaderboardScore,
            uint64_t(uint64_t, int32_t, int32_t, const int32_t*, int32_t), 31),
    // "STEAMAPPS_INTERFACE_VERSION007"
    SLOT(ISteamApps, GetCurrentGameLanguage, 4),
    SLOT(ISteamApps, GetAvailableGameLanguages, 5),
    // "STEAMREMOTESTORAGE_INTERFACE_VERSION013"
    SLOT_AS(ISteamRemoteStorage, FileWrite, bool(const char*, const void*, int32_t), 0),
    SLOT_AS(ISteamRemoteStorage, FileRead, int32_t(const char*, void*, int32_t), 1),
    SLOT(ISteamRemoteStorage, FileForget, 5),
    SLOT(ISteamRemoteStorage, FileDelete, 6),
    SLOT(ISteamRemoteStorage, FileShare, 7),
    SLOT_AS(ISteamRemoteStorage, SetSyncPlatforms, bool(const char*, uint32_t), 8),
    SLOT(ISteamRemoteStorage, FileExists, 13),
    SLOT(ISteamRemoteStorage, FilePersisted, 14),
    SLOT(ISteamRemoteStorage, GetFileSize, 15),
    SLOT_AS(ISteamRemoteStorage, GetQuota, bool(int32_t*, int32_t*), 20),
    SLOT(ISteamRemoteStorage, IsCloudEnabledForAccount, 21),
    SLOT(ISteamRemoteStorage, IsCloudEnabledForApp, 22),
    SLOT_AS(ISteamRemoteStorage, UGCDownloadToLocation, uint64_t(uint64_t, const char*, uint32_t), 54),
    // "STEAMSCREENSHOTS_INTERFACE_VERSION002"
    SLOT_AS(ISteamScreenshots, AddScreenshotToLibrary, uint32_t(const char*, const char*, int32_t, int32_t),
            1),
    SLOT_AS(ISteamScreenshots, HookScreenshots, void(bool), 3),
    // "STEAMUGC_INTERFACE_VERSION007"
    SLOT_AS(ISteamUGC, CreateQueryUserUGCRequest,
            uint64_t(uint32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t), 0),
    SLOT_AS(ISteamUGC, CreateQueryAllUGCRequest, uint64_t(int32_t, int32_t, uint32_t, uint32_t, uint32_t), 1),
    SLOT(ISteamUGC, SendQueryUGCRequest, 3),
    SLOT_AS(ISteamUGC, GetQueryUGCResult, bool(uint64_t, uint32_t, SteamUGCDetails_t*), 4),
    SLOT(ISteamUGC, ReleaseQueryUGCRequest, 13),
    SLOT(ISteamUGC, AddRequiredTag, 14),
    SLOT(ISteamUGC, AddExcludedTag, 15),
    SLOT_AS(ISteamUGC, SetReturnLongDescription, bool(uint64_t, bool), 17),
    SLOT_AS(ISteamUGC, SetReturnTotalOnly, bool(uint64_t, bool), 21),
    SLOT_AS(ISteamUGC, SetAllowCachedResponse, bool(uint64_t, uint32_t), 23),
    SLOT(ISteamUGC, SetCloudFileNameFilter, 24),
    SLOT_AS(ISteamUGC, SetMatchAnyTag, bool(uint64_t, bool), 25),
    SLOT(ISteamUGC, SetSearchText, 26),
    SLOT_AS(ISteamUGC, SetRankedByTrendDays, bool(uint64_t, uint32_t), 27),
    SLOT_AS(ISteamUGC, RequestUGCDetails, uint64_t(uint64_t, uint32_t), 29),
    SLOT_AS(ISteamUGC, CreateItem, uint64_t(uint32_t, int32_t), 30),
    SLOT_AS(ISteamUGC, StartItemUpdate, uint64_t(uint32_t, uint64_t), 31),
    SLOT(ISteamUGC, SetItemTitle, 32),
    SLOT(ISteamUGC, SetItemDescription, 33),
    SLOT_AS(ISteamUGC, SetItemVisibility, bool(uint64_t, int32_t), 36),
    SLOT_AS(ISteamUGC, SetItemTags, bool(uint64_t, const SteamParamStringArray_t*), 37),
    SLOT(ISteamUGC, SetItemContent, 38),
    SLOT(ISteamUGC, SetItemPreview, 39),
    SLOT(ISteamUGC, SubmitItemUpdate, 42),
    SLOT_AS(ISteamUGC, GetItemUpdateProgress, int32_t(uint64_t, uint64_t*, uint64_t*), 43),
    SLOT(ISteamUGC, SubscribeItem, 48),
    SLOT(ISteamUGC, UnsubscribeItem, 49),
    SLOT(ISteamUGC, GetNumSubscribedItems, 50),
    SLOT_AS(ISteamUGC, GetSubscribedItems, uint32_t(uint64_t*, uint32_t), 51),
    SLOT(ISteamUGC, GetItemState, 52),
    SLOT_AS(ISteamUGC, GetItemInstallInfo, bool(uint64_t, uint64_t*, char*, uint32_t, uint32_t*), 53),
    SLOT_AS(ISteamUGC, GetItemDownloadInfo, bool(uint64_t, uint64_t*, uint64_t*), 54),
};

#undef SLOT
#undef SLOT_AS

// Calls through these classes go by position alone, so a misplaced declaration would still compile
// and would then call a different library function. One virtual method too few or too many shifts
// those declared after it in that class. GetItemUpdateProgress is at 43 and SubscribeItem at 48;
// drop one of the four entries between them and SubscribeItem reads 47, as do the later ISteamUGC
// rows by one less. Entries without a row are thus checked only through the rows that follow them.
TEST(SteamLayoutTest, EveryCalledMethodSitsInTheLibrarysSlot) {
    // EXPECT_EQ carries on after a mismatch, so one run lists each shifted method. The first
    // failing row of a class shows where the shift begins. No interface object is needed, since
    // the slots come from the member pointers.
    for (const SlotCase& c : kSlots) EXPECT_EQ(c.slot, c.expected) << c.method;
}

// A record's size and callback id (0: not a callback), or one field's offset and byte count.
struct RecordCase {
    // Says which record and which property a row is about, as in "UserStatsStored_t result
    // offset". A record gives many rows and the numbers repeat among them, so a failure could not
    // be placed without it.
    std::string what;
    // Measured by the compiler through sizeof, offsetof or alignof, or read from k_iCallback. It
    // is unsigned, so RECORD and the probe test cast their ids and pointer differences to size_t,
    // as braces would reject a narrowing conversion.
    size_t value;
    // Bare integer literals are accepted here because each is a constant that fits size_t. A
    // negative one would not compile.
    size_t expected;
};

// clang-format off
#define RECORD(T, id, size) {#T " size", sizeof(T), size}, {#T " id", size_t(T::k_iCallback), id}
// For types that are checked without an id: the records held in or passed beside callbacks, and
// SteamIdField. RECORD would read T::k_iCallback, so it suits only types that declare one.
#define PLAIN(T, size) {#T " size", sizeof(T), size}
// Makes two rows, because padding can hide a wrong width from the offsets. In
// UserAchievementStored_t the name starts at 9 and its 128 bytes end at 137, and curProgress is
// aligned up to 140. A name of 130 bytes would end at 139 and leave curProgress at 140, so only
// the byte count would show it.
#define FIELD(T, f, offset, bytes) \
    {#T "." #f " offset", offsetof(T, f), offset}, {#T "." #f " bytes", sizeof(T::f), bytes}
// clang-format on

const RecordCase kRecords[] = {
    RECORD(GameOverlayActivated_t, 331, 1),
    FIELD(GameOverlayActivated_t, active, 0, 1),
    RECORD(UserStatsReceived_t, 1101, 20),
    FIELD(UserStatsReceived_t, gameId, 0, 8),
    FIELD(UserStatsReceived_t, result, 8, 4),
    FIELD(UserStatsReceived_t, user, 12, 8),
    RECORD(UserStatsStored_t, 1102, 12),
    FIELD(UserStatsStored_t, gameId, 0, 8),
    FIELD(UserStatsStored_t, result, 8, 4),
    RECORD(UserAchievementStored_t, 1103, 148),
    FIELD(UserAchievementStored_t, gameId, 0, 8),
    FIELD(UserAchievementStored_t, groupAchievement, 8, 1),
    FIELD(UserAchievementStored_t, achievementName, 9, 128),
    FIELD(UserAchievementStored_t, curProgress, 140, 4),
    FIELD(UserAchievementStored_t, maxProgress, 144, 4),
    RECORD(LeaderboardFindResult_t, 1104, 12),
    FIELD(LeaderboardFindResult_t, leaderboard, 0, 8),
    FIELD(LeaderboardFindResult_t, found, 8, 1),
    RECORD(LeaderboardScoresDownloaded_t, 1105, 20),
    FIELD(LeaderboardScoresDownloaded_t, leaderboard, 0, 8),
    FIELD(LeaderboardScoresDownloaded_t, entries, 8, 8),
    FIELD(LeaderboardScoresDownloaded_t, entryCount, 16, 4),
    RECORD(LeaderboardScoreUploaded_t, 1106, 28),
    FIELD(LeaderboardScoreUploaded_t, success, 0, 1),
    FIELD(LeaderboardScoreUploaded_t, leaderboard, 4, 8),
    FIELD(LeaderboardScoreUploaded_t, score, 12, 4),
    FIELD(LeaderboardScoreUploaded_t, scoreChanged, 16, 1),
    FIELD(LeaderboardScoreUploaded_t, globalRankNew, 20, 4),
    FIELD(LeaderboardScoreUploaded_t, globalRankPrevious, 24, 4),
    RECORD(RemoteStorageFileShareResult_t, 1307, 272),
    FIELD(RemoteStorageFileShareResult_t, result, 0, 4),
    FIELD(RemoteStorageFileShareResult_t, file, 4, 8),
    FIELD(RemoteStorageFileShareResult_t, fileName, 12, 260),
    RECORD(RemoteStoragePublishFileResult_t, 1309, 16),
    FIELD(RemoteStoragePublishFileResult_t, result, 0, 4),
    FIELD(RemoteStoragePublishFileResult_t, publishedFileId, 4, 8),
    FIELD(RemoteStoragePublishFileResult_t, legalAgreementRequired, 12, 1),
    RECORD(RemoteStorageSubscribePublishedFileResult_t, 1313, 12),
    FIELD(RemoteStorageSubscribePublishedFileResult_t, result, 0, 4),
    FIELD(RemoteStorageSubscribePublishedFileResult_t, publishedFileId, 4, 8),
    RECORD(RemoteStorageUnsubscribePublishedFileResult_t, 1315, 12),
    FIELD(RemoteStorageUnsubscribePublishedFileResult_t, result, 0, 4),
    FIELD(RemoteStorageUnsubscribePublishedFileResult_t, publishedFileId, 4, 8),
    RECORD(RemoteStorageDownloadUGCResult_t, 1317, 288),
    FIELD(RemoteStorageDownloadUGCResult_t, result, 0, 4),
    FIELD(RemoteStorageDownloadUGCResult_t, file, 4, 8),
    FIELD(RemoteStorageDownloadUGCResult_t, appId, 12, 4),
    FIELD(RemoteStorageDownloadUGCResult_t, sizeInBytes, 16, 4),
    FIELD(RemoteStorageDownloadUGCResult_t, fileName, 20, 260),
    FIELD(RemoteStorageDownloadUGCResult_t, owner, 280, 8),
    RECORD(RemoteStoragePublishedFileSubscribed_t, 1321, 12),
    FIELD(RemoteStoragePublishedFileSubscribed_t, publishedFileId, 0, 8),
    FIELD(RemoteStoragePublishedFileSubscribed_t, appId, 8, 4),
    RECORD(RemoteStoragePublishedFileUnsubscribed_t, 1322, 12),
    FIELD(RemoteStoragePublishedFileUnsubscribed_t, publishedFileId, 0, 8),
    FIELD(RemoteStoragePublishedFileUnsubscribed_t, appId, 8, 4),
    RECORD(ScreenshotRequested_t, 2302, 1),
    RECORD(SteamUGCQueryCompleted_t, 3401, 24),
    FIELD(SteamUGCQueryCompleted_t, handle, 0, 8),
    FIELD(SteamUGCQueryCompleted_t, result, 8, 4),
    FIELD(SteamUGCQueryCompleted_t, numResultsReturned, 12, 4),
    FIELD(SteamUGCQueryCompleted_t, totalMatchingResults, 16, 4),
    FIELD(SteamUGCQueryCompleted_t, cachedData, 20, 1),
    RECORD(SteamUGCRequestUGCDetailsResult_t, 3402, 9768),
    FIELD(SteamUGCRequestUGCDetailsResult_t, details, 0, 9764),
    FIELD(SteamUGCRequestUGCDetailsResult_t, cachedData, 9764, 1),
    RECORD(CreateItemResult_t, 3403, 16),
    FIELD(CreateItemResult_t, result, 0, 4),
    FIELD(CreateItemResult_t, publishedFileId, 4, 8),
    FIELD(CreateItemResult_t, legalAgreementRequired, 12, 1),
    RECORD(SubmitItemUpdateResult_t, 3404, 8),
    FIELD(SubmitItemUpdateResult_t, result, 0, 4),
    FIELD(SubmitItemUpdateResult_t, legalAgreementRequired, 4, 1),
    RECORD(ItemInstalled_t, 3405, 12),
    FIELD(ItemInstalled_t, appId, 0, 4),
    FIELD(ItemInstalled_t, publishedFileId, 4, 8),
    PLAIN(SteamUGCDetails_t, 9764),
    FIELD(SteamUGCDetails_t, publishedFileId, 0, 8),
    FIELD(SteamUGCDetails_t, result, 8, 4),
    FIELD(SteamUGCDetails_t, fileType, 12, 4),
    FIELD(SteamUGCDetails_t, creatorAppId, 16, 4),
    FIELD(SteamUGCDetails_t, consumerAppId, 20, 4),
    FIELD(SteamUGCDetails_t, title, 24, 129),
    FIELD(SteamUGCDetails_t, description, 153, 8000),
    FIELD(SteamUGCDetails_t, owner, 8156, 8),
    FIELD(SteamUGCDetails_t, timeCreated, 8164, 4),
    FIELD(SteamUGCDetails_t, timeUpdated, 8168, 4),
    FIELD(SteamUGCDetails_t, timeAddedToUserList, 8172, 4),
    FIELD(SteamUGCDetails_t, visibility, 8176, 4),
    FIELD(SteamUGCDetails_t, banned, 8180, 1),
    FIELD(SteamUGCDetails_t, acceptedForUse, 8181, 1),
    FIELD(SteamUGCDetails_t, tagsTruncated, 8182, 1),
    FIELD(SteamUGCDetails_t, tags, 8183, 1025),
    FIELD(SteamUGCDetails_t, file, 9208, 8),
    FIELD(SteamUGCDetails_t, previewFile, 9216, 8),
    FIELD(SteamUGCDetails_t, fileName, 9224, 260),
    FIELD(SteamUGCDetails_t, fileSize, 9484, 4),
    FIELD(SteamUGCDetails_t, previewFileSize, 9488, 4),
    FIELD(SteamUGCDetails_t, url, 9492, 256),
    FIELD(SteamUGCDetails_t, votesUp, 9748, 4),
    FIELD(SteamUGCDetails_t, votesDown, 9752, 4),
    FIELD(SteamUGCDetails_t, score, 9756, 4),
    FIELD(SteamUGCDetails_t, numChildren, 9760, 4),
    PLAIN(LeaderboardEntry_t, 28),
    FIELD(LeaderboardEntry_t, user, 0, 8),
    FIELD(LeaderboardEntry_t, globalRank, 8, 4),
    FIELD(LeaderboardEntry_t, score, 12, 4),
    FIELD(LeaderboardEntry_t, detailCount, 16, 4),
    FIELD(LeaderboardEntry_t, ugc, 20, 8),
    PLAIN(SteamParamStringArray_t, 12),
    FIELD(SteamParamStringArray_t, strings, 0, 8),
    FIELD(SteamParamStringArray_t, count, 8, 4),
    // The Steam id class is 1-aligned, so it never moves a field by itself.
    {"SteamIdField alignment", alignof(SteamIdField), 1},
    PLAIN(SteamIdField, 8),
};

#undef RECORD
#undef PLAIN
#undef FIELD

// The library and the player share these records as raw memory, so a field at another offset would
// be read as garbage with no error. The 4-byte packing is what most rows hang on. In
// LeaderboardScoreUploaded_t the one-byte success is followed by leaderboard at 4; with 8-byte
// integers aligned to 8 it would move to 8 and the record would grow from 28 bytes to 32.
TEST(SteamLayoutTest, EveryRecordHasTheLibrarysLinuxSizeIdAndOffsets) {
    // The size rows also cover the tail, which no offset row reaches. In
    // SteamUGCRequestUGCDetailsResult_t the last field is one byte at 9764, ending at 9765, and
    // padding to a multiple of 4 gives the expected 9768.
    for (const RecordCase& c : kRecords) EXPECT_EQ(c.value, c.expected) << c.what;
}

// The callback base as the library reads it: the table pointer, the flags byte at 8, the id at 12.
class ProbeCallback final : public CCallbackBase {
public:
    // The test never calls the overrides; they only let a probe object exist. The override keyword
    // still ties each one to the base, so changing a signature there stops this file from
    // compiling.
    void Run(void*) override {}
    void Run(void*, bool, SteamAPICall_t) override {}
    // Nothing in the test reads this size, so 0 stands for no particular record.
    int GetCallbackSizeBytes() override { return 0; }
};

// CCallbackBase has virtual functions and so is not a standard-layout type, for which offsetof is
// only conditionally supported. The offsets are therefore measured as address differences inside a
// live object.
TEST(SteamLayoutTest, TheCallbackBaseHasTheLibrarysFields) {
    ProbeCallback probe;
    // The static_cast comes first so that the address is that of the CCallbackBase part, wherever
    // the derived class places it. A direct reinterpret_cast from the probe would skip that
    // adjustment, and the offsets below would count from the wrong start.
    const auto* base = reinterpret_cast<const char*>(static_cast<CCallbackBase*>(&probe));
    // Local to the test because the offsets need the probe's address. The rows add up: 8 bytes of
    // table pointer, the flags byte at 8, three bytes of padding, then the 4-byte id from 12 to
    // 16. Widening the flags to 4 bytes would leave the id at 12 and the size at 16, so the row
    // for the flags' byte count is the one that would catch it.
    const RecordCase cases[] = {
        {"CCallbackBase size", sizeof(CCallbackBase), 16},
        {"m_nCallbackFlags offset", size_t(reinterpret_cast<const char*>(&probe.m_nCallbackFlags) - base), 8},
        {"m_nCallbackFlags bytes", sizeof probe.m_nCallbackFlags, 1},
        {"m_iCallback offset", size_t(reinterpret_cast<const char*>(&probe.m_iCallback) - base), 12},
        {"m_iCallback bytes", sizeof probe.m_iCallback, 4},
        {"registered bit", CCallbackBase::kRegistered, 1},
    };
    // A field lying before the base would give a negative difference, which the cast to size_t
    // turns into a huge number, so it fails here like any other mismatch.
    for (const RecordCase& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

}  // namespace
