// The benchmarks' timing rule: one warm-up run, then the best wall-clock time of `runs` runs.
#pragma once

#include <chrono>
#include <cstdint>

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
