// The Workshop against the test Steam client: the start that whitelists the subscribed items'
// folders, the standing callbacks, the one-shot requests and their "ugc_*" events, the install,
// update and progress information written into maps, the content and preview lookups in the two
// file areas, the download into the save area, and sent queries with their result lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "SteamFixture.h"
#include "platform/FileAreas.h"
#include "services/steam_ugc.h"

namespace {

// 0x0123456789ABCDEF: a file id whose digits a double would lose.
constexpr uint64_t kBigId = 81985529216486895ull;
// The low 32 bits of the test client's default steam id.
constexpr double kAccountId = 22202;

// These 27 keys are what one item's details hold. The query test expects exactly 27 keys per
// listed item and the details test 30 for the whole event, so a key added or removed here changes
// both numbers.
const char* const kDetailKeys[] = {
    "published_file_id",
    "result",
    "file_type",
    "creator_app_id",
    "consumer_app_id",
    "title",
    "description",
    "steam_id_owner",
    "time_created",
    "time_updated",
    "time_added_to_user_list",
    "visibility",
    "banned",
    "accepted_for_use",
    "tags_truncated",
    "tags",
    "handle_file",
    "handle_preview_file",
    "filename",
    "file_size",
    "preview_file_size",
    "url",
    "votes_up",
    "votes_down",
    "score",
    "num_children",
    "account_id_owner",
};

// No separate look into int64s is needed: a 64-bit value shows up in reals as well, which is why
// ExpectDetails can find "published_file_id" here and then read its exact digits from int64s.
bool Has(const SteamEvent& e, const std::string& key) {
    return e.reals.count(key) || e.texts.count(key) || e.lists.count(key);
}

// Adds the two file areas to the Steam fixture, because whitelisting, content lookup and downloads
// all depend on where the game and its save area lie. A test calls Start with a scenario, issues
// requests, steps a frame with Steam_Update and then reads the events, the debug lines and the
// client's call log.
class SteamUgcTest : public SteamFixture {
protected:
    // The order matters: the base makes m_dir, the directories under it must exist before chdir,
    // and XDG_DATA_HOME must be set before the save root is worked out from it.
    void SetUp() override {
        SteamFixture::SetUp();
        // The game in root/game (the current directory), the save area in root/data/Proj.
        char real[PATH_MAX];
        // The names the tests expect are compared as text with names the file areas resolve. A
        // temporary folder reached through a symbolic link would give two spellings of one path,
        // so everything is built from the resolved root.
        ASSERT_NE(realpath(m_dir.c_str(), real), nullptr);
        m_root = real;
        m_game = m_root + "/game";
        mkdir(m_game.c_str(), 0777);
        mkdir((m_root + "/data").c_str(), 0777);
        // With a null buffer getcwd allocates the string itself, so it is copied into m_savedCwd
        // and freed here. TearDown needs it to go back.
        char* cwd = getcwd(nullptr, 0);
        m_savedCwd = cwd;
        std::free(cwd);
        ASSERT_EQ(chdir(m_game.c_str()), 0);
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        // The file areas are set up through free functions and outlive a single test, so what an
        // earlier test left is cleared before the game file and project name are given.
        FileAreas_Reset();
        FileAreas_SetGameFile((m_game + "/data.win").c_str());
        FileAreas_SetProjectName("Proj");
        FileAreas_SetWorkingDirectory();
        m_save = FileAreas_SaveRoot();
        mkdir(m_save.c_str(), 0777);
    }
    // The working directory, the environment variable and the file areas belong to the whole
    // process. Left as they are, they would move the next test's files into this test's folder.
    void TearDown() override {
        SteamFixture::TearDown();
        FileAreas_Reset();
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(chdir(m_savedCwd.c_str()), 0);
    }
    // Starts Steam on the full client with the scenario.
    void Start(const std::string& scenario) {
        // The library and its scenario have to be in place before Steam_Init, which loads the one
        // and runs under the other. A test that starts a second time calls Steam_ResetState first,
        // as a repeated Steam_Init otherwise only logs that Steam is already initialised.
        Install(TARVEX_FAKE_STEAM_FULL);
        Scenario(scenario);
        // Removing the log before the start keeps the calls of an earlier case out of this one's
        // checks, while the calls made by the start itself stay visible.
        std::remove((m_dir + "/calls.log").c_str());
        Steam_Init();
        // A failed ASSERT leaves only this helper, not the test that called it, so the test's
        // later checks still run and fail too.
        ASSERT_TRUE(Steam_IsInitialised()) << debug.text;
    }
    // Used after Start when a test claims that a call was not made, or made only once: the start's
    // own calls, such as its scan of the subscribed items, would otherwise be counted.
    void ClearCalls() { std::remove((m_dir + "/calls.log").c_str()); }
    // Compares the whole line, newline included, so that "/w/12" is not taken as found when the
    // log names "/w/123".
    bool Logged(const std::string& line) const {
        for (const std::string& l : debug.lines)
            if (l == line + "\n") return true;
        return false;
    }
    // Each comparison adds 1 or 0. Used where a line must appear an exact number of times, such as
    // a folder whitelisted once over two calls.
    int Count(const std::string& line) const {
        int n = 0;
        for (const std::string& l : debug.lines) n += l == line + "\n";
        return n;
    }
    // The save area's verdict on a name: its resolved name, or "" when refused.
    static std::string Save(const char* name) {
        // The verdict is read from the buffer alone: a refused name leaves it empty, an accepted
        // one holds the full path.
        char out[2048];
        ResolveSavePath(out, sizeof out, name);
        return out;
    }
    // The order is by kind, numbers before texts, and not the order of insertion: an install map
    // gives "legacy_item", "size_on_disk" and then "folder", because the folder is the only text.
    // Lists are not reported.
    static std::vector<std::string> Keys(int32_t map) {
        SteamEvent e;
        ReadSteamMap(map, e);
        std::vector<std::string> keys;
        for (const auto& [k, v] : e.reals) keys.push_back(k);
        for (const auto& [k, v] : e.texts) keys.push_back(k);
        return keys;
    }
    // The test client derives an item's texts and handles from its id, so they can be computed
    // here: item 100 has the title "Item 100", the file "file_100.bin" and the handles 1000 and
    // 1001. The key loop comes first so that a missing key is reported by name before at() throws
    // for it.
    static void ExpectDetails(const SteamEvent& e, uint64_t item) {
        for (const char* key : kDetailKeys) EXPECT_TRUE(Has(e, key)) << key;
        EXPECT_EQ(e.int64s.at("published_file_id"), int64_t(item));
        EXPECT_EQ(e.texts.at("title"), "Item " + std::to_string(item));
        EXPECT_EQ(e.texts.at("filename"), "file_" + std::to_string(item) + ".bin");
        EXPECT_EQ(e.int64s.at("steam_id_owner"), int64_t(76561197960287930ll));
        EXPECT_EQ(e.reals.at("account_id_owner"), kAccountId);
        EXPECT_EQ(e.int64s.at("handle_file"), int64_t(item * 10));
        EXPECT_EQ(e.int64s.at("handle_preview_file"), int64_t(item * 10 + 1));
        EXPECT_EQ(e.texts.at("tags"), "a,b");
        // 0.75 has an exact binary form, so it survives the way from float to double and can be
        // compared for equality.
        EXPECT_EQ(e.reals.at("score"), 0.75);
        EXPECT_EQ(e.reals.at("accepted_for_use"), 1);
        EXPECT_EQ(e.reals.at("banned"), 0);
    }

