// Frame pacing against an injected clock, output and refresh rate: when the pacing sleeps and for
// how long, when it waits for vertical blank, the drift it carries, and the rules that revert to
// sleep timing. Also the refresh-rate bookkeeping after a present and the antialias levels.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/gl/GR_D3D_Device.h"
#include "support/LineConsole.h"

namespace {

// Drives the frame pacing with a scripted clock, so that each sleep and vertical-blank wait is an
// exact number of microseconds. The pacing reads time, sleeps, frees objects and asks for an
// output through FakeWorld; the output it gets back, FakeOutput, moves the same clock forward.
// Pacing state lives in the globals g_GRPacing and g_FramePacing, so the fixture resets them
// around each test. A test makes one call to start the frame clock, advances the clock by hand,
// calls again and then checks what was recorded. The last tests cover sample counts and error
// report text.
class FakeOutput;

// A clock that only moves when the pacing sleeps or waits.
class FakeWorld final : public PacingServices {
public:
    int64_t now = 1000000;
    bool resetPending = false;
    bool hasOutput = true;
    int64_t freeTakes = 0;  // microseconds the queued-object freeing spends
    std::vector<int64_t> sleeps;
    std::vector<int64_t> waits;  // vertical-blank wait durations, used in turn
    size_t nextWait = 0;
    int vblankWaits = 0;

    int64_t Clock() override { return now; }
    void Sleep(int64_t us) override {
        sleeps.push_back(us);
        now += us;
    }
    // Spends the smaller of freeTakes and the budget and returns what is left for sleeping. With a
    // budget of 13166, a freeTakes of 5000 leaves 8166, and 20000 leaves 0, so no sleep follows.
    int64_t FreeQueuedObjects(int64_t budget) override {
        int64_t spent = freeTakes < budget ? freeTakes : budget;
        now += spent;
        return budget - spent;
    }
    bool DisplayResetPending() override { return resetPending; }
    // Defined below FakeOutput, because converting its address to the base pointer needs the
    // complete type.
    VBlankOutput* ContainingOutput() override;
};

class FakeOutput final : public VBlankOutput {
public:
    FakeWorld* world = nullptr;
    void WaitForVBlank() override {
        ++world->vblankWaits;
        // Once the scripted waits run out, each wait lasts 1000 and nextWait stays put, so
        // nextWait equal to waits.size() means the whole script was used.
        int64_t d = world->nextWait < world->waits.size() ? world->waits[world->nextWait++] : 1000;
        world->now += d;
    }
};
FakeOutput s_output;

VBlankOutput* FakeWorld::ContainingOutput() {
    // The output is shared by all tests while each test has its own world, so the pointer is set
    // again on every request; a stale one would advance the wrong clock.
    s_output.world = this;
    return hasOutput ? &s_output : nullptr;
}

// SetUp resets only the pacing globals, not world or console. A table test that calls it for each
// case must therefore also replace world, or the clock and records of the previous case carry
// over.
class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        GR_D3D_ResetPacing();
        g_GRPacing = GRPacing{};
        // At 60 Hz a period is 1000000 / 60, cut to 16666 microseconds, the figure behind the
        // expected values below.
        g_GRPacing.refreshRate = 60.0f;
        g_GRPacing.targetFrameRate = 60;
        g_GRPacing.vsyncInterval = 1;
    }
    void TearDown() override {
        GR_D3D_ResetPacing();
        g_GRPacing = GRPacing{};
    }
    // A first call only starts the frame clock; the second paces a frame `elapsed` later.
    bool PaceAfter(int64_t elapsed) {
        GR_D3D_WaitForFrame(world);
        // Drops whatever the starting call recorded, so the checks see the paced frame alone.
        world.sleeps.clear();
        world.vblankWaits = 0;
        console.lines.clear();
        world.now += elapsed;
        return GR_D3D_WaitForFrame(world);
    }
    FakeWorld world;
    LineConsole console{&g_DebugConsole};
};

const char kNoOutput[] = "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n";
const char kOutOfBounds[] = "Vsync wait times out of bounds - reverting to sleep based timing\n";

}  // namespace

