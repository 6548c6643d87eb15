// The Steam binding against the test client (tests/support/fake_steam): each test copies a build
// of it beside a made-up executable path in a folder of its own, writes the client's scenario and
// reads the client's call log. The start attempt, the per-frame step, the shutdown and the
// one-shot and standing callbacks are driven as the runner drives them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SteamFixture.h"

namespace {

using SteamBindingTest = SteamFixture;

TEST_F(SteamBindingTest, AppIdZeroDoesNothingAtAll) {
    s_appId = 0;
    Install(TARVEX_FAKE_STEAM_FULL);
    Steam_Init();
    EXPECT_TRUE(debug.lines.empty()) << debug.text;
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_NE(access((m_dir + "/steam_appid.txt").c_str(), F_OK), 0);
    EXPECT_EQ(Calls(), "");
}

TEST_F(SteamBindingTest, WithoutTheLibraryTheAppIdFileIsWrittenAndTheStartFails) {
    Steam_Init();
    EXPECT_EQ(ReadFile(m_dir + "/steam_appid.txt"), "250");
    const std::vector<std::string> expected = {
        "steamfile:" + m_dir + "/steam_appid.txt\n",
        "Steam_Init\n",
        "ERROR: Failed to load steam_api.dll error 0\n",
    };
    ASSERT_GE(debug.lines.size(), 6u) << debug.text;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(debug.lines[i], expected[i]);
    EXPECT_NE(debug.lines[3].find("libsteam_api.so"), std::string::npos) << debug.lines[3];
    EXPECT_EQ(debug.lines[4], "Failed LoadSteamLib() call: Error loading steam_api.dll\n");
    EXPECT_EQ(debug.lines[5], "SteamInit failed: Error loading steam_api.dll\n");
    EXPECT_FALSE(Steam_IsInitialised());
    // A failed start blocks every later attempt of the process.
    debug.lines.clear();
    Steam_Init();
    EXPECT_EQ(debug.lines, std::vector<std::string>{"Steam already initialised\n"});
    Steam_Shutdown();
    EXPECT_EQ(release.lines, std::vector<std::string>{"Not shutting down steam as it is not initialised\n"});
}

TEST_F(SteamBindingTest, ANegativeAppIdWritesNoFileAndLogsItsMagnitude) {
    const std::pair<int32_t, std::string> cases[] = {
        {-250, "Steam being initialised with appId 250\n"},
        {INT32_MIN, "Steam being initialised with appId 2147483648\n"},
    };
    for (const auto& [id, line] : cases) {
        Steam_ResetState();
        debug.lines.clear();
        s_appId = id;
        Steam_Init();
        EXPECT_NE(access((m_dir + "/steam_appid.txt").c_str(), F_OK), 0);
        ASSERT_GE(debug.lines.size(), 3u);
        EXPECT_EQ(debug.lines[1], line);
        EXPECT_EQ(debug.lines[2], "Steam_Init\n");
    }
}

TEST_F(SteamBindingTest, AMissingEntryPointIsNamedAndTheLibraryUnloaded) {
    Install(TARVEX_FAKE_STEAM_PARTIAL);
    Steam_Init();
    EXPECT_EQ(debug.CountOf("ERROR: Failed to find function"), 1u) << debug.text;
    EXPECT_TRUE(debug.Has("ERROR: Failed to find function SteamAPI_UnregisterCallResult error 0\n"));
    EXPECT_TRUE(debug.Has("Failed LoadSteamLib() call: Failed to find steam api functions\n"));
    EXPECT_TRUE(debug.Has("SteamInit failed: Failed to find steam api functions\n"));
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(Calls(), "unload\n");
}

TEST_F(SteamBindingTest, InitSafeRefusedTakesNoInterfaceAndStartsNoFeature) {
    Install(TARVEX_FAKE_STEAM_FULL);
    Scenario("init_safe 0\n");
    RecordFeatures();
    Steam_Init();
    EXPECT_TRUE(debug.Has("Steam - SteamAPI_InitSafe\nSteamAPI_InitSafe() failed\nSteam_Init\n"));
    EXPECT_TRUE(debug.Has(
        "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"));
    EXPECT_EQ(Calls(), "SteamAPI_InitSafe()\nunload\n");
    EXPECT_TRUE(s_features.empty());
    Steam_Shutdown();
    EXPECT_EQ(release.lines, std::vector<std::string>{"Not shutting down steam as it is not initialised\n"});
}

TEST_F(SteamBindingTest, ARefusedInterfaceEmptiesItAndEveryLaterOne) {
    Install(TARVEX_FAKE_STEAM_FULL);
    Scenario("refuse STEAMUGC_INTERFACE_VERSION007\n");
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised()) << debug.text;
    const SteamContext& c = g_SteamContext;
    EXPECT_NE(c.user, nullptr);
    EXPECT_NE(c.screenshots, nullptr);
    EXPECT_NE(c.controller, nullptr);
    const void* later[] = {c.ugc, c.appList, c.music, c.musicRemote, c.htmlSurface, c.inventory, c.video};
    for (const void* p : later) EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(Called("GetISteamUGC(STEAMUGC_INTERFACE_VERSION007)"));
    EXPECT_FALSE(Called("GetISteamAppList"));
}