    // m_save ends in a slash and m_game does not, hence m_save + "both" beside m_game + "/both" in
    // the tests.
    std::string m_root, m_game, m_save, m_savedCwd;
};

// Item 12 has state 7, which includes the legacy bit 2, so its text "/w/123/file.bin" is cut back
// to the directory "/w/123". Item 11 has state 5 without that bit and its folder is taken whole.
TEST_F(SteamUgcTest, TheStartWhitelistsTheSubscribedItemsFoldersALegacyItemByItsFilesDirectory) {
    Start(
        "subscribed 11 12 14\n"
        "item 11 5 300 /w/11\n"
        "item 12 7 40 /w/123/file.bin\n");  // 2: legacy, the text names the item's file
    EXPECT_TRUE(Logged("Logged in steam user id 22202")) << debug.text;
    EXPECT_TRUE(Logged("Found 3 subscribed items"));
    EXPECT_TRUE(Logged("Adding Workshop Item to whitelist: /w/11"));
    EXPECT_TRUE(Logged("Adding Workshop Item to whitelist: /w/123"));
    EXPECT_EQ(CallsOf("GetSubscribedItems"), std::vector<std::string>{"GetSubscribedItems(3)"});
    // Item 14 has no install information: nothing more is whitelisted.
    EXPECT_TRUE(Called("GetItemInstallInfo(14, 1024)"));
    EXPECT_EQ(Save("/w/123/file.bin"), "/w/123/file.bin");
    EXPECT_EQ(Save("/w/11/sub/x.txt"), "/w/11/sub/x.txt");
    // The whitelist must match whole directory names: "/w/1234" merely begins with the text
    // "/w/123", "/w/12" is a shorter sibling, and "/w" is the parent of the allowed folders. None
    // of them may pass.
    EXPECT_EQ(Save("/w/1234/file.bin"), "");
    EXPECT_EQ(Save("/w/12/file.bin"), "");
    EXPECT_EQ(Save("/w/x.bin"), "");
}

TEST_F(SteamUgcTest, NoSubscribedItemsOrALoggedOffUserLogLess) {
    Start("logged_on 0\n");
    EXPECT_FALSE(Called("GetSteamID"));
    EXPECT_TRUE(Logged("Found 0 subscribed items"));
    // With a count of 0 the list itself is not asked for. The counting call is
    // GetNumSubscribedItems, a different name that this check does not match.
    EXPECT_FALSE(Called("GetSubscribedItems"));
    // The line would end in a user id, so the check is on its beginning instead of on a whole
    // line.
    for (const std::string& l : debug.lines)
        EXPECT_EQ(l.rfind("Logged in steam user id", 0), std::string::npos);
}

// The scenario still offers item 11 with a folder, so "/w/11" staying refused shows that the scan
// was skipped and not that it found nothing.
TEST_F(SteamUgcTest, ARefusedUgcInterfaceStopsTheStartBeforeTheScan) {
    Start("refuse STEAMUGC_INTERFACE_VERSION007\nsubscribed 11\nitem 11 5 1 /w/11\n");
    EXPECT_TRUE(Logged("SteamUGC is NULL, stopping init")) << debug.text;
    EXPECT_FALSE(Called("GetNumSubscribedItems"));
    EXPECT_EQ(Save("/w/11/x"), "");
    // The standing callbacks are registered all the same and unregistered at the shutdown.
    EXPECT_TRUE(Called("SteamAPI_RegisterCallback(3405)"));
    Steam_Shutdown();
    EXPECT_TRUE(Called("SteamAPI_UnregisterCallback(3405)"));
}

// Every "raise 1" line fires in the first frame step. Those without "app=" count as results of
// this app; those with 999 must leave no event, no log line and no call to Steam.
TEST_F(SteamUgcTest, StandingCallbacksOfThisAppLogWhitelistAndRaiseTheirEvents) {
    Start(
        "item 81985529216486895 4 9 /w/big\n"
        "raise 1 3405 file=81985529216486895\n"
        "raise 1 3405 file=77 app=999\n"
        "raise 1 1321 file=21\n"
        "raise 1 1321 file=31 app=999\n"
        "raise 1 1322 file=22\n"
        "raise 1 1322 file=32 app=999\n");
    // The item has install information but no "subscribed" line, so the start's scan passed it by.
    // Only the installed callback below opens its folder.
    EXPECT_EQ(Save("/w/big/a"), "");
    Steam_Update();
    // The log shows just the low 32 bits of the id 0x0123456789ABCDEF, in hexadecimal. The event
    // further down must still carry all 64 bits.
    EXPECT_TRUE(Logged("SteamUGC - an item was installed (89abcdef)")) << debug.text;
    EXPECT_TRUE(Logged("Adding Workshop Item to whitelist: /w/big"));
    EXPECT_EQ(Save("/w/big/a"), "/w/big/a");
    // Unlike the install line, this one and the next print the id in decimal: 21 in hexadecimal
    // would read 15.
    EXPECT_TRUE(Logged("Steam UGC - an item was subscribed (21)"));
    EXPECT_TRUE(Logged("Steam UGC - an item was unsubscribed (22)"));
    // Another app's results are dropped without a word.
    EXPECT_FALSE(Called("GetItemState(77)"));
    EXPECT_EQ(Count("Steam UGC - an item was subscribed (31)"), 0);
    const std::vector<SteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 3u);
    const char* types[] = {"ugc_item_installed", "ugc_item_subscribed", "ugc_item_unsubscribed"};
    const int64_t ids[] = {int64_t(kBigId), 21, 22};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].subtype, kSteamEventSubtype);
        EXPECT_EQ(events[i].texts.at("event_type"), types[i]);
        EXPECT_EQ(events[i].int64s.at("published_file_id"), ids[i]);
        // The two keys are "event_type" and "published_file_id". Nobody asked for these events, so
        // there is no request they could name.
        EXPECT_EQ(events[i].KeyCount(), 2u) << types[i];  // no "id"
    }
}

