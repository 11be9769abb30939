// Timing of the benchmarks: the best of five runs, and one line of a
// figure beside its yardstick of the same run, as a ratio of the times.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace TUtils::Testing {

template <class F>
inline double bestSeconds(F&& run) {
  double best = 1e30;
  for (int i = 0; i < 5; i++) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

inline void report(const char* what, double count, const char* unit, double ours, const char* yardstick, double theirs) {
  std::printf("%-44s %10.0f %s/s   %-34s ratio %.2f\n", what, count / ours, unit, yardstick, ours / theirs);
}

}  // namespace TUtils::Testing
