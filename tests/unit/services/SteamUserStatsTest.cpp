// User statistics, achievements and leaderboards against the test Steam client: the stats
// refused until Steam delivers them, the store made by the frame step, board lookups with the
// queue of uploads and downloads that wait for them, score details from buffers, and the
// "leaderboard_upload" and "leaderboard_download" events with the entries' JSON text.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SteamFixture.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "services/steam_userstats.h"

namespace {

// Fixture for tests that drive the statistics and leaderboard functions through a scripted client.
// Start sets up one run, Frame advances it, and the CallsOf checks compare what reached the
// client. A test may call Start several times in a loop, with Steam_ResetState between runs
// because the service state is global.
class SteamUserStatsTest : public SteamFixture {
protected:
    // Starts Steam on the full client with the scenario.
    void Start(const std::string& scenario) {
        // The client and scenario are in place before Steam_Init, and the old call log is deleted
        // so that call counts begin at zero for this run. The ASSERT leaves just this helper when
        // it fails; the calling test carries on.
        Install(TARVEX_FAKE_STEAM_FULL);
        Scenario(scenario);
        std::remove((m_dir + "/calls.log").c_str());
        Steam_Init();
        ASSERT_TRUE(Steam_IsInitialised()) << debug.text;
    }
    // Frame steps until the stats have arrived (the scenario raises them in frame 1).
    void Frame(int count = 1) {
        for (int i = 0; i < count; ++i) Steam_Update();
    }
    // Looks the board up (its answer comes in the next frame step).
    static void LookUp(const char* name) {
        // The handle is thrown away: the call is made for its side effect of starting the lookup,
        // so that later uploads and downloads find the board known.
        SteamLeaderboard_t handle = 0;
        Steam_FindLeaderboard(name, &handle);
    }
    void TearDown() override {
        // The test's buffers go before the base class tears down.
        for (int32_t b : buffers) DeleteBuffer(b);
        SteamFixture::TearDown();
    }
    // Makes a buffer of the bytes 1, 2, 3 and so on, wrapping to 0 at index 255, and leaves the
    // seek position where the caller wants it. That position matters because an upload takes it as
    // the number of bytes to send. The index is remembered so that TearDown deletes the buffer.
    int32_t BufferAt(int32_t size, int32_t position) {
        const int32_t b = CreateBuffer(size, kBufferKindFixed, 1);
        IBuffer* buffer = GetBuffer(b);
        for (int32_t i = 0; i < size; ++i) buffer->Data()[i] = uint8_t(i + 1);
        buffer->Seek(0, position);
        buffers.push_back(b);
        return b;
    }
    std::vector<int32_t> buffers;
};

// Scenario line that raises callback 1101 in frame 1 with result 1, the success code, so one
// Frame() after Start makes the stats ready.
constexpr const char* kStatsArrive = "raise 1 1101 result=1\n";

// With an empty scenario the stats do not arrive. Setters then return false and getters 0 without
// reaching Steam, although the stats have already been requested once.
TEST_F(SteamUserStatsTest, StatsRefuseUntilSteamDeliversThem) {
    Start("");
    EXPECT_FALSE(Steam_SetAchievement("ACH"));
    EXPECT_EQ(Steam_GetStatInt("kills"), 0);
    EXPECT_TRUE(CallsOf("SetAchievement").empty());
    EXPECT_TRUE(CallsOf("GetStat").empty());
    EXPECT_EQ(CallsOf("RequestCurrentStats()").size(), 1u);
    EXPECT_FALSE(Steam_UserStats_Ready());
}

TEST_F(SteamUserStatsTest, TheStatsResultDecidesForTheRun) {
    struct Case {
        const char* scenario;
        bool ready;
        const char* line;
    };
    // The three outcomes: success makes the stats ready, another result code is logged as a
    // failure and leaves them refused, and a result for game 7 is ignored as if it had not come.
    const Case cases[] = {
        {"raise 1 1101 result=1\n", true, "Received stats and achievements from Steam\n"},
        {"raise 1 1101 result=2\n", false, "RequestStats - failed: 2\n"},
        // Another game's stats change nothing.
        {"raise 1 1101 result=1 game=7\n", false, nullptr},
    };
    for (const Case& c : cases) {
        Steam_ResetState();
        debug.lines.clear();
        debug.text.clear();
        Start(c.scenario);
        // The result comes in frame 1; the further frames show that its line is logged once and
        // that readiness does not change later.
        Frame(3);
        EXPECT_EQ(Steam_UserStats_Ready(), c.ready) << c.scenario;
        if (c.line) {
            EXPECT_EQ(debug.CountOf(c.line), 1u) << c.scenario;
        } else {
            EXPECT_FALSE(debug.Has("Received stats")) << debug.text;
        }
        EXPECT_EQ(Steam_SetStatInt("kills", 3), c.ready) << c.scenario;
    }
}

TEST_F(SteamUserStatsTest, ChangesAreStoredOnceByTheNextFrameStep) {
    Start(std::string(kStatsArrive) + "stat kills 4\nachievement WON\n");
    Frame();
    ASSERT_TRUE(Steam_UserStats_Ready());
    EXPECT_EQ(Steam_GetStatInt("kills"), 4);
    EXPECT_TRUE(Steam_GetAchievement("WON"));
    EXPECT_FALSE(Steam_GetAchievement("LOST"));
    EXPECT_FALSE(Steam_UserStats_Changed()) << "reads change nothing";
    // Two different changes before one frame step share a single StoreStats call. The setters just
    // mark the stats as changed, which is why the count is still zero before the next Frame.
    EXPECT_TRUE(Steam_SetAchievement("FIRST"));
    EXPECT_TRUE(Steam_SetStatFloat("time", 0.1f));
    EXPECT_EQ(CallsOf("StoreStats()").size(), 0u);
    Frame();
    EXPECT_EQ(debug.CountOf("StoreStats called\n"), 1u);
    EXPECT_EQ(CallsOf("StoreStats()").size(), 1u);
    // 0.1f is not exactly 0.1; nine significant digits print it as 0.100000001, which shows that
    // the float reached Steam unaltered.
    EXPECT_EQ(CallsOf("SetStat(time, 0.100000001)").size(), 1u);
    // The stored result only logs.
    Frame();
    EXPECT_EQ(debug.CountOf("StoreStats - success\n"), 1u);
    EXPECT_EQ(CallsOf("StoreStats()").size(), 1u);
    EXPECT_FALSE(Steam_UserStats_Changed());
}

TEST_F(SteamUserStatsTest, ARefusedStoreIsTriedAgainEveryFrameUntilAccepted) {
    Start(std::string(kStatsArrive) + "refuse_store 2\nrefuse_set BAD\n");
    Frame();
    EXPECT_FALSE(Steam_SetAchievement("BAD"));
    EXPECT_FALSE(Steam_UserStats_Changed()) << "a refused change marks nothing";
    EXPECT_TRUE(Steam_ClearAchievement("GOOD"));
    Frame(5);
    // Two refusals and one acceptance: frames 1 and 2 are refused and leave the changed mark set,
    // frame 3 is accepted and clears it, and frames 4 and 5 have nothing to store.
    EXPECT_EQ(CallsOf("StoreStats()").size(), 3u);
    EXPECT_FALSE(Steam_UserStats_Changed());
}

TEST_F(SteamUserStatsTest, StoredResultsLogAndChangeNothing) {
    const std::pair<int, const char*> cases[] = {
        {1, "StoreStats - success\n"},
        {8, "StoreStats - some failed to validate\n"},
        {5, "Error storing stats\n"},
    };
    for (const auto& [code, line] : cases) {
        Steam_ResetState();
        debug.lines.clear();
        debug.text.clear();
        Start(std::string(kStatsArrive) + "store_result " + std::to_string(code) + "\n");
        Frame();
        Steam_ResetAllStats(true);
        EXPECT_EQ(CallsOf("ResetAllStats(1)").size(), 1u);
        // Two frames give time for the store and for its result to come back. Even the failing
        // codes 8 and 5 must not mark the stats as changed again, or the store count would rise
        // above 1.
        Frame(2);
        EXPECT_TRUE(debug.Has(line)) << code;
        EXPECT_FALSE(Steam_UserStats_Changed()) << code;
        EXPECT_EQ(CallsOf("StoreStats()").size(), 1u) << code;
    }
}

// ---- leaderboards ----

TEST_F(SteamUserStatsTest, NotLoggedOnNothingIsSentOrCounted) {
    Start("board top 9001\n");
    // Takes a real post id to compare with later. The board is not known yet, so this upload is
    // merely queued, but it gets its id at once. The counter survives Steam_ResetState, which the
    // last check of the test relies on.
    const int32_t first = Steam_UploadScore("top", 5, -1, false);
    Steam_ResetState();
    Start("logged_on 0\n");
    debug.lines.clear();
    // Failure values differ by function: uploads and downloads return -1, creating a board returns
    // 0. The log was cleared just before, so the comparison below sees these three messages and no
    // start-up lines.
    EXPECT_EQ(Steam_UploadScore("top", 5, -1, false), -1);
    EXPECT_EQ(Steam_CreateLeaderboard("top", 1, 1), 0);
    EXPECT_EQ(Steam_DownloadScores("top", 0, 1, 10), -1);
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"Upload score failed: must be logged on\n",
                                                     "Create leaderboard failed: must be logged on\n",
                                                     "Download scores failed: must be logged on\n"}));
    EXPECT_TRUE(CallsOf("FindLeaderboard").empty());
    EXPECT_EQ(g_pHttpHead, nullptr);
    Steam_ResetState();
    Start("board top 9001\n");
    EXPECT_EQ(Steam_UploadScore("top", 5, -1, false), first + 1) << "the refused upload took no post id";
}

