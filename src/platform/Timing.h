// The microsecond clock and sleep that pace the main loop. The clock is CLOCK_MONOTONIC in
// 64-bit arithmetic, relative to Timing_Init, which runs once per process before any other
// subsystem starts and is not reset by a game restart.
#pragma once

#include <cstdint>

void Timing_Init();
int64_t TimeMicroseconds();
// The clock reading taken at Timing_Init, kept for the random seeding.
int64_t Timing_StartCount();

// Waits at most 3,000,000 microseconds. Precise mode sleeps all but the sleep margin, then
// polls the clock, running the message pump between readings.
void SleepMicroseconds(int64_t microseconds, bool precise);
void Timing_Sleep(int64_t microseconds, bool precise);
// The request after the sleep's cap: values below 1 give 0, values above 3,000,000 give 3,000,000.
int64_t Timing_ClampSleep(int64_t microseconds);

// Sleep margin in milliseconds (default 10): options, "options.ini" and the command line set it.
inline constexpr int64_t kTimingDefaultSleepMarginMs = 10;
void Timing_SetSleepMargin(int64_t milliseconds);
int64_t Timing_GetSleepMargin();

// The main thread's message pump (installed by the window layer). It returns at once on other
// threads. Without one installed, pumping does nothing.
using MessagePumpFn = void (*)();
void Timing_SetMessagePump(MessagePumpFn pump);
void Timing_PumpMessages();
