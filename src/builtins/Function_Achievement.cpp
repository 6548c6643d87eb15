// The online-service builtins: achievements and leaderboards, the retired social service's
// challenges, cloud saves, analytics, the store-rating prompt and the phone tiles. No such
// service exists on this platform: the builtins check and read their arguments, keep their
// results, and hand what they would send to hooks that do nothing here. What is real is the
// achievement cache, a persistent queue of pending posts in the save area, and its sender, which
// drains it while a service is available (never, here). Main thread only, but for the sender's
// lock.
#include <cstring>
#include <string>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/PlatformFunctions.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "services/AsyncQueue.h"

namespace {

// ---- the achievement cache ----

struct AchievementCacheEntry {
    // The sender posts kinds 1 to 3 and drops an entry of any other kind when it reaches the head.
    int32_t kind;
    // Holds no zero byte, since it is built from a C string; the file format relies on that to
    // find where the name ends.
    std::string name;
    uint32_t value;
};

constexpr size_t kCacheHeldLimit = 2048;  // an entry is refused once more than this many are held
constexpr const char* kCacheFileSuffix = "achievementcache.dat";
constexpr const char* kPlayerId = "player";
// Counted in calls of AchievementSender_Step, not in time.
constexpr int32_t kSenderRetrySteps = 600;

// The sender works on the front only, and new or failed entries go to the back, so the entry being
// sent keeps its place until its outcome is handled.
std::vector<AchievementCacheEntry> s_cache;  // in list order: head first
// AchievementCache_Reset must have run before the sender takes this, because the Init call is
// there.
Mutex s_cacheMutex;
// Only ever assigned false in this code, so the posting builtins stop after their argument check
// and the sender returns at once.
bool s_serviceAvailable = false;

// Idle leads to Sending, or to Waiting when the head is dropped. Sent leads back to Idle, and
// Failed leads to Waiting, which returns to Idle once its countdown has run out.
enum SenderState : int32_t { kSenderIdle, kSenderSending, kSenderSent, kSenderFailed, kSenderWaiting };
int32_t s_senderState = kSenderIdle;
int32_t s_senderCountdown = 0;

// Gives "playerachievementcache.dat"; load and save both take the name from here, so they always
// agree on the file.
std::string CacheFileName() { return std::string(kPlayerId) + kCacheFileSuffix; }

// Lowest byte first whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// The inverse of PutU32. It reads byte by byte because names of varying length leave the numbers
// at unaligned offsets. The caller must have checked that four bytes remain.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Changes memory only. Loading uses it directly so that reading the file does not rewrite it for
// each entry; AchievementCache_Add is the form that also saves. A null name is stored as empty
// text.
bool CacheAdd(int32_t kind, const char* name, uint32_t value) {
    // The test is "more than", so with 2048 held one more is accepted, and with 2049 held the next
    // is refused.
    if (s_cache.size() > kCacheHeldLimit) return false;
    s_cache.push_back({kind, name ? name : "", value});
    return true;
}

// The platform's hooks: nothing to send to here.
void SendCachedEntry(int32_t, const char*, uint32_t) {}

// ---- argument checks shared by the posting builtins ----

bool PostArgumentsGood(int argc, const RValue* args) {
    // Shared by the post and score builtins. A caller must return when this is false, since the
    // error has been raised and the arguments are not fit to read.
    if (argc != 2) {
        RaiseRuntimeError("Illegal argument count");
        return false;
    }
    // The second argument must be a real: an integer or boolean value is refused, not converted.
    if (ArgKind(args, argc, 0) != VALUE_STRING || (Arg(args, argc, 1)->kind & kKindMask) != VALUE_REAL) {
        RaiseRuntimeError("Illegal argument type");
        return false;
    }
    return true;
}

// The result is set first, so each early return leaves 0 behind.
BUILTIN(F_AchievementPost) {
    SetReal(result, 0.0);
    // The arguments are checked before the service, so a script's mistake is reported even while
    // the service is down.
    if (!PostArgumentsGood(argc, args) || !s_serviceAvailable) return;
    ParamText(args, argc, 0);
    ParamF32(args, argc, 1);
}
// Differs from F_AchievementPost only in reading the second argument as an integer instead of a
// float.
BUILTIN(F_AchievementPostScore) {
    SetReal(result, 0.0);
    if (!PostArgumentsGood(argc, args) || !s_serviceAvailable) return;
    ParamText(args, argc, 0);
    ParamI32(args, argc, 1);
}

// The handlers with general names are shared by many rows of the tables below. This one leaves the
// result as it was on entry, while F_Zero and F_EmptyString write one.
BUILTIN(F_Nothing) {}
BUILTIN(F_Zero) { SetReal(result, 0.0); }
BUILTIN(F_EmptyString) { SetText(result, ""); }
BUILTIN(F_AchievementAvailable) { SetReal(result, s_serviceAvailable ? 1.0 : 0.0); }

BUILTIN(F_AchievementEvent) {
    SetReal(result, 0.0);
    ParamText(args, argc, 0);
    g_ReleaseConsole->Output("Calling F_Ondrel_AchievementEvent\n");
}
BUILTIN(F_AchievementShow) {
    ParamI32(args, argc, 0);
    ParamText(args, argc, 1);
    // The third argument is optional and is read only when it was passed.
    if (argc > 2) ParamI32(args, argc, 2);
}
BUILTIN(F_AchievementLoadLeaderboard) {
    ParamText(args, argc, 0);
    for (int i = 1; i < 4; ++i) ParamI32(args, argc, i);
    SetReal(result, 0.0);
}
// Leaves the result alone; F_ReadTextZero is the same read for builtins that must answer 0.
BUILTIN(F_ReadText) { ParamText(args, argc, 0); }
BUILTIN(F_ReadTextZero) {
    ParamText(args, argc, 0);
    SetReal(result, 0.0);
}
BUILTIN(F_AchievementSendChallenge) {
    ParamText(args, argc, 0);
    ParamText(args, argc, 1);
    ParamI32(args, argc, 2);
    ParamI32(args, argc, 3);
    ParamText(args, argc, 4);
    SetReal(result, 0.0);
}
BUILTIN(F_ThreeIntegers) {
    for (int i = 0; i < 3; ++i) ParamI32(args, argc, i);
}
BUILTIN(F_TwoTexts) {
    ParamText(args, argc, 0);
    ParamText(args, argc, 1);
}
BUILTIN(F_ThreeTexts) {
    for (int i = 0; i < 3; ++i) ParamText(args, argc, i);
}
BUILTIN(F_MapLeaderboard) {
    ParamText(args, argc, 0);
    ParamText(args, argc, 1);
    // The third argument is read only when exactly three were passed, so a call with two is
    // accepted here as well.
    if (argc == 3) ParamI32(args, argc, 2);
}
BUILTIN(F_OpenfeintSendResult) {
    ParamI32(args, argc, 0);
    ParamText(args, argc, 1);
}
BUILTIN(F_ShopLeaveRating) {
    for (int i = 0; i < 4; ++i) ParamText(args, argc, i);
}

// ---- cloud ----

// Checks the two arguments; false after raising.
bool CloudArgumentsGood(int argc, const RValue* args) {
    // The count comes first, so the kinds are only looked at when both arguments are there.
    if (argc != 2) {
        RaiseRuntimeError("Illegal argument count");
        return false;
    }
    if (ArgKind(args, argc, 0) != VALUE_STRING && ArgKind(args, argc, 1) != VALUE_STRING) {
        RaiseRuntimeError("Illegal argument type");
        return false;
    }
    return true;
}

BUILTIN(F_CloudFileSave) {
    SetReal(result, 0.0);
    if (!CloudArgumentsGood(argc, args)) return;
    // Held as a copy because the name is still needed after the next argument has been read.
    const std::string name = ParamText(args, argc, 0);
    ParamText(args, argc, 1);
    char resolved[4096];
    // The save area is tried first, so a saved file hides a bundled one of the same name. A file
    // counts as found only if it exists, its path resolves with status 0 and that path is not
    // empty.
    const bool inSave = FileArea_SaveFileExists(name.c_str()) &&
                        ResolveSavePath(resolved, sizeof resolved, name.c_str()) == 0 && resolved[0];
    // Tried only when the save area had nothing usable, so the buffer it shares with the first
    // lookup never loses a good path.
    const bool inBundle = !inSave && FileArea_BundleFileExists(name.c_str()) &&
                          ResolveBundlePath(resolved, sizeof resolved, name.c_str()) == 0 && resolved[0];
    // Both failures print to the debug console and leave the result at 0; neither raises an error,
    // so the script carries on.
    if (!inSave && !inBundle) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name.c_str());
        return;
    }
    char* bytes = ReadWholeFile(resolved, nullptr);
    if (!bytes) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", resolved);
        return;
    }
    MemFree(bytes);  // the cloud hook would take the bytes: there is none here
    // The request counter is read and not advanced, so two saves in a row can return the same
    // number.
    SetReal(result, double(g_HttpRequestCount.load()));
}
// The same check and answer as the file form, but the text itself is the second argument and no
// file is opened.
BUILTIN(F_CloudStringSave) {
    SetReal(result, 0.0);
    if (!CloudArgumentsGood(argc, args)) return;
    ParamText(args, argc, 0);
    ParamText(args, argc, 1);
    SetReal(result, double(g_HttpRequestCount.load()));
}
BUILTIN(F_CloudSynchronise) { SetReal(result, double(g_HttpRequestCount.load())); }