TEST_F(SteamUserStatsTest, CreatingAnUnknownBoardTwiceIssuesOneCall) {
    Start("");
    // The first call records the name as being looked up. The second finds it pending and the
    // third, after the frame, finds it known; both still return 1 but issue no call.
    EXPECT_EQ(Steam_CreateLeaderboard("new", 2, 3), 1);
    EXPECT_EQ(Steam_CreateLeaderboard("new", 2, 3), 1);
    EXPECT_EQ(CallsOf("FindOrCreateLeaderboard(new, 2, 3)").size(), 1u);
    Frame();
    EXPECT_TRUE(debug.Has("found leaderboard: new\n"));
    EXPECT_EQ(Steam_CreateLeaderboard("new", 2, 3), 1);
    EXPECT_EQ(CallsOf("FindOrCreateLeaderboard").size(), 1u);
}

TEST_F(SteamUserStatsTest, UploadsWaitForTheirBoardAndGoNewestFirstKeepingTheBest) {
    Start("board top 9001\n");
    // This upload asks to be forced, yet it has to wait for the board, and queued uploads are sent
    // with method 1, keep best. The flag therefore has no effect here, unlike for the upload of 30
    // further down.
    const int32_t a = Steam_UploadScore("top", 10, -1, true);
    const int32_t b = Steam_UploadScore("top", 20, -1, false);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(CallsOf("FindLeaderboard(top)").size(), 1u);
    EXPECT_TRUE(CallsOf("UploadLeaderboardScore").empty());
    Frame();
    EXPECT_TRUE(debug.Has("found leaderboard: top\n"));
    // The queue is emptied from its newest end: 20 was posted after 10 but is sent first.
    EXPECT_TRUE(debug.Has("Sending queued LB post: top, 20 \nSending queued LB post: top, 10 \n"))
        << debug.text;
    EXPECT_EQ(CallsOf("UploadLeaderboardScore"),
              (std::vector<std::string>{"UploadLeaderboardScore(9001, 1, 20, 0:)",
                                        "UploadLeaderboardScore(9001, 1, 10, 0:)"}));
    // The board is known now: a forced upload goes at once and forced.
    const int32_t c = Steam_UploadScore("top", 30, -1, true);
    EXPECT_EQ(CallsOf("UploadLeaderboardScore").back(), "UploadLeaderboardScore(9001, 2, 30, 0:)");
    Frame();
    std::vector<double> posts;
    for (const SteamEvent& e : TakeEvents()) {
        EXPECT_EQ(e.subtype, kSteamEventSubtype);
        EXPECT_EQ(e.texts.at("event_type"), "leaderboard_upload");
        EXPECT_EQ(e.texts.at("lb_name"), "top");
        EXPECT_EQ(e.reals.at("success"), 1);
        EXPECT_EQ(e.reals.at("updated"), 1);
        posts.push_back(e.reals.at("post_id"));
    }
    // Events come in the order the uploads were sent, not the order they were requested, so the
    // script must match them by post_id.
    EXPECT_EQ(posts, (std::vector<double>{double(b), double(a), double(c)}));
}

