// CPU time of the whole process beside a benchmark's wall time, so that runs
// on several threads show the work they add as well as the time they save.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>

namespace bench {

inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Measures from construction to Report(): CPU seconds per iteration, and the
// CPU time over the wall time (the threads kept busy on average).
class CpuTimer {
 public:
  CpuTimer() : cpu_(ProcessCpuSeconds()), wall_(std::chrono::steady_clock::now()) {}

  void Report(benchmark::State& state) const {
    const double cpu = ProcessCpuSeconds() - cpu_;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["cpu/wall"] = wall > 0.0 ? cpu / wall : 0.0;
  }

 private:
  double cpu_;
  std::chrono::steady_clock::time_point wall_;
};

}  // namespace bench
