// The builtins that hand their work to the runner, called through the builtin table: the room and
// game requests over a small room table, txl_release_mode, and event_perform_async.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "game/Run_Requests.h"
#include "game/StartUp.h"
#include "room/Room_Class.h"
#include "room/Room_Registry.h"
#include "services/AsyncQueue.h"
#include "support/BuiltinCall.h"
#include "support/StdCapture.h"
#include "vm/VM_Errors.h"

namespace {

// Puts each test in room 0 of a two-room game with no room change pending, then calls the builtins
// by name through the table. The runner's globals outlive a test, so the three that the builtins
// change are saved before SetUp overwrites them and put back in TearDown.
class RunnerBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown leaves the builtin table as it is, so a second test finds these names already
        // there; registering again would break the once-only check. One name stands for its whole
        // group.
        if (!BuiltinRegistered("room_goto")) Builtins_RegisterGameRequests();
        if (!BuiltinRegistered("txl_release_mode")) Builtins_RegisterTxl();
        if (!BuiltinRegistered("event_perform_async")) RegisterBuiltin("event_perform_async", F_EventPerformAsync, 2, 0);
        // Rooms 0 and 1, in that order; the game is in room 0.
        Room_TableResize(2);
        for (int32_t i : {0, 1}) g_RoomTable.slots[i] = Room_New();
        const int32_t order[] = {0, 1};
        Room_SetOrder(order, 2);
        m_room = g_CurrentRoomIndex;
        m_request = g_RoomChangeRequest;
        m_exitCode = g_ProgramExitCode;
        g_CurrentRoomIndex = 0;
        g_RoomChangeRequest = kRoomChangeNone;
    }
    void TearDown() override {
        g_CurrentRoomIndex = m_room;
        g_RoomChangeRequest = m_request;
        g_ProgramExitCode = m_exitCode;
        // Release mode is not saved like the other globals; it is set to on, whatever a test left
        // behind.
        SetReleaseMode(true);
        // The order is dropped before the rooms it names are deleted, and the slots are nulled
        // before the table shrinks.
        Room_SetOrder(nullptr, 0);
        for (int32_t i : {0, 1}) {
            Room_Clear(g_RoomTable.slots[i]);
            delete g_RoomTable.slots[i];
            g_RoomTable.slots[i] = nullptr;
        }
        Room_TableResize(0);
    }
    int32_t m_room = 0, m_request = 0, m_exitCode = 0;
};

TEST_F(RunnerBuiltinsTest, EveryNameIsRegisteredOnceWithItsCount) {
    ExpectRegisteredOnce({{"room_goto", 1},
                          {"room_goto_next", 0},
                          {"room_goto_previous", 0},
                          {"room_restart", 0},
                          {"game_restart", 0},
                          {"game_end", -1},
                          {"txl_release_mode", 1}});
}

// From room 0 in the order 0, 1 the next room is 1, and a restart asks for the current room, 0.
// The current index stays 0 throughout, because these calls record a wish and do not move.
TEST_F(RunnerBuiltinsTest, RoomRequestsOnlySetThePendingChange) {
    EXPECT_EQ(CallBuiltin("room_goto_next", {}).error, "");
    EXPECT_EQ(g_RoomChangeRequest, 1);
    EXPECT_EQ(CallBuiltin("room_restart", {}).error, "");
    EXPECT_EQ(g_RoomChangeRequest, 0);
    EXPECT_EQ(CallBuiltin("room_goto", {ArgReal(1)}).error, "");
    EXPECT_EQ(g_RoomChangeRequest, 1);
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    EXPECT_EQ(CallBuiltin("game_restart", {}).error, "");
    EXPECT_EQ(g_RoomChangeRequest, kRoomChangeRestart);
}