TEST_F(SteamUserStatsTest, ScoreDetailsComeFromTheBufferPosition) {
    Start("board top 9001\n");
    Frame();
    // Resolves the board first, so that the uploads below go out at once and their call can be
    // checked without another frame.
    LookUp("top");
    Frame();
    struct Case {
        int32_t size;
        int32_t position;
        bool missing;
        std::string call;
        const char* line;
    };
    std::string sixtyFour;
    // Builds the expected 64 words. Word w holds bytes 4w+1 to 4w+4 with the lowest byte last in
    // the text, as on a little-endian machine. The mask matters for w = 63, where 4w+4 is 256: the
    // buffer byte has wrapped to 0, so the word is 00fffefd.
    for (int w = 0; w < 64; ++w) {
        char word[16];
        std::snprintf(word, sizeof word, " %02x%02x%02x%02x", (4 * w + 4) & 0xFF, 4 * w + 3, 4 * w + 2,
                      4 * w + 1);
        sixtyFour += word;
    }
    // The bytes before the position are sent as 32-bit words, rounded up. Position 300 is cut to
    // 256 bytes, which is 64 words. Position 5 needs 2 words: 04030201, then 00000005, whose upper
    // three bytes are zero padding and not the buffer's 6, 7 and 8. Position 0 sends no details.
    const Case cases[] = {
        {400, 300, false, "UploadLeaderboardScore(9001, 1, 7, 64:" + sixtyFour + ")",
         "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"},
        {16, 5, false, "UploadLeaderboardScore(9001, 1, 7, 2: 04030201 00000005)", nullptr},
        {16, 0, false, "UploadLeaderboardScore(9001, 1, 7, 0:)", nullptr},
        {0, 0, true, "UploadLeaderboardScore(9001, 1, 7, 0:)",
         "buffer index 4321 does not exist - no data will be uploaded\n"},
    };
    for (const Case& c : cases) {
        debug.lines.clear();
        debug.text.clear();
        // A buffer index that does not exist costs the details but not the score: the upload is
        // still made and still returns a positive post id.
        const int32_t b = c.missing ? 4321 : BufferAt(c.size, c.position);
        EXPECT_GT(Steam_UploadScore("top", 7, b, false), 0);
        EXPECT_EQ(CallsOf("UploadLeaderboardScore").back(), c.call) << c.position;
        if (c.line) {
            EXPECT_TRUE(debug.Has(c.line)) << debug.text;
        }
    }
}

