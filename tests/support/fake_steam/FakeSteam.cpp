// The test Steam client. Scenario lines (TARVEX_FAKE_STEAM names the file; '#' starts a comment):
//   init_safe 0|1              SteamAPI_InitSafe's answer (default 1)
//   no_client                  SteamClient answers null
//   refuse VERSION             the client refuses that interface version
//   logged_on 0|1              BLoggedOn (default 1)
//   steam_id N                 GetSteamID (default 76561197960287930)
//   app_id N                   GetAppID (default 250)
//   persona NAME               GetPersonaName and every GetFriendPersonaName (default "Player")
//   refuse_call METHOD         the asynchronous METHOD answers the handle 0
//   io_failure METHOD          METHOD's result comes with the I/O failure flag
//   result METHOD CODE         METHOD's result code (default 1)
//   raise FRAME ID [k=v ...]   the standing callback ID is raised in the FRAMEth RunCallbacks
//                              (keys: file, app, game, result, active)
//   warn FRAME TEXT            the warning hook gets TEXT in the FRAMEth RunCallbacks
//   io_failure_once METHOD     only METHOD's first result comes with the I/O failure flag
//   record_size METHOD N       METHOD's result record is N bytes (cut or padded with zeros), as
//                              from a library of another version
// User statistics and leaderboards:
//   stat NAME VALUE            a stat GetStat answers (as an int or a float)
//   achievement NAME           an achievement the user has
//   refuse_set NAME            SetStat, SetAchievement, ClearAchievement and UpdateAvgRateStat
//                              refuse that name
//   refuse_store N             the first N StoreStats calls answer false
//   store_result CODE          the UserStatsStored_t result after an accepted store (default 1)
//   board NAME HANDLE          a board FindLeaderboard finds (FindOrCreateLeaderboard makes any)
//   entry HANDLE USER SCORE RANK [DETAIL ...]  an entry of that board, in download order
//   entries HANDLE COUNT       COUNT more entries: users 1000, 1001, ..., ranks 1, 2, ..., scores
//                              10 times the rank
//   persona_of USER NAME       GetFriendPersonaName of that user (the rest of the line)
//   upload_success 0|1, upload_changed 0|1   the upload result's flags (default 1)
// Cloud files, screenshots, the overlay and users:
//   cloud NAME HEX             a persisted cloud file with those bytes (two hex digits a byte)
//   cloud_local NAME HEX       the same, not persisted
//   refuse_write NAME          FileWrite of that name answers false
//   file_size NAME N           GetFileSize of that name answers N whatever its bytes
//   quota TOTAL AVAILABLE      GetQuota (default 1000000 and 999000; 32-bit counts)
//   cloud_disabled app|account IsCloudEnabledForApp or ..ForAccount answers false
//   screenshot_handle N        AddScreenshotToLibrary's handle (default 1)
//   overlay_enabled 0|1        IsOverlayEnabled (default 1)
//   fetching USER              RequestUserInformation of that user answers true (still fetched);
//                              any other user is known
//   language NAME, languages TEXT   GetCurrentGameLanguage, GetAvailableGameLanguages
//                              (default "english" for both)
// The Workshop:
//   subscribed ID ...          the subscribed items, in order (GetNumSubscribedItems, GetSubscribedItems)
//   item ID STATE SIZE FOLDER  GetItemState answers STATE (bits: 1 subscribed, 2 legacy, 4 installed,
//                              8 needs update, 16 downloading, 32 download pending) and
//                              GetItemInstallInfo SIZE and FOLDER (the rest of the line); any other
//                              item has state 0 and no install information
//   item_state ID STATE        GetItemState only (no install information)
//   item_download ID DONE TOTAL   GetItemDownloadInfo's bytes (other items: no information)
//   progress CODE DONE TOTAL   GetItemUpdateProgress (default 0 0 0)
//   created_item ID            the new item's id in CreateItem's result (default 5000)
//   legal_agreement 0|1        the legal-agreement flag of the create and submit results
//   update_handle N, query_handle N   StartItemUpdate's handle, the query creators' handle
//                              (defaults 7000, 8000)
//   query_results RETURNED TOTAL   the sent query's result counts (default 0 0)
//   refuse_result INDEX        GetQueryUGCResult refuses that index
//   original_filename NAME     the file name of UGCDownloadToLocation's result
//   refuse_set TEXT            the UGC setters refuse that text as well
// Item details (query results, RequestUGCDetails) are made from the item's id: title "Item ID",
// description "About ID", owner the user's steam id, tags "a,b", file handle ID*10, preview
// ID*10+1, "file_ID.bin", sizes 100 and 10, votes 3 and 1, score 0.75; the query's result at index
// i is item 100+i; RequestUGCDetails carries its "result" code as the details' result.
// A written file is kept (persisted) for later reads; FileWrite logs its bytes, non-printable ones
// as '.'. Screenshot-key presses and overlay changes are raised: "raise FRAME 2302",
// "raise FRAME 331 active=0|1".
// Results of asynchronous calls come in the next SteamAPI_RunCallbacks after the call. Each call
// is logged as "Name(arguments)" to TARVEX_FAKE_STEAM_LOG, and the unload as "unload".
// Like the real library, this one asks each registered object for the size of the record it takes
// (GetCallbackSizeBytes) and hands records of the library's Linux sizes. A record whose size is not
// the one the object takes is never handed over: a standing callback's record is dropped, and a
// call result comes as a zeroed record of the object's size with the I/O failure flag; either is
// logged as "record size mismatch: ID N bytes, the handler takes M".
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "services/SteamApi.h"

// Answers an application's Steam calls from a text scenario, so tests can run it with no real
// client. An exported entry point reads the scenario once, the client object hands out static
// interface objects, and their methods log themselves and answer from the shared scenario.
// Asynchronous methods queue a finished record and return a handle; the caller must register an
// object for that handle before the next SteamAPI_RunCallbacks, which delivers queued records and
// raises standing callbacks. The state is file-wide and has no locking, and some methods write to
// it, so later answers depend on earlier calls.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One "raise" line. The frame is compared for equality with the run counter, which is 1 in the
// first SteamAPI_RunCallbacks, so frame 0 is not raised. Values stay text until Key converts them,
// because the keys that matter depend on the callback.
struct Raise {
    int frame;
    int id;
    std::map<std::string, std::string> keys;
};

// Holds the answers and also the state that calls change: SetStat writes stats, achievements are
// added and erased, FileWrite fills cloud, and StoreStats counts refuseStores down. The initial
// values here apply when no scenario file is given or a line is absent.
struct Scenario {
    bool initSafe = true;
    bool noClient = false;
    // Matched against the whole version string in Hand, so a refusal affects one interface and
    // leaves the others available.
    std::set<std::string> refusedVersions;
    bool loggedOn = true;
    uint64_t steamId = 76561197960287930ull;
    uint32_t appId = 250;
    std::string persona = "Player";
    // Keys here and in ioFailures, results and recordSizes are the method names passed as literals
    // to Call. A name that does not go through Call has no effect.
    std::set<std::string> refusedCalls;
    std::set<std::string> ioFailures;
    // The code goes to the fill function of the call. The leaderboard fills ignore it and report
    // through their own fields instead, so a "result" line for those methods changes nothing.
    std::map<std::string, int32_t> results;
    std::vector<Raise> raises;
    std::vector<std::pair<int, std::string>> warnings;
    std::set<std::string> ioFailuresOnce;
    std::map<std::string, size_t> recordSizes;
    // A double holds both an int32_t and a float exactly, so one map serves both forms of SetStat
    // and GetStat.
    std::map<std::string, double> stats;
    std::set<std::string> achievements;
    // Shared by two users: stat and achievement names, and the texts given to the workshop
    // setters. One entry therefore refuses the same string in both places.
    std::set<std::string> refusedSets;
    // Counts down with each refused StoreStats, so it is the number of refusals still to come and
    // not the original setting.
    int refuseStores = 0;
    int32_t storeResult = 1;
    std::map<std::string, uint64_t> boards;
    // Keyed by board handle. A row may be shorter than three values, so readers must check its
    // size before indexing.
    std::map<uint64_t, std::vector<std::vector<int64_t>>> entries;  // user, score, rank, details...
    std::map<uint64_t, std::string> personas;
    bool uploadSuccess = true;
    bool uploadChanged = true;
    struct CloudFile {
        std::string bytes;
        bool persisted = true;
    };
    std::map<std::string, CloudFile> cloud;
    std::set<std::string> refusedWrites;
    // Overrides only what GetFileSize answers. FileRead still goes by the stored bytes, which lets
    // a test make the two disagree.
    std::map<std::string, int32_t> fileSizes;
    // Kept at 64 bits as read from the scenario and narrowed only when GetQuota answers.
    uint64_t quotaTotal = 1000000;
    uint64_t quotaAvailable = 999000;
    bool cloudForApp = true;
    bool cloudForAccount = true;
    uint32_t screenshotHandle = 1;
    bool overlayEnabled = true;
    std::set<uint64_t> fetching;
    std::string language = "english";
    std::string languages = "english";
    // The two flags record which lines described the item. State bits do not imply them: an item
    // whose state says installed still has no install information unless an "item" line gave it.
    struct Item {
        uint32_t state = 0;
        bool installed = false;
        uint64_t size = 0;
        std::string folder;
        bool downloadInfo = false;
        uint64_t downloaded = 0;
        uint64_t total = 0;
    };
    std::vector<uint64_t> subscribed;
    std::map<uint64_t, Item> items;
    int32_t progressCode = 0;
    uint64_t progressDone = 0;
    uint64_t progressTotal = 0;
    uint64_t createdItem = 5000;
    bool legalAgreement = false;
    uint64_t updateHandle = 7000;
    uint64_t queryHandle = 8000;
    // Both the count reported by the finished query and the upper bound for GetQueryUGCResult, so
    // the two agree unless an index is refused on purpose.
    uint32_t queryReturned = 0;
    uint32_t queryTotal = 0;
    std::set<uint32_t> refusedResults;
    std::string originalFilename;
};