// All four requests are issued in one frame and answered in the next step, in the order of issue.
// Their ids run on without a gap, and each event's "id" leads back to the request it answers.
TEST_F(SteamUgcTest, OneShotRequestsRaiseTheirEventsWithTheirKeys) {
    struct Case {
        const char* scenario;
        double result;
        double legal;
    };
    const Case cases[] = {
        {"created_item 81985529216486895\nlegal_agreement 1\n", 1, 1},
        {"result CreateItem 2\nresult SubmitItemUpdate 2\nresult SubscribeItem 2\nresult UnsubscribeItem 2\n",
         2, 0},
        // After an I/O failure "result" is 0 and the other keys are as Steam filled them.
        {"io_failure CreateItem\nio_failure SubmitItemUpdate\nio_failure SubscribeItem\n"
         "io_failure UnsubscribeItem\ncreated_item 81985529216486895\nlegal_agreement 1\n",
         0, 1},
    };
    for (const Case& c : cases) {
        Steam_ResetState();
        Start(c.scenario);
        const int32_t create = Steam_UGC_CreateItem(250, 0);
        const int32_t submit = Steam_UGC_SubmitItemUpdate(7000, "note");
        const int32_t subscribe = Steam_UGC_SubscribeItem(kBigId);
        const int32_t unsubscribe = Steam_UGC_UnsubscribeItem(42);
        EXPECT_EQ(submit, create + 1);
        EXPECT_EQ(unsubscribe, create + 3);
        EXPECT_TRUE(Called("CreateItem(250, 0)"));
        EXPECT_TRUE(Called("SubmitItemUpdate(7000, note)"));
        // The game gets its request id from the call's return before the event that refers to it
        // can arrive.
        EXPECT_TRUE(TakeEvents().empty());
        Steam_Update();
        const std::vector<SteamEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 4u) << c.scenario;
        const SteamEvent& created = events[0];
        EXPECT_EQ(created.texts.at("event_type"), "ugc_create_item");
        EXPECT_EQ(created.reals.at("id"), create);
        EXPECT_EQ(created.reals.at("result"), c.result);
        EXPECT_EQ(created.reals.at("legal_agreement_required"), c.legal);
        // The scenarios that set legal_agreement also set created_item, so c.legal tells which id
        // to expect: kBigId when it is set, the client's default of 5000 when it is not.
        EXPECT_EQ(created.int64s.at("published_file_id"), c.legal ? int64_t(kBigId) : 5000);
        // The five keys are "event_type", "id", "result", "legal_agreement_required" and
        // "published_file_id". The update event below lacks the last one, the subscribe event the
        // agreement, so both of those have four.
        EXPECT_EQ(created.KeyCount(), 5u);
        const SteamEvent& updated = events[1];
        EXPECT_EQ(updated.texts.at("event_type"), "ugc_update_item");
        EXPECT_EQ(updated.reals.at("id"), submit);
        EXPECT_EQ(updated.reals.at("result"), c.result);
        EXPECT_EQ(updated.reals.at("legal_agreement_required"), c.legal);
        EXPECT_EQ(updated.KeyCount(), 4u);
        EXPECT_EQ(events[2].texts.at("event_type"), "ugc_subscribe_item");
        EXPECT_EQ(events[2].reals.at("id"), subscribe);
        EXPECT_EQ(events[2].reals.at("result"), c.result);
        EXPECT_EQ(events[2].int64s.at("published_file_id"), int64_t(kBigId));
        EXPECT_EQ(events[2].KeyCount(), 4u);
        EXPECT_EQ(events[3].texts.at("event_type"), "ugc_unsubscribe_item");
        EXPECT_EQ(events[3].reals.at("id"), unsubscribe);
        EXPECT_EQ(events[3].int64s.at("published_file_id"), 42);
    }
}

