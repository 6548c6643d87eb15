// The cloud-file, screenshot, overlay, user and application builtins against the test Steam
// client: the calls each makes (read from the client's call log), its answers, its log lines,
// and the "user_persona_name" event of a known user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SteamBuiltins.h"
#include "builtins/Function_Steam.h"
#include "services/SteamFixture.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"

namespace {

// Runs the builtins outside the Workshop against a scenario that sets the client's files, refusals
// and callbacks. A test calls Start, makes its builtin calls, and then checks the answers, the
// client's call log and the debug lines; Start empties both records, so a check that something is
// absent covers only what came after it. Results that arrive later, such as a share's outcome, a
// screenshot key press or an overlay change, show up only once Steam_Update has run, which is why
// several tests check the same thing before and after it.
class SteamUserBuiltinsTest : public SteamBuiltins {
protected:
    static std::string Text(const char* name, std::vector<RValue> args = {}) {
        BuiltinOutcome out = CallBuiltin(name, std::move(args));
        EXPECT_EQ(out.error, "") << name;
        return TakeText(out);
    }
    // Whether the debug console got the line whole.
    bool Logged(const std::string& line) const {
        // The newline is part of the comparison, so a longer line that merely begins with the text
        // does not match.
        for (const std::string& l : debug.lines)
            if (l == line + "\n") return true;
        return false;
    }
};

TEST_F(SteamUserBuiltinsTest, AWriteForgetsWritesAndSyncsEverywhereSendingNoMoreThanTheData) {
    struct Case {
        const char* name;
        // The size argument given by the script, set against the five bytes of "hello" that every
        // row writes.
        int32_t size;
        double answer;
        const char* write;  // the FileWrite call, or null when none is made
    };
    // A size of 3 cuts the text to "hel", and 100 is brought down to 5. A size of -1 is refused
    // before anything is sent, so not even FileForget is logged.
    const Case cases[] = {
        {"a.txt", 5, 1, "FileWrite(a.txt, 5, hello)"},
        {"b.txt", 3, 1, "FileWrite(b.txt, 3, hel)"},
        // Steam would read past the text: only the text's bytes go.
        {"c.txt", 100, 1, "FileWrite(c.txt, 5, hello)"},
        {"d.txt", -1, 0, nullptr},
        {"refused.txt", 5, 0, "FileWrite(refused.txt, 5, hello)"},
    };
    Start("refuse_write refused.txt\n");
    for (const Case& c : cases) {
        std::remove((m_dir + "/calls.log").c_str());
        EXPECT_EQ(CallForReal("steam_file_write", {ArgText(c.name), ArgText("hello"), ArgReal(c.size)}),
                  c.answer)
            << c.name;
        const std::vector<std::string> calls = Lines(Calls());
        if (!c.write) {
            EXPECT_TRUE(calls.empty()) << c.name << "\n" << Calls();
        } else if (c.answer == 1) {
            // Both the calls and their order are fixed: the file is forgotten, written, and then
            // given its platforms. 4294967295 has all 32 bits set, which selects every platform.
            const std::vector<std::string> expected = {
                std::string("FileForget(") + c.name + ")", c.write,
                std::string("SetSyncPlatforms(") + c.name + ", 4294967295)"};
            EXPECT_EQ(calls, expected) << c.name;
        } else {
            // The forget has already happened when Steam refuses the write; only the platform call
            // is left out.
            const std::vector<std::string> expected = {std::string("FileForget(") + c.name + ")", c.write};
            EXPECT_EQ(calls, expected) << c.name;
        }
    }
    // The row asked for 100 bytes, yet five come back, so nothing beyond the text was stored.
    EXPECT_EQ(Text("steam_file_read", {ArgText("c.txt")}), "hello");
}

// A size beyond the largest cloud file (100 MiB) is not read: nothing is set aside for it.
TEST_F(SteamUserBuiltinsTest, ASizeBeyondTheCloudsLimitReadsNothing) {
    // The limit is 100 * 1024 * 1024 = 104857600. The three files report exactly that, one byte
    // more, and the largest signed 32-bit number, while each really holds two bytes.
    Start(
        "cloud a.txt 6869\nfile_size a.txt 104857600\n"
        "cloud b.txt 6869\nfile_size b.txt 104857601\n"
        "cloud c.txt 6869\nfile_size c.txt 2147483647\n");
    // All three reads give an empty text, so it is the logged FileRead that shows the limit itself
    // is still allowed.
    EXPECT_EQ(Text("steam_file_read", {ArgText("a.txt")}), "");
    EXPECT_TRUE(Called("FileRead(a.txt, 104857600)"));
    for (const char* name : {"b.txt", "c.txt"}) {
        EXPECT_EQ(Text("steam_file_read", {ArgText(name)}), "") << name;
        EXPECT_FALSE(Called(std::string("FileRead(") + name)) << name;
    }
    EXPECT_TRUE(Logged("File read failed: size 2147483647 is beyond the cloud's limit"));
}

TEST_F(SteamUserBuiltinsTest, AReadGivesTheTextUpToTheFirstZeroByte) {
    Start(
        "cloud ten.bin 6869 6a00 6b6c 6d6e 6f70\n"
        "cloud empty.txt\n"
        "cloud_local kept.txt 6f6b\n");
    // The file has ten bytes and its fourth is zero, so three characters come back.
    EXPECT_EQ(Text("steam_file_read", {ArgText("ten.bin")}), "hij");
    EXPECT_FALSE(Called("FileRead(empty.txt"));
    // An empty file gives an empty text without a FileRead.
    EXPECT_EQ(Text("steam_file_read", {ArgText("empty.txt")}), "");
    EXPECT_FALSE(Called("FileRead(empty.txt"));
    EXPECT_EQ(Text("steam_file_read", {ArgText("kept.txt")}), "ok");
    // Has to stand before the read of missing.txt, which logs this very line. It shows that an
    // empty file is not taken for a missing one, although both read as "".
    EXPECT_FALSE(Logged("File read failed: file does not exist"));
    EXPECT_EQ(Text("steam_file_read", {ArgText("missing.txt")}), "");
    EXPECT_TRUE(Logged("File read failed: file does not exist"));

    EXPECT_EQ(CallForReal("steam_file_exists", {ArgText("kept.txt")}), 1);
    EXPECT_EQ(CallForReal("steam_file_exists", {ArgText("missing.txt")}), 0);
    // The file exists but only locally, so it is not persisted, unlike ten.bin.
    EXPECT_EQ(CallForReal("steam_file_persisted", {ArgText("kept.txt")}), 0);
    EXPECT_EQ(CallForReal("steam_file_persisted", {ArgText("ten.bin")}), 1);
    // The size counts all the bytes, including those after the zero that the read left out.
    EXPECT_EQ(CallForReal("steam_file_size", {ArgText("ten.bin")}), 10);
    EXPECT_EQ(CallForReal("steam_file_delete", {ArgText("ten.bin")}), 1);
    // The first delete removed the file, so a second one finds nothing and gives 0.
    EXPECT_EQ(CallForReal("steam_file_delete", {ArgText("ten.bin")}), 0);
}

TEST_F(SteamUserBuiltinsTest, TheQuotaAndTheCloudSwitchesAreSteams) {
    // The library counts the quota in 32 bits.
    Start("quota 2147483647 123\ncloud_disabled account\n");
    EXPECT_EQ(CallForReal("steam_get_quota_total", {}), 2147483647.0);
    EXPECT_EQ(CallForReal("steam_get_quota_free", {}), 123);
    // The switches for the app and the account are separate: turning off the account's leaves the
    // app's at 1.
    EXPECT_EQ(CallForReal("steam_is_cloud_enabled_for_app", {}), 1);
    EXPECT_EQ(CallForReal("steam_is_cloud_enabled_for_account", {}), 0);
}

TEST_F(SteamUserBuiltinsTest, AWriteOfALocalFileInNeitherAreaIsLoggedAndRefused) {
    Start("");
    EXPECT_EQ(CallForReal("steam_file_write_file", {ArgText("a.txt"), ArgText("no/such/local.txt")}), 0);
    EXPECT_TRUE(Logged("Failed to find local file no/such/local.txt"));
    // The local file is looked for before the cloud is touched, so a wrong path can't cost the
    // game its existing cloud copy.
    EXPECT_FALSE(Called("FileWrite"));
    EXPECT_FALSE(Called("FileForget"));
}

TEST_F(SteamUserBuiltinsTest, AShareIsRequestedOnlyForAWrittenFileWhileLoggedOnAndItsOutcomeIsLogged) {
    struct Case {
        const char* scenario;
        const char* outcome;
    };
    const Case cases[] = {
        {"", "File share success"},
        {"result FileShare 15\n", "File share failed with error: 15"},
        {"io_failure FileShare\n", "File share failed : IO Failure"},
    };
    for (const Case& c : cases) {
        Start(std::string("cloud a.txt 61\n") + c.scenario);
        // A file that was never written is refused by the builtin itself, without a request to
        // Steam.
        EXPECT_EQ(CallForReal("steam_file_share", {ArgText("never.txt")}), 0);
        EXPECT_TRUE(Logged("File share failed: \"never.txt\" does not exist, must write first"));
        EXPECT_FALSE(Called("FileShare"));
        // The 1 means only that the share was requested; the failing rows get it too, and their
        // failure comes later.
        EXPECT_EQ(CallForReal("steam_file_share", {ArgText("a.txt")}), 1);
        EXPECT_TRUE(Logged("Uploading a.txt to cloud...")) << debug.text;
        EXPECT_TRUE(Called("FileShare(a.txt)"));
        // The outcome waits for the next Steam_Update, so it must not be in the log yet.
        EXPECT_FALSE(Logged(c.outcome));
        Steam_Update();
        EXPECT_TRUE(Logged(c.outcome)) << c.scenario << debug.text;
        // The outcome goes to the log alone: the script gets no event, whether the share succeeded
        // or failed.
        EXPECT_TRUE(TakeEvents().empty());
    }
    // The file is there this time, so the refusal can come only from not being logged on.
    Start("logged_on 0\ncloud a.txt 61\n");
    EXPECT_EQ(CallForReal("steam_file_share", {ArgText("a.txt")}), 0);
    EXPECT_TRUE(Logged("File share failed: must be logged on"));
    EXPECT_FALSE(Called("FileShare"));
}

TEST_F(SteamUserBuiltinsTest, AShareStillWaitingAtShutdownIsDropped) {
    Start("cloud a.txt 61\n");
    // No Steam_Update follows, so the result is still outstanding when Steam shuts down.
    EXPECT_EQ(CallForReal("steam_file_share", {ArgText("a.txt")}), 1);
    Steam_Shutdown();  // the waiting handler is freed (the sanitizers see any leak)
    EXPECT_FALSE(Steam_IsInitialised());
}

TEST_F(SteamUserBuiltinsTest, TheScreenshotKeyIsHookedAndPressesCountOnceUntilAsked) {
    // These are the steps of Start without its final emptying of the log: HookScreenshots is
    // called while Steam starts, and Start would wipe that line.
    Steam_ResetState();
    CodeFunction_FreeTable();
    Install(TARVEX_FAKE_STEAM_FULL);
    // The callback is raised twice on the first update and once on the third.
    Scenario("raise 1 2302\nraise 1 2302\nraise 3 2302\n");
    InitSteamFunctions();
    ASSERT_TRUE(Steam_IsInitialised());
    EXPECT_TRUE(Called("HookScreenshots(1)"));
    EXPECT_EQ(CallForReal("steam_is_screenshot_requested", {}), 0);
    Steam_Update();
    // Two presses in one update give a single 1. Asking clears the flag, so the next question
    // gives 0.
    EXPECT_EQ(CallForReal("steam_is_screenshot_requested", {}), 1);
    EXPECT_EQ(CallForReal("steam_is_screenshot_requested", {}), 0);
    // Two updates are needed, as the scenario raises nothing on the second.
    Steam_Update();
    Steam_Update();
    EXPECT_EQ(CallForReal("steam_is_screenshot_requested", {}), 1);

    // A missing file gives -1 although Steam is up, and nothing is added to the library.
    EXPECT_EQ(CallForReal("steam_send_screenshot", {ArgText("no/such/shot.png"), ArgReal(4), ArgReal(3)}),
              -1);
    EXPECT_TRUE(Logged("steam_send_screenshot: failed to find file no/such/shot.png"));
    EXPECT_FALSE(Called("AddScreenshotToLibrary"));
}

TEST_F(SteamUserBuiltinsTest, TheOverlayOpensOnItsSixDialogsOnly) {
    struct Case {
        double index;
        double answer;
        const char* call;
    };
    // The valid indexes run from 0 to 5, so -1 and 6 are the nearest ones outside. For those the
    // call is null and the log has to stay empty.
    const Case cases[] = {
        {-1, 0, nullptr},
        {0, 1, "ActivateGameOverlay(Friends)"},
        {1, 1, "ActivateGameOverlay(Community)"},
        {4, 1, "ActivateGameOverlay(OfficialGameGroup)"},
        {5, 1, "ActivateGameOverlay(Achievements)"},
        {6, 0, nullptr},
    };
    Start("");
    for (const Case& c : cases) {
        std::remove((m_dir + "/calls.log").c_str());
        EXPECT_EQ(CallForReal("steam_activate_overlay", {ArgReal(c.index)}), c.answer) << c.index;
        if (c.call)
            EXPECT_EQ(Lines(Calls()), std::vector<std::string>{c.call}) << c.index;
        else
            EXPECT_EQ(Calls(), "") << c.index;
    }
    EXPECT_EQ(CallForReal("steam_activate_overlay_browser", {ArgText("https://example.org/a")}), 1);
    EXPECT_TRUE(Called("ActivateGameOverlayToWebPage(https://example.org/a)"));
    // The id is passed as a 64-bit value: it is odd and above 2^53, so a double could not hold it
    // exactly.
    EXPECT_EQ(CallForReal("steam_activate_overlay_user", {ArgText("steamid"), ArgInt64(76561200107749377)}),
              1);
    EXPECT_TRUE(Called("ActivateGameOverlayToUser(steamid, 76561200107749377)"));
    // The script gives just the app id; the 0 after it in the call is added by the builtin.
    EXPECT_EQ(CallForReal("steam_activate_overlay_store", {ArgReal(480)}), 1);
    EXPECT_TRUE(Called("ActivateGameOverlayToStore(480, 0)"));
}

TEST_F(SteamUserBuiltinsTest, TheOverlayFlagFollowsSteam) {
    // The overlay opens on the first update and closes on the second. It is also reported as not
    // enabled, which shows that the two flags are independent: activated still becomes 1.
    Start("raise 1 331 active=1\nraise 2 331 active=0\noverlay_enabled 0\n");
    EXPECT_EQ(CallForReal("steam_is_overlay_enabled", {}), 0);
    EXPECT_EQ(CallForReal("steam_is_overlay_activated", {}), 0);
    Steam_Update();
    EXPECT_EQ(CallForReal("steam_is_overlay_activated", {}), 1);
    EXPECT_TRUE(Logged("Steam overlay now active"));
    Steam_Update();
    EXPECT_EQ(CallForReal("steam_is_overlay_activated", {}), 0);
    EXPECT_TRUE(Logged("Steam overlay now inactive"));
}

TEST_F(SteamUserBuiltinsTest, AKnownUsersNameComesAsAnEventAndAFetchedOneSendsNothing) {
    Start("persona_of 1000 Ann \"A\"\nfetching 2000\n");
    // The client is still fetching this user, so the name is not read and no event is queued, but
    // the builtin does return a request id.
    const double fetched = CallForReal("steam_get_user_persona_name", {ArgInt64(2000)});
    EXPECT_TRUE(Called("RequestUserInformation(2000, 1)"));
    EXPECT_FALSE(Called("GetFriendPersonaName(2000)"));
    EXPECT_TRUE(TakeEvents().empty());

    const double known = CallForReal("steam_get_user_persona_name", {ArgInt64(1000)});
    // The fetched user used up an id as well, so this one is the next.
    EXPECT_EQ(known, fetched + 1);
    // Queued before the builtin returned.
    std::vector<SteamEvent> events = TakeEvents();
    // Stops the test if the count is wrong, since the lines below index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, kSteamEventSubtype);
    EXPECT_EQ(events[0].texts["event_type"], "user_persona_name");
    // The quotes in the name reach the event unchanged.
    EXPECT_EQ(events[0].texts["persona_name"], "Ann \"A\"");
    EXPECT_EQ(events[0].reals["id"], known);
    EXPECT_EQ(events[0].reals["steamid"], 1000);
}

TEST_F(SteamUserBuiltinsTest, TheUsersIdsAndTheAppIdAreUnsignedAndExact) {
    Start(
        "steam_id 76561200107749377\napp_id 4294967295\nlanguage french\nlanguages english,french\n"
        "persona Zed\n");
    BuiltinOutcome id = CallBuiltin("steam_get_user_steam_id", {});
    EXPECT_EQ(RValue_Kind(&id.result), uint32_t(VALUE_INT64));
    // In decimal this is 76561200107749377, the id from the scenario.
    EXPECT_EQ(id.result.v64, int64_t(0x0110000180000001));
    // The account id is the low half of the Steam id, 0x80000001. Read as a signed number it would
    // come out as -2147483647.
    EXPECT_EQ(CallForReal("steam_get_user_account_id", {}), 2147483649.0);
    // Read as signed, this id would be -1, the very answer given without Steam.
    EXPECT_EQ(CallForReal("steam_get_app_id", {}), 4294967295.0);
    EXPECT_EQ(CallForReal("steam_is_user_logged_on", {}), 1);
    EXPECT_EQ(Text("steam_get_persona_name"), "Zed");
    EXPECT_EQ(Text("steam_current_game_language", {ArgReal(0)}), "french");
    EXPECT_EQ(Text("steam_available_languages", {ArgReal(0)}), "english,french");
    EXPECT_EQ(CallForReal("steam_initialised", {}), 1);
}

TEST_F(SteamUserBuiltinsTest, WithoutTheFriendsInterfaceThePersonaIsUnknownAndTheOverlayStaysShut) {
    // Only the friends interface is refused by name; Steam still counts as initialised, or Start
    // would fail.
    Start("refuse SteamFriends015\n");
    // "Unknown" differs from the empty text given when Steam is not running at all.
    EXPECT_EQ(Text("steam_get_persona_name"), "Unknown");
    // Index 0 is a valid dialog, so the 0 answered here comes from the missing interface.
    EXPECT_EQ(CallForReal("steam_activate_overlay", {ArgReal(0)}), 0);
    EXPECT_EQ(CallForReal("steam_activate_overlay_browser", {ArgText("https://example.org")}), 0);
    EXPECT_FALSE(Called("ActivateGameOverlay"));
    // The interfaces taken after the refused one are missing too: their builtins answer as
    // without Steam rather than reach a missing interface.
    EXPECT_EQ(CallForReal("steam_get_app_id", {}), -1);
    EXPECT_EQ(CallForReal("steam_file_exists", {ArgText("a.txt")}), -1);
    EXPECT_EQ(Text("steam_file_read", {ArgText("a.txt")}), "");
    EXPECT_EQ(CallForReal("steam_send_screenshot", {ArgText("a.png"), ArgReal(1), ArgReal(1)}), -1);
}

}  // namespace
