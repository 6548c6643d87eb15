// The main-loop tick against a fake clock: the target rate, the sleep budget and the vertical
// sync decision from a table, the game clock, the idle freeing of released object shells, and
// what the tick does with each room-change request.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "world/FrameTimer.h"
#include "room/Room_Class.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "game/RunState.h"
#include "game/Run_Main.h"
#include "runtime/Object.h"

namespace {

// The fake time is in microseconds. It moves when a test sets it or, by s_advancePerRead, on each
// read; the recorded sleeps don't move it.
int64_t s_now = 0;
int64_t s_advancePerRead = 0;
int32_t s_clockReads = 0;
// Returns the time from before the advance, so with a start of 0 and 100 per read, successive
// reads give 0, 100, 200. Tests that count on a read budget depend on that first unshifted value.
int64_t FakeClock() {
    ++s_clockReads;
    int64_t t = s_now;
    s_now += s_advancePerRead;
    return t;
}

// The hooks append to this log in the order the tick calls them, so comparing the whole vector
// checks both which stages ran and their sequence.
std::vector<std::string> s_calls;
std::vector<int64_t> s_sleeps;
bool s_swapAccepted = true;
// The step hook copies this into g_RoomChangeRequest on every step, overwriting whatever was
// there. A request therefore appears in mid-tick, as one made by game code would.
int32_t s_requestFromStep = kRoomChangeNone;
int32_t s_requestSeenByQueue = 0;
std::vector<bool> s_presents;

// Replaces the tick's clock and outside calls with recording hooks, and puts the globals it reads
// into a known state. A test changes only what it is about, runs RunMainLoopTick, then looks at
// the logs and at g_Pacing.
struct MainLoopFixture : ::testing::Test {
    CRoom room;
    void SetUp() override {
        MainLoop_Init();
        s_now = 5000000;
        g_Pacing.lastFrameStart = s_now;  // the tick starts a whole period early
        s_advancePerRead = 0;
        s_clockReads = 0;
        s_calls.clear();
        s_sleeps.clear();
        s_presents.clear();
        s_swapAccepted = true;
        s_requestFromStep = kRoomChangeNone;
        Run_SetClockSource(FakeClock);
        MainLoopHooks& h = MainLoop_Hooks();
        h.sleep = [](int64_t us) { s_sleeps.push_back(us); };
        // The answer plays the back end accepting or refusing a swap interval; a refusal must make
        // the tick fall back to sleeping.
        h.applySwapInterval = [](int32_t) { return s_swapAccepted; };
        h.audioTick = [] { s_calls.push_back("audio"); };
        h.startFrame = [] { s_calls.push_back("start"); };
        h.doStep = [] {
            s_calls.push_back("step");
            g_RoomChangeRequest = s_requestFromStep;
        };
        h.endFrame = [](bool present) {
            s_calls.push_back("end");
            s_presents.push_back(present);
        };
        h.gameEnd = [] { s_calls.push_back("GameEnd"); };
        // Clears the request as part of starting the game, which is why the restart row of the
        // room-change table expects kRoomChangeNone afterwards.
        h.gameStart = [] {
            s_calls.push_back("GameStart");
            g_RoomChangeRequest = kRoomChangeNone;
        };
        // Leaves the request untouched, so the room-switch rows still find the room number in
        // g_RoomChangeRequest after the tick.
        h.switchRoom = [](int32_t r) { s_calls.push_back("SwitchRoom " + std::to_string(r)); };
        h.clearInput = [] { s_calls.push_back("clearInput"); };
        // Keeps the request as it stood at the moment of queuing, which the final state alone
        // could not show.
        h.queueLoad = [] {
            s_calls.push_back("queueLoad");
            s_requestSeenByQueue = g_RoomChangeRequest;
        };
        h.reportGamepads = [] { s_calls.push_back("gamepads"); };
        h.reapplyBreakpoints = [] { s_calls.push_back("breakpoints"); };
        h.debuggerTick = [] { s_calls.push_back("debugger"); };
        g_GRPacing = GRPacing{};
        g_GameHeader = GameHeaderFacts{};
        g_GameHeader.newerFormat = false;
        // The global points into the fixture, so TearDown has to null it before the room member is
        // destroyed.
        g_CurrentRoom = &room;
        g_Running = 1;
        g_DebuggerPaused = 0;
        g_RunGlobals.automaticDrawing = 1;
    }
    // These globals outlive the fixture, so hooks, clock source and pacing state are put back here
    // to keep one test from steering the next.
    void TearDown() override {
        MainLoop_ResetHooks();
        Run_SetClockSource(nullptr);
        g_CurrentRoom = nullptr;
        g_GRPacing = GRPacing{};
        g_GameHeader = GameHeaderFacts{};
        g_GameClock = FrameTimer{};
        g_Running = 0;
        g_RoomChangeRequest = kRoomChangeNone;
    }
};

// One row of the pacing table: the inputs of a tick, then the expected rate, swap interval and
// sleep budget. Times are in microseconds.
struct PacingCase {
    const char* name;
    float refreshRate;
    int32_t roomSpeed;
    int64_t elapsed;       // since the last frame start when the tick begins
    bool swapAccepted;
    uint8_t vsyncRequested;
    uint8_t timingMethod;
    int32_t wantRate;
    int32_t wantInterval;
    int64_t wantBudget;    // 0: no sleep
};

const PacingCase kPacing[] = {
    {"60 Hz, speed 30: interval 2 replaces the sleep", 60.0f, 30, 0, true, 1, 1, 30, 2, 0},
    {"60 Hz, speed 45: ratio 1.33, the sleep is kept", 60.0f, 45, 0, true, 1, 1, 45, 1, 22222},
    {"60 Hz, speed 60: interval 1", 60.0f, 60, 0, true, 1, 1, 60, 1, 0},
    {"60 Hz, speed 60, no vsync request: interval 1 still paces", 60.0f, 60, 0, true, 0, 1, 60, 1, 0},
    {"59.95 Hz, speed 60: within 0.1 of 1", 59.95f, 60, 0, true, 1, 1, 60, 1, 0},
    {"120 Hz, speed 30: interval 4", 120.0f, 30, 0, true, 1, 1, 30, 4, 0},
    {"150 Hz, speed 30: a ratio of 5 is not paced", 150.0f, 30, 0, true, 1, 1, 30, 1, 33333},
    {"refresh unknown (0): the sleep is kept", 0.0f, 30, 0, true, 1, 1, 30, 1, 33333},
    {"refresh below 1 counts as unknown", 0.5f, 30, 0, true, 1, 1, 30, 1, 33333},
    {"interval refused by the back end: the sleep is kept", 60.0f, 30, 0, false, 1, 1, 30, 1, 33333},
    {"timing method 0: no vertical sync at all", 60.0f, 30, 0, true, 1, 0, 30, 0, 33333},
    {"part of the period already spent", 0.0f, 30, 13333, true, 1, 1, 30, 1, 20000},
    {"a frame already over 1/R gets no sleep", 0.0f, 30, 40000, true, 1, 1, 30, 1, 0},
    {"speed 0 runs as 1: a whole second, never more", 0.0f, 0, 0, true, 1, 1, 1, 1, 1000000},
    {"a negative speed runs as 1", 0.0f, -5, 0, true, 1, 1, 1, 1, 1000000},
};

// The rows share one fixture, so everything a tick may have changed is set again for each. The
// clock stands still during a tick, which makes the expected budgets exact.
TEST_F(MainLoopFixture, PacingTable) {
    for (const PacingCase& c : kPacing) {
        SCOPED_TRACE(c.name);
        s_sleeps.clear();
        // Has to be assigned for each row, because the tick writes a raised speed back into the
        // room.
        room.speed = c.roomSpeed;
        g_GRPacing.refreshRate = c.refreshRate;
        g_GRPacing.vsyncRequested = c.vsyncRequested;
        g_GRPacing.timingMethod = c.timingMethod;
        // Cleared so that an interval left by the previous row cannot pass for this row's result.
        g_GRPacing.vsyncInterval = 0;
        s_swapAccepted = c.swapAccepted;
        g_Pacing.lastFrameStart = s_now - c.elapsed;
        int32_t rate = RunMainLoopTick();
        EXPECT_EQ(rate, c.wantRate);
        EXPECT_EQ(g_GRPacing.targetFrameRate, c.wantRate);
        EXPECT_EQ(g_GRPacing.vsyncInterval, c.wantInterval);
        EXPECT_EQ(g_Pacing.budget, c.wantBudget);
        EXPECT_LE(g_Pacing.budget, 1000000);
        if (c.wantBudget == 0) {
            EXPECT_TRUE(s_sleeps.empty());
        } else {
            // An assertion rather than an expectation, since the next line indexes the vector.
            ASSERT_EQ(s_sleeps.size(), 1u);
            EXPECT_EQ(s_sleeps[0], c.wantBudget);  // nothing to free: the whole budget is slept
        }
    }
}

// The correction goes into the room itself and not just into the rate used for this tick.
TEST_F(MainLoopFixture, ARoomSpeedBelowOneIsRaisedAndKept) {
    room.speed = 0;
    RunMainLoopTick();
    EXPECT_EQ(room.speed, 1);
}

TEST_F(MainLoopFixture, WithoutARoomTheRateIs60) {
    g_CurrentRoom = nullptr;
    EXPECT_EQ(RunMainLoopTick(), 60);
    EXPECT_EQ(g_Pacing.budget, 1000000 / 60);
}

// The last start lies half a second in the future. Subtracting plainly would give an elapsed time
// of -500000 and a budget of 533333; counting it as zero keeps the budget at one period, 33333.
TEST_F(MainLoopFixture, AClockBehindTheLastFrameStartCountsNoTimeSpent) {
    room.speed = 30;
    g_Pacing.lastFrameStart = s_now + 500000;
    RunMainLoopTick();
    EXPECT_EQ(g_Pacing.budget, 33333);
}

// With newerFormat set, the rate comes from g_GameClock, which the tick also advances. Room speed
// 5 would have shown up as a budget of 200000 instead of 33333.
TEST_F(MainLoopFixture, NewerFormatGamesRunOnTheGameClock) {
    g_GameHeader.newerFormat = true;
    room.speed = 5;  // not read
    FrameTimer_SetRate(&g_GameClock, 30.0);
    EXPECT_EQ(RunMainLoopTick(), 30);
    EXPECT_EQ(g_Pacing.budget, 33333);
    EXPECT_EQ(g_GameClock.lastDelta, 33333);

    // Real time (rate 0): 60, not fixed, frames back to back.
    FrameTimer_SetRate(&g_GameClock, 0.0);
    g_GRPacing.refreshRate = 60.0f;
    RunMainLoopTick();
    EXPECT_FALSE(g_Pacing.fixedRate);
    EXPECT_EQ(g_Pacing.budget, 0);
    EXPECT_TRUE(s_sleeps.size() == 1u);  // only the first tick slept

    // A game speed below 1 runs as 1 instead of dividing by zero.
    FrameTimer_SetRate(&g_GameClock, 0.25);
    // With the refresh rate unknown no swap interval can replace the sleep, so the budget shows
    // the full period of rate 1.
    g_GRPacing.refreshRate = 0.0f;
    RunMainLoopTick();
    EXPECT_EQ(g_Pacing.budget, 1000000);
}

// Switching the idle wait off affects only the spare time: the frame still runs and is counted.
TEST_F(MainLoopFixture, IdleWaitOffNeitherFreesNorSleeps) {
    g_IdleWait = 0;
    room.speed = 30;
    RunMainLoopTick();
    EXPECT_TRUE(s_sleeps.empty());
    EXPECT_EQ(g_Pacing.frameCount, 1);
}

// The flag is tested before any hook is called, and the tick then returns the fallback rate of 60
// without counting a frame.
TEST_F(MainLoopFixture, ClearedRunningFlagEndsTheTickBeforeTheFrame) {
    g_Running = 0;
    EXPECT_EQ(RunMainLoopTick(), 60);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(g_Pacing.frameCount, 0);
}

TEST_F(MainLoopFixture, DebuggerPauseSkipsTheStepButServicesTheDebugger) {
    g_DebuggerPaused = 1;
    RunMainLoopTick();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"audio", "debugger"}));
}