// The id is taken before Steam's answer to the call is known, so a refused CreateItem still uses
// one up and the query gets first + 1. No call result is registered, so the game waits for an
// event that never comes.
TEST_F(SteamUgcTest, ARefusedRequestKeepsItsIdAndRaisesNothing) {
    Start("refuse_call CreateItem\nrefuse_call SendQueryUGCRequest\n");
    const int32_t first = Steam_UGC_CreateItem(250, 1);
    EXPECT_EQ(Steam_UGC_SendQuery(8000), first + 1);
    EXPECT_FALSE(Called("SteamAPI_RegisterCallResult"));
    Steam_Update();
    EXPECT_TRUE(TakeEvents().empty());
    // The query handle is released when its answer is handled, and a refused call gets no answer.
    EXPECT_FALSE(Called("ReleaseQueryUGCRequest"));
}

TEST_F(SteamUgcTest, RequestsStillWaitingAtTheShutdownAreDropped) {
    Start("");
    Steam_UGC_CreateItem(250, 0);
    Steam_UGC_SendQuery(8000);
    ClearCalls();
    Steam_Shutdown();  // the waiting handlers are freed (the sanitizers see any leak)
    // One for each request still waiting. The query's handle is not released on this path, since
    // its answer never came.
    EXPECT_EQ(CallsOf("SteamAPI_UnregisterCallResult").size(), 2u) << Calls();
    EXPECT_FALSE(Called("ReleaseQueryUGCRequest"));
}

