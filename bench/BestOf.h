// The benchmarks' timing rule: one warm-up run, then the best time of `runs` runs, wall-clock
// (BestSeconds) or the process's CPU time, every thread's (BestCpuSeconds).
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>

// The process's CPU time so far (every thread), in seconds.
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename Fn>
double BestSeconds(Fn&& fn, int runs = 5) {
    fn();  // warm-up
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

template <typename Fn>
double BestCpuSeconds(Fn&& fn, int runs = 5) {
    fn();  // warm-up
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const double t0 = CpuSeconds();
        fn();
        const double s = CpuSeconds() - t0;
        if (s < best) best = s;
    }
    return best;
}

// The benchmarks' seeded numbers: xorshift32 (never seed it with 0).
struct XorShift32 {
    uint32_t state;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};
