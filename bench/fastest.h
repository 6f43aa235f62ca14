// The side-by-side timing of the benchmarks that compare a job with a limit
// measured in the same run.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

// The fastest of `rounds` runs of `job`, in seconds.
inline double Fastest(int rounds, const std::function<void()>& job) {
  double best = 1e9;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    job();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}