TEST_F(SteamUserStatsTest, UploadResultsBecomeEvents) {
    struct Case {
        const char* scenario;
        double success;
        double updated;
        const char* line;
    };
    // success tells whether Steam took the upload, updated whether the stored score changed. A
    // score that does not beat the old one is therefore 1 and 0, while both kinds of failure give
    // 0 and 0.
    const Case cases[] = {
        {"upload_changed 0\n", 1, 0, "uploaded score 7 to lb top - score was not updated\n"},
        {"io_failure UploadLeaderboardScore\n", 0, 0, "IO Error uploading score 7 to \"top\"\n"},
        {"upload_success 0\n", 0, 0, "Failed to upload score 7 to \"top\"\n"},
    };
    for (const Case& c : cases) {
        Steam_ResetState();
        // Discards events left from the previous case, so that exactly one is found below.
        TakeEvents();
        debug.text.clear();
        Start(std::string("board top 9001\n") + c.scenario);
        Steam_UploadScore("top", 7, -1, false);
        // The first frame finds the board and sends the queued upload; the second delivers its
        // result.
        Frame(2);
        EXPECT_TRUE(debug.Has(c.line)) << debug.text;
        const std::vector<SteamEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), 1u) << c.scenario;
        EXPECT_EQ(events[0].reals.at("success"), c.success) << c.scenario;
        EXPECT_EQ(events[0].reals.at("updated"), c.updated) << c.scenario;
        EXPECT_EQ(events[0].reals.at("score"), 7);
        // Upload events are matched by post_id; the "id" key belongs to download events.
        EXPECT_EQ(events[0].reals.count("id"), 0u);
    }
}