// The three ticks fall in the same second, so fps stays 0 while they are counted. The tick at
// 11000000 publishes that 3 and is itself the first of the new second, leaving fpsCount at 1.
TEST_F(MainLoopFixture, FramesPerSecondCountedPerWholeSecond) {
    room.speed = 30;
    s_now = 10000000;
    g_Pacing.fpsSecondStart = 10000000;
    for (int i = 0; i < 3; ++i) RunMainLoopTick();
    EXPECT_EQ(g_Pacing.fps, 0);
    s_now = 11000000;
    RunMainLoopTick();  // a later second: the count of the last second is shown
    EXPECT_EQ(g_Pacing.fps, 3);
    EXPECT_EQ(g_Pacing.fpsCount, 1);
}

// One row: the request raised by the step, then the calls, flags and counters expected after the
// tick. The present field is the argument handed to endFrame.
struct RoomChangeCase {
    int32_t request;
    std::vector<std::string> calls;  // after "end"
    bool running;
    int32_t requestAfter;
    bool present;
    int64_t frames;
};

// Plain numbers are rooms to switch to, and 0 is a valid room, distinct from kRoomChangeNone. A
// pending switch suppresses the present of that frame. Quit and end-game leave the tick right
// after the frame ends, so neither the debugger call nor the frame count follows.
TEST_F(MainLoopFixture, RoomChangeRequests) {
    const RoomChangeCase cases[] = {
        {kRoomChangeNone, {"debugger"}, true, kRoomChangeNone, true, 1},
        {kRoomChangeQuit, {}, false, kRoomChangeQuit, true, 0},
        {kRoomChangeEndGame, {}, false, kRoomChangeEndGame, true, 0},
        {kRoomChangeLoadGame, {"clearInput", "queueLoad", "debugger"}, true, kRoomChangeNone, true, 1},
        {kRoomChangeRestart, {"GameEnd", "gamepads", "breakpoints", "GameStart", "debugger"}, true, kRoomChangeNone, true, 1},
        {4, {"SwitchRoom 4", "debugger"}, true, 4, false, 1},
        {0, {"SwitchRoom 0", "debugger"}, true, 0, false, 1},
    };
    for (const RoomChangeCase& c : cases) {
        SCOPED_TRACE(c.request);
        s_calls.clear();
        s_presents.clear();
        g_Running = 1;
        g_Pacing.frameCount = 0;
        // Earlier rows leave their request behind, and the quit rows also leave g_Running cleared,
        // so both are reset before each tick.
        g_RoomChangeRequest = kRoomChangeNone;
        s_requestFromStep = c.request;
        int32_t rate = RunMainLoopTick();
        std::vector<std::string> want = {"audio", "start", "step", "end"};
        want.insert(want.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(s_calls, want);
        EXPECT_EQ(g_Running != 0, c.running);
        EXPECT_EQ(g_RoomChangeRequest, c.requestAfter);
        ASSERT_EQ(s_presents.size(), 1u);
        EXPECT_EQ(s_presents[0], c.present);
        EXPECT_EQ(g_Pacing.frameCount, c.frames);
        if (!c.running) {
            EXPECT_EQ(rate, 60);
        }
    }
}

// The recorded value starts at 0, a room number, so finding kRoomChangeNone proves that the hook
// ran and that the request was already cleared by then.
TEST_F(MainLoopFixture, TheLoadRequestIsClearedBeforeTheLoadIsQueued) {
    s_requestFromStep = kRoomChangeLoadGame;
    s_requestSeenByQueue = 0;
    RunMainLoopTick();
    EXPECT_EQ(s_requestSeenByQueue, kRoomChangeNone);
    // Without this the step hook would ask for the load again, and the second tick could not show
    // whether the first request had lingered.
    s_requestFromStep = kRoomChangeNone;
    s_calls.clear();
    RunMainLoopTick();  // the next frame queues nothing again
    EXPECT_EQ(std::count(s_calls.begin(), s_calls.end(), "queueLoad"), 0);
}

// The frame is still ended; only its present argument turns false.
TEST_F(MainLoopFixture, NoPresentWithoutAutomaticDrawing) {
    g_RunGlobals.automaticDrawing = 0;
    RunMainLoopTick();
    ASSERT_EQ(s_presents.size(), 1u);
    EXPECT_FALSE(s_presents[0]);
}

// ---- the game clock ----

TEST_F(MainLoopFixture, FrameTimerFixedRateStepsByWholePeriods) {
    // A fixed rate takes its start from the clock once, then advances by 1000000 / 60 = 16666
    // without following it: s_now stays at 700 while current reaches 17366. The reported FPS is
    // the rate as set, not one worked back from the truncated period, which would be slightly
    // above 60.
    FrameTimer t;
    s_now = 700;
    FrameTimer_SetRate(&t, 60.0);
    EXPECT_EQ(t.current, 700);
    FrameTimer_Advance(&t);
    EXPECT_EQ(t.lastDelta, 16666);
    EXPECT_EQ(t.current, 700 + 16666);
    EXPECT_EQ(t.accumulated, 16666);
    EXPECT_EQ(FrameTimer_GetFPS(&t), 60.0);
}

// Real time starts from 0 and not from the clock, so the first delta is the whole clock value,
// 2000000. The next, 20000, gives 1000000 / 20000 = 50 FPS. Both add up to 2020000, and the paused
// advance adds nothing.
TEST_F(MainLoopFixture, FrameTimerRealTimeMeasuresFromZeroThenFromTheLastAdvance) {
    FrameTimer t;
    FrameTimer_SetRate(&t, 0.0);
    EXPECT_EQ(t.current, 0);
    EXPECT_EQ(FrameTimer_GetFPS(&t), 30.0);  // before a first delta
    s_now = 2000000;
    FrameTimer_Advance(&t);
    EXPECT_EQ(t.lastDelta, 2000000);
    s_now += 20000;
    FrameTimer_Advance(&t);
    EXPECT_DOUBLE_EQ(FrameTimer_GetFPS(&t), 50.0);
    t.paused = 1;
    s_now += 20000;
    FrameTimer_Advance(&t);
    EXPECT_EQ(t.accumulated, 2020000);  // paused: not accumulated
    FrameTimer_Reset(&t);
    EXPECT_EQ(t.paused, 0);
    EXPECT_EQ(t.lastDelta, 0);
}

// The period would be about 1e306 microseconds, far beyond int64_t, where a bare conversion is
// undefined. The delta has to come out positive all the same.
TEST_F(MainLoopFixture, FrameTimerTinyRateDoesNotOverflow) {
    FrameTimer t;
    FrameTimer_SetRate(&t, 1e-300);
    FrameTimer_Advance(&t);
    EXPECT_GT(t.lastDelta, 0);
}

// ---- idle freeing of released shells ----

struct ShellFixture : MainLoopFixture {
    // The recycle lists are shared by the whole process, and Release expects exact counts, so each
    // test must begin with them empty.
    void SetUp() override {
        MainLoopFixture::SetUp();
        KQObjectBase_FreeRecycledObjects();
    }
    void TearDown() override {
        KQObjectBase_FreeRecycledObjects();
        MainLoopFixture::TearDown();
    }
    // Makes all the objects before freeing any, so that a new object cannot take up a shell just
    // released and lower the count. The closing assertion leaves only this helper on failure, not
    // the calling test.
    static void Release(int32_t kind, int n) {
        std::vector<KQObjectBase*> made;
        for (int i = 0; i < n; ++i) made.push_back(NewScriptObject(0, VALUE_UNDEFINED, kind, false));
        for (KQObjectBase* obj : made) obj->FreeNow(false);
        ASSERT_EQ(KQObjectBase_RecycledCount(kind), n);
    }
};

TEST_F(ShellFixture, ReadsTheClockAfterEveryEighthAndStopsOverBudget) {
    Release(OBJECT_KIND_PLAIN, 40);
    s_advancePerRead = 100;
    s_clockReads = 0;
    // Reads: start (0), after 8 (100), 16 (200), 24 (300 > 250): stop.
    EXPECT_EQ(FreeQueuedObjects(250), 0);
    // Three batches of eight are gone when the limit is passed, so 40 - 24 = 16 remain. The
    // overrun of 50 is returned as 0, not as a negative remainder.
    EXPECT_EQ(s_clockReads, 4);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), 16);
    KQObjectBase* head = KQObjectBase_RecycleHead(OBJECT_KIND_PLAIN);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->OuterScope(), nullptr);
}