// ---- analytics ----

BUILTIN(F_AnalyticsEvent) { ParamText(args, argc, 0); }
BUILTIN(F_AnalyticsEventExt) {
    ParamText(args, argc, 0);
    bool malformed = false;
    // The pairs follow the event name. With argc 5 there are (5 - 1) / 2 = 2 pairs, with keys at 1
    // and 3 and values at 2 and 4. With argc 4 the division gives 1, so the lone last argument is
    // not looked at.
    for (int pair = 0; pair < (argc - 1) / 2; ++pair) {
        const int key = 1 + 2 * pair;
        if (ArgKind(args, argc, key) != VALUE_STRING || (Arg(args, argc, key + 1)->kind & kKindMask) != VALUE_REAL) {
            malformed = true;
            // A bad pair is skipped and the rest are still read; the error is raised once, after
            // the loop, however many pairs were bad.
            continue;
        }
        ParamText(args, argc, key);
        ParamReal(args, argc, key + 1);
    }
    if (malformed) RaiseRuntimeError("malformed analytics parameter must be string, number pair");
}

// ---- phone tiles ----

constexpr const char* kTilesUnsupported = "Windows Phone functionality not supported on this platform\n";

// Leaves the result untouched, unlike F_TileWideContent, which prints the same line but answers 0.
BUILTIN(F_TileUnsupported) { g_DebugConsole->Output("%s", kTilesUnsupported); }
BUILTIN(F_TileWideContent) {
    SetReal(result, 0.0);
    g_DebugConsole->Output("%s", kTilesUnsupported);
}
// One string argument, else the builtin's own complaint naming what it takes.
template <const char* const* Complaint>
void TileOneText(RValue& result, int argc, const RValue* args) {
    // The answer is 0 whether or not the arguments fit, and a misfit only prints the complaint: no
    // error is raised.
    SetReal(result, 0.0);
    if (argc == 1 && ArgKind(args, argc, 0) == VALUE_STRING)
        g_DebugConsole->Output("%s", kTilesUnsupported);
    else
        g_DebugConsole->Output("%s", *Complaint);
}
// Each use makes a named constant and a handler passing that constant's address to TileOneText.
// The name is needed because a string literal cannot itself be a template argument.
#define TILE_BUILTIN(handler, text)                                          \
    const char* const handler##Complaint = "incorrect arguments to " text "\n"; \
    BUILTIN(handler) { TileOneText<&handler##Complaint>(result, argc, args); }
TILE_BUILTIN(F_TileTitle, "winphone_tile_title( title )")
TILE_BUILTIN(F_TileBackTitle, "winphone_tile_back_title( title )")
TILE_BUILTIN(F_TileBackContent, "winphone_tile_back_content( content )")
TILE_BUILTIN(F_TileBackContentWide, "winphone_tile_back_content_wide( content )")
TILE_BUILTIN(F_TileFrontImage, "winphone_tile_front_image( filename )")
TILE_BUILTIN(F_TileFrontImageSmall, "winphone_tile_front_image_small( filename )")
TILE_BUILTIN(F_TileFrontImageWide, "winphone_tile_front_image_wide( filename )")
TILE_BUILTIN(F_TileBackImage, "winphone_tile_back_image( filename )")
TILE_BUILTIN(F_TileBackImageWide, "winphone_tile_back_image_wide( filename )")
TILE_BUILTIN(F_TileIconImage, "winphone_tile_icon_image( filename )")
TILE_BUILTIN(F_TileSmallIconImage, "winphone_tile_small_icon_image( filename )")
TILE_BUILTIN(F_TileSmallBackgroundImage, "winphone_tile_small_background_image( filename )")
#undef TILE_BUILTIN

BUILTIN(F_TileCycleImages) {
    SetReal(result, 0.0);
    // One to nine arguments are accepted and only the first one's kind is tested. Unlike the
    // one-text tiles, a mismatch here raises an error as well as printing.
    if (argc >= 1 && argc <= 9 && ArgKind(args, argc, 0) == VALUE_STRING) {
        g_DebugConsole->Output("%s", kTilesUnsupported);
        return;
    }
    g_DebugConsole->Output("incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    RaiseRuntimeError("Illegal argument count");
}

}  // namespace

// ---- the cache and its sender ----

void AchievementCache_Reset() {
    // Empties memory only. The saved file stays, so a load after a reset brings the entries back.
    s_cache.clear();
    s_serviceAvailable = false;
    s_senderState = kSenderIdle;
    s_senderCountdown = 0;
    // Reset may run many times, but the mutex must be initialised once; the flag outlives the call
    // to ensure that.
    static bool made = false;
    if (!made) s_cacheMutex.Init("comsachievementcache");
    made = true;
}

// Loading only reads: the file is written again at shutdown, so a failure while reading cannot
// cut it short.
void AchievementCache_Load() {
    // Loading appends, so a second load over a filled cache would hold each entry twice.
    if (!s_cache.empty()) return;
    uint32_t size = 0;
    char* data = ReadSaveFile(CacheFileName().c_str(), &size);
    if (!data) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < size) {
        // The position never passes the size, so this subtraction cannot wrap. A record cut short
        // ends the loop and the whole records before it are kept. The exits are breaks, not
        // returns, so that the buffer is still freed below.
        if (size - at < 4) break;
        const int32_t kind = int32_t(GetU32(bytes + at));
        at += 4;
        // The search is bounded by the bytes that remain, so a name without its closing zero ends
        // the load instead of running past the buffer.
        const void* end = std::memchr(bytes + at, 0, size - at);
        if (!end) break;
        const size_t nameLength = size_t(static_cast<const uint8_t*>(end) - (bytes + at));
        const std::string name(reinterpret_cast<const char*>(bytes + at), nameLength);
        // Steps over the name and its closing zero. A record named "ab" takes 4 + 2 + 1 + 4 = 11
        // bytes.
        at += nameLength + 1;
        if (size - at < 4) break;
        const uint32_t value = GetU32(bytes + at);
        at += 4;
        // The answer is ignored: once the cache is over its limit, further records are read but
        // not held.
        CacheAdd(kind, name.c_str(), value);
    }
    MemFree(data);
}