TEST_F(SteamBindingTest, AGoodStartRunsTheFeaturesAndTheShutdownUndoesIt) {
    Install(TARVEX_FAKE_STEAM_FULL);
    Scenario("warn 1 a warning\n");
    RecordFeatures();
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised()) << debug.text;
    EXPECT_TRUE(
        debug.Has("Steam - SteamClient()->SetWarningMessageHook()\n"
                  "Steam - Steam_UserStats_Init()\n"
                  "Steam - Steam_RemoteStorage_Init()\n"
                  "Steam - Steam_Screenshots_Init()\n"
                  "Steam - Steam_Friends_Init()\n"
                  "Steam - Steam_UGC_Init()\n"
                  "g_bSteamInitialised being set to trueSteam_Init\n"
                  "LoadSteamLib and _steamInit both ok\n"))
        << debug.text;
    EXPECT_EQ(s_features, (std::vector<std::string>{"stats", "storage", "screenshots", "friends", "ugc"}));
    for (const char* version : kSteamInterfaceVersions) EXPECT_NE(Calls().find(version), std::string::npos);

    debug.lines.clear();
    Steam_Init();
    EXPECT_EQ(debug.lines, std::vector<std::string>{"Steam already initialised\n"});

    // The frame step: the library's callbacks (the warning reaches the debug console), then the
    // store step.
    Steam_Update();
    EXPECT_TRUE(debug.Has("a warning"));
    EXPECT_TRUE(Called("SteamAPI_RunCallbacks() 1"));
    EXPECT_EQ(s_features.back(), "store");

    // A standing callback a feature left registered is unregistered by the shutdown.
    struct Holder {
        void On(GameOverlayActivated_t*) {}
    } holder;
    CCallback<Holder, GameOverlayActivated_t> callback(&holder, &Holder::On);
    callback.Register();
    EXPECT_TRUE(Called("SteamAPI_RegisterCallback(331)"));

    s_features.clear();
    Steam_Shutdown();
    std::vector<std::string> expected;
    for (int i = 1; i <= 9; ++i) expected.push_back("Steam_Shutdown" + std::to_string(i) + "\n");
    EXPECT_EQ(release.lines, expected);
    EXPECT_EQ(s_features,
              (std::vector<std::string>{"~stats", "~storage", "~screenshots", "~friends", "~ugc"}));
    EXPECT_EQ(s_sleeps, std::vector<int64_t>{1000000});
    EXPECT_FALSE(Steam_IsInitialised());
    const std::string calls = Calls();
    const size_t unregistered = calls.find("SteamAPI_UnregisterCallback(331)");
    const size_t shutdown = calls.find("SteamAPI_Shutdown()");
    ASSERT_NE(unregistered, std::string::npos);
    EXPECT_LT(unregistered, shutdown);
    EXPECT_EQ(calls.substr(calls.size() - 7), "unload\n");
    // Nothing of the unloaded library stays reachable.
    EXPECT_EQ(g_SteamContext.user, nullptr);
    EXPECT_EQ(g_SteamContext.utils, nullptr);
    Steam_Update();
    EXPECT_EQ(s_features.back(), "~ugc");

    // After a shutdown a new pass starts Steam anew.
    debug.lines.clear();
    Steam_Init();
    EXPECT_TRUE(Steam_IsInitialised()) << debug.text;
}

// ---- one-shot results and standing callbacks, as the features use them ----