TEST_F(SteamUserStatsTest, TheEntriesTextIsExactAndAlwaysJson) {
    const int32_t two[] = {0x04030201, -1};
    const int32_t sixtyFour[64] = {};
    // A quote doubles when escaped, so this name takes 256 characters in the text. Together with
    // 64 detail words, 256 bytes that become 344 Base64 characters, it makes the longest entry
    // tested here.
    const std::string longName(128, '"');
    struct Case {
        std::vector<LeaderboardTextEntry> entries;
        std::string text;
    };
    // Entries with details gain a "data" field: the words 0x04030201 and -1 are the bytes 01 02 03
    // 04 FF FF FF FF, in Base64 AQIDBP////8=. Without details there is no such field and a space
    // stands before the closing brace. Quotes, backslashes and control characters in names are
    // escaped.
    const Case cases[] = {
        {{}, "{\n\"entries\": [\n]}"},
        {{{"A", 10, 1, nullptr, 0}}, "{\n\"entries\": [\n{ \"name\":\"A\" , \"score\":10 , \"rank\":1 }\n]}"},
        {{{"A", 10, 1, two, 2}, {"B", -5, 2, nullptr, 0}},
         "{\n\"entries\": [\n{ \"name\":\"A\" , \"score\":10 , \"rank\":1, \"data\":\"AQIDBP////8=\" },\n"
         "{ \"name\":\"B\" , \"score\":-5 , \"rank\":2 }\n]}"},
        {{{"q\"b\\c\x01", 1, 1, nullptr, 0}},
         "{\n\"entries\": [\n{ \"name\":\"q\\\"b\\\\c\\u0001\" , \"score\":1 , \"rank\":1 }\n]}"},
        {{{longName, 1, 1, sixtyFour, 64}}, ""},
    };
    EXPECT_EQ(std::string(cases[0].text).size(), 17u);
    for (const Case& c : cases) {
        const std::string text = Steam_LeaderboardEntriesText(c.entries.data(), int32_t(c.entries.size()));
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text);
        }
        // The parsed root is owned here and released by json_object_put at the end of the pass.
        // The list and the names are borrowed from it, so they must not be used after that or
        // released themselves.
        json_object* parsed = json_tokener_parse(text.c_str());
        ASSERT_NE(parsed, nullptr) << text;
        json_object* list = nullptr;
        ASSERT_TRUE(json_object_object_get_ex(parsed, "entries", &list));
        ASSERT_EQ(json_object_array_length(list), c.entries.size());
        for (size_t i = 0; i < c.entries.size(); ++i) {
            json_object* name = nullptr;
            ASSERT_TRUE(json_object_object_get_ex(json_object_array_get_idx(list, i), "name", &name));
            EXPECT_EQ(json_object_get_string(name), c.entries[i].name);
        }
        json_object_put(parsed);
    }
}