// Saves after every accepted entry, so a queued post need not wait for shutdown to reach the file.
// False means the cache was full and nothing changed.
bool AchievementCache_Add(int32_t kind, const char* name, uint32_t value) {
    if (!CacheAdd(kind, name, value)) return false;
    AchievementCache_Save();
    return true;
}

// Writes the whole queue, head first, so loading restores the same order. Each record is the kind,
// the name with a closing zero, then the value, and there is no header or count.
void AchievementCache_Save() {
    std::vector<uint8_t> out;
    for (const AchievementCacheEntry& e : s_cache) {
        // The cast keeps the bits, so a negative kind survives: -1 is written as four FF bytes and
        // read back as -1.
        PutU32(out, uint32_t(e.kind));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
        PutU32(out, e.value);
    }
    if (out.empty()) return;
    WriteSaveFile(CacheFileName().c_str(), out.data(), out.size());
}

int32_t AchievementCache_Count() { return int32_t(s_cache.size()); }

bool Achievement_ServiceAvailable() { return s_serviceAvailable; }

// One step of the sender, for a platform whose service is up.
void AchievementSender_Step() {
    // With an empty cache nothing advances, not even a running countdown. The states below may
    // therefore take the front without checking.
    if (!s_serviceAvailable || s_cache.empty()) return;
    MutexLock lock(s_cacheMutex);
    switch (s_senderState) {
        case kSenderIdle: {
            // The head is only looked at here and stays in the cache and its file until the send
            // succeeds, so a post interrupted by a shutdown is still queued at the next load.
            const AchievementCacheEntry& head = s_cache.front();
            if (head.kind >= 1 && head.kind <= 3) {
                // Set before the call, so a state assigned during the send would not be
                // overwritten afterwards.
                s_senderState = kSenderSending;
                SendCachedEntry(head.kind, head.name.c_str(), head.value);
            } else {
                // An entry of another kind can never be sent; left at the head it would block
                // everything behind it.
                s_cache.erase(s_cache.begin());
                AchievementCache_Save();
                s_senderCountdown = kSenderRetrySteps;
                s_senderState = kSenderWaiting;
            }
            break;
        }
        case kSenderSent:
            // The front is still the entry that was sent, because additions go to the back.
            s_cache.erase(s_cache.begin());
            AchievementCache_Save();
            s_senderState = kSenderIdle;
            break;
        case kSenderFailed: {
            // Taken out before the erase, which would leave a reference to the front invalid. The
            // entry then goes to the back, so one that keeps failing does not hold up the others:
            // A, B, C becomes B, C, A.
            AchievementCacheEntry entry = s_cache.front();
            s_cache.erase(s_cache.begin());
            s_cache.push_back(std::move(entry));
            AchievementCache_Save();
            s_senderCountdown = kSenderRetrySteps;
            s_senderState = kSenderWaiting;
            break;
        }
        case kSenderWaiting:
            // From 600, the next 600 steps count down to 0, the one after returns to Idle, and
            // only the step after that looks at the head again.
            if (s_senderCountdown > 0)
                --s_senderCountdown;
            else
                s_senderState = kSenderIdle;
            break;
        default: break;
    }
}