// Drops spaces first, then converts digit pairs. "48 65 6" becomes the digits 48656 and yields the
// two bytes "He"; the odd last digit is left out.
std::string FromHex(const std::string& hex) {
    std::string bytes;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    // Testing i + 1 keeps the pair inside the text, and an empty string gives no bytes.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes += char(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16));
    return bytes;
}

// Filled by LoadScenario and then read, and in places changed, by all the fake interfaces.
// Pointers to its name and language strings are handed to callers, so those strings must not
// change after loading.
Scenario s_scenario;
// Guards against a second parse, which would append duplicate raises, entries and subscribed items
// and undo changes made by calls.
bool s_loaded = false;

// Declared apart from its definition because GCC does not accept an attribute after the declarator
// of a definition. The attribute makes the compiler check the arguments against the format at each
// call.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Opens, appends and closes for one line, so a line is on file even if the process dies right
// after. It keeps no state of its own, which also lets it work from a destructor at unload.
// Without a log path it does nothing.
void Log(const char* format, ...) {
    const char* path = std::getenv("TARVEX_FAKE_STEAM_LOG");
    if (!path || !*path) return;
    // Append mode keeps what earlier runs wrote to the same path; a test that wants only its own
    // lines must start with a fresh file.
    FILE* f = std::fopen(path, "a");
    if (!f) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fputc('\n', f);
    std::fclose(f);
}