TEST_F(SteamUgcTest, InstallInfoFillsTheMapAndWhitelistsOnce) {
    // Neither item is in a "subscribed" line, so the start whitelists nothing and the calls below
    // are the first to open these folders.
    Start("item 12 7 40 /w/123/file.bin\nitem 13 4 50 /w/13\n");
    const int32_t map = DsMap_Create();
    DsMap_AddReal(map, "stale", 1);
    debug.lines.clear();
    ClearCalls();
    EXPECT_EQ(Steam_UGC_GetItemInstallInfo(12, map), 1);
    // The second number is the size of the folder buffer: 512 for this request, 1024 for the
    // start's scan.
    EXPECT_EQ(CallsOf("GetItemInstallInfo"), std::vector<std::string>{"GetItemInstallInfo(12, 512)"});
    SteamEvent e;
    ReadSteamMap(map, e);
    // "stale" is gone: the map is emptied before it is filled, so a game can pass the same map
    // again and again.
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"legacy_item", "size_on_disk", "folder"}));
    EXPECT_EQ(e.reals.at("size_on_disk"), 40);
    EXPECT_EQ(e.reals.at("legacy_item"), 1);
    EXPECT_EQ(e.texts.at("folder"), "/w/123/file.bin");  // as Steam gave it
    // The second call succeeds like the first but must not add the folder again, which the count
    // of one log line shows.
    EXPECT_EQ(Steam_UGC_GetItemInstallInfo(12, map), 1);
    EXPECT_EQ(Count("Adding Workshop Item to whitelist: /w/123"), 1) << debug.text;
    EXPECT_EQ(Save("/w/123/other.bin"), "/w/123/other.bin");

    // Without a map the folder is whitelisted all the same.
    EXPECT_EQ(Steam_UGC_GetItemInstallInfo(13, -1), 1);
    EXPECT_TRUE(Logged("Adding Workshop Item to whitelist: /w/13"));

    // Steam has nothing: 0, the map emptied and left empty, nothing whitelisted.
    debug.lines.clear();
    EXPECT_EQ(Steam_UGC_GetItemInstallInfo(99, map), 0);
    EXPECT_TRUE(Keys(map).empty());
    EXPECT_TRUE(debug.lines.empty()) << debug.text;
    DsMap_Destroy(map);
}

TEST_F(SteamUgcTest, UpdateInfoGivesTheStateBitsAsFlags) {
    // State 24 is 8 + 16, needs update and downloading. State 62 is 2 + 4 + 8 + 16 + 32, so item 6
    // has every flag the map reports, yet no item_download line.
    Start("item_state 5 24\nitem_download 5 10 20\nitem_state 6 62\n");
    const int32_t map = DsMap_Create();
    EXPECT_EQ(Steam_UGC_GetItemUpdateInfo(5, map), 1);
    SteamEvent e;
    ReadSteamMap(map, e);
    const std::map<std::string, double> expected = {
        {"needs_update", 1}, {"is_downloading", 1},      {"bytes_downloaded", 10}, {"bytes_total", 20},
        {"is_legacy", 0},    {"is_download_pending", 0}, {"is_installed", 0},
    };
    // The whole map is compared, so an extra numeric key fails as surely as a wrong flag.
    EXPECT_EQ(e.reals, expected);
    // No download information: 0 and an empty map, whatever the state.
    EXPECT_EQ(Steam_UGC_GetItemUpdateInfo(6, map), 0);
    EXPECT_TRUE(Keys(map).empty());
    EXPECT_EQ(Steam_UGC_GetItemUpdateInfo(5, -1), 1);
    DsMap_Destroy(map);
}