// A platform cloud service's report of one finished request: the event's map and subtype 67.
void Cloud_ResultCallback(int32_t id, int32_t status, const char* block, int32_t size, int32_t offset) {
    // The log prints the block as a C string, so it must end in a zero byte; the split below goes
    // by size and offset instead.
    g_ReleaseConsole->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n", size,
                             offset, block ? block : "");
    // An offset outside the block is taken as its end. With size 10, offset 4 splits the block
    // into 4 and 6 bytes, while offset -1 becomes 10: all of it goes before the split and nothing
    // after.
    if (offset < 0 || offset > size) offset = size;
    const std::string before = block ? std::string(block, size_t(offset)) : std::string();
    const std::string after = block ? std::string(block + offset, size_t(size - offset)) : std::string();
    // The 5 must match the number of entries that follow, each a key, a number and a text. The
    // part after the split is the result when status is 0 and the error text when it is negative;
    // the part before is given as the description unless status is negative.
    const int32_t map = DsMap_CreateFromList(5, "id", double(id), nullptr, "status", double(status), nullptr,
                                             "description", 0.0, status >= 0 ? before.c_str() : nullptr,
                                             "resultString", 0.0, status == 0 ? after.c_str() : nullptr,
                                             "errorString", 0.0, status < 0 ? after.c_str() : nullptr);
    PostAsyncEvent(map, kCloudEventSubtype);
}

