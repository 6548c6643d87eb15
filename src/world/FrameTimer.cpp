#include "world/FrameTimer.h"

#include "platform/Timing.h"

FrameTimer g_GameClock;

namespace {
RunClockSource s_clock = TimeMicroseconds;
}

void Run_SetClockSource(RunClockSource source) { s_clock = source ? source : TimeMicroseconds; }
int64_t Run_Clock() { return s_clock(); }

void FrameTimer_Reset(FrameTimer* timer) {
    timer->accumulated = 0;
    // Real time starts from 0 so that the first advance measures the whole clock value; the
    // first measured rate is therefore tiny, which GetFPS hides only before any advance.
    timer->current = timer->rate > 0.0 ? Run_Clock() : 0;
    timer->lastDelta = 0;
    timer->paused = 0;
}

void FrameTimer_SetRate(FrameTimer* timer, double rate) {
    timer->rate = rate;
    FrameTimer_Reset(timer);
}

void FrameTimer_Advance(FrameTimer* timer) {
    int64_t next;
    if (timer->rate > 0.0) {
        // A rate so small that its period leaves the 64-bit range steps by the largest period
        // that keeps the sum representable, instead of converting out of range.
        double period = 1000000.0 / timer->rate;
        constexpr double kMaxPeriod = 4.0e18;
        next = timer->current + (period < kMaxPeriod ? int64_t(period) : int64_t(kMaxPeriod));
    } else {
        next = Run_Clock();
    }
    timer->lastDelta = next - timer->current;
    timer->current = next;
    if (!timer->paused) timer->accumulated += timer->lastDelta;
}

double FrameTimer_GetFPS(const FrameTimer* timer) {
    if (timer->rate > 0.0) return timer->rate;
    if (timer->lastDelta < 1) return 30.0;
    return 1000000.0 / double(timer->lastDelta);
}

void FrameTimer_SetRate(double rate) { FrameTimer_SetRate(&g_GameClock, rate); }
double FrameTimer_GetFPS() { return FrameTimer_GetFPS(&g_GameClock); }
double FrameTimer_GetRate() { return g_GameClock.rate; }
