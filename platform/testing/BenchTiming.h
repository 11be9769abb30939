// Timing of the benchmarks: the best of five runs (or of a given number of
// runs on several threads at once), and one line of a figure beside its
// yardstick of the same run, as a ratio of the times.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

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

// The shortest of `runs` runs of pass(thread, stride) on `threads` threads at
// once, thread t taking the items t, t + threads, ...
template <class F>
inline double bestThreadedSeconds(int threads, int runs, const F& pass) {
  double best = 1e30;
  for (int i = 0; i < runs; i++) {
    std::vector<std::thread> running;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; t++) running.emplace_back([&pass, t, threads] { pass(t, threads); });
    for (auto& r : running) r.join();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

inline void report(const char* what, double count, const char* unit, double ours, const char* yardstick, double theirs) {
  std::printf("%-44s %10.0f %s/s   %-34s ratio %.2f\n", what, count / ours, unit, yardstick, ours / theirs);
}

}  // namespace TUtils::Testing