TEST_F(SteamUserStatsTest, DownloadsDeliverTheEntriesTheyFound) {
    std::string scenario =
        "board top 9001\npersona_of 1000 Ann \"the\" \\best\\\nentry 9001 1001 -3 2 258 7\n";
    // Adds 149 generated entries to the one given in full above, more than the 100 that a download
    // delivers.
    scenario += "entries 9001 149\n";
    Start(scenario);
    const int32_t id = Steam_DownloadScores("top", 1, -5, 5);
    EXPECT_EQ(CallsOf("FindLeaderboard(top)").size(), 1u);
    Frame();
    EXPECT_TRUE(debug.Has("Sending queued LB get: top, " + std::to_string(id) + ", 1, -5, 5 \n"))
        << debug.text;
    Frame();
    EXPECT_TRUE(debug.Has("got scores for lb:top 100 entries\n"));
    EXPECT_TRUE(CallsOf("GetFriendPersonaName").empty()) << "names are read when the event is delivered";
    const std::vector<SteamEvent> events = TakeEvents();
    // Taking the events is what builds the text, with one name lookup for each of the 100 entries.
    EXPECT_EQ(CallsOf("GetFriendPersonaName").size(), 100u);
    ASSERT_EQ(events.size(), 1u);
    const SteamEvent& e = events[0];
    EXPECT_EQ(e.texts.at("event_type"), "leaderboard_download");
    EXPECT_EQ(e.reals.at("id"), id);
    EXPECT_EQ(e.reals.at("status"), 0);
    EXPECT_EQ(e.texts.at("lb_name"), "top");
    EXPECT_EQ(e.reals.at("num_entries"), 100);
    const std::string& text = e.texts.at("entries");
    const std::vector<std::string> lines = Lines(text);
    // Two opening lines, 100 entries and the closing line make 103, so the entries start at index
    // 2.
    ASSERT_EQ(lines.size(), 103u);
    // The details 258 and 7 are the bytes 02 01 00 00 07 00 00 00, which gives this Base64. The
    // entry of rank 2 stands before that of rank 1: the text is not sorted by rank.
    EXPECT_EQ(lines[2], "{ \"name\":\"Player\" , \"score\":-3 , \"rank\":2, \"data\":\"AgEAAAcAAAA=\" },");
    EXPECT_EQ(lines[3], "{ \"name\":\"Ann \\\"the\\\" \\\\best\\\\\" , \"score\":10 , \"rank\":1 },");
    json_object* parsed = json_tokener_parse(text.c_str());
    ASSERT_NE(parsed, nullptr);
    json_object_put(parsed);
}

