// Wall-clock timing of the benchmarks that print their own figures: the best of several runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace veldan::bench {

inline double Seconds(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The shortest of runs runs of f, each after its setup (not timed).
inline double Best(int runs, const std::function<void()>& setup, const std::function<void()>& f) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        setup();
        best = std::min(best, Seconds(f));
    }
    return best;
}

}  // namespace veldan::bench
