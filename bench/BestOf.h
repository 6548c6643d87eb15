// The benchmarks' timing rule: one warm-up run, then the best wall-clock time of `runs` runs.
#pragma once

#include <chrono>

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
