/*
 * Reads the monotonic clock and turns it into microseconds since a stored start. A wait is capped
 * first, then either handed to the kernel whole or split into a kernel sleep and a polling loop
 * that keeps the message pump going. Until Timing_Init has run the start is 0, so times count from
 * the clock's own origin.
 */
#include "platform/Timing.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include "platform/Thread.h"

namespace {

// Read by every thread's clock (the audio callback's among them) while a restarting game sets
// them again: atomics, read and written relaxed (a plain load and store here).
std::atomic<int64_t> s_startNs{0};
std::atomic<int64_t> s_startCopy{0};
int64_t s_sleepMarginMs = kTimingDefaultSleepMarginMs;
MessagePumpFn s_pump = nullptr;
constexpr int64_t kMaxSleep = 3000000;

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// An interrupted relative sleep writes the time left back into ts, so the loop resumes with the
// remainder instead of starting over.
void SleepFor(int64_t microseconds) {
    timespec ts{time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
}

}  // namespace

void Timing_Init() {
    const int64_t start = MonotonicNs();
    s_startNs.store(start, std::memory_order_relaxed);
    s_startCopy.store(start, std::memory_order_relaxed);
}

int64_t TimeMicroseconds() { return (MonotonicNs() - s_startNs.load(std::memory_order_relaxed)) / 1000; }
int64_t Timing_StartCount() { return s_startCopy.load(std::memory_order_relaxed); }

int64_t Timing_ClampSleep(int64_t microseconds) {
    if (microseconds < 1) return 0;
    return microseconds > kMaxSleep ? kMaxSleep : microseconds;
}

void SleepMicroseconds(int64_t microseconds, bool precise) {
    int64_t us = Timing_ClampSleep(microseconds);
    if (us == 0) return;
    if (!precise) {
        SleepFor(us);
        return;
    }
    int64_t start = TimeMicroseconds();
    int64_t end = start + us;
    // With 16,667 microseconds and a margin of 10 this gives 6: 6 ms are slept and about 10.7 ms
    // polled. A request below the margin is polled whole.
    int64_t ms = (us - s_sleepMarginMs * 1000) / 1000;
    if (ms < 0) ms = 0;
    if (ms != 0) SleepFor(ms * 1000);
    int64_t now;
    // The pump runs at least once per precise wait; a reading below start also ends the loop.
    do {
        Timing_PumpMessages();
        now = TimeMicroseconds();
    } while (start <= now && now < end);
}

void Timing_Sleep(int64_t microseconds, bool precise) { SleepMicroseconds(microseconds, precise); }

void Timing_SetSleepMargin(int64_t milliseconds) { s_sleepMarginMs = milliseconds; }
int64_t Timing_GetSleepMargin() { return s_sleepMarginMs; }

void Timing_SetMessagePump(MessagePumpFn pump) { s_pump = pump; }

void Timing_PumpMessages() {
    if (s_pump && Thread_IsMainThread()) s_pump();
}