// The codes 7 and -1 have no name of their own. They must come out as "unknown" with the code
// itself unchanged, the negative one still negative.
TEST_F(SteamUgcTest, ProgressNamesItsStatusAndNeedsNoMap) {
    struct Case {
        const char* scenario;
        double code;
        const char* name;
    };
    const Case cases[] = {
        {"progress 0 0 0\n", 0, "Invalid"},           {"progress 3 5 9\n", 3, "UploadingContent"},
        {"progress 5 9 9\n", 5, "CommittingChanges"}, {"progress 7 1 2\n", 7, "unknown"},
        {"progress -1 1 2\n", -1, "unknown"},
    };
    for (const Case& c : cases) {
        Steam_ResetState();
        Start(c.scenario);
        const int32_t map = DsMap_Create();
        EXPECT_EQ(Steam_UGC_GetItemUpdateProgress(7000, map), 1);
        SteamEvent e;
        ReadSteamMap(map, e);
        EXPECT_EQ(e.reals.at("status_code"), c.code);
        EXPECT_EQ(e.texts.at("status_string"), c.name);
        EXPECT_EQ(e.reals.size() + e.texts.size(), 4u);
        DsMap_Destroy(map);
    }
    // Start clears the call log for each case, so this sees the call of the last case alone.
    EXPECT_TRUE(Called("GetItemUpdateProgress(7000)"));
    ClearCalls();
    // With no map to fill, Steam is still asked and the call still reports 1.
    EXPECT_EQ(Steam_UGC_GetItemUpdateProgress(7000, -1), 1);
    EXPECT_TRUE(Called("GetItemUpdateProgress(7000)"));
}

TEST_F(SteamUgcTest, SubscribedItemsReplaceTheListsContentsAsInt64) {
    Start("subscribed 81985529216486895 7\n");
    // The start has already fetched the subscribed items, which would make the check for no
    // GetSubscribedItems call fail.
    ClearCalls();
    EXPECT_EQ(Steam_UGC_GetSubscribedItems(-1), 0);
    EXPECT_TRUE(Called("GetNumSubscribedItems()"));
    EXPECT_FALSE(Called("GetSubscribedItems"));
    const int32_t list = DsList_Create();
    // This entry must be gone afterwards: the size is 2 and not 3.
    DsList_AddInt64(list, 1);
    EXPECT_EQ(Steam_UGC_GetSubscribedItems(list), 2);
    CDS_List* l = DsList_Get(list);
    ASSERT_EQ(l->Size(), 2);
    // The kind is checked first because v64 holds the id only in an int64 value. As a double,
    // 81985529216486895 would be rounded, being above 2^53.
    EXPECT_EQ(RValue_Kind(l->GetItem(0)), uint32_t(VALUE_INT64));
    EXPECT_EQ(l->GetItem(0)->v64, int64_t(kBigId));
    EXPECT_EQ(l->GetItem(1)->v64, 7);
}

// An empty tag list is answered with false without asking Steam, so tags already set on the item
// are not touched by such a call.
TEST_F(SteamUgcTest, TagsGoOnlyWhenThereIsOne) {
    Start("");
    ClearCalls();
    EXPECT_FALSE(Steam_UGC_SetItemTags(7000, {}));
    EXPECT_FALSE(Called("SetItemTags"));
    EXPECT_TRUE(Steam_UGC_SetItemTags(7000, {"a", "b"}));
    EXPECT_TRUE(Called("SetItemTags(7000, a, b)"));
}

// "both" lies in the two areas and must resolve to the save area's copy, "bundled" lies only
// beside the game, and the third name is in neither. Content has to be a directory and a preview a
// file, hence the separate sets.
TEST_F(SteamUgcTest, ContentAndPreviewAreFoundInTheSaveAreaBeforeTheBundle) {
    mkdir((m_save + "both").c_str(), 0777);
    mkdir((m_game + "/both").c_str(), 0777);
    mkdir((m_game + "/bundled").c_str(), 0777);
    // Opening for writing and closing at once leaves an empty file, which is enough for a lookup
    // that only asks whether it exists.
    for (const std::string& f : {m_save + "both.png", m_game + "/both.png", m_game + "/bundled.png"})
        std::fclose(std::fopen(f.c_str(), "wb"));
    Start("");
    struct Case {
        const char* name;
        std::string path;  // "" when in neither area
    };
    const Case contents[] = {{"both", m_save + "both"}, {"bundled", m_game + "/bundled"}, {"nowhere", ""}};
    for (const Case& c : contents) {
        ClearCalls();
        debug.lines.clear();
        EXPECT_EQ(Steam_UGC_SetItemContent(7000, c.name), !c.path.empty()) << c.name;
        if (c.path.empty()) {
            EXPECT_TRUE(Logged(std::string("ERROR:failed to find content directory ") + c.name))
                << debug.text;
            EXPECT_FALSE(Called("SetItemContent"));
        } else {
            EXPECT_TRUE(Logged("Found content directory: " + c.path)) << debug.text;
            EXPECT_TRUE(Called("SetItemContent(7000, " + c.path + ")")) << Calls();
            EXPECT_TRUE(Logged("SetItemContent result=1"));
        }
    }
    const Case previews[] = {
        {"both.png", m_save + "both.png"}, {"bundled.png", m_game + "/bundled.png"}, {"none.png", ""}};
    for (const Case& c : previews) {
        ClearCalls();
        debug.lines.clear();
        EXPECT_EQ(Steam_UGC_SetItemPreview(7000, c.name), !c.path.empty()) << c.name;
        if (c.path.empty()) {
            EXPECT_TRUE(Logged(std::string("ERROR:failed to find preview file ") + c.name)) << debug.text;
            EXPECT_FALSE(Called("SetItemPreview"));
        } else {
            EXPECT_TRUE(Logged("found preview file: " + c.path)) << debug.text;
            EXPECT_TRUE(Called("SetItemPreview(7000, " + c.path + ")")) << Calls();
            EXPECT_TRUE(Logged("SetItemPreview result=1"));
        }
    }
    // Steam's refusal is its answer.
    Steam_ResetState();
    // The directory is found this time and Steam turns it down. The logged "result=0" tells this
    // false from the one for a missing directory, where Steam is not called.
    Start("refuse_set " + m_save + "both\n");
    debug.lines.clear();
    EXPECT_FALSE(Steam_UGC_SetItemContent(7000, "both"));
    EXPECT_TRUE(Logged("SetItemContent result=0"));
}