// Splits a line at its first space into a word and the rest, then applies it. Repeated lines
// overwrite single values but accumulate in sets and lists. A word that matches no branch is
// skipped without a message, so a misspelt one leaves the default in force.
void LoadScenario() {
    if (s_loaded) return;
    // Set before the file is opened, so a missing path or file also counts as loaded. Changing the
    // environment variable after the first entry call has no effect.
    s_loaded = true;
    const char* path = std::getenv("TARVEX_FAKE_STEAM");
    if (!path || !*path) return;
    FILE* f = std::fopen(path, "r");
    if (!f) return;
    // fgets takes at most 1023 characters at a time, so a scenario line has to be shorter than
    // that; the remainder would be parsed as a line of its own.
    char line[1024];
    while (std::fgets(line, sizeof line, f)) {
        // strcspn stops at the first CR or LF, or at the terminator when there is neither, so this
        // also works for a last line without a newline and for CRLF files.
        line[std::strcspn(line, "\r\n")] = 0;
        std::string l = line;
        if (l.empty() || l[0] == '#') continue;
        // With no space, find returns npos and substr takes the whole line, so bare words such as
        // no_client match as well.
        std::string word = l.substr(0, l.find(' '));
        // Only the first space separates. Further spaces stay in the text, which lets persona
        // names and similar values contain them.
        std::string rest = l.find(' ') == std::string::npos ? "" : l.substr(l.find(' ') + 1);
        Scenario& s = s_scenario;
        // Here and in the other 0|1 switches whose test is rest != "0", only the exact text "0"
        // turns the switch off; an empty value counts as on.
        if (word == "init_safe")
            s.initSafe = rest != "0";
        else if (word == "no_client")
            s.noClient = true;
        else if (word == "refuse")
            s.refusedVersions.insert(rest);
        else if (word == "logged_on")
            s.loggedOn = rest != "0";
        else if (word == "steam_id")
            s.steamId = std::strtoull(rest.c_str(), nullptr, 10);
        else if (word == "app_id")
            s.appId = uint32_t(std::strtoul(rest.c_str(), nullptr, 10));
        else if (word == "persona")
            s.persona = rest;
        else if (word == "refuse_call")
            s.refusedCalls.insert(rest);
        else if (word == "io_failure")
            s.ioFailures.insert(rest);
        else if (word == "result")
            s.results[rest.substr(0, rest.find(' '))] = std::atoi(rest.substr(rest.find(' ') + 1).c_str());
        else if (word == "warn")
            s.warnings.emplace_back(std::atoi(rest.c_str()), rest.substr(rest.find(' ') + 1));
        else if (word == "io_failure_once")
            s.ioFailuresOnce.insert(rest);
        else if (word == "record_size")
            s.recordSizes[rest.substr(0, rest.find(' '))] =
                size_t(std::strtoul(rest.substr(rest.find(' ') + 1).c_str(), nullptr, 10));
        else if (word == "stat")
            s.stats[rest.substr(0, rest.find(' '))] = std::atof(rest.substr(rest.find(' ') + 1).c_str());
        else if (word == "achievement")
            s.achievements.insert(rest);
        else if (word == "refuse_set")
            s.refusedSets.insert(rest);
        else if (word == "refuse_store")
            s.refuseStores = std::atoi(rest.c_str());
        else if (word == "store_result")
            s.storeResult = std::atoi(rest.c_str());
        else if (word == "board")
            s.boards[rest.substr(0, rest.rfind(' '))] =
                std::strtoull(rest.substr(rest.rfind(' ') + 1).c_str(), nullptr, 10);
        else if (word == "persona_of")
            s.personas[std::strtoull(rest.c_str(), nullptr, 10)] = rest.substr(rest.find(' ') + 1);
        else if (word == "upload_success")
            s.uploadSuccess = rest != "0";
        else if (word == "upload_changed")
            s.uploadChanged = rest != "0";
        else if (word == "cloud" || word == "cloud_local") {
            // The name ends at the first space, so cloud file names given here cannot contain one.
            // "cloud a.txt 4865" stores a.txt with the bytes "He".
            const size_t space = rest.find(' ');
            // Without a space there are no digits and the whole rest is the name, which makes an
            // empty file that exists.
            const std::string hex = space == std::string::npos ? "" : rest.substr(space + 1);
            // Replaces any earlier entry of that name, including its persisted flag.
            s.cloud[rest.substr(0, space)] = {FromHex(hex), word == "cloud"};
        } else if (word == "file_size") {
            // The value goes through a signed conversion, so a negative size can be set to
            // exercise a caller's checks.
            s.fileSizes[rest.substr(0, rest.find(' '))] =
                int32_t(std::strtol(rest.substr(rest.find(' ') + 1).c_str(), nullptr, 10));
        } else if (word == "refuse_write")
            s.refusedWrites.insert(rest);
        else if (word == "quota") {
            // strtoull leaves end behind the first number and skips leading spaces itself, so the
            // second call continues from there. A missing second number reads as 0.
            char* end = nullptr;
            s.quotaTotal = std::strtoull(rest.c_str(), &end, 10);
            s.quotaAvailable = std::strtoull(end, nullptr, 10);
        } else if (word == "cloud_disabled") {
            (rest == "app" ? s.cloudForApp : s.cloudForAccount) = false;
        } else if (word == "screenshot_handle")
            s.screenshotHandle = uint32_t(std::strtoul(rest.c_str(), nullptr, 10));
        else if (word == "overlay_enabled")
            s.overlayEnabled = rest != "0";
        else if (word == "fetching")
            s.fetching.insert(std::strtoull(rest.c_str(), nullptr, 10));
        else if (word == "language")
            s.language = rest;
        else if (word == "languages")
            s.languages = rest;
        else if (word == "subscribed") {
            // The cast only lets the same variable serve as strtoull's end pointer; the text is
            // not written through it.
            char* at = const_cast<char*>(rest.c_str());
            // strtoull leaves end equal to its start when it finds no number, which ends the loop.
            // "11 12" yields 11, then 12, then stops. IDs are appended, so a second "subscribed"
            // line extends the list.
            for (char* end = at;; at = end) {
                const unsigned long long v = std::strtoull(at, &end, 10);
                if (end == at) break;
                s.subscribed.push_back(v);
            }
        } else if (word == "item") {
            // Points into rest's buffer and moves past each number in turn, so rest must stay
            // unchanged while it is used.
            char* at = nullptr;
            const uint64_t id = std::strtoull(rest.c_str(), &at, 10);
            // Operator [] creates the item or finds the one an earlier line made, so "item" and
            // "item_download" lines for one ID combine in either order.
            Scenario::Item& item = s.items[id];
            item.state = uint32_t(std::strtoul(at, &at, 10));
            item.size = std::strtoull(at, &at, 10);
            while (*at == ' ') ++at;
            // Takes everything to the end of the line, so a folder path may contain spaces.
            item.folder = at;
            item.installed = true;
        } else if (word == "item_state") {
            char* at = nullptr;
            const uint64_t id = std::strtoull(rest.c_str(), &at, 10);
            // Touches only the state. Install or download information from another line for the
            // same item remains.
            s.items[id].state = uint32_t(std::strtoul(at, nullptr, 10));
        } else if (word == "item_download") {
            char* at = nullptr;
            Scenario::Item& item = s.items[std::strtoull(rest.c_str(), &at, 10)];
            // Makes GetItemDownloadInfo answer true even when both byte counts are 0, which
            // differs from having no information.
            item.downloadInfo = true;
            item.downloaded = std::strtoull(at, &at, 10);
            item.total = std::strtoull(at, nullptr, 10);
        } else if (word == "progress") {
            char* at = nullptr;
            // The three numbers are read one after another through the moving end pointer; any
            // left out become 0.
            s.progressCode = int32_t(std::strtol(rest.c_str(), &at, 10));
            s.progressDone = std::strtoull(at, &at, 10);
            s.progressTotal = std::strtoull(at, nullptr, 10);
        } else if (word == "created_item")
            s.createdItem = std::strtoull(rest.c_str(), nullptr, 10);
        else if (word == "legal_agreement")
            s.legalAgreement = rest != "0";
        else if (word == "update_handle")
            s.updateHandle = std::strtoull(rest.c_str(), nullptr, 10);
        else if (word == "query_handle")
            s.queryHandle = std::strtoull(rest.c_str(), nullptr, 10);
        else if (word == "query_results") {
            char* at = nullptr;
            // The two counts are independent, so a scenario can claim more matches than one page
            // returns.
            s.queryReturned = uint32_t(std::strtoul(rest.c_str(), &at, 10));
            s.queryTotal = uint32_t(std::strtoul(at, nullptr, 10));
        } else if (word == "refuse_result")
            s.refusedResults.insert(uint32_t(std::strtoul(rest.c_str(), nullptr, 10)));
        else if (word == "original_filename")
            s.originalFilename = rest;
        else if (word == "entry") {
            // Collects the numbers after the board handle as one row. "entry 9 1001 50 2 7 8" adds
            // to board 9 the row 1001, 50, 2, 7, 8: user, score, rank and two details.
            std::vector<int64_t> values;
            char* at = const_cast<char*>(rest.c_str());
            const uint64_t board = std::strtoull(at, &at, 10);
            for (char* end = at;; at = end) {
                const long long v = std::strtoll(at, &end, 10);
                if (end == at) break;
                values.push_back(v);
            }
            // Rows keep the order of the scenario lines, and the download index refers to that
            // order. Nothing sorts them by rank.
            s.entries[board].push_back(values);
        } else if (word == "entries") {
            char* at = nullptr;
            const uint64_t board = std::strtoull(rest.c_str(), &at, 10);
            const int count = std::atoi(at);
            // The first row is 1000, 10, 1 and the third is 1002, 30, 3. Rows are added after any
            // the board already has, and the ranks still start at 1. A zero or negative count adds
            // nothing.
            for (int64_t i = 0; i < count; ++i) s.entries[board].push_back({1000 + i, 10 * (i + 1), i + 1});
        } else if (word == "raise") {
            // Two numbers come first, then key=value pairs in any order. The pairs are not checked
            // against the callback here; a key it does not use is simply not looked up.
            Raise r{};
            char* end = nullptr;
            r.frame = int(std::strtol(rest.c_str(), &end, 10));
            r.id = int(std::strtol(end, &end, 10));
            std::string keys = end;
            size_t at = 0;
            // Finds each '=' and works outwards: back to the space before the key, forward to the
            // space after the value. For " file=7 app=250" the first '=' is at 5, giving the key
            // from 1 and the value up to 7, and the search resumes at 7 for app. A value cannot
            // contain a space.
            while ((at = keys.find('=', at)) != std::string::npos) {
                size_t start = keys.rfind(' ', at);
                start = start == std::string::npos ? 0 : start + 1;
                size_t stop = keys.find(' ', at);
                r.keys[keys.substr(start, at - start)] =
                    keys.substr(at + 1, stop == std::string::npos ? std::string::npos : stop - at - 1);
                // When no space follows, continuing from the end of the text makes the next find
                // fail and ends the loop.
                at = stop == std::string::npos ? keys.size() : stop;
            }
            s.raises.push_back(r);
        }
    }
    std::fclose(f);
}

// The fallback applies only when the key is absent. A key that is present but not numeric reads as
// 0.
uint64_t Key(const Raise& r, const char* key, uint64_t fallback) {
    auto it = r.keys.find(key);
    return it == r.keys.end() ? fallback : std::strtoull(it->second.c_str(), nullptr, 10);
}

// ---- callbacks and call results ----

struct PendingResult {
    // The handle given to the caller, and the key under which SteamAPI_RunCallbacks looks for the
    // registered object.
    SteamAPICall_t call;
    int32_t id;
    // The record as raw bytes, so results of different types share one queue and a scenario can
    // change a record's length.
    std::vector<uint8_t> bytes;
    bool ioFailure;
};

// Several objects may listen to one ID. A multimap keeps equal keys in insertion order, so they
// are called in the order they registered. The pointers are not owned: an object must unregister
// before it is destroyed.
std::multimap<int32_t, CCallbackBase*> s_callbacks;
// One object per handle; a second registration for the same handle replaces the first. An entry is
// removed on delivery, since a call result comes once.
std::map<SteamAPICall_t, CCallbackBase*> s_callResults;
std::vector<PendingResult> s_pending;
// Starts above 0 because 0 is the answer for a refused call. It only increases, so a handle is not
// reused during a test run.
SteamAPICall_t s_nextCall = 1000;
// Number of SteamAPI_RunCallbacks calls so far. "raise" and "warn" lines are timed by it.
int s_frame = 0;
SteamWarningHook_t s_warningHook = nullptr;

// An asynchronous call: 0 when the scenario refuses it, else a new handle whose result (the
// record with its result code set by `fill`) comes in the next RunCallbacks.
template <class T, class Fill>
SteamAPICall_t Call(const char* method, Fill fill) {
    // Leaves before anything is consumed: no handle is used up and an io_failure_once entry stays
    // for the next accepted call.
    if (s_scenario.refusedCalls.count(method)) return 0;
    // Zeroed first, so fields the fill function does not set are 0 and not leftovers.
    T result{};
    auto it = s_scenario.results.find(method);
    // The fill function runs here, before Call returns. That is why a lambda may capture a
    // caller's local by reference, and why the record shows the scenario as it is at the time of
    // the call.
    fill(result, it == s_scenario.results.end() ? kSteamResultOK : it->second);
    PendingResult p;
    p.call = s_nextCall++;
    p.id = T::k_iCallback;
    // Copies the object's memory, so a record type must be plain data without pointers to things
    // it owns.
    p.bytes.assign(reinterpret_cast<uint8_t*>(&result), reinterpret_cast<uint8_t*>(&result) + sizeof result);
    if (auto size = s_scenario.recordSizes.find(method); size != s_scenario.recordSizes.end())
        p.bytes.resize(size->second);
    // erase returns how many entries it removed, so it both tests and uses up the one-time
    // failure. If the method is also under io_failure, the left side decides and the one-time
    // entry is not used up.
    p.ioFailure = s_scenario.ioFailures.count(method) != 0 || s_scenario.ioFailuresOnce.erase(method) != 0;
    s_pending.push_back(p);
    return p.call;
}

