// The game clock of newer-format games and the clock source of the frame loop. A FrameTimer
// with a rate above 0 steps by exactly one frame period per advance (fixed rate, independent of
// real time); with a rate of 0 or less it follows the real clock and reports the measured rate.
// The frame loop reads every time through Run_Clock so that pacing can be driven by a fake clock
// in tests; the default source is TimeMicroseconds. Main thread only.
#pragma once

#include <cstdint>

struct FrameTimer {
    int64_t accumulated = 0;  // microseconds advanced while not paused
    int64_t current = 0;      // microseconds: the timer's present
    uint8_t paused = 0;       // only ever cleared
    double rate = 0.0;        // frames per second; 0 or less: real time
    int64_t lastDelta = 0;    // microseconds of the last advance
};

// The game clock.
extern FrameTimer g_GameClock;

// Accumulated 0, current = the clock for a fixed rate and 0 for real time, last delta 0, unpaused.
void FrameTimer_Reset(FrameTimer* timer);
// Stores the rate, then resets.
void FrameTimer_SetRate(FrameTimer* timer, double rate);
// One frame: a fixed rate steps by trunc(1e6 / rate); real time jumps to the clock.
void FrameTimer_Advance(FrameTimer* timer);
// The rate when above 0; else 30 before a first delta, then 1e6 / last delta.
double FrameTimer_GetFPS(const FrameTimer* timer);

// The same operations on the game clock (the header loader and the collector's rate source).
void FrameTimer_SetRate(double rate);
double FrameTimer_GetFPS();
double FrameTimer_GetRate();  // the stored rate (0 or less: real time)

// ---- the frame loop's clock ----
using RunClockSource = int64_t (*)();
// Null restores TimeMicroseconds.
void Run_SetClockSource(RunClockSource source);
int64_t Run_Clock();