// A count carried over from the plain list would reach 16 at the sixth accessor and stop there
// with 4 left; restarting it stops at the eighth, with 2 left.
TEST_F(ShellFixture, TheEighthCountRestartsForEachList) {
    Release(OBJECT_KIND_PLAIN, 10);
    Release(OBJECT_KIND_ACCESSOR, 10);
    s_advancePerRead = 100;
    s_clockReads = 0;
    // Plain: a read after 8 (100); its list ends at 10. Accessor: a read after its own 8th
    // (200 > 150): stop with 2 left.
    EXPECT_EQ(FreeQueuedObjects(150), 0);
    EXPECT_EQ(s_clockReads, 3);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), 0);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_ACCESSOR), 2);
}

// Lists shorter than eight cause no read of their own, so the three property shells add none. The
// closing read finds 20 spent, and 980 is left for the caller to sleep.
TEST_F(ShellFixture, EmptiesEveryListWithinALargeBudgetAndReturnsTheRest) {
    Release(OBJECT_KIND_PLAIN, 9);
    Release(OBJECT_KIND_PROPERTY, 3);
    s_advancePerRead = 10;
    EXPECT_EQ(FreeQueuedObjects(1000), 1000 - 20);  // start 0, after 8th plain 10, end 20
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), 0);
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_PROPERTY), 0);
}

// Freeing costs no time on a clock that stands still, so the sleep is the full period even though
// 16 shells were freed first.
TEST_F(ShellFixture, TheTickFreesShellsInItsIdleTimeThenSleepsTheRest) {
    Release(OBJECT_KIND_PLAIN, 16);
    room.speed = 30;
    g_Pacing.lastFrameStart = s_now;
    s_advancePerRead = 0;
    RunMainLoopTick();
    EXPECT_EQ(KQObjectBase_RecycledCount(OBJECT_KIND_PLAIN), 0);
    ASSERT_EQ(s_sleeps.size(), 1u);
    EXPECT_EQ(s_sleeps[0], 33333);
}

}  // namespace