// Whether the object takes a record of this many bytes; logs the mismatch when not.
bool SizeFits(CCallbackBase* target, int32_t id, size_t size) {
    // Asked of the object itself, as its record type is not known here. The sign is tested before
    // the cast because a negative size would turn into a huge unsigned one.
    const int takes = target->GetCallbackSizeBytes();
    if (takes >= 0 && size_t(takes) == size) return true;
    Log("record size mismatch: %d %zu bytes, the handler takes %d", id, size, takes);
    return false;
}

// Hands one record to the objects registered for its ID, skipping those that expect another size.
// They all get the same record by pointer, so a change made by one handler is seen by the next.
template <class T>
void RaiseStanding(T& result) {
    auto range = s_callbacks.equal_range(T::k_iCallback);
    // Copied out before any handler runs, because a handler may register or unregister and erasing
    // would invalidate the iterators. An object registered during this loop is not called for this
    // record.
    std::vector<CCallbackBase*> targets;
    for (auto it = range.first; it != range.second; ++it) targets.push_back(it->second);
    for (CCallbackBase* c : targets)
        if (SizeFits(c, T::k_iCallback, sizeof result)) c->Run(&result);
}

// Turns a scenario line into the typed record for its ID and delivers it at once. A new callback
// needs a case here; the keys it lacks should fall back to values that make a plausible record.
void RaiseScenario(const Raise& r) {
    switch (r.id) {
        case RemoteStoragePublishedFileSubscribed_t::k_iCallback: {
            // Aggregate initialisation goes by field order, which is file then app here.
            RemoteStoragePublishedFileSubscribed_t v{Key(r, "file", 0),
                                                     uint32_t(Key(r, "app", s_scenario.appId))};
            RaiseStanding(v);
            break;
        }
        case RemoteStoragePublishedFileUnsubscribed_t::k_iCallback: {
            RemoteStoragePublishedFileUnsubscribed_t v{Key(r, "file", 0),
                                                       uint32_t(Key(r, "app", s_scenario.appId))};
            RaiseStanding(v);
            break;
        }
        case ItemInstalled_t::k_iCallback: {
            // The order is reversed compared with the subscribe records: app first, then file.
            // Swapping them would compile with a narrowing conversion at most and send the wrong
            // values.
            ItemInstalled_t v{uint32_t(Key(r, "app", s_scenario.appId)), Key(r, "file", 0)};
            RaiseStanding(v);
            break;
        }
        case GameOverlayActivated_t::k_iCallback: {
            // Without an "active" key the overlay counts as opened. This does not affect
            // IsOverlayEnabled, which has its own setting.
            GameOverlayActivated_t v{uint8_t(Key(r, "active", 1))};
            RaiseStanding(v);
            break;
        }
        case ScreenshotRequested_t::k_iCallback: {
            ScreenshotRequested_t v{};
            RaiseStanding(v);
            break;
        }
        case UserStatsReceived_t::k_iCallback: {
            // The app's ID stands in for the game ID and 1 for the result when the line does not
            // give them, so a bare "raise FRAME ID" describes a success for this app.
            UserStatsReceived_t v{Key(r, "game", s_scenario.appId), int32_t(Key(r, "result", 1)),
                                  s_scenario.steamId};
            RaiseStanding(v);
            break;
        }
        case UserStatsStored_t::k_iCallback: {
            UserStatsStored_t v{Key(r, "game", s_scenario.appId), int32_t(Key(r, "result", 1))};
            RaiseStanding(v);
            break;
        }
        case UserAchievementStored_t::k_iCallback: {
            UserAchievementStored_t v{};
            // Only the game is taken from the line; the other fields stay zero, so a "result" key
            // has no effect on this record.
            v.gameId = Key(r, "game", s_scenario.appId);
            RaiseStanding(v);
            break;
        }
        default:
            // Logged and not dropped silently, so a wrong ID in a scenario can be found in the
            // log.
            Log("unknown callback %d", r.id);
    }
}

// ---- interfaces ----

class FakeUser final : public ISteamUser {
public:
    bool BLoggedOn() override {
        Log("BLoggedOn()");
        return s_scenario.loggedOn;
    }
    SteamId_t GetSteamID() override {
        Log("GetSteamID()");
        return s_scenario.steamId;
    }
};

// The returned name pointers refer to scenario strings, which stay valid and unchanged after
// loading. Overlay methods only log; an overlay change has to be raised by the scenario.
class FakeFriends final : public ISteamFriends {
public:
    const char* GetPersonaName() override {
        Log("GetPersonaName()");
        return s_scenario.persona.c_str();
    }
    const char* GetFriendPersonaName(SteamId_t user) override {
        Log("GetFriendPersonaName(%llu)", static_cast<unsigned long long>(user));
        auto it = s_scenario.personas.find(user);
        // An unknown user gets the persona name of the local user and not an empty string.
        return it == s_scenario.personas.end() ? s_scenario.persona.c_str() : it->second.c_str();
    }
    void ActivateGameOverlay(const char* dialog) override { Log("ActivateGameOverlay(%s)", dialog); }
    void ActivateGameOverlayToUser(const char* dialog, SteamId_t user) override {
        Log("ActivateGameOverlayToUser(%s, %llu)", dialog, static_cast<unsigned long long>(user));
    }
    void ActivateGameOverlayToWebPage(const char* url) override {
        Log("ActivateGameOverlayToWebPage(%s)", url);
    }
    void ActivateGameOverlayToStore(AppId_t app, int32_t flag) override {
        Log("ActivateGameOverlayToStore(%u, %d)", app, flag);
    }
    bool RequestUserInformation(SteamId_t user, bool nameOnly) override {
        Log("RequestUserInformation(%llu, %d)", static_cast<unsigned long long>(user), int(nameOnly));
        // True means the information is still being fetched. No record is queued to announce its
        // arrival.
        return s_scenario.fetching.count(user) != 0;
    }
};

class FakeUtils final : public ISteamUtils {
public:
    AppId_t GetAppID() override {
        Log("GetAppID()");
        return s_scenario.appId;
    }
    bool IsOverlayEnabled() override {
        Log("IsOverlayEnabled()");
        return s_scenario.overlayEnabled;
    }
};

// Writes the score details as hex for the log, with a space before each word: 1 and -1 give "
// 00000001 ffffffff". A null pointer or a count of 0 gives an empty text.
std::string Words(const int32_t* words, int32_t count) {
    std::string text;
    char word[16];
    for (int32_t i = 0; i < count && words; ++i) {
        std::snprintf(word, sizeof word, " %08x", uint32_t(words[i]));
        text += word;
    }
    return text;
}