TEST_F(SteamUgcTest, ADownloadLandsInTheSaveAreaAndARefusedNameAsksNothing) {
    Start("original_filename remote.bin\n");
    const int32_t id = Steam_UGC_Download(kBigId, "mods/x.bin");
    // Steam is given the full path in the save area, while the event's "dest_filename" below
    // returns the name as the game wrote it.
    EXPECT_TRUE(Called("UGCDownloadToLocation(81985529216486895, " + m_save + "mods/x.bin, 0)")) << Calls();
    Steam_Update();
    const std::vector<SteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    const SteamEvent& e = events[0];
    EXPECT_EQ(e.texts.at("event_type"), "ugc_download");
    EXPECT_EQ(e.reals.at("id"), id);
    EXPECT_EQ(e.reals.at("result"), 1);
    EXPECT_EQ(e.texts.at("dest_filename"), "mods/x.bin");
    EXPECT_EQ(e.texts.at("original_filename"), "remote.bin");
    EXPECT_EQ(e.int64s.at("ugc_handle"), int64_t(kBigId));
    EXPECT_EQ(e.KeyCount(), 6u);

    // A name that would leave the save area is refused there, and takes no request id.
    const int32_t before = Steam_UGC_Download(5, "z.bin");
    ClearCalls();
    debug.lines.clear();
    for (const char* name : {"../x.bin", "/tmp/x.bin", ""}) {
        EXPECT_EQ(Steam_UGC_Download(5, name), -1) << name;
    }
    EXPECT_FALSE(Called("UGCDownloadToLocation"));
    // The refused name is logged resolved against the working directory: root/game/../x.bin
    // becomes root/x.bin.
    EXPECT_TRUE(Logged("Error! not allowing file operation with filename '" + m_root + "/x.bin'."))
        << debug.text;
    EXPECT_EQ(Steam_UGC_Download(5, "y.bin"), before + 1);
}