// A one-shot handler in the features' pattern: the request id, the call result, and on completion
// an event map of "id" and "result".
class SubscribeHandler {
public:
    explicit SubscribeHandler(int32_t id) : m_id(id) {}
    void Issue(PublishedFileId_t item) {
        m_call.Set(g_SteamContext.ugc->SubscribeItem(item), this, &SubscribeHandler::OnResult);
    }
    bool Waiting() const { return m_call.IsActive(); }
    void OnResult(RemoteStorageSubscribePublishedFileResult_t* result, bool ioFailure) {
        const int32_t map =
            DsMap_CreateFromList(3, "event_type", 0.0, "ugc_subscribe_item", "id", double(m_id), nullptr,
                                 "result", double(Steam_ResultCode(ioFailure, result->result)), nullptr);
        DsMap_AddInt64(map, "published_file_id", int64_t(result->publishedFileId));
        Steam_PostEvent(map);
        delete this;
    }

private:
    int32_t m_id;
    CCallResult<RemoteStorageSubscribePublishedFileResult_t, SubscribeHandler> m_call;
};

int32_t Subscribe(PublishedFileId_t item) {
    const int32_t id = Steam_TakeRequestId();
    auto* handler = new SubscribeHandler(id);
    handler->Issue(item);
    // A refused call is never answered: nothing will delete the handler but its issuer.
    if (!handler->Waiting()) delete handler;
    return id;
}

TEST_F(SteamBindingTest, OneShotResultsBecomeEventsInALaterFrame) {
    struct Case {
        const char* scenario;
        bool event;
        double result;
        double item;
    };
    const Case cases[] = {
        {"", true, 1, 77},
        {"result SubscribeItem 2\n", true, 2, 77},
        {"io_failure SubscribeItem\nresult SubscribeItem 2\n", true, 0, 77},
        {"refuse_call SubscribeItem\n", false, 0, 0},
        // A record of another size than the handler takes (16: the Windows layout) is never
        // handed over as it is: the request ends as an I/O failure on an empty record.
        {"record_size SubscribeItem 16\n", true, 0, 0},
        {"record_size SubscribeItem 8\n", true, 0, 0},
    };
    Install(TARVEX_FAKE_STEAM_FULL);
    for (const Case& c : cases) {
        Steam_ResetState();
        std::remove((m_dir + "/calls.log").c_str());
        Scenario(c.scenario);
        Steam_Init();
        ASSERT_TRUE(Steam_IsInitialised());
        TakeEvents();
        const int32_t id = Subscribe(77);
        EXPECT_TRUE(TakeEvents().empty()) << "the result waits for the next frame step";
        EXPECT_EQ(Called("SteamAPI_RegisterCallResult"), c.event) << c.scenario;
        Steam_Update();
        const std::vector<SteamEvent> events = TakeEvents();
        ASSERT_EQ(events.size(), c.event ? 1u : 0u) << c.scenario;
        if (!c.event) continue;
        EXPECT_EQ(events[0].subtype, kSteamEventSubtype);
        EXPECT_EQ(events[0].texts.at("event_type"), "ugc_subscribe_item");
        EXPECT_EQ(events[0].reals.at("id"), id);
        EXPECT_EQ(events[0].reals.at("result"), c.result) << c.scenario;
        EXPECT_EQ(events[0].reals.at("published_file_id"), c.item) << c.scenario;
        EXPECT_EQ(!CallsOf("record size mismatch: 1313").empty(),
                  std::string(c.scenario).find("record_size") == 0)
            << c.scenario;
        Steam_Update();
        EXPECT_TRUE(TakeEvents().empty());
    }
}

TEST_F(SteamBindingTest, RequestsShareTheRequestCounterWithEveryOtherRequest) {
    Install(TARVEX_FAKE_STEAM_FULL);
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised());
    const int32_t first = Subscribe(1);
    auto* http = new HTTP_REQ_CONTEXT("http://127.0.0.1/", 0, nullptr, nullptr, nullptr, true);
    const int32_t second = Subscribe(2);
    const int32_t third = Subscribe(3);
    EXPECT_EQ(http->m_id, first + 1);
    EXPECT_EQ(second, first + 2);
    EXPECT_EQ(third, second + 1);
    Steam_Update();
    std::vector<double> ids;
    for (const SteamEvent& e : TakeEvents()) ids.push_back(e.reals.at("id"));
    EXPECT_EQ(ids, (std::vector<double>{double(first), double(second), double(third)}));
}