// Stats and achievements live in the scenario maps, so what a setter accepts is what a later
// getter returns, whether or not StoreStats was called.
class FakeUserStats final : public ISteamUserStats {
public:
    // Raises nothing by itself. A test that waits for the received callback needs a "raise" line
    // for it.
    bool RequestCurrentStats() override {
        Log("RequestCurrentStats()");
        return true;
    }
    bool GetStat(const char* name, int32_t* value) override {
        Log("GetStat(%s, int)", name);
        // A lookup with find, so asking for an unknown stat does not create it. Unknown stats give
        // 0 and false; a stored 2.75 read as an int gives 2.
        auto it = s_scenario.stats.find(name);
        *value = it == s_scenario.stats.end() ? 0 : int32_t(it->second);
        return it != s_scenario.stats.end();
    }
    bool GetStat(const char* name, float* value) override {
        Log("GetStat(%s, float)", name);
        auto it = s_scenario.stats.find(name);
        *value = it == s_scenario.stats.end() ? 0.0f : float(it->second);
        return it != s_scenario.stats.end();
    }
    bool SetStat(const char* name, int32_t value) override {
        Log("SetStat(%s, %d)", name, value);
        return Accept(name, value);
    }
    bool SetStat(const char* name, float value) override {
        // Nine significant digits are enough to tell any two floats apart, so the log shows the
        // exact value that was passed.
        Log("SetStat(%s, %.9g)", name, double(value));
        return Accept(name, value);
    }
    // Stores only the count as the stat's new value. The session length appears in the log but no
    // average is computed.
    bool UpdateAvgRateStat(const char* name, float count, double length) override {
        Log("UpdateAvgRateStat(%s, %.9g, %.17g)", name, double(count), length);
        return Accept(name, count);
    }
    // Answers true even for a name the scenario does not know; only the output tells whether the
    // user has the achievement.
    bool GetAchievement(const char* name, bool* achieved) override {
        Log("GetAchievement(%s)", name);
        *achieved = s_scenario.achievements.count(name) != 0;
        return true;
    }
    bool SetAchievement(const char* name) override {
        Log("SetAchievement(%s)", name);
        // Checked before the set is changed, so a refused name keeps its earlier state.
        if (s_scenario.refusedSets.count(name)) return false;
        s_scenario.achievements.insert(name);
        return true;
    }
    bool ClearAchievement(const char* name) override {
        Log("ClearAchievement(%s)", name);
        if (s_scenario.refusedSets.count(name)) return false;
        s_scenario.achievements.erase(name);
        return true;
    }
    // Defined further down, after the counter of accepted stores that it increments.
    bool StoreStats() override;
    // Logs only. Stats and achievements keep their values, so a test checks the request and not
    // its effect.
    bool ResetAllStats(bool achievementsToo) override {
        Log("ResetAllStats(%d)", int(achievementsToo));
        return true;
    }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override {
        Log("FindOrCreateLeaderboard(%s, %d, %d)", name, sort, display);
        // In an assignment the right side is evaluated first, so size() does not yet count the new
        // board. With no boards the first one made gets 9000; with one already present it gets
        // 9001.
        if (!s_scenario.boards.count(name)) s_scenario.boards[name] = 9000 + s_scenario.boards.size();
        const uint64_t handle = s_scenario.boards[name];
        return Call<LeaderboardFindResult_t>("FindOrCreateLeaderboard",
                                             [handle](LeaderboardFindResult_t& r, int32_t) {
                                                 r.leaderboard = handle;
                                                 r.found = 1;
                                             });
    }
    SteamAPICall_t FindLeaderboard(const char* name) override {
        Log("FindLeaderboard(%s)", name);
        auto it = s_scenario.boards.find(name);
        // An unknown board is not a refused call: the caller still gets a handle, and the result
        // record then carries board 0 with found 0.
        const uint64_t handle = it == s_scenario.boards.end() ? 0 : it->second;
        return Call<LeaderboardFindResult_t>("FindLeaderboard",
                                             [handle](LeaderboardFindResult_t& r, int32_t) {
                                                 r.leaderboard = handle;
                                                 r.found = handle != 0;
                                             });
    }
    const char* GetLeaderboardName(SteamLeaderboard_t board) override {
        Log("GetLeaderboardName(%llu)", static_cast<unsigned long long>(board));
        // Searches by handle through a map keyed by name. If two names share a handle, the
        // alphabetically first one is returned.
        for (const auto& [name, handle] : s_scenario.boards)
            if (handle == board) return name.c_str();
        return "";
    }
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t request, int32_t start,
                                              int32_t end) override {
        Log("DownloadLeaderboardEntries(%llu, %d, %d, %d)", static_cast<unsigned long long>(board), request,
            start, end);
        // The request kind and range are logged but do not filter: the count covers all rows of
        // the board. An unknown board gets an empty list here and so a count of 0.
        const int32_t count = int32_t(s_scenario.entries[board].size());
        return Call<LeaderboardScoresDownloaded_t>("DownloadLeaderboardEntries",
                                                   [board, count](LeaderboardScoresDownloaded_t& r, int32_t) {
                                                       r.leaderboard = board;
                                                       // The entries handle is the board handle itself,
                                                       // which lets GetDownloadedLeaderboardEntry find the
                                                       // rows without a separate table of downloads.
                                                       r.entries = board;
                                                       r.entryCount = count;
                                                   });
    }
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                       LeaderboardEntry_t* entry, int32_t* details,
                                       int32_t detailsMax) override {
        Log("GetDownloadedLeaderboardEntry(%llu, %d, %d)", static_cast<unsigned long long>(entries), index,
            detailsMax);
        *entry = LeaderboardEntry_t{};
        const auto& list = s_scenario.entries[entries];
        // The sign is tested first so the cast is valid. The entry has already been cleared, so a
        // caller that ignores the false sees zeros.
        if (index < 0 || size_t(index) >= list.size()) return false;
        const std::vector<int64_t>& v = list[size_t(index)];
        entry->user = v.size() > 0 ? uint64_t(v[0]) : 0;
        entry->score = v.size() > 1 ? int32_t(v[1]) : 0;
        entry->globalRank = v.size() > 2 ? int32_t(v[2]) : 0;
        // Reports how many details the row has, not how many fit. A row with five details and room
        // for two reports 5 and copies 2.
        entry->detailCount = v.size() > 3 ? int32_t(v.size() - 3) : 0;
        // Bounded by both counts, so with detailsMax 0 the details pointer is not touched.
        for (int32_t i = 0; i < entry->detailCount && i < detailsMax; ++i)
            details[i] = int32_t(v[size_t(i) + 3]);
        return true;
    }
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                          const int32_t* details, int32_t count) override {
        Log("UploadLeaderboardScore(%llu, %d, %d, %d:%s)", static_cast<unsigned long long>(board), method,
            score, count, Words(details, count).c_str());
        // Only reports the upload. The board's rows are not changed, so a later download does not
        // show the new score.
        return Call<LeaderboardScoreUploaded_t>("UploadLeaderboardScore",
                                                [board, score](LeaderboardScoreUploaded_t& r, int32_t) {
                                                    r.success = s_scenario.uploadSuccess;
                                                    r.leaderboard = board;
                                                    r.score = score;
                                                    r.scoreChanged = s_scenario.uploadChanged;
                                                    r.globalRankNew = 1;
                                                });
    }

private:
    // Common end of the stat setters: either the name is refused and the old value stays, or the
    // value is stored and created if new.
    static bool Accept(const char* name, double value) {
        if (s_scenario.refusedSets.count(name)) return false;
        s_scenario.stats[name] = value;
        return true;
    }
};

// Language answers are the same throughout a run. The returned pointers refer to the scenario's
// strings.
class FakeApps final : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override {
        Log("GetCurrentGameLanguage()");
        return s_scenario.language.c_str();
    }
    const char* GetAvailableGameLanguages() override {
        Log("GetAvailableGameLanguages()");
        return s_scenario.languages.c_str();
    }
};

// Keeps a log entry on one line whatever the data: the bytes 72, 105, 10 become "Hi.". The
// unsigned cast keeps bytes above 127 from being negative. A size of 0 or less gives an empty
// text.
std::string Printable(const void* data, int32_t size) {
    std::string text;
    for (int32_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<const unsigned char*>(data)[i];
        text += (c >= 32 && c < 127) ? char(c) : '.';
    }
    return text;
}

