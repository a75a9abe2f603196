// The target a sample is counted on: narrower vectors exactly for the short
// samples of few draws, never wider than the switch, and on either side of
// every cut-off the same counts as the plain loops, on every target.
#include "power/model/count_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "power/model/count_kernels.h"
#include "power/model/generator.h"
#include "power/model/p_values.h"
#include "power/model/stacks.h"
#include "reference/power_reference.h"
#include "tests/lane_isa_cases.h"

namespace {

class CountPlanTest : public OnEveryLaneIsa {};

// Both sides of each cut-off: the group of 128 variates and
// kShortSampleWideMinDraws; one draw, counted while drawn in a P-Levels run.
struct Side {
  const char* name;
  int draws;
  int size;
  bool shortOnWide;  // narrowed where the switch has vectors of 64 bytes
};
constexpr Side kSides[] = {
    {"defaults", 5, 100, true},
    {"one short of a group", 5, 127, true},
    {"a whole group", 5, 128, false},
    {"two draws", 2, 100, true},
    {"one draw", 1, 100, true},
    {"one draw, a whole group", 1, 128, false},
    {"below the draws that pay", kShortSampleWideMinDraws - 1, 100, true},
    {"at the draws that pay", kShortSampleWideMinDraws, 100, false},
    {"smallest sample", 5, 10, true},
};

std::string Where(const char* name, LaneIsa isa) {
  return std::string(name) + " on " + std::string(LaneIsaName(isa));
}

TEST_P(CountPlanTest, NarrowsOnlyShortSamplesOnWideVectors) {
  const LaneIsa active = GetParam();
  const bool wide = LaneIsaVectorBytes(active) > kShortSampleVectorBytes;
  for (const Side& s : kSides) {
    const LaneIsa planned = PlanCountTarget(s.draws, s.size);
    if (wide && s.shortOnWide) {
      EXPECT_EQ(LaneIsaVectorBytes(planned), kShortSampleVectorBytes) << Where(s.name, active);
    } else {
      EXPECT_EQ(planned, active) << Where(s.name, active);
    }
    EXPECT_LE(LaneIsaVectorBytes(planned), LaneIsaVectorBytes(active)) << Where(s.name, active);
    EXPECT_TRUE(LaneIsaAvailable(planned)) << Where(s.name, active);
  }
}

// The kernels of a run take the plan's target, for both methods.
TEST_P(CountPlanTest, RunsDrawOnThePlannedTarget) {
  const LaneIsa active = GetParam();
  for (const Side& s : kSides) {
    for (const int method : {kMethodMax, kMethodInverse}) {
      const int n = method == kMethodMax ? s.draws : 5;
      auto cells = MakeStacks(kChoppingEqualWidth, 10, n, s.size);
      auto generator = MakeGenerator(method, n);
      LaneIsa used = LaneIsa::kNeon;
      ASSERT_TRUE(kernel::WithStateRule(
          *cells, *generator, [&](const MaxLanes& lanes, const auto&, bool) { used = lanes.target(); }));
      EXPECT_EQ(used, PlanCountTarget(UniformsOf(method, n, 1), s.size))
          << Where(s.name, active) << " method " << method;
    }
  }
}

power_reference::Cells CellsOf(const Stacks& stacks) {
  return {stacks.cellMap, std::vector<double>(stacks.probabilities.begin(),
                                              stacks.probabilities.begin() + stacks.mergedCount)};
}

// A sample test and a P-Levels run with enough tests to be counted by
// thresholds, on each side of each cut-off, against the plain loops.
TEST_P(CountPlanTest, EitherSideOfEachCutOffCountsAsThePlainLoop) {
  const LaneIsa active = GetParam();
  for (const Side& s : kSides) {
    for (const bool equalWidth : {true, false}) {
      const power_reference::Setup setup{kMethodMax, equalWidth, 10, s.draws, s.draws, s.size};
      const std::string where = Where(s.name, active) + (equalWidth ? " equal width" : " quantile");
      auto stacks = MakeStacks(equalWidth ? kChoppingEqualWidth : kChoppingQuantile, 10, s.draws, s.size);
      auto generator = MakeGenerator(kMethodMax, s.draws);
      g_randomState = 2463534243u;
      const std::vector<int> expected = power_reference::PlainCount(setup, CellsOf(*stacks));
      const std::uint32_t after = g_randomState;
      g_randomState = 2463534243u;
      stacks->Count(*generator, g_randomState);
      EXPECT_EQ(stacks->counts, expected) << where;
      EXPECT_EQ(g_randomState, after) << where;

      try {
        stacks->Build();
        stacks->Merge();
      } catch (const MergeError&) {
        continue;
      }
      const int tests = (1 << 16) / s.size + 1;
      g_randomState = 1u;
      const power_reference::PLevelsResult plain =
          power_reference::PlainPLevels(setup, CellsOf(*stacks), 50, tests, 0.2);
      g_randomState = 1u;
      GeneratorP_values pv(generator.get(), stacks.get());
      StacksPV bins(50, tests, 0.2);
      bins.Count(pv, g_randomState);
      EXPECT_EQ(bins.counts, plain.pvCounts) << where;
      EXPECT_EQ(bins.rejectRate, plain.rejectRate) << where;
      EXPECT_EQ(stacks->counts, plain.lastCounts) << where;
      EXPECT_EQ(g_randomState, plain.state) << where;
    }
  }
}

INSTANTIATE_ON_EVERY_LANE_ISA(CountPlanTest);

}  // namespace