// The result is true where the frame goes ahead without pacing, for no interval or a late frame.
// False does not prove a wait took place: a pending display reset also gives false, with no sleep
// and no vertical-blank wait.
TEST_F(Pacing, DecisionsOfOneFrame) {
    struct Case {
        const char* name;
        int32_t interval;
        bool resetPending;
        int64_t elapsed;  // since the last pacing call
        int64_t freeTakes;
        bool wantResult;
        std::vector<int64_t> wantSleeps;
        int wantVBlankWaits;
    } cases[] = {
        {"no vsync interval: no wait at all", 0, false, 2000, 0, true, {}, 0},
        {"already later than the period", 1, false, 16666, 0, true, {}, 0},
        {"a display reset pending", 1, true, 2000, 0, false, {}, 0},
        // 16666 - 1500 - 2000 (+ drift 0)
        {"sleeps to 1.5 ms before the deadline, then waits", 1, false, 2000, 0, false, {13166}, 1},
        {"the freeing takes its share of the sleep first", 1, false, 2000, 5000, false, {8166}, 1},
        {"the freeing takes all of it", 1, false, 2000, 20000, false, {}, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        world = FakeWorld{};
        g_GRPacing.vsyncInterval = c.interval;
        GR_D3D_WaitForFrame(world);
        world.sleeps.clear();
        world.vblankWaits = 0;
        world.resetPending = c.resetPending;
        world.freeTakes = c.freeTakes;
        world.now += c.elapsed;
        EXPECT_EQ(GR_D3D_WaitForFrame(world), c.wantResult) << c.name;
        EXPECT_EQ(world.sleeps, c.wantSleeps) << c.name;
        EXPECT_EQ(world.vblankWaits, c.wantVBlankWaits) << c.name;
    }
}

TEST_F(Pacing, DriftCarriesLatenessIntoTheNextFrameWithinOneRefreshPeriod) {
    g_GRPacing.vsyncInterval = 0;  // no waiting: the drift alone is under test
    GR_D3D_WaitForFrame(world);
    world.now += 10000;  // 6666 early
    GR_D3D_WaitForFrame(world);
    EXPECT_EQ(g_FramePacing.drift, 6666);
    // The sum is 6666 + 16666 - 46666 = -23334, which the clamp raises to -16666.
    world.now += 16666 + 30000;  // far too late: clamped to one refresh period
    GR_D3D_WaitForFrame(world);
    EXPECT_EQ(g_FramePacing.drift, -16666);
    // Unclamped this would be -16666 + 16666 - 50000 = -50000; the debt stays at one period
    // however many late frames follow.
    world.now += 50000;
    GR_D3D_WaitForFrame(world);
    EXPECT_EQ(g_FramePacing.drift, -16666);
}

TEST_F(Pacing, ALateFrameBorrowsItsDriftFromTheSleep) {
    GR_D3D_WaitForFrame(world);
    world.sleeps.clear();
    g_FramePacing.drift = -3000;
    world.now += 2000;
    GR_D3D_WaitForFrame(world);
    // Asserted rather than expected, since the next line indexes the first element. The sleep
    // comes to 10166.
    ASSERT_EQ(world.sleeps.size(), 1u);
    EXPECT_EQ(world.sleeps[0], 16666 - 1500 - 2000 - 3000);
}

TEST_F(Pacing, WithoutAContainingOutputItRevertsToSleepTiming) {
    world.hasOutput = false;
    EXPECT_FALSE(PaceAfter(2000));
    EXPECT_EQ(console.lines, std::vector<std::string>{kNoOutput});
    EXPECT_EQ(g_GRPacing.windowMode, 1);
    EXPECT_EQ(g_FramePacing.head, 0);
    EXPECT_EQ(g_FramePacing.longWaits, 0);
}

TEST_F(Pacing, TenLongWaitsAmongTheLast59RevertToSleepTimingNineDoNot) {
    // Long: above 1.1 refresh periods (18333 us at 60 Hz).
    struct Case {
        int shortBefore, longWaits;
        bool wantSleepTiming;
    } cases[] = {{0, 9, false}, {0, 10, true}, {30, 10, true}, {5, 9, false}};
    for (const Case& c : cases) {
        SetUp();
        world = FakeWorld{};
        console.lines.clear();
        console.text.clear();
        for (int i = 0; i < c.shortBefore; ++i) world.waits.push_back(1000);
        for (int i = 0; i < c.longWaits; ++i) world.waits.push_back(20000);
        GR_D3D_WaitForFrame(world);
        // The loop ends only when the script is used up or the timing has switched, so every frame
        // must get as far as its vertical-blank wait.
        while (world.nextWait < world.waits.size() && !g_GRPacing.windowMode) {
            world.now += 1000;
            g_FramePacing.drift = 0;  // long waits make frames late, and late frames do not wait
            GR_D3D_WaitForFrame(world);
        }
        EXPECT_EQ(g_GRPacing.windowMode != 0, c.wantSleepTiming) << c.longWaits;
        EXPECT_EQ(console.CountOf(kOutOfBounds), c.wantSleepTiming ? 1u : 0u);
        if (c.wantSleepTiming) {
            // Switching clears the count, hence 0 and not 10.
            EXPECT_EQ(g_FramePacing.longWaits, 0);
            EXPECT_EQ(world.nextWait, world.waits.size());  // switched at the tenth, not before
        }
    }
}

TEST_F(Pacing, LongWaitsThatLeaveTheRingNoLongerCount) {
    // Nine long waits, then 59 short ones push them out: the ring holds at most 59 samples.
    for (int i = 0; i < 9; ++i) world.waits.push_back(20000);
    for (int i = 0; i < 59; ++i) world.waits.push_back(1000);
    GR_D3D_WaitForFrame(world);
    while (world.nextWait < world.waits.size()) {
        world.now += 1000;
        g_FramePacing.drift = 0;
        GR_D3D_WaitForFrame(world);
    }
    EXPECT_EQ(g_FramePacing.longWaits, 0);
    // Nine more long waits stay under the limit only if the first nine are gone; counted together,
    // they would pass ten and switch the timing.
    for (int i = 0; i < 9; ++i) world.waits.push_back(20000);
    while (world.nextWait < world.waits.size()) {
        world.now += 1000;
        g_FramePacing.drift = 0;
        GR_D3D_WaitForFrame(world);
    }
    EXPECT_EQ(g_FramePacing.longWaits, 9);
    EXPECT_EQ(g_GRPacing.windowMode, 0);
}

// The rows fit one rule: take the mode's rate if it is known and far from the current one, else
// keep the current one, then cap it by the compositor's rate, or by 60 when that is 0.
TEST_F(Pacing, RefreshRateUpdates) {
    struct Case {
        const char* name;
        float before, modeHz, compositionHz, want;
    } cases[] = {
        {"59.95 from the compositor, 60 from the mode: kept", 60, 60, 59.95f, 59.95f},
        {"a mode far from the rate replaces it, capped by the compositor", 60, 144, 144, 144},
        {"without the compositor's answer the 60 Hz cap stands", 60, 144, 0, 60},
        {"an unknown mode changes nothing", 60, 0, 0, 60},
        {"a slower mode replaces it", 60, 30, 0, 30},
    };
    for (const Case& c : cases) {
        GR_D3D_ResetPacing();
        g_GRPacing.refreshRate = c.before;
        GR_D3D_UpdateRefreshRate(0, c.modeHz, c.compositionHz);
        EXPECT_FLOAT_EQ(g_GRPacing.refreshRate, c.want) << c.name;
    }
}

TEST_F(Pacing, AMoveToAnotherMonitorClearsSleepTimingAndTheRing) {
    // Makes monitor 0 the known one, so that the later call with 0 is no move.
    GR_D3D_UpdateRefreshRate(0, 60, 60);
    // PaceAfter makes two pacing calls and each takes one wait: 1000 in the starting call, then
    // 20000 in the paced one. Only the second exceeds 18333, so one long wait is counted.
    world.waits = {1000, 20000};
    PaceAfter(1000);
    EXPECT_EQ(g_FramePacing.longWaits, 1);
    g_GRPacing.windowMode = 1;
    GR_D3D_UpdateRefreshRate(0, 60, 60);  // the same monitor: nothing cleared
    EXPECT_EQ(g_GRPacing.windowMode, 1);
    EXPECT_EQ(g_FramePacing.longWaits, 1);
    GR_D3D_UpdateRefreshRate(1, 60, 60);
    EXPECT_EQ(g_GRPacing.windowMode, 0);
    EXPECT_EQ(g_FramePacing.longWaits, 0);
    EXPECT_EQ(g_FramePacing.head, g_FramePacing.tail);
}

TEST(Antialias, OnlyASupportedSampleCountIsAccepted) {
    // Each supported count is its own bit, giving a mask of 6. A plain bit test would not do: 6
    // matches both bits and -4 shares bit 4, yet both must give 0.
    GR_D3D_SetMultisampleSupport(2 | 4);
    struct Case {
        int32_t level, want;
    } cases[] = {{4, 4}, {2, 2}, {3, 0} /* shares a bit, but is no sample count */, {1, 0}, {8, 0}, {0, 0}, {-4, 0}, {6, 0}};
    for (const Case& c : cases) {
        GR_D3D_SetAntialias(c.level);
        EXPECT_EQ(GR_D3D_GetAntialias(), c.want) << c.level;
    }
    // The mask is global and outlives the test.
    GR_D3D_SetMultisampleSupport(0);
}

TEST(CheckHResult, TheReportText) {
    char text[512];
    CheckHResult_Format(text, sizeof text, kDXGI_ERROR_INVALID_CALL, "pDXGIFactory->CreateSwapChain", "src/gfx/gl/Device.cpp", 42);
    EXPECT_STREQ(text, "Win32 function failed: HRESULT: 0x887a0001\n\nCall: pDXGIFactory->CreateSwapChain at line 42 in file /Device.cpp");
    // The file name is cut at its last separator, of either kind, and keeps it. An empty call text
    // leaves two spaces after "Call:".
    CheckHResult_Format(text, sizeof text, kE_FAIL, "", "C:\\a\\b.cpp", 7);
    EXPECT_STREQ(text, "Win32 function failed: HRESULT: 0x80004005\n\nCall:  at line 7 in file \\b.cpp");
}

TEST(CheckHResult, SuccessCodesAreSilent) {
    LineConsole console{&g_DebugConsole};
    CheckHResult(kS_OK, "x", __FILE__, __LINE__);
    // This status is nonzero but has the failure bit clear, so comparing with kS_OK alone would
    // report it.
    CheckHResult(kDXGI_STATUS_OCCLUDED, "x", __FILE__, __LINE__);
    EXPECT_TRUE(console.lines.empty());
}
