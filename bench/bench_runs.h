// Where the test suite runs every benchmark case once to see that it still runs (KOVA_BENCH_SMOKE
// set, as the BenchSmoke tests set it), the benchmarks that fix their own work (whole runs of a
// process or of a long loop, timed on the wall clock) do as little of it as shows that they run:
// one run each, and no more frames of a process than one.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace kova::bench {

inline bool Smoke() {
  const char* smoke = std::getenv("KOVA_BENCH_SMOKE");
  return smoke && *smoke;
}

// The number of runs: `runs`, or one in a smoke run.
inline benchmark::IterationCount Runs(benchmark::IterationCount runs) { return Smoke() ? 1 : runs; }

}  // namespace kova::bench