// ---- registration, in the platform group's order ----

namespace {

// Each row is a script name, its handler and its argument count. Old and new names of one builtin
// share a handler, so a change to the handler reaches both.
const BuiltinRow kAchievementRows[] = {
    {"achievement_login", F_Nothing, 0},
    {"Ondrel_LoginAchievements", F_Nothing, 0},
    {"achievement_logout", F_Nothing, 0},
    {"Ondrel_LogoutAchievements", F_Nothing, 0},
    {"achievement_post", F_AchievementPost, 2},
    {"Ondrel_PostAchievement", F_AchievementPost, 2},
    {"achievement_increment", F_AchievementPost, 2},
    {"achievement_post_score", F_AchievementPostScore, 2},
    {"Ondrel_PostScore", F_AchievementPostScore, 2},
    {"achievement_available", F_AchievementAvailable, 0},
    {"Ondrel_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_reset", F_Nothing, 0},
    {"achievement_show_achievements", F_Nothing, 0},
    {"achievement_show_leaderboards", F_Nothing, 0},
    {"achievement_show", F_AchievementShow, 2},
    {"achievement_load_friends", F_Nothing, 0},
    {"achievement_load_leaderboard", F_AchievementLoadLeaderboard, 4},
    {"achievement_load_progress", F_Zero, 0},
    {"achievement_get_pic", F_ReadText, 1},
    {"achievement_get_info", F_ReadTextZero, 1},
    {"achievement_send_challenge", F_AchievementSendChallenge, 5},
    {"achievement_get_challenges", F_Nothing, 0},
    {"achievement_show_challenge_notifications", F_ThreeIntegers, 3},
};

const BuiltinRow kCloudRows[] = {
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
};

const BuiltinRow kStoreRatingRows[] = {
    {"shop_leave_rating", F_ShopLeaveRating, 4},
};

// These rows need no handlers of their own beyond two: the rest use the shared ones, chosen by
// argument shape and by what the script gets back.
const BuiltinRow kRetiredSocialRows[] = {
    {"achievement_login_status", F_Zero, 0},
    {"Ondrel_OF_IsOnline", F_Zero, 0},
    {"achievement_map_achievement", F_TwoTexts, 2},
    {"Ondrel_OF_AddAchievement", F_TwoTexts, 2},
    {"achievement_map_leaderboard", F_MapLeaderboard, 3},
    {"Ondrel_OF_AddLeaderboard", F_MapLeaderboard, 3},
    {"openfeint_start", F_Nothing, 0},
    {"Ondrel_OF_StartDashboard", F_Nothing, 0},
    {"openfeint_send_challenge", F_ThreeTexts, 3},
    {"Ondrel_OF_SendChallenge", F_ThreeTexts, 3},
    {"openfeint_send_invite", F_ReadText, 1},
    {"Ondrel_OF_SendInvite", F_ReadText, 1},
    {"openfeint_send_social", F_ThreeTexts, 3},
    {"Ondrel_OF_SendSocial", F_ThreeTexts, 3},
    {"openfeint_set_url", F_ReadText, 1},
    {"Ondrel_OF_SetURL", F_ReadText, 1},
    {"openfeint_accept_challenge", F_EmptyString, 0},
    {"Ondrel_OF_AcceptChallenge", F_EmptyString, 0},
    {"openfeint_send_result", F_OpenfeintSendResult, 2},
    {"Ondrel_OF_SendChallengeResult", F_OpenfeintSendResult, 2},
};

// A count of -1 marks a builtin taking a varying number of arguments, which its handler must then
// check itself.
const BuiltinRow kAnalyticsRows[] = {
    {"analytics_event", F_AnalyticsEvent, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
};

const BuiltinRow kPhoneTileRows[] = {
    {"winphone_tile_title", F_TileTitle, 1},
    {"winphone_tile_count", F_TileUnsupported, 1},
    {"winphone_tile_back_title", F_TileBackTitle, 1},
    {"winphone_tile_back_content", F_TileBackContent, 1},
    {"winphone_tile_back_content_wide", F_TileBackContentWide, 1},
    {"winphone_tile_front_image", F_TileFrontImage, 1},
    {"winphone_tile_front_image_small", F_TileFrontImageSmall, 1},
    {"winphone_tile_front_image_wide", F_TileFrontImageWide, 1},
    {"winphone_tile_back_image", F_TileBackImage, 1},
    {"winphone_tile_back_image_wide", F_TileBackImageWide, 1},
    {"winphone_tile_background_color", F_TileUnsupported, 1},
    {"winphone_tile_background_colour", F_TileUnsupported, 1},
    {"winphone_tile_icon_image", F_TileIconImage, 1},
    {"winphone_tile_small_icon_image", F_TileSmallIconImage, 1},
    {"winphone_tile_small_background_image", F_TileSmallBackgroundImage, 1},
    {"winphone_tile_wide_content", F_TileWideContent, 2},
    {"winphone_tile_cycle_images", F_TileCycleImages, -1},
};

}  // namespace

// Each group has its own entry point, so the caller decides which groups are registered and in
// what order.
void Builtins_RegisterAchievements() { RegisterRows(kAchievementRows); }
void Builtins_RegisterCloud() { RegisterRows(kCloudRows); }
void Builtins_RegisterStoreRating() { RegisterRows(kStoreRatingRows); }
void Builtins_RegisterRetiredSocial() { RegisterRows(kRetiredSocialRows); }
void Builtins_RegisterAnalytics() { RegisterRows(kAnalyticsRows); }
void Builtins_RegisterPhoneTiles() { RegisterRows(kPhoneTileRows); }