// An in-memory cloud keyed by file name, started from the scenario and changed by the write,
// forget and delete methods. Nothing is written to disk.
class FakeRemoteStorage final : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        Log("FileWrite(%s, %d, %s)", name, size, Printable(data, size).c_str());
        // A negative size must be turned away before the cast to size_t below, where it would
        // become an enormous length.
        if (s_scenario.refusedWrites.count(name) || size < 0) return false;
        // Replaces the content as a whole and marks the file persisted, also when it was local or
        // forgotten before.
        s_scenario.cloud[name] = {std::string(static_cast<const char*>(data), size_t(size)), true};
        return true;
    }
    int32_t FileRead(const char* name, void* data, int32_t size) override {
        Log("FileRead(%s, %d)", name, size);
        auto it = s_scenario.cloud.find(name);
        if (it == s_scenario.cloud.end() || size <= 0) return 0;
        // Reads from the start of the file and copies no more than either side has: a 5-byte file
        // read with size 3 gives 3 bytes, with size 10 gives 5.
        const int32_t count = std::min(size, int32_t(it->second.bytes.size()));
        std::memcpy(data, it->second.bytes.data(), size_t(count));
        return count;
    }
    bool FileForget(const char* name) override {
        Log("FileForget(%s)", name);
        auto it = s_scenario.cloud.find(name);
        if (it == s_scenario.cloud.end()) return false;
        // Only the flag is cleared. The bytes stay, so FileExists and FileRead still answer for a
        // forgotten file.
        it->second.persisted = false;
        return true;
    }
    bool FileDelete(const char* name) override {
        Log("FileDelete(%s)", name);
        return s_scenario.cloud.erase(name) != 0;
    }
    SteamAPICall_t FileShare(const char* name) override {
        Log("FileShare(%s)", name);
        const std::string file = name;
        // Does not check that the file exists; a failed share has to be set up with a "result"
        // line. Capturing the local by reference works because Call runs the lambda before
        // returning.
        return Call<RemoteStorageFileShareResult_t>(
            "FileShare", [&file](RemoteStorageFileShareResult_t& r, int32_t code) {
                r.result = code;
                r.file = 4000;
                std::snprintf(r.fileName, sizeof r.fileName, "%s", file.c_str());
            });
    }
    bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
        Log("SetSyncPlatforms(%s, %u)", name, platforms);
        return true;
    }
    bool FileExists(const char* name) override {
        Log("FileExists(%s)", name);
        return s_scenario.cloud.count(name) != 0;
    }
    bool FilePersisted(const char* name) override {
        Log("FilePersisted(%s)", name);
        auto it = s_scenario.cloud.find(name);
        return it != s_scenario.cloud.end() && it->second.persisted;
    }
    int32_t GetFileSize(const char* name) override {
        Log("GetFileSize(%s)", name);
        // The scenario's override comes first and applies even to a name with no stored file.
        if (auto size = s_scenario.fileSizes.find(name); size != s_scenario.fileSizes.end())
            return size->second;
        auto it = s_scenario.cloud.find(name);
        return it == s_scenario.cloud.end() ? 0 : int32_t(it->second.bytes.size());
    }
    // Narrows the scenario's numbers to the 32-bit outputs. A total of 5000000000 arrives as
    // 705032704, which lets a test see how a caller treats a wrapped quota.
    bool GetQuota(int32_t* total, int32_t* available) override {
        Log("GetQuota()");
        *total = int32_t(s_scenario.quotaTotal);
        *available = int32_t(s_scenario.quotaAvailable);
        return true;
    }
    bool IsCloudEnabledForAccount() override {
        Log("IsCloudEnabledForAccount()");
        return s_scenario.cloudForAccount;
    }
    bool IsCloudEnabledForApp() override {
        Log("IsCloudEnabledForApp()");
        return s_scenario.cloudForApp;
    }
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location,
                                         uint32_t priority) override {
        Log("UGCDownloadToLocation(%llu, %s, %u)", static_cast<unsigned long long>(content), location,
            priority);
        // Creates no file at the location; only the result record is made. A test that needs the
        // file on disk must put it there itself.
        return Call<RemoteStorageDownloadUGCResult_t>(
            "UGCDownloadToLocation", [content](RemoteStorageDownloadUGCResult_t& r, int32_t code) {
                r.result = code;
                r.file = content;
                r.appId = s_scenario.appId;
                r.sizeInBytes = 100;
                std::snprintf(r.fileName, sizeof r.fileName, "%s", s_scenario.originalFilename.c_str());
                r.owner = s_scenario.steamId;
            });
    }
};

class FakeScreenshots final : public ISteamScreenshots {
public:
    // Returns the handle directly and queues no record. The thumbnail may be null and is replaced
    // in the log, since printing a null string with %s is undefined.
    ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int32_t width,
                                            int32_t height) override {
        Log("AddScreenshotToLibrary(%s, %s, %d, %d)", file, thumbnail ? thumbnail : "(null)", width, height);
        return s_scenario.screenshotHandle;
    }
    void HookScreenshots(bool hook) override { Log("HookScreenshots(%d)", int(hook)); }
};

