#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/uniform.h"
#include "power/model/lanes.h"
#include "power/model/state_cells.h"

namespace {

TEST(MaxLanes, LargestStateOfEachVariate) {
  const int draws[] = {0, 1, 2, 5, 7, 8, 9, 31, 32, 33, 50, 64, 100, 1000};
  const int counts[] = {0, 1, 7, 31, 32, 33, 65, 100};
  for (LaneIsa isa : {LaneIsa::kPortable, LaneIsa::kAvx2}) {
    SetLaneIsa(isa);
    for (int d : draws) {
      const MaxLanes lanes(d);
      for (int n : counts) {
        const std::string where = "draws " + std::to_string(d) + " count " + std::to_string(n) +
                                  " " + std::string(LaneIsaName(ActiveLaneIsa()));
        g_randomState = 2463534243u;
        std::vector<std::uint32_t> expected(n);
        for (int v = 0; v < n; ++v) {
          std::uint32_t best = 0;
          for (int i = 0; i < std::max(d, 1); ++i) {
            NextUniform();
            best = std::max(best, g_randomState);
          }
          expected[v] = best;
        }
        std::vector<std::uint32_t> out(n);
        EXPECT_EQ(lanes.Run(2463534243u, n, out.data()), g_randomState) << where;
        EXPECT_EQ(out, expected) << where;
      }
    }
  }
  SetLaneIsa(BestLaneIsa());
}

TEST(StateCellTable, AgreesWithTheRule) {
  // Seven cells of uneven width, one narrower than a range of the table.
  const std::uint32_t edges[] = {1u << 28, 1u << 30, (1u << 30) + 5u, 3000000000u, 4000000000u, 4294967290u};
  auto rule = [&](std::uint32_t s) {
    return static_cast<int>(std::upper_bound(std::begin(edges), std::end(edges), s) - std::begin(edges));
  };
  StateCellTable table;
  table.Build(rule);
  std::uint32_t s = 1u;
  int found = 0;
  for (int i = 0; i < 200000; ++i) {
    s = StepState(s);
    const int g = table.Find(s);
    if (g >= 0) {
      ++found;
      EXPECT_EQ(g, rule(s)) << s;
    }
  }
  EXPECT_GT(found, 190000);
  for (std::uint32_t e : edges) {
    for (std::uint32_t t : {e - 1, e}) {
      const int g = table.Find(t);
      EXPECT_TRUE(g == -1 || g == rule(t)) << t;
    }
  }
  // Edges inside a range of the table leave it to the rule.
  for (std::uint32_t e : {(1u << 30) + 5u, 3000000000u, 4000000000u, 4294967290u})
    EXPECT_EQ(table.Find(e), -1) << e;
  EXPECT_EQ(table.Find(1u << 28), 1);  // an edge on a range's first state
  EXPECT_EQ(table.Find((1u << 28) - 1), 0);
}

TEST(StateCellTable, FallingRuleIsNotTabulated) {
  StateCellTable table;
  table.Build([](std::uint32_t s) { return s < 2000000000u ? 1 : 0; });
  for (std::uint32_t s : {0u, 5u, 1999999999u, 2000000000u, 4294967295u}) EXPECT_EQ(table.Find(s), -1) << s;
}

// The state table of the inverse method needs u^(1/n) to rise from each state
// to the next; the steps are many units in the last place even for n = 10000.
TEST(StateCellTable, InverseVariatesRiseWithTheState) {
  const std::uint32_t starts[] = {1u, 1u << 20, 1u << 31, 4294967295u - 200000u};
  for (int n : {1, 2, 5, 777, 10000}) {
    const double power = 1.0 / n;
    for (std::uint32_t first : starts) {
      double previous = std::pow(UniformOf(first), power);
      for (std::uint32_t s = first + 1; s - first <= 200000u; ++s) {
        const double x = std::pow(UniformOf(s), power);
        ASSERT_GT(x, previous) << "n " << n << " state " << s;
        previous = x;
      }
    }
  }
}

}  // namespace