// "query_results 3 40" means 3 items in this answer out of 40 matches, with ids counted up from
// 100. Refusing result 1 drops item 101, so 100 and 102 are listed. A failed result or an empty
// answer gives an event without "results_list".
TEST_F(SteamUgcTest, ASentQueryListsTheResultsSteamGivesAndReleasesTheHandleOnce) {
    struct Case {
        const char* scenario;
        double result;
        size_t listed;  // maps in "results_list"; SIZE_MAX: no "results_list"
        uint64_t firstItem;
    };
    const Case cases[] = {
        {"query_results 3 40\nrefuse_result 1\n", 1, 2, 100},
        {"query_results 3 40\nresult SendQueryUGCRequest 2\n", 2, SIZE_MAX, 0},
        {"query_results 0 0\n", 1, SIZE_MAX, 0},
        {"query_results 3 40\nio_failure SendQueryUGCRequest\n", 0, SIZE_MAX, 0},
    };
    for (const Case& c : cases) {
        Steam_ResetState();
        Start(c.scenario);
        int32_t slots = 0;
        // Taken before the query, so that equal counts after the event show that no map or list
        // was left behind, including the nested ones.
        const int32_t maps = g_DsMaps.CountLive(&slots), lists = g_DsLists.CountLive(&slots);
        const int32_t id = Steam_UGC_SendQuery(81985529216486895ull);
        Steam_Update();
        const std::vector<SteamEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u) << c.scenario;
        // The delivered map took its result list and the result maps with it.
        EXPECT_EQ(g_DsMaps.CountLive(&slots), maps);
        EXPECT_EQ(g_DsLists.CountLive(&slots), lists);
        const SteamEvent& e = events[0];
        EXPECT_EQ(e.texts.at("event_type"), "ugc_query");
        EXPECT_EQ(e.reals.at("id"), id);
        EXPECT_EQ(e.reals.at("result"), c.result);
        EXPECT_EQ(e.int64s.at("ugc_query_handle"), int64_t(kBigId));
        EXPECT_TRUE(Has(e, "cached_data"));
        EXPECT_TRUE(Has(e, "total_matching"));
        // Comparing the whole list of calls proves one release and no second, in the failed and
        // empty cases as well.
        EXPECT_EQ(CallsOf("ReleaseQueryUGCRequest"),
                  std::vector<std::string>{"ReleaseQueryUGCRequest(81985529216486895)"});
        if (c.listed == SIZE_MAX) {
            EXPECT_FALSE(Has(e, "results_list")) << c.scenario;
            EXPECT_FALSE(Called("GetQueryUGCResult"));
            continue;
        }
        // "num_results" is the count Steam reported, so it stays 3 although only two items could
        // be read.
        EXPECT_EQ(e.reals.at("num_results"), 3);
        EXPECT_EQ(e.reals.at("total_matching"), 40);
        const std::vector<SteamEvent>& list = e.lists.at("results_list");
        ASSERT_EQ(list.size(), c.listed);
        ExpectDetails(list[0], 100);
        ExpectDetails(list[1], 102);
        for (const SteamEvent& item : list) EXPECT_EQ(item.KeyCount(), 27u);
    }
}

// Steam returns one page of 50 items at most: a result claiming more is not asked for item by item
// (a count from a damaged result would keep the frame busy for billions of calls).
TEST_F(SteamUgcTest, AQueryAsksForOnePageOfResultsAtMost) {
    // 50 is the last count taken in full and 51 the first one cut. 4000000000 fits an unsigned
    // 32-bit count but would be negative as a signed one, so the limit has to hold for that too.
    const std::pair<const char*, size_t> cases[] = {
        {"query_results 50 60\n", 50},
        {"query_results 51 60\n", 50},
        {"query_results 4000000000 4000000000\n", 50},
    };
    for (const auto& [scenario, asked] : cases) {
        Steam_ResetState();
        Start(scenario);
        Steam_UGC_SendQuery(8000);
        Steam_Update();
        const std::vector<SteamEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u) << scenario;
        EXPECT_EQ(CallsOf("GetQueryUGCResult").size(), asked) << scenario;
        EXPECT_EQ(events[0].lists.at("results_list").size(), asked) << scenario;
    }
}

TEST_F(SteamUgcTest, ItemDetailsGoIntoTheEventMapOnlyForResultOne) {
    struct Case {
        const char* scenario;
        double result;
        size_t keys;
    };
    // The four keys of a failed request are "id", "event_type", "result" and "cached_data". A
    // success has 27 + 3 = 30, because "result" is among the 27 and is not counted twice.
    const Case cases[] = {
        // The details' own "result" is the event's: 27 keys and "id", "event_type", "cached_data".
        {"", 1, 30},
        {"result RequestUGCDetails 9\n", 9, 4},
        {"io_failure RequestUGCDetails\n", 0, 4},
    };
    for (const Case& c : cases) {
        Steam_ResetState();
        Start(c.scenario);
        // The 60 is the age in seconds up to which Steam may answer from its cache.
        const int32_t id = Steam_UGC_RequestItemDetails(kBigId, 60);
        EXPECT_TRUE(Called("RequestUGCDetails(81985529216486895, 60)"));
        Steam_Update();
        const std::vector<SteamEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u);
        const SteamEvent& e = events[0];
        EXPECT_EQ(e.texts.at("event_type"), "ugc_item_details");
        EXPECT_EQ(e.reals.at("id"), id);
        EXPECT_EQ(e.reals.at("result"), c.result);
        EXPECT_EQ(e.reals.at("cached_data"), 1);
        EXPECT_EQ(e.KeyCount(), c.keys) << c.scenario;
        if (c.result == 1) ExpectDetails(e, kBigId);
    }
}

}  // namespace