// The array size is deduced from the field, so the text is cut to fit and always terminated: at
// most N - 1 characters are kept.
template <size_t N>
void Copy(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

// Builds the same record for the same ID each time, so a test can work out the expected values
// from the ID alone. The scenario contributes only the app and the owner.
SteamUGCDetails_t Details(PublishedFileId_t item) {
    SteamUGCDetails_t d{};
    const std::string id = std::to_string(item);
    d.publishedFileId = item;
    // Success by default. RequestUGCDetails overwrites it with its own code afterwards; query
    // results keep it.
    d.result = kSteamResultOK;
    d.fileType = 0;
    d.creatorAppId = s_scenario.appId;
    d.consumerAppId = s_scenario.appId;
    Copy(d.title, "Item " + id);
    Copy(d.description, "About " + id);
    d.owner = s_scenario.steamId;
    d.timeCreated = 1600000000;
    d.timeUpdated = 1600000100;
    d.timeAddedToUserList = 1600000200;
    d.visibility = 0;
    d.acceptedForUse = 1;
    Copy(d.tags, "a,b");
    d.file = item * 10;
    d.previewFile = item * 10 + 1;
    Copy(d.fileName, "file_" + id + ".bin");
    d.fileSize = 100;
    d.previewFileSize = 10;
    d.votesUp = 3;
    d.votesDown = 1;
    d.score = 0.75f;
    return d;
}

// Query and update handles are fixed scenario values, and methods that take one only log it.
// Nothing links a query's filters to its results, so tests check filters through the log.
class FakeUGC final : public ISteamUGC {
public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort,
                                               AppId_t creator, AppId_t consumer, uint32_t page) override {
        Log("CreateQueryUserUGCRequest(%u, %d, %d, %d, %u, %u, %u)", account, list, matching, sort, creator,
            consumer, page);
        return s_scenario.queryHandle;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t query, int32_t matching, AppId_t creator,
                                              AppId_t consumer, uint32_t page) override {
        Log("CreateQueryAllUGCRequest(%d, %d, %u, %u, %u)", query, matching, creator, consumer, page);
        return s_scenario.queryHandle;
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override {
        Log("SendQueryUGCRequest(%llu)", static_cast<unsigned long long>(query));
        // Captures the handle by value and reports the counts from the scenario as they are when
        // the query is sent.
        return Call<SteamUGCQueryCompleted_t>("SendQueryUGCRequest",
                                              [query](SteamUGCQueryCompleted_t& r, int32_t code) {
                                                  r.handle = query;
                                                  r.result = code;
                                                  r.numResultsReturned = s_scenario.queryReturned;
                                                  r.totalMatchingResults = s_scenario.queryTotal;
                                              });
    }
    bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) override {
        Log("GetQueryUGCResult(%llu, %u)", static_cast<unsigned long long>(query), index);
        // Valid indexes run from 0 to queryReturned - 1. On refusal the caller's record is left
        // untouched. Refusing a single index lets a test put a gap in the middle of a page.
        if (index >= s_scenario.queryReturned || s_scenario.refusedResults.count(index)) return false;
        *details = Details(100 + index);
        return true;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override {
        Log("ReleaseQueryUGCRequest(%llu)", static_cast<unsigned long long>(query));
        return true;
    }
    bool AddRequiredTag(UGCQueryHandle_t q, const char* tag) override {
        return Setter("AddRequiredTag", q, tag);
    }
    bool AddExcludedTag(UGCQueryHandle_t q, const char* tag) override {
        return Setter("AddExcludedTag", q, tag);
    }
    bool SetReturnLongDescription(UGCQueryHandle_t q, bool on) override {
        return Number("SetReturnLongDescription", q, on);
    }
    bool SetReturnTotalOnly(UGCQueryHandle_t q, bool on) override {
        return Number("SetReturnTotalOnly", q, on);
    }
    bool SetAllowCachedResponse(UGCQueryHandle_t q, uint32_t age) override {
        return Number("SetAllowCachedResponse", q, age);
    }
    bool SetCloudFileNameFilter(UGCQueryHandle_t q, const char* name) override {
        return Setter("SetCloudFileNameFilter", q, name);
    }
    bool SetMatchAnyTag(UGCQueryHandle_t q, bool on) override { return Number("SetMatchAnyTag", q, on); }
    bool SetSearchText(UGCQueryHandle_t q, const char* text) override {
        return Setter("SetSearchText", q, text);
    }
    bool SetRankedByTrendDays(UGCQueryHandle_t q, uint32_t days) override {
        return Number("SetRankedByTrendDays", q, days);
    }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t age) override {
        Log("RequestUGCDetails(%llu, %u)", static_cast<unsigned long long>(item), age);
        return Call<SteamUGCRequestUGCDetailsResult_t>(
            "RequestUGCDetails", [item](SteamUGCRequestUGCDetailsResult_t& r, int32_t code) {
                r.details = Details(item);
                // Must follow the line above, because Details sets the result to OK and would
                // overwrite the scenario's code.
                r.details.result = code;
                r.cachedData = 1;
            });
    }
    SteamAPICall_t CreateItem(AppId_t consumer, int32_t fileType) override {
        Log("CreateItem(%u, %d)", consumer, fileType);
        // Only reports an ID. The new item is not added to the known or subscribed items, so
        // GetItemState still answers from the scenario.
        return Call<CreateItemResult_t>("CreateItem", [](CreateItemResult_t& r, int32_t code) {
            r.result = code;
            r.publishedFileId = s_scenario.createdItem;
            r.legalAgreementRequired = s_scenario.legalAgreement;
        });
    }
    UGCUpdateHandle_t StartItemUpdate(AppId_t consumer, PublishedFileId_t item) override {
        Log("StartItemUpdate(%u, %llu)", consumer, static_cast<unsigned long long>(item));
        return s_scenario.updateHandle;
    }
    bool SetItemTitle(UGCUpdateHandle_t u, const char* title) override {
        return Setter("SetItemTitle", u, title);
    }
    bool SetItemDescription(UGCUpdateHandle_t u, const char* text) override {
        return Setter("SetItemDescription", u, text);
    }
    bool SetItemVisibility(UGCUpdateHandle_t u, int32_t visibility) override {
        return Number("SetItemVisibility", u, visibility);
    }
    bool SetItemTags(UGCUpdateHandle_t u, const SteamParamStringArray_t* tags) override {
        std::string text;
        // Puts ", " before each tag so the list joins on to the handle: tags a and b with handle
        // 7000 log "SetItemTags(7000, a, b)". A null array logs the handle alone. Refused texts
        // are not checked here.
        for (int32_t i = 0; tags && i < tags->count; ++i) text += std::string(", ") + tags->strings[i];
        Log("SetItemTags(%llu%s)", static_cast<unsigned long long>(u), text.c_str());
        return true;
    }
    bool SetItemContent(UGCUpdateHandle_t u, const char* folder) override {
        return Setter("SetItemContent", u, folder);
    }
    bool SetItemPreview(UGCUpdateHandle_t u, const char* file) override {
        return Setter("SetItemPreview", u, file);
    }
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* note) override {
        Log("SubmitItemUpdate(%llu, %s)", static_cast<unsigned long long>(update), note);
        return Call<SubmitItemUpdateResult_t>("SubmitItemUpdate",
                                              [](SubmitItemUpdateResult_t& r, int32_t code) {
                                                  r.result = code;
                                                  r.legalAgreementRequired = s_scenario.legalAgreement;
                                              });
    }
    // Returns the same progress on each call; it does not advance with time or with
    // SubmitItemUpdate.
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) override {
        Log("GetItemUpdateProgress(%llu)", static_cast<unsigned long long>(update));
        *processed = s_scenario.progressDone;
        *total = s_scenario.progressTotal;
        return s_scenario.progressCode;
    }
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override {
        Log("SubscribeItem(%llu)", static_cast<unsigned long long>(item));
        // Queues a result only. The subscribed list stays as the scenario gave it, and so does the
        // standing subscribed callback, which needs a "raise" line.
        return Call<RemoteStorageSubscribePublishedFileResult_t>(
            "SubscribeItem", [item](RemoteStorageSubscribePublishedFileResult_t& r, int32_t code) {
                r.result = code;
                r.publishedFileId = item;
            });
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override {
        Log("UnsubscribeItem(%llu)", static_cast<unsigned long long>(item));
        return Call<RemoteStorageUnsubscribePublishedFileResult_t>(
            "UnsubscribeItem", [item](RemoteStorageUnsubscribePublishedFileResult_t& r, int32_t code) {
                r.result = code;
                r.publishedFileId = item;
            });
    }
    uint32_t GetNumSubscribedItems() override {
        Log("GetNumSubscribedItems()");
        return uint32_t(s_scenario.subscribed.size());
    }
    // Fills at most max items and returns how many it wrote: with three subscribed and room for
    // two it writes the first two and returns 2.
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override {
        Log("GetSubscribedItems(%u)", max);
        uint32_t count = 0;
        for (; count < max && count < s_scenario.subscribed.size(); ++count)
            items[count] = s_scenario.subscribed[count];
        return count;
    }
    uint32_t GetItemState(PublishedFileId_t item) override {
        Log("GetItemState(%llu)", static_cast<unsigned long long>(item));
        // Uses find and not operator [], so asking about an unknown item does not add it.
        auto it = s_scenario.items.find(item);
        return it == s_scenario.items.end() ? 0 : it->second.state;
    }
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* stamp) override {
        Log("GetItemInstallInfo(%llu, %u)", static_cast<unsigned long long>(item), folderSize);
        auto it = s_scenario.items.find(item);
        // An item known only through "item_state" or "item_download" exists in the map but has no
        // install information, so both conditions are needed.
        const bool known = it != s_scenario.items.end() && it->second.installed;
        *size = known ? it->second.size : 0;
        // With a size of 0 there is no room even for a terminator, so the buffer is left alone.
        // Otherwise the path is cut to fit and terminated, and an unknown item gives an empty
        // string.
        if (folderSize) std::snprintf(folder, folderSize, "%s", known ? it->second.folder.c_str() : "");
        *stamp = known ? 1600000300 : 0;
        return known;
    }
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) override {
        Log("GetItemDownloadInfo(%llu)", static_cast<unsigned long long>(item));
        auto it = s_scenario.items.find(item);
        // Depends on its own flag, separate from the installed one, so an item can be downloading
        // without being installed. Both outputs are set to 0 when there is no information.
        const bool known = it != s_scenario.items.end() && it->second.downloadInfo;
        *downloaded = known ? it->second.downloaded : 0;
        *total = known ? it->second.total : 0;
        return known;
    }

private:
    // Shared by the setters that take one text. The text must not be null, since it is turned into
    // a std::string for the lookup.
    static bool Setter(const char* method, uint64_t handle, const char* text) {
        Log("%s(%llu, %s)", method, static_cast<unsigned long long>(handle), text);
        return !s_scenario.refusedSets.count(text);
    }
    // Shared by setters that take a flag or a number. long long holds bool, int32_t and uint32_t
    // values unchanged, so one format serves them all.
    static bool Number(const char* method, uint64_t handle, long long value) {
        Log("%s(%llu, %lld)", method, static_cast<unsigned long long>(handle), value);
        return true;
    }
};

// The interfaces only taken: a distinct object per kind, never called.
char s_opaque[20];

// These objects have static lifetime and are handed out by address, so repeated requests return
// the same pointer and callers own nothing.
FakeUser s_user;
FakeFriends s_friends;
FakeUtils s_utils;
FakeUserStats s_userStats;
FakeApps s_apps;
FakeRemoteStorage s_remoteStorage;
FakeScreenshots s_screenshots;
FakeUGC s_ugc;

// Gives out an object only for the exact version string it stands for. The request is logged
// before the checks, so refused and null versions show up in the log too.
template <class T>
T* Hand(T* object, const char* getter, const char* version, const char* expected) {
    Log("%s(%s)", getter, version ? version : "(null)");
    if (!version || std::strcmp(version, expected) != 0) return nullptr;
    return s_scenario.refusedVersions.count(version) ? nullptr : object;
}

