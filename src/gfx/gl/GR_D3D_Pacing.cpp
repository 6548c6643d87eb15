// Frame pacing against the display's vertical blank, and the refresh-rate bookkeeping after each
// present. The pacing sleeps until 1.5 ms before the frame's deadline (offering the time to the
// deletion of queued objects first) and then waits for vertical blank; a ring of the last 59
// waits switches to sleep timing when 10 of them overran 1.1 refresh periods.
#include "gfx/gl/GR_D3D_Device.h"
#include "platform/Console.h"

GRPacing g_GRPacing;
FramePacingState g_FramePacing;

namespace {

// Only the indices and the count are reset. Old waitRing entries can stay, since none is read once
// head equals tail.
void EmptyRing() {
    g_FramePacing.head = 0;
    g_FramePacing.tail = 0;
    g_FramePacing.longWaits = 0;
}

// This only raises the flag and forgets the measured waits. Within the pacing code, a change of
// monitor or GR_D3D_ResetPacing lowers it again.
void RevertToSleep(const char* line) {
    g_DebugConsole->Output("%s", line);
    g_GRPacing.windowMode = 1;
    EmptyRing();
}

}  // namespace

void GR_D3D_ResetPacing() {
    g_FramePacing = FramePacingState{};
    g_GRPacing.windowMode = 0;
}

// All times are microseconds. The frame's deadline is lastFrameTime + drift + period, where drift
// carries over how early (positive) or late (negative) the last frame ended.
bool GR_D3D_WaitForFrame(PacingServices& services) {
    FramePacingState& p = g_FramePacing;
    // Read before the first call replaces -1 with the current time, so that the first frame, which
    // has nothing to compare with, leaves drift alone.
    int64_t previous = p.lastFrameTime;
    int64_t now = services.Clock();
    if (p.lastFrameTime == -1) p.lastFrameTime = now;
    int32_t rate = g_GRPacing.targetFrameRate > 0 ? g_GRPacing.targetFrameRate : 1;
    int64_t period = 1000000 / rate;
    float refresh = g_GRPacing.refreshRate >= 1.0f ? g_GRPacing.refreshRate : 60.0f;
    float refreshPeriod = 1000000.0f / refresh;

    bool result;
    if (services.DisplayResetPending()) {
        result = false;
    } else if (g_GRPacing.vsyncInterval <= 0) {
        result = true;
    } else if (now - p.lastFrameTime - p.drift >= period) {
        result = true;  // already late
    } else {
        // Time left to the deadline, less 1.5 ms. At 60 frames a second with 5000 us gone and no
        // drift: 16666 - 1500 - 5000 = 10166 us.
        float sleepF = float(period) - 1500.0f - float(now - p.lastFrameTime) + float(p.drift);
        int64_t sleep = int64_t(sleepF);
        if (sleep < 0) sleep = 0;
        if (sleep > 1000000) sleep = 1000000;
        // The returned value replaces the budget and is what is still slept.
        sleep = services.FreeQueuedObjects(sleep);
        if (sleep > 0) services.Sleep(sleep);

        VBlankOutput* output = services.ContainingOutput();
        if (!output) {
            RevertToSleep("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        } else {
            int64_t start = services.Clock();
            output->WaitForVBlank();
            int64_t d = services.Clock() - start;
            float threshold = 1.1f * refreshPeriod;
            int32_t next = (p.head + 1) % kWaitRingSize;
            // The ring is full one slot early, at 59 entries. The oldest wait then gives up its
            // share of longWaits before its slot is released.
            if (next == p.tail) {
                if (float(p.waitRing[p.tail]) > threshold) --p.longWaits;
                p.tail = (p.tail + 1) % kWaitRingSize;
            }
            p.waitRing[p.head] = d;
            if (float(d) > threshold) ++p.longWaits;
            p.head = next;
            if (p.longWaits >= 10) RevertToSleep("Vsync wait times out of bounds - reverting to sleep based timing\n");
        }
        result = false;
    }

    int64_t now2 = services.Clock();
    p.lastFrameTime = now2;
    if (previous != -1) {
        // A frame due at 16666 but ended at 16000 leaves a drift of 666, which moves the next
        // deadline later by as much. The limit of one refresh period keeps a long stall from being
        // made up over many frames.
        int64_t drift = previous + p.drift + period - now2;
        int64_t limit = int64_t(refreshPeriod);
        if (drift > limit) drift = limit;
        if (drift < -limit) drift = -limit;
        p.drift = drift;
    }
    return result;
}

void GR_D3D_UpdateRefreshRate(int64_t monitor, float modeHz, float compositionHz) {
    FramePacingState& p = g_FramePacing;
    if (compositionHz > 0.0f) {
        g_GRPacing.refreshRate = compositionHz;
        p.compositionRefreshRate = compositionHz;
    }
    if (monitor != p.lastMonitor) {
        p.lastMonitor = monitor;
        g_GRPacing.windowMode = 0;
        EmptyRing();
    }
    // The display mode's rate wins only when it differs by more than 1 percent: with 59.94 from
    // the compositor and a mode of 60 the ratio is about 1.001, so 59.94 stays.
    if (modeHz > 0.0f) {
        float refresh = g_GRPacing.refreshRate;
        float hi = modeHz > refresh ? modeHz : refresh;
        float lo = modeHz > refresh ? refresh : modeHz;
        if (lo <= 0.0f || hi / lo > 1.01f) g_GRPacing.refreshRate = modeHz;
    }
    if (p.compositionRefreshRate < g_GRPacing.refreshRate) g_GRPacing.refreshRate = p.compositionRefreshRate;
}