// A standing callback of the Workshop's kind: results of other apps raise nothing.
struct SubscribedItems {
    SubscribedItems() : callback(this, &SubscribedItems::On) { callback.Register(); }
    void On(RemoteStoragePublishedFileSubscribed_t* result) {
        if (!Steam_IsThisApp(result->appId)) return;
        const int32_t map = DsMap_CreateFromList(1, "event_type", 0.0, "ugc_item_subscribed");
        DsMap_AddInt64(map, "published_file_id", int64_t(result->publishedFileId));
        Steam_PostEvent(map);
    }
    CCallback<SubscribedItems, RemoteStoragePublishedFileSubscribed_t> callback;
};

TEST_F(SteamBindingTest, StandingCallbacksPassOnlyResultsOfThisApp) {
    Install(TARVEX_FAKE_STEAM_FULL);
    Scenario("app_id 250\nraise 1 1321 file=5 app=999\nraise 2 1321 file=6 app=250\n");
    // The Workshop's own callbacks would raise the same event beside this one.
    g_SteamFeatures.ugcInit = nullptr;
    Steam_Init();
    ASSERT_TRUE(Steam_IsInitialised());
    SubscribedItems items;
    Steam_Update();
    EXPECT_TRUE(TakeEvents().empty());
    Steam_Update();
    const std::vector<SteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].reals.at("published_file_id"), 6);
    items.callback.Unregister();
    EXPECT_TRUE(Called("SteamAPI_UnregisterCallback(1321)"));
}

// The binding reads a record only as the type the library says it delivers: the id the object
// carries must be the type's, and that id's record exactly the type's size.
TEST_F(SteamBindingTest, ARecordOfAnotherCallbackIsNeverReadAsTheHandlersType) {
    struct Holder {
        int standing = 0;
        int results = 0;
        bool failure = false;
        PublishedFileId_t item = 0;
        void OnStanding(RemoteStoragePublishedFileSubscribed_t* r) {
            ++standing;
            item = r->publishedFileId;
        }
        void OnResult(RemoteStorageSubscribePublishedFileResult_t* r, bool ioFailure) {
            ++results;
            failure = ioFailure;
            item = r->publishedFileId;
        }
    };
    struct Case {
        int32_t deliveredId;  // what the library left in the object
        bool read;
        const char* log;
    };
    const Case cases[] = {
        {1321, true, nullptr},
        {1322, false,
         "Steam - dropped a record of callback 1322 (12 bytes) for a handler of callback 1321 (12 bytes)\n"},
        {1103, false,
         "Steam - dropped a record of callback 1103 (148 bytes) for a handler of callback 1321 (12 bytes)\n"},
        {42, false,
         "Steam - dropped a record of callback 42 (0 bytes) for a handler of callback 1321 (12 bytes)\n"},
    };
    for (const Case& c : cases) {
        debug.lines.clear();
        Holder holder;
        CCallback<Holder, RemoteStoragePublishedFileSubscribed_t> standing(&holder, &Holder::OnStanding);
        RemoteStoragePublishedFileSubscribed_t record{5, 250};
        standing.m_iCallback = c.deliveredId;
        CCallbackBase& base = standing;
        base.Run(&record);
        base.Run(&record, false, 0);
        EXPECT_EQ(holder.standing, c.read ? 2 : 0) << c.deliveredId;
        if (c.log) {
            EXPECT_EQ(debug.CountOf(c.log), 2u) << debug.text;
        }
    }
    // A call result that does not fit still ends its request: an empty record, the failure flag.
    const int32_t ids[] = {1313, 1315};
    for (int32_t id : ids) {
        Holder holder;
        CCallResult<RemoteStorageSubscribePublishedFileResult_t, Holder> result;
        result.Set(0, &holder, &Holder::OnResult);  // a handle of 0 is never registered
        result.m_iCallback = id;
        RemoteStorageSubscribePublishedFileResult_t record{1, 77};
        static_cast<CCallbackBase&>(result).Run(&record, false, 0);
        EXPECT_EQ(holder.results, 1);
        EXPECT_EQ(holder.failure, id != 1313) << id;
        EXPECT_EQ(holder.item, id == 1313 ? 77u : 0u) << id;
    }
}

}  // namespace
