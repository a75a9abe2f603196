// The main of every benchmark program: the lane set from --lanes, Google
// Benchmark's own options, and the context line each report starts with.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/lanes_isa.h"
#include "common/threads.h"

namespace bench {

// The target every row runs on: --lanes's, else the widest.
inline LaneIsa& LanesOption() {
  static LaneIsa isa = BestLaneIsa();
  return isa;
}

// --lanes=portable|sse4|avx2|avx512|avx512dl|neon runs every
// benchmark on that target (or the widest below it that the processor has);
// the option is taken out of the arguments before Google Benchmark reads
// them. False, with a message, for a name that is no target.
inline bool TakeLanesOption(int& argc, char** argv) {
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    constexpr std::string_view kOption = "--lanes=";
    if (arg.substr(0, kOption.size()) == kOption) {
      const std::optional<LaneIsa> isa = LaneIsaFromOption(arg.substr(kOption.size()));
      if (!isa) {
        std::fprintf(stderr, "%s: no such target\n", argv[i]);
        return false;
      }
      SetLaneIsa(*isa);
      LanesOption() = ActiveLaneIsa();
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return true;
}

// A row's lane argument is a position in this list: every target this
// processor has, plainest first.
inline const std::vector<LaneIsa>& LaneArgTargets() {
  static const std::vector<LaneIsa> isas = AvailableLaneIsas();
  return isas;
}
inline std::vector<std::int64_t> LaneArgs() {
  std::vector<std::int64_t> args;
  for (std::size_t i = 0; i < LaneArgTargets().size(); ++i) args.push_back(static_cast<std::int64_t>(i));
  return args;
}

// The switch on the target of a row's lane argument for the row, labelled
// with it; --lanes's target is put back when the row ends.
class RowLanes {
 public:
  RowLanes(benchmark::State& state, std::int64_t arg)
      : isa_(LaneArgTargets().at(static_cast<std::size_t>(arg))) {
    SetLaneIsa(isa_);
    state.SetLabel(std::string(LaneIsaName(isa_)));
  }
  ~RowLanes() { SetLaneIsa(LanesOption()); }
  RowLanes(const RowLanes&) = delete;
  RowLanes& operator=(const RowLanes&) = delete;
  LaneIsa isa() const { return isa_; }

 private:
  LaneIsa isa_;
};

inline int RunBenchmarks(int argc, char** argv) {
  if (!TakeLanesOption(argc, argv)) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("lanes", std::string(LaneIsaName(ActiveLaneIsa())));
  benchmark::AddCustomContext("all threads", std::to_string(ThreadCount()));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
