// GameEnd's clean-up after the rooms are gone: it runs whether or not the extensions' final
// functions succeed, and a failure is logged.
#include <gtest/gtest.h>

#include <string>

#include "game/RunState.h"
#include "game/Run_Room.h"
#include "gfx/GR_Surface.h"
#include "support/StdCapture.h"

namespace {

// Replaces the room host's clean-up callbacks with ones that append a word to g_calls, so one
// string shows which steps GameEnd ran and in what order. g_finalResult is what the extension step
// reports back. The fixture installs the callbacks before each test and resets the host
// afterwards, while StdCapture collects the log.
std::string g_calls;
bool g_finalResult = true;

class GameEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        RunRoomHost& h = Run_RoomHost();
        h.extensionsFinal = [] { g_calls += "final "; return g_finalResult; };
        h.cursorDefault = [] { g_calls += "cursor "; };
        h.stopAllSounds = [] { g_calls += "sounds "; };
        h.textStateReset = [] { g_calls += "text "; };
        h.renderStateDefaults = [] { g_calls += "render "; };
    }
    void TearDown() override { Run_ResetRoomHost(); }
};

}  // namespace

TEST_F(GameEndTest, CleanUpRunsWhateverTheExtensionsReport) {
    for (bool ok : {true, false}) {
        g_finalResult = ok;
        g_calls.clear();
        StdCapture out;
        GameEnd();
        const std::string text = out.Stop();
        EXPECT_EQ(g_calls, "final cursor sounds text render ") << ok;
        // Both sides are bools, so this fails when a failure is not logged and also when a success
        // is logged as one.
        EXPECT_EQ(text.find("Extension final functions reported failure") != std::string::npos, !ok) << text;
    }
}

TEST_F(GameEndTest, SurfacesEndWithTheGame) {
    const int32_t id = GR_Surface_Create(4, 4, -1);
    ASSERT_GE(id, 0);
    g_RunGlobals.appSurfaceId = uint32_t(id);
    StdCapture out;
    GameEnd();
    out.Stop();
    EXPECT_FALSE(GR_Surface_Exists(id));
    EXPECT_EQ(g_RunGlobals.appSurfaceId, kNoAppSurface);
}
