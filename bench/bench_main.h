// The main of every benchmark program: the lane set from --lanes, Google
// Benchmark's own options, and the context line each report starts with.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench/cpu_model.h"
#include "common/lanes_isa.h"
#include "common/threads.h"

namespace bench {

// --lanes=portable|avx2|avx512 runs every benchmark on that instruction set
// (or the widest below it that the processor has); the option is taken out
// of the arguments before Google Benchmark reads them.
inline void TakeLanesOption(int& argc, char** argv) {
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--lanes=portable") {
      SetLaneIsa(LaneIsa::kPortable);
    } else if (arg == "--lanes=avx2") {
      SetLaneIsa(LaneIsa::kAvx2);
    } else if (arg == "--lanes=avx512") {
      SetLaneIsa(LaneIsa::kAvx512);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
}

inline int RunBenchmarks(int argc, char** argv) {
  TakeLanesOption(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("lanes", std::string(LaneIsaName(ActiveLaneIsa())));
  benchmark::AddCustomContext("all threads", std::to_string(ThreadCount()));
  if (const std::string cpu = CpuModel(); !cpu.empty()) benchmark::AddCustomContext("cpu", cpu);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
