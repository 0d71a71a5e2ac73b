// A small benchmark driver: runs an operation until enough time has passed and reports
// the mean time per operation. Lines are printed as "BENCH <name> key=value ...".
#pragma once

#include <chrono>
#include <cstdio>

template <typename Op>
double bench_MicrosPerOp(Op&& op, double minSeconds = 0.5) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 10; ++i) op();  // warm caches and allocators
  long iterations = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    for (int i = 0; i < 16; ++i) op();
    iterations += 16;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < minSeconds);
  return elapsed * 1e6 / static_cast<double>(iterations);
}