// The user and pipe handles are ignored. The number used in each getter is the position in
// kSteamInterfaceVersions, so reordering that table without changing the numbers here would make
// getters refuse valid versions.
class FakeClient final : public ISteamClient {
public:
    ISteamUser* GetISteamUser(HSteamUser, HSteamPipe, const char* v) override {
        return Hand(&s_user, "GetISteamUser", v, kSteamInterfaceVersions[0]);
    }
    ISteamFriends* GetISteamFriends(HSteamUser, HSteamPipe, const char* v) override {
        return Hand(&s_friends, "GetISteamFriends", v, kSteamInterfaceVersions[1]);
    }
    ISteamUtils* GetISteamUtils(HSteamPipe, const char* v) override {
        return Hand(&s_utils, "GetISteamUtils", v, kSteamInterfaceVersions[2]);
    }
    void* GetISteamMatchmaking(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamMatchmaking", v, 3);
    }
    void* GetISteamMatchmakingServers(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamMatchmakingServers", v, 4);
    }
    ISteamUserStats* GetISteamUserStats(HSteamUser, HSteamPipe, const char* v) override {
        return Hand(&s_userStats, "GetISteamUserStats", v, kSteamInterfaceVersions[5]);
    }
    ISteamApps* GetISteamApps(HSteamUser, HSteamPipe, const char* v) override {
        return Hand(&s_apps, "GetISteamApps", v, kSteamInterfaceVersions[6]);
    }
    void* GetISteamNetworking(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamNetworking", v, 7);
    }
    ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser, HSteamPipe, const char* v) override {
        return Hand(&s_remoteStorage, "GetISteamRemoteStorage", v, kSteamInterfaceVersions[8]);
    }
    ISteamScreenshots* GetISteamScreenshots(HSteamUser, HSteamPipe, const char* v) override {
        return Hand(&s_screenshots, "GetISteamScreenshots", v, kSteamInterfaceVersions[9]);
    }
    void* GetISteamHTTP(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamHTTP", v, 10);
    }
    void* GetISteamUnifiedMessages(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamUnifiedMessages", v, 11);
    }
    void* GetISteamController(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamController", v, 12);
    }
    ISteamUGC* GetISteamUGC(HSteamUser, HSteamPipe, const char* v) override {
        return Hand(&s_ugc, "GetISteamUGC", v, kSteamInterfaceVersions[13]);
    }
    void* GetISteamAppList(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamAppList", v, 14);
    }
    void* GetISteamMusic(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamMusic", v, 15);
    }
    void* GetISteamMusicRemote(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamMusicRemote", v, 16);
    }
    void* GetISteamHTMLSurface(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamHTMLSurface", v, 17);
    }
    void* GetISteamInventory(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamInventory", v, 18);
    }
    void* GetISteamVideo(HSteamUser, HSteamPipe, const char* v) override {
        return Opaque("GetISteamVideo", v, 19);
    }
    void SetWarningMessageHook(SteamWarningHook_t hook) override {
        Log("SetWarningMessageHook()");
        // Kept for the "warn" lines; passing null switches them off again.
        s_warningHook = hook;
    }

private:
    // One index selects both the placeholder's address and its expected version. It must stay
    // below 20, the size of s_opaque; the getters here use up to 19.
    static void* Opaque(const char* getter, const char* v, int index) {
        return Hand(&s_opaque[index], getter, v, kSteamInterfaceVersions[index]);
    }
};

FakeClient s_client;

// Results of accepted stores, raised in the next RunCallbacks.
int s_storedResults = 0;

bool FakeUserStats::StoreStats() {
    Log("StoreStats()");
    // With "refuse_store 2" the first two calls return false and the third is accepted. A refused
    // store raises no stored callback.
    if (s_scenario.refuseStores > 0) {
        --s_scenario.refuseStores;
        return false;
    }
    // Counted and not just flagged, so two accepted stores before a run raise two callbacks.
    ++s_storedResults;
    return true;
}

// Its only instance is a static object, so the destructor runs when the library is closed or the
// process exits. The log line lets a test see that the library was really released.
struct UnloadLog {
    ~UnloadLog() { Log("unload"); }
} s_unloadLog;

}  // namespace

// FAKE_EXPORT gives these functions unmangled C names and default visibility, so they can be
// looked up by name in the loaded library even when the build hides symbols by default. This
// answers from the same setting as SteamAPI_InitSafe.
FAKE_EXPORT bool SteamAPI_Init() {
    LoadScenario();
    Log("SteamAPI_Init()");
    return s_scenario.initSafe;
}

FAKE_EXPORT bool SteamAPI_InitSafe() {
    LoadScenario();
    Log("SteamAPI_InitSafe()");
    return s_scenario.initSafe;
}

// Loads the scenario too, in case it is reached before an init call. It does not depend on what
// init answered.
FAKE_EXPORT ISteamClient* SteamClient() {
    LoadScenario();
    Log("SteamClient()");
    return s_scenario.noClient ? nullptr : &s_client;
}

// Delivers in a fixed order: warnings, raised callbacks, stored results, then call results.
// Handlers run inside this function and may call back into the library.
FAKE_EXPORT void SteamAPI_RunCallbacks() {
    // Incremented before anything is compared, so the first run is frame 1.
    ++s_frame;
    Log("SteamAPI_RunCallbacks() %d", s_frame);
    for (const auto& [frame, text] : s_scenario.warnings)
        if (frame == s_frame && s_warningHook) s_warningHook(0, text.c_str());
    for (const Raise& r : s_scenario.raises)
        if (r.frame == s_frame) RaiseScenario(r);
    // Decreases after each delivery until none is left, so a store accepted inside a handler is
    // also raised in this run.
    for (; s_storedResults > 0; --s_storedResults) {
        UserStatsStored_t stored{s_scenario.appId, s_scenario.storeResult};
        RaiseStanding(stored);
    }
    // The results due now are those of calls made before this run; a handler may make new calls.
    std::vector<PendingResult> due;
    // Swapping empties the queue before any result handler runs, so a call made by such a handler
    // waits for the next run and cannot disturb the loop. A call made by a standing callback
    // earlier in this run is already queued and is delivered now.
    due.swap(s_pending);
    for (PendingResult& p : due) {
        auto it = s_callResults.find(p.call);
        // A result nobody registered for is dropped for good; registering for its handle later
        // does not bring it back.
        if (it == s_callResults.end()) continue;
        CCallbackBase* target = it->second;
        // Removed before the handler runs, so the handler can register or unregister call results
        // without meeting a stale entry.
        s_callResults.erase(it);
        // Cleared before Run and not after it: a handler may register the same object for a new
        // call, and clearing later would wipe that new mark.
        target->m_nCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
        if (!SizeFits(target, p.id, p.bytes.size())) {
            const int takes = target->GetCallbackSizeBytes();
            // At least one byte, so the handler gets a valid pointer even when the object reports
            // a size of 0 or less.
            std::vector<uint8_t> zeroed(takes > 0 ? size_t(takes) : 1);
            target->Run(zeroed.data(), true, p.call);
            continue;
        }
        target->Run(p.bytes.data(), p.ioFailure, p.call);
    }
}

// Only logs. The scenario, registrations and queued results all stay, so a second init continues
// from the same state.
FAKE_EXPORT void SteamAPI_Shutdown() { Log("SteamAPI_Shutdown()"); }

// The user handle 1 and pipe handle 2 are fixed nonzero values that differ, so a mix-up of the two
// is visible to a caller that compares them.
FAKE_EXPORT HSteamUser SteamAPI_GetHSteamUser() {
    Log("SteamAPI_GetHSteamUser()");
    return 1;
}

FAKE_EXPORT HSteamPipe SteamAPI_GetHSteamPipe() {
    Log("SteamAPI_GetHSteamPipe()");
    return 2;
}

FAKE_EXPORT void SteamAPI_RegisterCallback(CCallbackBase* callback, int32_t id) {
    Log("SteamAPI_RegisterCallback(%d)", id);
    callback->m_nCallbackFlags |= CCallbackBase::kRegistered;
    // Remembered so that unregistering can log the ID, as SteamAPI_UnregisterCallback receives
    // only the object. With several IDs the last one registered is kept.
    callback->m_iCallback = id;
    s_callbacks.emplace(id, callback);
}

FAKE_EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* callback) {
    Log("SteamAPI_UnregisterCallback(%d)", callback->m_iCallback);
    callback->m_nCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
    // Searches by object and not by ID, so registrations under several IDs all go. erase returns
    // the next iterator, which keeps the loop valid after a removal.
    for (auto it = s_callbacks.begin(); it != s_callbacks.end();)
        it = it->second == callback ? s_callbacks.erase(it) : std::next(it);
}

FAKE_EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    Log("SteamAPI_RegisterCallResult(%llu)", static_cast<unsigned long long>(call));
    callback->m_nCallbackFlags |= CCallbackBase::kRegistered;
    // The handle is not checked against the queue. The object must stay alive until its result has
    // been delivered or it has been unregistered.
    s_callResults[call] = callback;
}

#ifndef FAKE_STEAM_WITHOUT_UNREGISTER_CALL_RESULT
// Left out of the build when FAKE_STEAM_WITHOUT_UNREGISTER_CALL_RESULT is defined, which gives a
// library without this symbol for testing a host that looks it up.
FAKE_EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t call) {
    Log("SteamAPI_UnregisterCallResult(%llu)", static_cast<unsigned long long>(call));
    auto it = s_callResults.find(call);
    // Removes the entry only if it belongs to this object, so a late unregister cannot cancel
    // another object that has taken over the handle.
    if (it != s_callResults.end() && it->second == callback) s_callResults.erase(it);
    callback->m_nCallbackFlags &= uint8_t(~CCallbackBase::kRegistered);
}
#endif