TEST_F(SteamUserStatsTest, ABoardSteamCannotFindFailsItsDownloadsAndDropsItsUploads) {
    Start("");
    // Three requests wait on one lookup that will fail. Both downloads must end with an event so
    // that the script is not left waiting, while the upload is dropped without one.
    const int32_t first = Steam_DownloadScores("gone", 0, 1, 10);
    const int32_t second = Steam_DownloadScores("gone", 2, 0, 0);
    Steam_UploadScore("gone", 5, -1, false);
    Frame();
    EXPECT_TRUE(debug.Has("Failed to find leaderboard \"gone\"\n"));
    std::vector<double> ids;
    for (const SteamEvent& e : TakeEvents()) {
        EXPECT_EQ(e.texts.at("event_type"), "leaderboard_download");
        EXPECT_EQ(e.reals.at("status"), -1);
        // In a failed download lb_name and entries are the number 0 and not text, so a script must
        // check status before it uses them as strings.
        EXPECT_EQ(e.reals.at("lb_name"), 0);
        EXPECT_EQ(e.reals.at("num_entries"), 0);
        EXPECT_EQ(e.reals.at("entries"), 0);
        ids.push_back(e.reals.at("id"));
    }
    // Sorted because the order of the failure events is not part of what is checked.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<double>{double(first), double(second)}));
    EXPECT_TRUE(CallsOf("UploadLeaderboardScore").empty());
    Frame();
    EXPECT_TRUE(TakeEvents().empty());
    // The name is forgotten: its next use looks it up again.
    Steam_UploadScore("gone", 5, -1, false);
    EXPECT_EQ(CallsOf("FindLeaderboard(gone)").size(), 2u);
}

TEST_F(SteamUserStatsTest, AFindWithAnIOFailureIsRetriedWithTheSameCall) {
    Start("board top 9001\nio_failure_once FindOrCreateLeaderboard\n");
    Steam_CreateLeaderboard("top", 1, 2);
    Frame();
    EXPECT_TRUE(debug.Has("IO Error finding leaderboard \"top\" - retrying\n"));
    // The second call is made within the same frame step that handles the failure, and it repeats
    // the create call with its sort and display arguments; a plain find would lose them.
    EXPECT_EQ(CallsOf("FindOrCreateLeaderboard(top, 1, 2)").size(), 2u);
    Frame();
    EXPECT_TRUE(debug.Has("found leaderboard: top\n"));
}

TEST_F(SteamUserStatsTest, ADownloadSteamRefusesStillEndsWithItsEvent) {
    Start("board top 9001\nrefuse_call DownloadLeaderboardEntries\n");
    LookUp("top");
    Frame();
    const int32_t id = Steam_DownloadScores("top", 0, 1, 10);
    // No frame step runs in between: the refusal is known during the call itself, so the failure
    // event is already there and carries the id that the call returned.
    const std::vector<SteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reals.at("id"), id);
    EXPECT_EQ(events[0].reals.at("status"), -1);
}

// Run under the sanitizers, this also shows that nothing of the feature outlives it.
TEST_F(SteamUserStatsTest, ShutdownFreesTheBoardsAndTheQueue) {
    Start("");
    // Position 8 gives the waiting upload two words of details, so the queue holds memory of its
    // own that the shutdown must release. With no frame step, both boards are still being looked
    // up.
    Steam_UploadScore("a", 1, BufferAt(16, 8), false);
    Steam_DownloadScores("b", 0, 1, 2);
    Steam_Shutdown();
    // The statistics' three standing callbacks go, beside the screenshot key's, the overlay's and
    // the Workshop's three.
    const std::vector<std::string> unregistered = CallsOf("SteamAPI_UnregisterCallback");
    for (const char* id : {"(1101)", "(1102)", "(1103)"})
        EXPECT_EQ(std::count(unregistered.begin(), unregistered.end(),
                             std::string("SteamAPI_UnregisterCallback") + id),
                  1)
            << id;
    // Three for the statistics, one each for the screenshot key and the overlay, and three for the
    // Workshop.
    EXPECT_EQ(unregistered.size(), 8u);
    // The two lookups still waiting are cancelled before the library goes.
    const std::string calls = Calls();
    EXPECT_EQ(CallsOf("SteamAPI_UnregisterCallResult").size(), 2u);
    // The last cancellation is compared with the first shutdown call, which places both
    // cancellations before it.
    EXPECT_LT(calls.rfind("SteamAPI_UnregisterCallResult"), calls.find("SteamAPI_Shutdown()"));
    // The download's request stays on the list, unfinished; nothing else is left.
    EXPECT_TRUE(TakeEvents().empty());
}

}  // namespace