TEST_F(RunnerBuiltinsTest, RoomRequestsThatCannotBeDoneSaySo) {
    const struct {
        const char* name;
        std::vector<double> args;
        const char* error;
        int32_t request;  // the pending change afterwards
    } cases[] = {
        {"room_goto", {9}, "Unexisting room number: 9", kRoomChangeQuit},
        {"room_goto_previous", {}, "Moving to previous room before the first room.", kRoomChangeQuit},
        // A call without its room is refused before anything is requested.
        {"room_goto", {}, "argument 1 incorrect type (undefined)", kRoomChangeNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that the last one proves the request was left alone and not
        // merely left over from the case before.
        g_RoomChangeRequest = kRoomChangeNone;
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(ArgReal(d));
        const BuiltinOutcome out = CallBuiltin(c.name, args);
        EXPECT_NE(out.error.find(c.error), std::string::npos) << out.error;
        EXPECT_EQ(g_RoomChangeRequest, c.request);
    }
}

// The first call stores 3, and the call without an argument ends the game with that same 3. While
// g_GameEndRunning is set, the call with 5 changes neither the code nor the request and prints
// nothing, hence two lines of output for three calls.
TEST_F(RunnerBuiltinsTest, GameEndKeepsAnEarlierCodeAndDoesNothingWhileTheEndFunctionsRun) {
    StdCapture out;
    EXPECT_EQ(CallBuiltin("game_end", {ArgReal(3)}).error, "");
    EXPECT_EQ(g_RoomChangeRequest, kRoomChangeEndGame);
    g_RoomChangeRequest = kRoomChangeNone;
    EXPECT_EQ(CallBuiltin("game_end", {}).error, "");
    EXPECT_EQ(g_ProgramExitCode, 3);
    g_RoomChangeRequest = kRoomChangeNone;
    g_GameEndRunning = true;
    EXPECT_EQ(CallBuiltin("game_end", {ArgReal(5)}).error, "");
    g_GameEndRunning = false;
    EXPECT_EQ(g_ProgramExitCode, 3);
    EXPECT_EQ(g_RoomChangeRequest, kRoomChangeNone);
    EXPECT_EQ(out.Stop(), "###game_end###3\n###game_end###3\n");
}

TEST_F(RunnerBuiltinsTest, ReleaseModeIsOnBelowOneHalfAndWithoutAnArgument) {
    const struct {
        std::vector<double> args;
        bool on;
    } cases[] = {{{1}, false}, {{0.49}, true}, {{0.5}, false}, {{}, true}};
    for (const auto& c : cases) {
        // Starts from the opposite mode, so a call that wrote nothing would fail the check.
        SetReleaseMode(!c.on);
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(ArgReal(d));
        EXPECT_EQ(CallBuiltin("txl_release_mode", args).error, "");
        EXPECT_EQ(GetReleaseMode(), c.on) << c.args.size();
    }
}

TEST_F(RunnerBuiltinsTest, EventPerformAsyncPostsItsMapAndSubtype) {
    // Walks to the last request in the list, or gives null when the list is empty. New requests
    // are expected at this end.
    auto tail = [] {
        HTTP_REQ_CONTEXT* last = g_pHttpHead;
        while (last && last->m_pNext) last = last->m_pNext;
        return last;
    };
    HTTP_REQ_CONTEXT* before = tail();
    EXPECT_EQ(CallBuiltin("event_perform_async", {ArgReal(70), ArgReal(-1)}).error, "");
    HTTP_REQ_CONTEXT* posted = tail();
    ASSERT_NE(posted, nullptr);
    ASSERT_NE(posted, before);
    int32_t map = 0;
    // Runs the request's own callback as the queue would: it returns the subtype, 70, and writes
    // the map, -1, through the pointer.
    EXPECT_EQ(posted->m_pProcess(posted, posted->m_pUserData, &map), 70);
    EXPECT_EQ(map, -1);
    // Unlinking the request makes the tail equal to before again, which the final check relies on.
    AsyncRequest_Remove(posted);
    // The map's absence is named at its own position, and nothing is posted.
    const BuiltinOutcome out = CallBuiltin("event_perform_async", {ArgReal(70)});
    EXPECT_NE(out.error.find("argument 2 incorrect type (undefined)"), std::string::npos) << out.error;
    EXPECT_EQ(tail(), before);
}

}  // namespace
